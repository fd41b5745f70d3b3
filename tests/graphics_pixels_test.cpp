#include <gtest/gtest.h>

#include <vector>

#include "graphics/pixels.h"
#include "platform/host.h"

namespace {

class PixelsTest : public ::testing::Test {
protected:
    void SetUp() override {
        pc::reset();
        InitGraphics();
        SelectDrawPage(true);
        SetColor(9);
    }
    int inked() const {
        int n = 0;
        for (int i = 0; i < PageBytes; ++i) n += BackPage[i] != 0;
        return n;
    }
};

TEST_F(PixelsTest, PutAndGetAddressXPlus320Y) {
    PutPixel(319, 199);
    EXPECT_EQ(BackPage[63999], 9);
    EXPECT_EQ(GetPixel(319, 199), 9);
    PutPixel(320, 0);  // no clipping: the next row's first pixel
    EXPECT_EQ(BackPage[320], 9);
    SelectDrawPage(false);
    EXPECT_EQ(GetPixel(319, 199), 0);  // the same place on the other page
}

TEST_F(PixelsTest, OffsetsWrapAt16BitsAndNothingLandsOutsideThePage) {
    struct Case {
        int16_t x, y;
        int offset;  // -1: outside the page, not written
    } cases[] = {
        {0, 200, -1},          // 64000
        {-1, 0, -1},           // 65535
        {0, 205, 64000 - 64000 + 65600 - 65536},  // 65600 wraps to 64
        {-320, 1, 0},
        {100, -1, -1},         // 65316
        {0, -204, 256},        // -65280 wraps to 256
    };
    for (const Case& c : cases) {
        std::fill(BackPage, BackPage + PageBytes, 0);
        PutPixel(c.x, c.y);
        if (c.offset < 0) {
            EXPECT_EQ(inked(), 0) << c.x << "," << c.y;
        } else {
            EXPECT_EQ(inked(), 1) << c.x << "," << c.y;
            EXPECT_EQ(BackPage[c.offset], 9) << c.x << "," << c.y;
        }
    }
}

TEST_F(PixelsTest, HorizontalLinesRunOnIntoTheNextRow) {
    HLine(300, 339, 10);
    for (int x = 300; x < 320; ++x) EXPECT_EQ(BackPage[10 * 320 + x], 9);
    for (int x = 0; x < 20; ++x) EXPECT_EQ(BackPage[11 * 320 + x], 9);
    EXPECT_EQ(inked(), 40);
    HLine(5, 5, 0);
    EXPECT_EQ(inked(), 41);
    HLine(6, 5, 0);  // x2 = x1 - 1: nothing
    HLine(6, -100, 0);  // far backwards: nothing either
    EXPECT_EQ(inked(), 41);
    HLine(0, 319, 199);
    HLine(0, 319, 200);  // all outside: dropped
    EXPECT_EQ(inked(), 41 + 320);
}

TEST_F(PixelsTest, VerticalLinesWriteAtLeastTheirFirstPixel) {
    VLine(3, 3, 7);
    EXPECT_EQ(inked(), 1);
    VLine(10, 5, 8);  // backwards: still the first pixel
    EXPECT_EQ(inked(), 2);
    EXPECT_EQ(BackPage[10 * 320 + 8], 9);
    // Rows 200 to 204 fall outside the page and are dropped; from row 205 on
    // the 16-bit offset has wrapped round to the top rows again.
    VLine(190, 250, 0);
    EXPECT_EQ(inked(), 2 + 10 + 46);
    EXPECT_EQ(BackPage[64], 9);
}

TEST_F(PixelsTest, ClearPageKeepsTheCurrentColour) {
    ClearPage(4);
    EXPECT_EQ(BackPage[0], 4);
    EXPECT_EQ(BackPage[63999], 4);
    EXPECT_EQ(CurrentColor, 9);
    PutPixel(1, 1);
    EXPECT_EQ(GetPixel(1, 1), 9);
}

}  // namespace
