// Our title picture and the packer's picture conversion.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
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

// ------------------------------------------------------------- framing

// The frame the default framing gives stays the one of the packer before
// framing existed, byte for byte: these digests (FNV-1a of the 320x200
// RGB) were taken from that packer's FitPicture.
TEST(FitPicture, UnframedIsTheFitOfThePackerBeforeFraming) {
    const struct {
        int width, height;
        uint64_t digest;
    } cases[] = {
        {800, 600, 0x9d0a9e49be5c382bull}, {300, 500, 0x80ab669aff4dcfd1ull}, {320, 200, 0x1aefd168bc62efb9ull},
        {1, 1, 0xa0127d7d5f05bfa5ull},     {641, 319, 0xb734408c7d21e5c2ull}, {97, 1003, 0x3fd5f788b056d1c1ull},
    };
    for (const auto& c : cases) {
        const std::vector<uint8_t> rgb = content::FitPicture(Photo(c.width, c.height).data(), c.width, c.height);
        uint64_t digest = 14695981039346656037ull;
        for (uint8_t b : rgb) digest = (digest ^ b) * 1099511628211ull;
        EXPECT_EQ(digest, c.digest) << c.width << "x" << c.height;
    }
}

struct FramedCase {
    const char* name;
    int width, height;
    content::Framing framing;
    int x0, y0, x1, y1;  // the covered rectangle, both corners included
};

class FramedIntoThePicture : public testing::TestWithParam<FramedCase> {};

TEST_P(FramedIntoThePicture, CoversTheFrameAsAsked) {
    const FramedCase& c = GetParam();
    std::vector<uint8_t> rgb =
        content::FitPicture(Solid(c.width, c.height, 200, 100, 50).data(), c.width, c.height, c.framing);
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

constexpr content::Framing kCover{.fit = content::Fit::Cover};

INSTANTIATE_TEST_SUITE_P(
    Cases, FramedIntoThePicture,
    testing::Values(
        // Cover fills the frame whatever the shape.
        FramedCase{"TallCovered", 300, 600, kCover, 0, 0, 319, 199},
        FramedCase{"WideCovered", 640, 320, kCover, 0, 0, 319, 199},
        FramedCase{"OnePixelCovered", 1, 1, kCover, 0, 0, 319, 199},
        FramedCase{"ScreenSizedCovered", 320, 200, kCover, 0, 0, 319, 199},
        // Half the size: 60 columns by 100 rows of a 1:2 picture, centred.
        FramedCase{"TallAtHalf", 300, 600, {.zoom = 0.5}, 130, 50, 189, 149},
        // A picture of the screen's size has the screen's pixels: at half
        // the size it is 160x100, not letterboxed as square pixels would be.
        FramedCase{"ScreenSizedAtHalf", 320, 200, {.zoom = 0.5}, 80, 50, 239, 149},
        // 2:1 enlarged 1.2 times: cut at the sides, 160 rows high.
        FramedCase{"WideZoomed", 640, 320, {.zoom = 1.2}, 0, 20, 319, 179},
        // The focus moves nothing along a side the picture does not fill.
        FramedCase{"TallFocusedAtACorner", 300, 600, {.focus_x = 0, .focus_y = 0}, 100, 0, 219, 199},
        // Ten times the largest zoom is the largest zoom, NaN none.
        FramedCase{"ZoomBeyondTheLargest", 300, 600, {.zoom = 100}, 0, 0, 319, 199},
        FramedCase{"ZoomNotANumber", 300, 600, {.zoom = std::nan("")}, 100, 0, 219, 199}),
    [](const testing::TestParamInfo<FramedCase>& info) { return std::string(info.param.name); });

// Which part of the picture the frame shows: a picture whose red rises
// from its left edge to its right and whose green from top to bottom, so
// that a pixel of the frame tells the point of the picture it shows.
struct CropCase {
    const char* name;
    int width, height;
    content::Framing framing;
    double left, right, top, bottom;  // the part of the picture shown, 0 to 1
};

class FramedCrop : public testing::TestWithParam<CropCase> {};

TEST_P(FramedCrop, ShowsThePartAroundTheFocus) {
    const CropCase& c = GetParam();
    std::vector<uint8_t> ramp(size_t(c.width) * c.height * 4);
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) {
            uint8_t* p = ramp.data() + (size_t(y) * c.width + x) * 4;
            p[0] = uint8_t(std::lround(255.0 * x / (c.width - 1)));
            p[1] = uint8_t(std::lround(255.0 * y / (c.height - 1)));
            p[2] = 0;
            p[3] = 255;
        }
    const std::vector<uint8_t> rgb = content::FitPicture(ramp.data(), c.width, c.height, c.framing);
    ASSERT_EQ(rgb.size(), 320u * 200 * 3);
    // The value the ramp has at a frame pixel's middle, which lies at `at`
    // (0 to 1) of the part [from, to] of a side of `n` pixels.
    const auto expected = [](double from, double to, double at, int n) {
        const double source = (from + at * (to - from)) * n - 0.5;
        return std::clamp(255.0 * source / (n - 1), 0.0, 255.0);
    };
    const auto red = [&](int x, int y) { return int(rgb[(size_t(y) * 320 + x) * 3]); };
    const auto green = [&](int x, int y) { return int(rgb[(size_t(y) * 320 + x) * 3 + 1]); };
    EXPECT_NEAR(red(0, 100), expected(c.left, c.right, 0.5 / 320, c.width), 4) << "left edge";
    EXPECT_NEAR(red(160, 100), expected(c.left, c.right, 160.5 / 320, c.width), 4) << "middle";
    EXPECT_NEAR(red(319, 100), expected(c.left, c.right, 319.5 / 320, c.width), 4) << "right edge";
    EXPECT_NEAR(green(160, 0), expected(c.top, c.bottom, 0.5 / 200, c.height), 4) << "top edge";
    EXPECT_NEAR(green(160, 100), expected(c.top, c.bottom, 100.5 / 200, c.height), 4) << "middle";
    EXPECT_NEAR(green(160, 199), expected(c.top, c.bottom, 199.5 / 200, c.height), 4) << "bottom edge";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FramedCrop,
    testing::Values(
        // A 1:2 portrait covered: 320 columns by 533 rows, of which the
        // frame holds 200 (0.375 of its height), around the middle...
        CropCase{"PortraitCovered", 300, 600, kCover, 0, 1, 0.3125, 0.6875},
        // ... or around a point near its top, and at its edges as far as
        // the picture reaches.
        CropCase{"PortraitFocusedHigh", 300, 600, {.fit = content::Fit::Cover, .focus_y = 0.3}, 0, 1, 0.1125, 0.4875},
        CropCase{"PortraitFocusedAtTheTop", 300, 600, {.fit = content::Fit::Cover, .focus_y = 0}, 0, 1, 0, 0.375},
        CropCase{"PortraitFocusedAtTheBottom", 300, 600, {.fit = content::Fit::Cover, .focus_y = 1}, 0, 1, 0.625, 1},
        // 8:3 covered: 640 columns of which the frame holds half.
        CropCase{"LandscapeFocusedLeft", 640, 240, {.fit = content::Fit::Cover, .focus_x = 0.25}, 0, 0.5, 0, 1},
        CropCase{"LandscapeFocusedRight", 640, 240, {.fit = content::Fit::Cover, .focus_x = 0.9}, 0.5, 1, 0, 1},
        // 4:3 zoomed twice: a quarter of it, around the focus on both sides.
        CropCase{"ZoomedAroundAPoint", 640, 480, {.zoom = 2, .focus_x = 0.75, .focus_y = 0.3}, 0.5, 1, 0.05, 0.55},
        CropCase{"ZoomedFourTimes", 640, 480, {.zoom = 4}, 0.375, 0.625, 0.375, 0.625},
        // A picture of the screen's size zoomed twice: its middle 160x100.
        CropCase{"ScreenSizedZoomed", 320, 200, {.zoom = 2}, 0.25, 0.75, 0.25, 0.75}),
    [](const testing::TestParamInfo<CropCase>& info) { return std::string(info.param.name); });

struct FramingCheck {
    const char* name;
    content::Framing framing;
    const char* error;  // empty when it is taken
};

TEST(CheckFraming, TakesZoomsAndPointsInsideTheirRanges) {
    const FramingCheck cases[] = {
        {"Default", {}, ""},
        {"SmallestZoom", {.zoom = 0.1}, ""},
        {"LargestZoom", {.zoom = 10}, ""},
        {"Corner", {.focus_x = 1, .focus_y = 0}, ""},
        {"ZoomTooSmall", {.zoom = 0.09}, "the zoom must be from 0.1 to 10"},
        {"ZoomTooLarge", {.zoom = 10.5}, "the zoom must be from 0.1 to 10"},
        {"ZoomNotANumber", {.zoom = std::nan("")}, "the zoom must be from 0.1 to 10"},
        {"FocusOutside", {.focus_x = 1.01}, "the focus must lie inside the picture (0% to 100% across and down)"},
        {"FocusNotANumber", {.focus_y = std::nan("")},
         "the focus must lie inside the picture (0% to 100% across and down)"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_EQ(content::CheckFraming(c.framing, error), *c.error == 0) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
    }
}

// A GIF in the show's layout is used as it is, unless it is to be framed.
TEST(PreparePicture, FramesAReaderLayoutGifWhenAsked) {
    std::vector<uint8_t> gif = ReadBytes(fs::path(ZORVEX_SOURCE_DIR) / "assets/picture.gif");
    content::PreparedPicture p;
    std::string error;
    ASSERT_TRUE(content::PreparePicture(gif, p, error, {.zoom = 0.5})) << error;
    EXPECT_TRUE(p.converted);
    Decoded d;
    ASSERT_TRUE(DecodeWithGiflib(p.gif, d));
    EXPECT_EQ(d.indices[10 * 320 + 10], 0) << "a bar around the picture at half its size";
    EXPECT_NE(d.indices[100 * 320 + 160], 0);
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
