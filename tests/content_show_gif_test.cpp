// The show's GIF as content/ writes it without giflib, set beside what
// giflib writes for the same pixels; Base64 for the web page.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "content/container.h"
#include "content/page.h"
#include "content/show_gif.h"
#include "content_images.h"

namespace {

// Encodes whole 320x200 pictures and compares them byte for byte with the file giflib writes for
// the same pixels, then lets giflib decode them again. Each case supplies a pixel function; Pixels
// turns it into indices, Palette supplies the colours, and both encoders get the same two inputs.
// One further test hands over a wrong pixel count. The Base64 tests use fixed text pairs for
// digits and padding, and a small decoder of their own for line length and the round trip.
constexpr int kW = content::kPictureWidth, kH = content::kPictureHeight;

struct PixelCase {
    const char* what;
    // The seed is passed by reference and lives for a whole picture, so the noise at a pixel
    // depends on all noise drawn before it.
    std::function<uint8_t(int x, int y, uint32_t& seed)> pixel;
};

// GoogleTest finds this through argument-dependent lookup, so it has to stay in the namespace of
// PixelCase; otherwise a failing case is printed as raw bytes.
void PrintTo(const PixelCase& c, std::ostream* os) { *os << c.what; }

// One step of a linear congruential generator, modulo 2^32 through unsigned wrap. The result comes
// from bit 16 upwards because the low bits of such a generator repeat after short periods. From
// seed 1 the new seed is 1015568748, shifted 15496, which gives 136 of 256 colours or 8 of 16.
// `colours` must lie in 1..256: zero divides by zero, and more is cut by the cast.
uint8_t Noise(uint32_t& seed, int colours) {
    seed = seed * 1664525u + 1013904223u;
    return uint8_t((seed >> 16) % uint32_t(colours));
}

std::vector<uint8_t> Pixels(const PixelCase& c) {
    std::vector<uint8_t> pixels(size_t(kW) * kH);
    uint32_t seed = 1;
    // Rows outside, columns inside: a different order would give the noise cases other pictures.
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) pixels[size_t(y) * kW + x] = c.pixel(x, y, seed);
    return pixels;
}

// Entry i is (i, 255 - i, 7i mod 256), so no two ramp entries are alike; entry 100 is (100, 155,
// 188). The gradient goes in last, as the loop writes all 256 entries and would overwrite it.
content::Rgb8Palette Palette() {
    content::Rgb8Palette p{};
    for (int i = 0; i < 256; ++i) {
        p[3 * i] = uint8_t(i);
        p[3 * i + 1] = uint8_t(255 - i);
        p[3 * i + 2] = uint8_t(i * 7);
    }
    content::PutTextGradient(p);
    return p;
}

class ShowGif : public testing::TestWithParam<PixelCase> {};

// Runs and few strings, every code width up to 12 bits, a table that fills
// and starts anew many times (noise of 256 colours) or only after long
// growth (noise of two), strings that run across rows.
TEST_P(ShowGif, IsWhatGiflibWritesAndDecodesToItsPixels) {
    const std::vector<uint8_t> pixels = Pixels(GetParam());
    const content::Rgb8Palette palette = Palette();
    std::string error;
    const std::vector<uint8_t> gif = content::EncodeReaderGif(pixels, palette, error);
    ASSERT_FALSE(gif.empty()) << error;

    std::vector<uint8_t> reference =
        content_test::WriteGif(kW, kH, std::vector<uint8_t>(palette.begin(), palette.end()),
                               {{.left = 0, .top = 0, .width = kW, .height = kH, .indices = pixels}}, false);
    ASSERT_GT(reference.size(), 13u);
    // In bits 0x97 is 1 001 0 111: a global table, 1 + 1 bits of resolution, unsorted, 2^(7+1)
    // entries. With 8 bits of resolution the same byte is 0xF7.
    reference[10] = 0x97;  // the reference names a colour resolution of 8 bits, the show's GIF 2
    EXPECT_TRUE(gif == reference) << "sizes " << gif.size() << " and " << reference.size();

    content_test::Decoded decoded;
    ASSERT_TRUE(content_test::DecodeWithGiflib(gif, decoded));
    EXPECT_EQ(decoded.width, kW);
    EXPECT_EQ(decoded.height, kH);
    EXPECT_TRUE(decoded.indices == pixels);
    EXPECT_TRUE(decoded.table == std::vector<uint8_t>(palette.begin(), palette.end()));
    std::string why;
    EXPECT_TRUE(content::IsReaderLayout(gif, why)) << why;
    EXPECT_EQ(container::GifLength(gif), gif.size());
}

// Values past 255 wrap in the cast: the ramp at column 200, row 100 is 300, stored as 44. The
// names become part of the test names, so they may hold only letters, digits and underscores and
// must differ.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShowGif,
    testing::Values(PixelCase{"one_colour", [](int, int, uint32_t&) { return uint8_t(0); }},
                    PixelCase{"last_colour", [](int, int, uint32_t&) { return uint8_t(255); }},
                    PixelCase{"ramp", [](int x, int y, uint32_t&) { return uint8_t(x + y); }},
                    PixelCase{"bands", [](int x, int y, uint32_t&) { return uint8_t((x / 7 + y / 3) % 19); }},
                    PixelCase{"noise_of_256", [](int, int, uint32_t& s) { return Noise(s, 256); }},
                    PixelCase{"noise_of_2", [](int, int, uint32_t& s) { return Noise(s, 2); }},
                    PixelCase{"noise_of_16", [](int, int, uint32_t& s) { return Noise(s, 16); }},
                    PixelCase{"noise_below_a_ramp",
                              [](int x, int y, uint32_t& s) { return y < 100 ? Noise(s, 256) : uint8_t(x); }}),
    [](const testing::TestParamInfo<PixelCase>& info) { return std::string(info.param.what); });

TEST(ShowGif, RefusesPixelsOfAnotherSize) {
    std::string error;
    EXPECT_TRUE(content::EncodeReaderGif(std::vector<uint8_t>(kW * kH - 1), Palette(), error).empty());
    EXPECT_EQ(error, "picture is not 320x200");
}

// ---------------------------------------------------------------- the page

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// Collects six bits per digit and gives out a byte once eight are there. For "Zg==" the digits 25
// and 32 make 1632 with 12 bits; shifted right by 4 that is 102, 'f', and the last four bits are
// dropped.
std::vector<uint8_t> DecodeBase64(const std::string& text) {
    const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::vector<uint8_t> out;
    uint32_t bits = 0;
    int count = 0;
    for (char c : text) {
        const size_t v = digits.find(c);
        if (v == std::string::npos) continue;  // line ends and padding
        // Bits already given out are not cleared: they move up and fall off the top, or are cut by
        // the cast to a byte.
        bits = bits << 6 | uint32_t(v);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out.push_back(uint8_t(bits >> count));
        }
    }
    return out;
}

TEST(Base64, GivesTheStandardDigitsAndPadding) {
    const std::pair<const char*, const char*> cases[] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},
                                                         {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="},
                                                         {"foobar", "Zm9vYmFy"}};
    for (const auto& [plain, coded] : cases) EXPECT_EQ(content::Base64(Bytes(plain)), coded) << plain;
}

TEST(Base64, KeepsLinesOf76CharactersAndEveryByte) {
    std::vector<uint8_t> bytes(1000);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 37 + 11);
    const std::string text = content::Base64(bytes);
    size_t start = 0;
    while (start < text.size()) {
        // The last line may have no line end; find then gives npos, and the minimum makes the
        // text's end count as the line's end.
        const size_t end = std::min(text.find('\n', start), text.size());
        EXPECT_LE(end - start, 76u);
        start = end + 1;
    }
    // The loop would also pass shorter lines; this pins the first break right behind character 76.
    EXPECT_EQ(text.substr(0, 77).back(), '\n');
    EXPECT_TRUE(DecodeBase64(text) == bytes);
}

}  // namespace
