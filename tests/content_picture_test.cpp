// Our title picture and the packer's picture conversion.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "content/picture.h"
#include "content/read/prepare.h"
#include "content/show_gif.h"
#include "content_images.h"

namespace {

namespace fs = std::filesystem;

using content_test::Decoded;
using content_test::DecodeWithGiflib;
using content_test::EncodeJpeg;
using content_test::EncodePng;
using content_test::GifWithExtensions;
using content_test::Photo;
using content_test::ReadBytes;
using content_test::Solid;

content::Rgb8Palette ExpectedGradient() {
    content::Rgb8Palette p{};
    content::PutTextGradient(p);
    return p;
}

void ExpectGradientKept(const std::vector<uint8_t>& table) {
    ASSERT_EQ(table.size(), 768u);
    content::Rgb8Palette expected = ExpectedGradient();
    for (int i = 192; i <= 223; ++i)
        for (int k = 0; k < 3; ++k) EXPECT_EQ(table[3 * i + k], expected[3 * i + k]) << "entry " << i;
}

// ---------------------------------------------------------------- our picture

TEST(TitlePicture, GeneratorReproducesTheCommittedAsset) {
    fs::path out = fs::temp_directory_path() / ("zorvex-picture-" + std::to_string(::getpid()) + ".gif");
    std::string command = std::string(ZORVEX_BINARY_DIR) + "/tools/gen-picture " + out.string();
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::vector<uint8_t> generated = ReadBytes(out);
    fs::remove(out);
    std::vector<uint8_t> committed = ReadBytes(fs::path(ZORVEX_SOURCE_DIR) / "assets/picture.gif");
    ASSERT_FALSE(committed.empty());
    EXPECT_TRUE(generated == committed) << "assets/picture.gif differs from what tools/gen-picture renders";
}

TEST(TitlePicture, IsInTheReadersLayoutWithTheTextGradient) {
    std::vector<uint8_t> gif = ReadBytes(fs::path(ZORVEX_SOURCE_DIR) / "assets/picture.gif");
    std::string why;
    ASSERT_TRUE(content::IsReaderLayout(gif, why)) << why;
    // The exact bytes the reader expects in front of the image data.
    EXPECT_EQ(std::string(gif.begin(), gif.begin() + 6), "GIF87a");
    EXPECT_EQ(gif[10], 0x97);
    EXPECT_EQ(gif[13 + 768], ',');
    EXPECT_EQ(gif.back(), ';');
    Decoded d;
    ASSERT_TRUE(DecodeWithGiflib(gif, d));
    EXPECT_EQ(d.width, 320);
    EXPECT_EQ(d.height, 200);
    ExpectGradientKept(d.table);
    // Every value is a 6-bit DAC value as the show loads it (v div 4),
    // stored so that nothing is lost: 4v + v/16.
    for (size_t i = 0; i < d.table.size(); ++i) EXPECT_EQ(d.table[i], (d.table[i] >> 2) * 4 + (d.table[i] >> 6)) << i;
}

// The show copies rows 155..159 along the band's upper edge and moves them
// sideways by up to eight columns: each of those rows is one colour, so the
// edge does not flicker.
TEST(TitlePicture, BandEdgeRowsAreUniform) {
    Decoded d;
    ASSERT_TRUE(DecodeWithGiflib(ReadBytes(fs::path(ZORVEX_SOURCE_DIR) / "assets/picture.gif"), d));
    for (int y = 155; y <= 159; ++y) {
        std::set<uint8_t> colours(d.indices.begin() + y * 320, d.indices.begin() + (y + 1) * 320);
        EXPECT_EQ(colours.size(), 1u) << "row " << y;
    }
}

// ------------------------------------------------------------ the packer

struct FitCase {
    const char* name;
    int width, height;
    int x0, y0, x1, y1;  // the covered rectangle, both corners included
};

class FitsIntoThePicture : public testing::TestWithParam<FitCase> {};

TEST_P(FitsIntoThePicture, CentredKeepingItsShapeOnA43Screen) {
    const FitCase& c = GetParam();
    std::vector<uint8_t> rgb = content::FitPicture(Solid(c.width, c.height, 200, 100, 50).data(), c.width, c.height);
    ASSERT_EQ(rgb.size(), 320u * 200 * 3);
    int wrong = 0;
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            bool inside = x >= c.x0 && x <= c.x1 && y >= c.y0 && y <= c.y1;
            const uint8_t* p = rgb.data() + (y * 320 + x) * 3;
            bool ok = inside ? (p[0] == 200 && p[1] == 100 && p[2] == 50) : (p[0] == 0 && p[1] == 0 && p[2] == 0);
            if (!ok && wrong++ < 3) ADD_FAILURE() << "pixel " << x << "," << y << " inside=" << inside;
        }
    }
    EXPECT_EQ(wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, FitsIntoThePicture,
                         testing::Values(
                             // 4:3 fills the screen.
                             FitCase{"FourToThree", 640, 480, 0, 0, 319, 199},
                             // 2:1 is 320 wide and 133 rows high, bars above and below.
                             FitCase{"Wide", 640, 320, 0, 33, 319, 165},
                             // 1:2 is 120 columns wide, all rows high.
                             FitCase{"Tall", 300, 600, 100, 0, 219, 199},
                             // Square pixels of 16:10 leave bars of 16 and 17 rows.
                             FitCase{"SixteenToTen", 640, 400, 0, 16, 319, 182},
                             // Small pictures are enlarged.
                             FitCase{"SmallFourToThree", 32, 24, 0, 0, 319, 199},
                             // A 320x200 picture is taken pixel for pixel.
                             FitCase{"ThreeTwentyByTwoHundred", 320, 200, 0, 0, 319, 199},
                             FitCase{"OnePixel", 1, 1, 40, 0, 279, 199},
                             // The longest sides a picture may have, one pixel
                             // across: a column one pixel wide, a row one high.
                             FitCase{"OneColumnAsHighAsAllowed", 1, 32768, 159, 0, 159, 199},
                             FitCase{"OneRowAsWideAsAllowed", 32768, 1, 0, 99, 319, 99}),
                         [](const testing::TestParamInfo<FitCase>& info) { return std::string(info.param.name); });

TEST(FitPicture, TransparentPartsShowBlack) {
    std::vector<uint8_t> rgba = Solid(640, 480, 255, 255, 255);
    for (int y = 0; y < 480; ++y)
        for (int x = 320; x < 640; ++x) rgba[(size_t(y) * 640 + x) * 4 + 3] = 0;
    std::vector<uint8_t> rgb = content::FitPicture(rgba.data(), 640, 480);
    const uint8_t* left = rgb.data() + (100 * 320 + 40) * 3;
    const uint8_t* right = rgb.data() + (100 * 320 + 280) * 3;
    EXPECT_EQ(left[0], 255);
    EXPECT_EQ(right[0], 0);
    EXPECT_EQ(right[1], 0);
}

// Checks a converted picture: the reader's layout, the gradient kept, no
// pixel in 192..223, and colours near the source fitted to the screen.
void ExpectConvertedFaithfully(const content::PreparedPicture& p, const std::vector<uint8_t>& rgba, int w, int h) {
    EXPECT_TRUE(p.converted);
    std::string why;
    ASSERT_TRUE(content::IsReaderLayout(p.gif, why)) << why;
    EXPECT_EQ(p.gif[10], 0x97);
    Decoded d;
    ASSERT_TRUE(DecodeWithGiflib(p.gif, d));
    ExpectGradientKept(d.table);
    EXPECT_EQ(d.table[0] | d.table[1] | d.table[2], 0) << "entry 0 is black";
    std::set<uint8_t> used(d.indices.begin(), d.indices.end());
    for (uint8_t i : used) EXPECT_TRUE(content::IsPictureEntry(i)) << "pixel in the text gradient: " << int(i);
    EXPECT_EQ(int(used.size()), p.colors);
    std::vector<uint8_t> want = content::FitPicture(rgba.data(), w, h);
    double error = 0;
    for (size_t i = 0; i < d.indices.size(); ++i)
        for (int k = 0; k < 3; ++k) error += std::abs(int(d.table[d.indices[i] * 3 + k]) - int(want[i * 3 + k]));
    error /= double(d.indices.size() * 3);
    EXPECT_LT(error, 8.0) << "mean difference per channel";
}

TEST(PreparePicture, ConvertsAPngPhoto) {
    std::vector<uint8_t> rgba = Photo(800, 600);
    content::PreparedPicture p;
    std::string error;
    ASSERT_TRUE(content::PreparePicture(EncodePng(rgba, 800, 600), p, error)) << error;
    EXPECT_EQ(p.source_width, 800);
    EXPECT_EQ(p.source_height, 600);
    EXPECT_GT(p.colors, 100);
    ExpectConvertedFaithfully(p, rgba, 800, 600);
}

TEST(PreparePicture, ConvertsAJpegAndLetterboxesIt) {
    std::vector<uint8_t> rgba = Photo(400, 200);
    std::vector<uint8_t> jpg = EncodeJpeg(rgba, 400, 200);
    // Compare with what the JPEG holds, not with the lossless source.
    int w = 0, h = 0;
    std::vector<uint8_t> held = content_test::DecodeJpeg(jpg, w, h);
    ASSERT_EQ(w, 400);
    content::PreparedPicture p;
    std::string error;
    ASSERT_TRUE(content::PreparePicture(jpg, p, error)) << error;
    ExpectConvertedFaithfully(p, held, w, h);
    Decoded d;
    ASSERT_TRUE(DecodeWithGiflib(p.gif, d));
    EXPECT_EQ(d.indices[0], 0) << "the bars are entry 0";
    EXPECT_EQ(d.indices[199 * 320 + 319], 0);
}

TEST(PreparePicture, ConvertsAGifWithExtensions) {
    std::vector<uint8_t> gif = GifWithExtensions();
    std::string why;
    ASSERT_FALSE(content::IsReaderLayout(gif, why));
    content::PreparedPicture p;
    std::string error;
    ASSERT_TRUE(content::PreparePicture(gif, p, error)) << error;
    EXPECT_TRUE(p.converted);
    ASSERT_TRUE(content::IsReaderLayout(p.gif, why)) << why;
    Decoded d;
    ASSERT_TRUE(DecodeWithGiflib(p.gif, d));
    // 120x90 is 4:3: it fills the picture; its three stripes sit where the
    // image lay on its screen, the transparent margin black.
    auto colour_at = [&](int x, int y) {
        const uint8_t* c = d.table.data() + d.indices[y * 320 + x] * 3;
        return std::array<int, 3>{c[0], c[1], c[2]};
    };
    EXPECT_EQ(colour_at(5, 5), (std::array<int, 3>{0, 0, 0}));
    auto red = colour_at(40, 100), green = colour_at(160, 100), blue = colour_at(270, 100);
    EXPECT_GT(red[0], 200);
    EXPECT_LT(red[1], 60);
    EXPECT_GT(green[1], 200);
    EXPECT_LT(green[2], 60);
    EXPECT_GT(blue[2], 200);
    EXPECT_LT(blue[0], 60);
}

TEST(PreparePicture, UsesAReaderLayoutGifAsItIs) {
    std::vector<uint8_t> gif = ReadBytes(fs::path(ZORVEX_SOURCE_DIR) / "assets/picture.gif");
    content::PreparedPicture p;
    std::string error;
    ASSERT_TRUE(content::PreparePicture(gif, p, error)) << error;
    EXPECT_FALSE(p.converted);
    EXPECT_TRUE(p.gif == gif);
}

struct BadPicture {
    const char* name;
    std::vector<uint8_t> bytes;
};

class PictureRejected : public testing::TestWithParam<BadPicture> {};

TEST_P(PictureRejected, WithOneLine) {
    content::PreparedPicture p;
    std::string error;
    EXPECT_FALSE(content::PreparePicture(GetParam().bytes, p, error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(error.find('\n'), std::string::npos);
}

std::vector<uint8_t> Truncated(std::vector<uint8_t> bytes, size_t keep) {
    bytes.resize(std::min(keep, bytes.size()));
    return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PictureRejected,
    testing::Values(BadPicture{"Empty", {}}, BadPicture{"Text", {'h', 'e', 'l', 'l', 'o'}},
                    BadPicture{"PngHeaderOnly", Truncated(EncodePng(Solid(8, 8, 1, 2, 3), 8, 8), 30)},
                    BadPicture{"GifHeaderOnly", Truncated(GifWithExtensions(), 13)}),
    [](const testing::TestParamInfo<BadPicture>& info) { return std::string(info.param.name); });

// Layouts the reader takes as they are, and ones it does not.
struct LayoutCase {
    const char* name;
    size_t at;
    uint8_t value;
    bool accepted;
};

class ReaderLayout : public testing::TestWithParam<LayoutCase> {};

TEST_P(ReaderLayout, IsRecognised) {
    std::vector<uint8_t> gif = ReadBytes(fs::path(ZORVEX_SOURCE_DIR) / "assets/picture.gif");
    ASSERT_GT(gif.size(), 800u);
    const LayoutCase& c = GetParam();
    gif[c.at] = c.value;
    std::string why;
    EXPECT_EQ(content::IsReaderLayout(gif, why), c.accepted) << why;
}

INSTANTIATE_TEST_SUITE_P(Cases, ReaderLayout,
                         testing::Values(LayoutCase{"AsWritten", 0, 'G', true},
                                         LayoutCase{"Version89a", 4, '9', true},
                                         LayoutCase{"OtherColourResolution", 10, 0xF7, true},
                                         LayoutCase{"LowerCaseSignature", 0, 'g', false},
                                         LayoutCase{"VersionUnknown", 5, 'b', false},
                                         LayoutCase{"Width321", 6, 0x41, false},
                                         LayoutCase{"Height199", 8, 199, false},
                                         LayoutCase{"TableOf128", 10, 0x96, false},
                                         LayoutCase{"NoTable", 10, 0x17, false},
                                         LayoutCase{"ExtensionFirst", 13 + 768, '!', false},
                                         LayoutCase{"ImageAtColumn1", 13 + 768 + 1, 1, false},
                                         LayoutCase{"Interlaced", 13 + 768 + 9, 0x40, false},
                                         LayoutCase{"LocalTable", 13 + 768 + 9, 0x87, false}),
                         [](const testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// Memory that runs out anywhere in the quantiser, for each of its
// allocations in turn: it ends in the one refusal, and once every
// allocation is let through the picture is the one of a run without
// failures. On its own libimagequant crashes on many of them with a
// picture of noise, whose colours fill its memory pool, and makes another
// picture on some.
TEST(QuantiseToReaderGif, MemoryRunningOutAtAnyAllocationIsOneRefusal) {
    std::vector<uint8_t> rgb(size_t(320) * 200 * 3);
    uint32_t seed = 1;
    for (uint8_t& v : rgb) v = uint8_t((seed = seed * 1103515245 + 12345) >> 24);
    int colors = 0;
    std::string error;
    const std::vector<uint8_t> reference = content::QuantiseToReaderGif(rgb, colors, error);
    ASSERT_FALSE(reference.empty()) << error;
    long n = 0;
    for (; n < 1000; ++n) {
        content::FailQuantiserAllocation(n);
        bool out_of_memory = false;
        int c = 0;
        std::string why;
        const std::vector<uint8_t> gif = content::QuantiseToReaderGif(rgb, c, why, &out_of_memory);
        if (gif == reference) {
            EXPECT_EQ(c, colors);
            break;
        }
        EXPECT_TRUE(gif.empty()) << "allocation " << n << " failed, and the picture is another";
        EXPECT_TRUE(out_of_memory) << "allocation " << n << ": " << why;
        EXPECT_EQ(why, "there is not enough memory to reduce its colours") << "allocation " << n;
    }
    content::FailQuantiserAllocation(-1);
    EXPECT_GT(n, 10) << "the quantiser's memory comes through its allocator";
}

}  // namespace
