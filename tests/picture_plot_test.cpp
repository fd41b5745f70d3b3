// Pixel placement: row order, the four interlace passes, pixels that fall
// outside the page.
#include <gtest/gtest.h>

#include <algorithm>

#include "picture_fixture.h"

namespace {

using picture_test::Page;
using picture_test::PowerOn;

GifImage MakeImage(int left, int top, int width, int height, bool interlaced) {
    GifImage image = {};
    image.Separator = ',';
    image.Left = int16_t(left);
    image.Top = int16_t(top);
    image.Width = int16_t(width);
    image.Height = int16_t(height);
    image.Interlaced = interlaced;
    return image;
}

// The rows of an image in the order GIF data store them.
std::vector<int> GifRowOrder(int height, bool interlaced) {
    std::vector<int> rows;
    const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < (interlaced ? 4 : 1); ++pass)
        for (int r = interlaced ? start[pass] : 0; r < height; r += interlaced ? step[pass] : 1) rows.push_back(r);
    return rows;
}

class InterlaceTest : public ::testing::TestWithParam<int> {};

// Each stored row is plotted in one colour, its place in the data plus 1;
// every image row must receive the colour of the stored row GIF puts there.
TEST_P(InterlaceTest, EveryRowLandsWhereTheGifRowOrderPutsIt) {
    const int height = GetParam();
    for (bool interlaced : {false, true}) {
        PowerOn();
        const GifImage image = MakeImage(7, 3, 5, height, interlaced);
        ResetPixelCursor(image);
        const std::vector<int> order = GifRowOrder(height, interlaced);
        ASSERT_EQ(order.size(), size_t(height));
        for (int k = 0; k < height; ++k)
            for (int c = 0; c < 5; ++c) PlotNextPixel(image, uint8_t(k % 250 + 1));
        std::vector<uint8_t> expected(PageBytes, 0);
        for (int k = 0; k < height; ++k) {
            const int y = 3 + order[size_t(k)];
            if (y >= 200) continue;
            for (int c = 0; c < 5; ++c) expected[size_t(y * 320 + 7 + c)] = uint8_t(k % 250 + 1);
        }
        EXPECT_EQ(Page(), expected) << (interlaced ? "interlaced" : "plain") << ", " << height << " rows";
    }
}

INSTANTIATE_TEST_SUITE_P(Heights, InterlaceTest, ::testing::Values(1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 17, 50, 197, 200));

TEST(PlotNextPixel, AFullPageFillsRowByRowAndLeavesTheCursorBelowIt) {
    PowerOn();
    const GifImage image = MakeImage(0, 0, 320, 200, false);
    ResetPixelCursor(image);
    for (int i = 0; i < 64000; ++i) PlotNextPixel(image, uint8_t(i % 251 + 1));
    for (int i = 0; i < 64000; ++i) ASSERT_EQ(BackPage[i], uint8_t(i % 251 + 1)) << "offset " << i;
    EXPECT_EQ(CursorX, 0);
    EXPECT_EQ(CursorY, 200);
    EXPECT_EQ(CurrentColor, uint8_t(63999 % 251 + 1));  // left at the last pixel's colour
}

TEST(PlotNextPixel, InterlacedPassesBeginOnTheirRowsBelowTheImageTop) {
    PowerOn();
    const GifImage image = MakeImage(10, 20, 100, 50, true);
    ResetPixelCursor(image);
    // Pass 0 holds the rows 0, 8, ..., 48: seven rows.
    std::vector<std::pair<int, int>> pass_starts;
    int pass = -1;
    for (int row = 0; row < 50; ++row) {
        if (Pass != pass) {
            pass = Pass;
            pass_starts.push_back({Pass, CursorY});
        }
        EXPECT_EQ(CursorX, 10);
        for (int c = 0; c < 100; ++c) PlotNextPixel(image, 9);
    }
    const std::vector<std::pair<int, int>> expected = {{0, 20}, {1, 24}, {2, 22}, {3, 21}};
    EXPECT_EQ(pass_starts, expected);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            ASSERT_EQ(BackPage[y * 320 + x], (x >= 10 && x < 110 && y >= 20 && y < 70) ? 9 : 0) << x << "," << y;
}

// Where a plain (not interlaced) image's pixel number i lands, in unbounded
// arithmetic: column i mod width, row i div width below the top. Pixels off
// the page, and all of an image with no width, are not drawn.
std::vector<uint8_t> PlainModel(int left, int top, int width, long pixels) {
    std::vector<uint8_t> page(PageBytes, 0);
    if (width <= 0) return page;
    for (long i = 0; i < pixels; ++i) {
        const long x = left + i % width, y = top + i / width;
        if (x >= 0 && x < 320 && y >= 0 && y < 200) page[size_t(y * 320 + x)] = uint8_t(i % 253 + 1);
    }
    return page;
}

struct ClipCase {
    const char* what;
    int left, top, width, height;
    long pixels;
};
void PrintTo(const ClipCase& c, std::ostream* os) { *os << c.what; }


class ClipTest : public ::testing::TestWithParam<ClipCase> {};

TEST_P(ClipTest, PixelsOffThePageAreDroppedAndDecodingGoesOn) {
    const ClipCase& c = GetParam();
    PowerOn();
    const GifImage image = MakeImage(c.left, c.top, c.width, c.height, false);
    ResetPixelCursor(image);
    for (long i = 0; i < c.pixels; ++i) PlotNextPixel(image, uint8_t(i % 253 + 1));
    EXPECT_EQ(Page(), PlainModel(c.left, c.top, c.width, c.pixels));
}

INSTANTIATE_TEST_SUITE_P(
    Images, ClipTest,
    ::testing::Values(ClipCase{"past column 319: no wrap into the next row", 300, 10, 40, 3, 120},
                      ClipCase{"past row 199: no wrap to the top", 0, 190, 320, 20, 6400},
                      ClipCase{"larger than the page", -20, -10, 400, 300, 120000},
                      ClipCase{"far to the right", 30000, 0, 5000, 2, 10000},
                      ClipCase{"surplus pixels land on the rows below", 4, 4, 10, 2, 50},
                      ClipCase{"surplus running far below the page", 0, 198, 1, 1, 200000},
                      ClipCase{"a width of 0", 5, 5, 0, 10, 70000},
                      ClipCase{"a negative width", 5, 5, -3, 10, 70000}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// PlotPixels places runs of any length as that many PlotNextPixel calls
// do: the same page, cursor, pass and drawing colour, whatever the image's
// place, width and row order.
TEST_P(ClipTest, RunsOfPixelsLandAsSinglePixelsDo) {
    const ClipCase& c = GetParam();
    std::vector<uint8_t> colours(size_t(c.pixels));
    for (size_t i = 0; i < colours.size(); ++i) colours[i] = uint8_t(i % 253 + 1);
    for (bool interlaced : {false, true}) {
        const GifImage image = MakeImage(c.left, c.top, c.width, c.height, interlaced);
        PowerOn();
        ResetPixelCursor(image);
        for (uint8_t colour : colours) PlotNextPixel(image, colour);
        const std::vector<uint8_t> single = Page();
        const int16_t x = CursorX, y = CursorY;
        const uint8_t pass = Pass, colour = CurrentColor;

        PowerOn();
        ResetPixelCursor(image);
        // Runs of 1 to 700 pixels, shorter and longer than the rows.
        uint32_t state = 5, done = 0;
        while (done < colours.size()) {
            state = state * 1103515245u + 12345u;
            const uint32_t run = std::min<uint32_t>(1 + (state >> 16) % 700, uint32_t(colours.size()) - done);
            PlotPixels(image, colours.data() + done, run);
            done += run;
        }
        const char* order = interlaced ? "interlaced" : "plain";
        EXPECT_EQ(Page(), single) << order;
        EXPECT_EQ(CursorX, x) << order;
        EXPECT_EQ(CursorY, y) << order;
        EXPECT_EQ(Pass, pass) << order;
        EXPECT_EQ(CurrentColor, colour) << order;
    }
}

TEST(ResetPixelCursor, StartsAtTheCornerInPassZero) {
    PowerOn();
    Pass = 3;
    ResetPixelCursor(MakeImage(-7, 150, 10, 10, true));
    EXPECT_EQ(CursorX, -7);
    EXPECT_EQ(CursorY, 150);
    EXPECT_EQ(Pass, 0);
}

}  // namespace
