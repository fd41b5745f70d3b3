// Writes the seeds of one of the packer's fuzz targets into a folder: small
// pictures of each format and variant the reader takes, made by each
// format's own library, or a few scroll texts.
//
//   pack_fuzz_seeds pictures|texts DIR
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "content_images.h"

namespace {

using content_test::Photo;
using content_test::Quadrants;

}  // namespace

// Writes either the picture seeds or the text seeds into DIR, chosen by the first argument. Both
// kinds run through the same body: put drops its bytes when texts are wanted, though the encoders
// still run, and the text loop leaves at once when pictures are wanted.
int main(int argc, char** argv) {
    // A wrong argument count leaves kind empty, so the one test below refuses both a bad count and
    // an unknown word.
    const std::string kind = argc == 3 ? argv[1] : "";
    if (kind != "pictures" && kind != "texts") {
        std::fprintf(stderr, "usage: pack_fuzz_seeds pictures|texts DIR\n");
        return 2;
    }
    const std::filesystem::path dir = argv[2];
    // Makes missing parent folders too, and accepts a folder that is already there.
    std::filesystem::create_directories(dir);
    const bool pictures = kind == "pictures";
    constexpr int W = 16, H = 12;
    const std::vector<uint8_t> q = Quadrants(W, H), photo = Photo(W, H);
    auto put = [&](const std::string& name, const std::vector<uint8_t>& bytes) {
        if (pictures) content_test::WriteBytes(dir / name, bytes);
    };

    put("rgba.png", content_test::EncodePng(photo, W, H));
    content_test::PngSpec grey;
    grey.width = W;
    grey.height = H;
    grey.colour_type = 0;
    grey.depth = 1;
    // At one bit a pixel, a row of 16 pixels takes 2 bytes.
    grey.rows.assign(size_t(2) * H, 0x5A);
    put("grey1.png", content_test::WritePng(grey));
    content_test::PngSpec palette;
    palette.width = W;
    palette.height = H;
    palette.colour_type = 3;
    palette.depth = 2;
    palette.interlaced = true;
    // Two bits a pixel make 4 bytes a row, and 0x1B is 00 01 10 11, so each byte runs through
    // palette entries 0, 1, 2 and 3.
    palette.rows.assign(size_t(4) * H, 0x1B);
    palette.palette = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    // One alpha for each of the first two palette entries: entry 0 is opaque, entry 1 fully
    // transparent, and PNG takes the entries left out as opaque.
    palette.trns = {255, 0};
    put("palette2-interlaced.png", content_test::WritePng(palette));

    put("baseline.jpg", content_test::EncodeJpeg(q, W, H));
    put("progressive.jpg", content_test::EncodeJpeg(photo, W, H, {.progressive = true}));
    // Orientation 6 is a quarter turn, so the stored 16x12 picture is shown as 12x16.
    put("exif6.jpg", content_test::EncodeJpeg(q, W, H, {.exif_orientation = 6, .big_endian = true}));
    put("grey.jpg", content_test::EncodeGreyJpeg(std::vector<uint8_t>(size_t(W) * H, 99), W, H));
    put("cmyk.jpg", content_test::EncodeCmykJpeg(q, W, H, false));
    put("ycck.jpg", content_test::EncodeCmykJpeg(q, W, H, true));

    std::vector<uint8_t> indices(size_t(W) * H);
    for (size_t i = 0; i < indices.size(); ++i) indices[i] = uint8_t(i % 4);
    // Four colours of three bytes each, black, red, green and blue, which cover the indices 0 to 3
    // made above.
    const std::vector<uint8_t> colours = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};
    put("gif87a.gif", content_test::WriteGif(W, H, colours, {{0, 0, W, H, indices}}, false));
    put("gif89a-animated.gif",
        content_test::WriteGif(W, H, colours,
                               {{0, 0, W, H, indices, 0, true}, {2, 2, 4, 4, std::vector<uint8_t>(16, 2), -1}}));
    put("extensions.gif", content_test::GifWithExtensions());

    put("lossy.webp", content_test::EncodeWebp(photo, W, H, false));
    put("lossless.webp", content_test::EncodeWebp(q, W, H, true));
    put("animated.webp", content_test::EncodeAnimatedWebp({q, photo}, W, H));

    put("lzw.tif", content_test::WriteTiff(photo, W, H, {.compression = 5}));
    // A 16x16 tile is taller than the 12-row picture, so the tile's last 4 rows lie outside it.
    put("tiled-rgba.tif", content_test::WriteTiff(q, W, H, {.samples = 4, .tile = 16}));
    put("grey-orientation8.tif", content_test::WriteTiff(q, W, H, {.samples = 1, .orientation = 8}));

    // The literal is split before the "e" because a hex escape takes every hex digit that follows,
    // and would read \x9Fe as one number. The texts vary in line ends and encoding: one starts
    // with a UTF-8 byte order mark, and "caf\xE9" is not valid UTF-8.
    const char* const kTexts[] = {"ZORVEX PRESENTS ... a text of our own\n", "\xEF\xBB\xBFGr\xC3\xBC\xC3\x9F" "e \xE2\x98\xBA\r\n",
                                  "line one\r\nline two\rline three\n", "caf\xE9", "Price: 5 \xE2\x82\xAC"};
    int n = 0;
    for (const char* text : kTexts) {
        if (pictures) break;
        const std::string s = text;
        content_test::WriteBytes(dir / ("text" + std::to_string(n++) + ".txt"), std::vector<uint8_t>(s.begin(), s.end()));
    }
    return 0;
}
