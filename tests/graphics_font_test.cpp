// The glyph table from the BIOS font, and glyphs drawn with their row colours.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "graphics/font.h"
#include "graphics/pixels.h"
#include "platform/bios.h"
#include "platform/host.h"
#include "platform/memory.h"

namespace {

// Filling the whole table with 0xA5 first makes an untouched entry visible: glyph 0 must still
// hold that value after the load. The expected rows for glyphs 1 to 255 come from the address the
// BIOS itself reports, eight bytes a glyph, with the offset wrapping at 16 bits inside the
// segment.
TEST(LoadRomFont, CopiesGlyphsOneTo255FromTheBiosFontAndNeverGlyphZero) {
    pc::reset();
    std::memset(GlyphTable, 0xA5, sizeof GlyphTable);
    LoadRomFont();
    uint16_t segment = 0, offset = 0;
    pc::bios_font_info(3, &segment, &offset);
    for (int r = 0; r < 8; ++r) EXPECT_EQ(GlyphTable[0][r], 0xA5) << r;
    for (int k = 1; k < 256; ++k)
        for (int r = 0; r < 8; ++r)
            ASSERT_EQ(GlyphTable[k][r], pc::peek(segment, uint16_t(offset + 8 * k + r))) << k << " " << r;
    // The ROM is not empty bus: the table holds real glyph rows, and at least
    // the blank's rows are clear.
    for (int r = 0; r < 8; ++r) EXPECT_EQ(GlyphTable[' '][r], 0) << r;
    // Counts the rows of 'A' that are neither blank nor solid. A table full of zeros or of 0xFF
    // would match a ROM with the same contents, so the comparison above cannot tell that case
    // apart.
    int inked = 0;
    for (int r = 0; r < 8; ++r) inked += GlyphTable['A'][r] != 0 && GlyphTable['A'][r] != 0xFF;
    EXPECT_GT(inked, 0);
}

// Draws on a BackPage filled with 7 while the current colour is 33. Neither value is among the row
// colours 192 to 220, so both a drawn pixel and a changed CurrentColor show up.
class DrawGlyphTest : public ::testing::Test {
protected:
    void SetUp() override {
        pc::reset();
        InitGraphics();
        SelectDrawPage(true);
        std::memset(BackPage, 7, PageBytes);
        SetColor(33);
    }
    // Gives the eight rows of a glyph the same bit pattern, so one bit becomes a vertical line
    // eight pixels high.
    static void Glyph(uint8_t code, uint8_t row) { std::memset(GlyphTable[code], row, 8); }
    // The pixels that are no longer the background colour 7.
    static std::vector<std::pair<int, int>> Inked() {
        std::vector<std::pair<int, int>> p;
        // Goes through the page by offset, so the pixels come back top row first and left to right
        // within a row; tests that index the result rely on that order.
        for (int i = 0; i < PageBytes; ++i)
            if (BackPage[i] != 7) p.push_back({i % 320, i / 320});
        return p;
    }
};

// Bit 7 lands at x + 1, here column 101. Row r is drawn in colour 192 + 4r, so the last row leaves
// CurrentColor at 192 + 28 = 220.
TEST_F(DrawGlyphTest, TheLeftmostBitLandsInColumnXPlusOneWithTheRowColours) {
    Glyph(200, 0x80);
    DrawGlyph(100, 50, 200, 8);
    const auto inked = Inked();
    ASSERT_EQ(inked.size(), 8u);
    for (int r = 0; r < 8; ++r) {
        EXPECT_EQ(inked[size_t(r)], std::make_pair(101, 50 + r));
        EXPECT_EQ(BackPage[101 + 320 * (50 + r)], 192 + 4 * r);
    }
    EXPECT_EQ(CurrentColor, 220);
}

TEST_F(DrawGlyphTest, TheRightmostBitLandsInColumnXPlusEight) {
    Glyph(201, 0x01);
    DrawGlyph(100, 50, 201, 8);
    for (const auto& [x, y] : Inked()) EXPECT_EQ(x, 108);
    EXPECT_EQ(Inked().size(), 8u);
}

// The colour staying at 33 shows that a row without ink does not set its row colour.
TEST_F(DrawGlyphTest, ABlankDrawsNothingAndLeavesTheColour) {
    Glyph(202, 0x00);
    DrawGlyph(100, 50, 202, 8);
    EXPECT_TRUE(Inked().empty());
    EXPECT_EQ(CurrentColor, 33);
}

TEST_F(DrawGlyphTest, TheWidthCountsColumnsFromTheLeft) {
    struct Case {
        int16_t width;
        int columns;
    };
    // Widths above 8 act as 8, and zero or negative widths draw nothing. Width 3 gives 3 x 8 = 24
    // pixels in columns 11 to 13.
    const Case cases[] = {{8, 8}, {7, 7}, {3, 3}, {1, 1}, {0, 0}, {-4, 0}, {12, 8}};
    Glyph(219, 0xFF);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "width " << c.width);
        // Each case needs a fresh background, or the pixels of the case before would be counted
        // too.
        SetUp();
        Glyph(219, 0xFF);
        DrawGlyph(10, 20, 219, c.width);
        const auto inked = Inked();
        EXPECT_EQ(inked.size(), size_t(8 * c.columns));
        for (const auto& [x, y] : inked) {
            EXPECT_GE(x, 11);
            EXPECT_LE(x, 10 + c.columns);
            EXPECT_GE(y, 20);
            EXPECT_LE(y, 27);
        }
    }
}

TEST_F(DrawGlyphTest, OnlyInkedPixelsChangeAndDrawingTwiceIsLikeOnce) {
    const uint8_t rows[8] = {0x18, 0x24, 0x42, 0x7E, 0x42, 0x42, 0x42, 0x00};
    std::memcpy(GlyphTable[65], rows, 8);
    for (int i = 0; i < PageBytes; ++i) BackPage[i] = uint8_t(i % 5);
    std::vector<uint8_t> before(BackPage, BackPage + PageBytes);
    DrawGlyph(40, 30, 65, 8);
    std::vector<uint8_t> once(BackPage, BackPage + PageBytes);
    DrawGlyph(40, 30, 65, 8);
    EXPECT_EQ(0, std::memcmp(once.data(), BackPage, PageBytes));
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            // Turns a screen column back into a bit number: x = 41 gives bit 7 and x = 48 gives
            // bit 0. The top row 0x18 has bits 4 and 3 set, so its ink is in columns 44 and 45.
            const int r = y - 30, b = 8 - (x - 40);
            const bool ink = r >= 0 && r < 8 && b >= 0 && b < 8 && (rows[r] >> b & 1);
            ASSERT_EQ(once[size_t(x + 320 * y)], ink ? 192 + 4 * r : before[size_t(x + 320 * y)]) << x << "," << y;
        }
    EXPECT_EQ(CurrentColor, 216);  // row 6 is the last with ink
}

// Inked looks at the BackPage only, so an empty result proves that the glyph went to the screen
// page alone.
TEST_F(DrawGlyphTest, DrawsOnWhicheverPageIsTheDrawPage) {
    Glyph(202, 0x80);
    std::memset(VgaPage, 7, PageBytes);
    SelectDrawPage(false);
    DrawGlyph(0, 0, 202, 8);
    EXPECT_EQ(VgaPage[1], 192);
    EXPECT_TRUE(Inked().empty());
}

}  // namespace
