/*
 * Checks the emulated BIOS calls by their effect on the machine's memory: text cells, graphics
 * memory, colour registers and the cursor. The scroll tests fill the screen with a pattern that
 * differs from row to row, scroll a window, and then read cells inside and outside it. All of this
 * state is global to the platform code, so the fixture resets it before each test.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/bios.h"
#include "platform/host.h"
#include "platform/memory.h"
#include "platform/vga.h"

namespace {

uint8_t ch(int row, int col) { return pc::text_memory()[(row * 80 + col) * 2]; }
uint8_t attr(int row, int col) { return pc::text_memory()[(row * 80 + col) * 2 + 1]; }

// Writes a distinct character into every row: 'A' + row, attribute row + 1.
void fill_rows() {
    // Rows run from 'A' to 'Y' with attributes 1 to 25, so a moved row can be told by its letter,
    // and no row starts with the attribute 0 that some scrolls blank with.
    for (int r = 0; r < 25; ++r)
        for (int c = 0; c < 80; ++c) {
            pc::text_memory()[(r * 80 + c) * 2] = uint8_t('A' + r);
            pc::text_memory()[(r * 80 + c) * 2 + 1] = uint8_t(r + 1);
        }
}

class BiosTest : public ::testing::Test {
protected:
    void SetUp() override { pc::reset(); }
};

TEST_F(BiosTest, ScrollDownMovesTheWindowAndBlanksItsTopLine) {
    fill_rows();
    pc::bios_scroll_down(1, 0x00, 0, 0, 12, 79);
    EXPECT_EQ(ch(0, 0), ' ');
    EXPECT_EQ(attr(0, 79), 0x00);
    EXPECT_EQ(ch(1, 0), 'A');
    EXPECT_EQ(ch(12, 5), 'A' + 11);  // row 12's old contents are gone
    EXPECT_EQ(ch(13, 0), 'A' + 13);  // outside the window: untouched
}

// Only rows 13 to 24 move: row 13 takes the letter of row 14, and row 24 is blanked with the
// attribute passed in.
TEST_F(BiosTest, ScrollUpMovesTheWindowAndBlanksItsBottomLine) {
    fill_rows();
    pc::bios_scroll_up(1, 0x4F, 13, 0, 24, 79);
    EXPECT_EQ(ch(13, 0), 'A' + 14);
    EXPECT_EQ(ch(23, 0), 'A' + 24);
    EXPECT_EQ(ch(24, 0), ' ');
    EXPECT_EQ(attr(24, 0), 0x4F);
    EXPECT_EQ(ch(12, 0), 'A' + 12);
}

TEST_F(BiosTest, ScrollKeepsToItsColumnsAndZeroLinesBlanksTheWindow) {
    fill_rows();
    pc::bios_scroll_up(1, 0x00, 0, 10, 24, 19);
    EXPECT_EQ(ch(0, 9), 'A');
    EXPECT_EQ(ch(0, 10), 'B');
    EXPECT_EQ(ch(0, 20), 'A');
    // A count of 0 clears the window instead of moving it; row 7 just below must keep its letter.
    pc::bios_scroll_up(0, 0x11, 5, 0, 6, 79);
    EXPECT_EQ(ch(5, 40), ' ');
    EXPECT_EQ(attr(6, 40), 0x11);
    EXPECT_EQ(ch(7, 40), 'A' + 7);
}

TEST_F(BiosTest, ModeSetClearsDisplayMemoryAndLoadsTheModesColours) {
    pc::vga_memory()[123] = 9;
    pc::bios_set_mode(pc::kModeVga);
    EXPECT_EQ(pc::video_mode(), pc::kModeVga);
    EXPECT_EQ(pc::vga_memory()[123], 0);
    EXPECT_EQ(0, memcmp(pc::dac(), pc::kMode13DefaultPalette.data(), 768));
    pc::bios_set_mode(pc::kModeText);
    EXPECT_EQ(pc::video_mode(), pc::kModeText);
    EXPECT_EQ(0, memcmp(pc::dac(), pc::kTextDefaultPalette.data(), 768));
    EXPECT_EQ(ch(0, 0), ' ');
    EXPECT_EQ(attr(24, 79), 0x07);
    EXPECT_EQ(pc::cursor().row, 0);
}

TEST_F(BiosTest, FontInfoPointsAtTheRomFontInTheAddressSpace) {
    uint16_t seg = 0, off = 0;
    pc::bios_font_info(3, &seg, &off);
    // the full block glyph (DBh) is ink in every row; the blank (20h) none
    for (int r = 0; r < 8; ++r) {
        // A glyph takes eight bytes, one per row, so the block glyph starts 0xDB * 8 = 1752 bytes
        // into the font.
        EXPECT_EQ(pc::peek(seg, uint16_t(off + 0xDB * 8 + r)), 0xFF);
        EXPECT_EQ(pc::peek(seg, uint16_t(off + 0x20 * 8 + r)), 0x00);
    }
}

TEST_F(BiosTest, TeletypeWrapsAndScrollsAtTheBottom) {
    pc::set_cursor(24, 78);
    pc::bios_teletype('x', 0x07);
    // Both letters are written on row 24 and end up on row 23, because the wrap past column 79
    // scrolls the screen up by one.
    pc::bios_teletype('y', 0x07);  // fills the last cell, wraps and scrolls
    EXPECT_EQ(ch(23, 78), 'x');
    EXPECT_EQ(ch(23, 79), 'y');
    EXPECT_EQ(pc::cursor().row, 24);
    EXPECT_EQ(pc::cursor().column, 0);
}

}  // namespace
