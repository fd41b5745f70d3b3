// Rectangle copies and image blocks: word transfers, odd widths, the
// clamping of each routine, and calls that reach out of the page.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "graphics/pixels.h"
#include "graphics/rects.h"
#include "platform/heap.h"
#include "platform/host.h"
#include "platform/memory.h"

namespace {

// Marks memory that no routine may write to: behind the BackPage, behind the screen page and
// behind the block buffers.
constexpr uint8_t kGuard = 0xEE;
constexpr uint32_t kGuardBytes = 4096;

// Works in plain int without 16-bit wrapping, so a row above the page gives a negative offset:
// At(0, -1) is -320. Callers that index a page with it must stay inside the page.
int At(int x, int y) { return x + 320 * y; }

// The page offsets x + 320 y of a rectangle of `columns` columns from x1 and
// the rows y1 to y2, as far as they lie in the page.
std::set<int> Area(int x1, int columns, int y1, int y2) {
    // A column past 319 simply carries on into the next row, as in the routines: x = 320 in row 5
    // is offset 1920, the start of row 6. Zero columns give an empty set, which stands for a call
    // that moves nothing.
    std::set<int> area;
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x < x1 + columns; ++x)
            if (At(x, y) >= 0 && At(x, y) < PageBytes) area.insert(At(x, y));
    return area;
}

// Surrounds both pages with guard bytes and keeps a copy of their starting contents. A test makes
// its call and then compares the set of changed offsets with the expected area, which catches
// bytes written too many as well as bytes left out.
class RectsTest : public ::testing::Test {
protected:
    // Tests with a table of cases call this again for each case, because the changes are measured
    // against pages in their starting state.
    void SetUp() override {
        pc::reset();
        InitGraphics();
        // The heap hands out blocks from the bottom: this one lies right
        // behind the BackPage, and display memory goes on past the page.
        behind_back_ = pc::get_mem(kGuardBytes, 0);
        ASSERT_EQ(behind_back_, BackPage + PageBytes);
        std::memset(behind_back_, kGuard, kGuardBytes);
        std::memset(pc::vga_memory() + PageBytes, kGuard, pc::kVgaBytes - PageBytes);
        for (int i = 0; i < PageBytes; ++i) {
            // Neighbouring bytes differ by 31 and bytes one row apart by 209, modulo 256, so a
            // copy that is off by one column or row gives wrong values. Offsets 0, 1 and 320 hold
            // 1, 32 and 210.
            BackPage[i] = uint8_t(i * 31 + i / 320 * 17 + 1);
            VgaPage[i] = uint8_t(BackPage[i] ^ 0x80);  // every byte differs from the BackPage's
        }
        back0_.assign(BackPage, BackPage + PageBytes);
        vga0_.assign(VgaPage, VgaPage + PageBytes);
        SelectDrawPage(true);
    }

    // Looks behind both pages, since the routines can write to either one.
    bool GuardsIntact() const {
        for (uint32_t i = 0; i < kGuardBytes; ++i)
            if (behind_back_[i] != kGuard) return false;
        for (uint32_t i = PageBytes; i < pc::kVgaBytes; ++i)
            if (pc::vga_memory()[i] != kGuard) return false;
        return true;
    }

    // The offsets at which a page differs from its starting contents.
    static std::set<int> Changed(const uint8_t* page, const std::vector<uint8_t>& before) {
        // A byte overwritten with its old value does not count as changed. That is why the two
        // pages start with different bytes at each offset.
        std::set<int> changed;
        for (int i = 0; i < PageBytes; ++i)
            if (page[i] != before[size_t(i)]) changed.insert(i);
        return changed;
    }

    // A block buffer of `bytes` recorded bytes with guard bytes behind it.
    std::vector<uint8_t>& Block(uint32_t bytes) {
        // The 64 guard bytes are not part of the registered size, so a routine that trusts the
        // record must stop before them. The buffer is a member: the next call refills it, and
        // references from earlier calls then see the new contents.
        block_.assign(bytes + 64, kGuard);
        RegisterImageBlock(block_.data(), bytes);
        block_bytes_ = bytes;
        return block_;
    }
    bool BlockGuardIntact() const {
        for (size_t i = block_bytes_; i < block_.size(); ++i)
            if (block_[i] != kGuard) return false;
        return true;
    }
    // Reads a 16-bit header field with its low byte first.
    static uint16_t Field(const std::vector<uint8_t>& b, int at) { return uint16_t(b[size_t(at)] | b[size_t(at) + 1] << 8); }

    uint8_t* behind_back_ = nullptr;
    std::vector<uint8_t> back0_, vga0_, block_;
    uint32_t block_bytes_ = 0;
};

// A rectangle and the columns that a word transfer moves of it.
struct RectCase {
    const char* what;
    int16_t x1, y1, x2, y2;
    int columns;
};

// A row moves as whole words, so an odd last column is lost: columns 10 to 306 are 297, which
// makes 148 words or 296 bytes. Columns 10 to 12 make a single word.
const RectCase kRects[] = {
    {"297 columns move 296", 10, 3, 306, 5, 296},
    {"2 columns move one word", 10, 3, 11, 5, 2},
    {"1 column moves nothing", 10, 3, 10, 5, 0},
    {"3 columns lose the last", 10, 3, 12, 5, 2},
    {"one row", 40, 7, 49, 7, 10},
    {"past column 319 into the next row", 316, 5, 323, 5, 8},
    {"the whole page", 0, 0, 319, 199, 320},
    {"the last row up to the end of the page", 300, 199, 319, 199, 20},
};

// Checking the BackPage too makes sure that the source is only read.
TEST_F(RectsTest, ShowRectCopiesWholeWordsFromTheBackPageToTheSamePlaceOnTheScreen) {
    for (const RectCase& c : kRects) {
        SCOPED_TRACE(c.what);
        SetUp();
        ShowRect(c.x1, c.y1, c.x2, c.y2);
        const std::set<int> area = Area(c.x1, c.columns, c.y1, c.y2);
        EXPECT_EQ(Changed(VgaPage, vga0_), area);
        for (int i : area) ASSERT_EQ(VgaPage[i], back0_[size_t(i)]);
        EXPECT_TRUE(Changed(BackPage, back0_).empty());
        EXPECT_TRUE(GuardsIntact());
    }
}

TEST_F(RectsTest, SaveRectCopiesWholeWordsFromTheScreenToTheBackPage) {
    for (const RectCase& c : kRects) {
        SCOPED_TRACE(c.what);
        SetUp();
        SaveRect(c.x1, c.y1, c.x2, c.y2);
        const std::set<int> area = Area(c.x1, c.columns, c.y1, c.y2);
        EXPECT_EQ(Changed(BackPage, back0_), area);
        for (int i : area) ASSERT_EQ(BackPage[i], vga0_[size_t(i)]);
        EXPECT_TRUE(Changed(VgaPage, vga0_).empty());
        EXPECT_TRUE(GuardsIntact());
    }
}

// The second call with the same rectangle has to undo the first, so an odd column that is not
// moved must be left alone on both pages.
TEST_F(RectsTest, SwapRectExchangesWholeWordsAndTwiceLeavesBothPagesAsTheyWere) {
    for (const RectCase& c : kRects) {
        SCOPED_TRACE(c.what);
        SetUp();
        SwapRect(c.x1, c.y1, c.x2, c.y2);
        const std::set<int> area = Area(c.x1, c.columns, c.y1, c.y2);
        EXPECT_EQ(Changed(VgaPage, vga0_), area);
        EXPECT_EQ(Changed(BackPage, back0_), area);
        for (int i : area) {
            ASSERT_EQ(VgaPage[i], back0_[size_t(i)]);
            ASSERT_EQ(BackPage[i], vga0_[size_t(i)]);
        }
        SwapRect(c.x1, c.y1, c.x2, c.y2);
        EXPECT_TRUE(Changed(VgaPage, vga0_).empty());
        EXPECT_TRUE(Changed(BackPage, back0_).empty());
        EXPECT_TRUE(GuardsIntact());
    }
}

// Rows -40 to 260 are cut to 0 to 199, so the columns 20 to 29 are exchanged over the full height
// and nothing wraps round.
TEST_F(RectsTest, SwapRectClampsItsRowsToThePage) {
    SwapRect(20, -40, 29, 260);
    const std::set<int> area = Area(20, 10, 0, 199);
    EXPECT_EQ(Changed(VgaPage, vga0_), area);
    EXPECT_EQ(Changed(BackPage, back0_), area);
    EXPECT_TRUE(GuardsIntact());
}

TEST_F(RectsTest, ShowAndSaveRectDoNotClampRowsAboveThePage) {
    // Row -1 lies below offset 0: 16-bit offsets 65216 and up, outside the
    // page, so only rows 0 and 1 are moved.
    ShowRect(0, -1, 9, 1);
    EXPECT_EQ(Changed(VgaPage, vga0_), Area(0, 10, 0, 1));
    EXPECT_TRUE(GuardsIntact());
}

// Here tx and ty are the top left corner of the target, and columns is the width left after
// rounding down to whole words.
struct BandCase {
    const char* what;
    int16_t x1, y1, x2, y2, tx, ty;
    int columns;
};

// The first band has the 16 rows 155 to 170 and lands in rows 111 to 126. The last one starts at
// row 184 and so ends exactly in row 199, the lowest of the page.
const BandCase kBands[] = {
    {"the scroller's window", 11, 155, 307, 170, 10, 111, 296},
    {"odd width", 0, 0, 4, 3, 100, 50, 4},
    {"one column moves nothing", 0, 0, 0, 3, 100, 50, 0},
    {"to the screen's bottom", 18, 155, 314, 170, 10, 184, 296},
};

TEST_F(RectsTest, CopyBandPutsTheRectangleAtItsNewTopLeftCorner) {
    for (const BandCase& c : kBands) {
        SCOPED_TRACE(c.what);
        SetUp();
        CopyBand(BackPage, VgaPage, c.x1, c.y1, c.x2, c.y2, c.tx, c.ty);
        const int rows = c.y2 - c.y1 + 1;
        EXPECT_EQ(Changed(VgaPage, vga0_), Area(c.tx, c.columns, c.ty, c.ty + rows - 1));
        for (int r = 0; r < rows; ++r)
            for (int col = 0; col < c.columns; ++col)
                ASSERT_EQ(VgaPage[At(c.tx + col, c.ty + r)], back0_[size_t(At(c.x1 + col, c.y1 + r))]);
        EXPECT_TRUE(GuardsIntact());
    }
}

// Only the order of the rows turns round; the columns keep theirs. Row r of the source goes to row
// ty + rows - 1 - r, so in the first band row 155 lands in row 126 and row 170 in row 111.
TEST_F(RectsTest, CopyBandMirroredPutsTheRowsUpsideDown) {
    for (const BandCase& c : kBands) {
        SCOPED_TRACE(c.what);
        SetUp();
        CopyBandMirrored(BackPage, VgaPage, c.x1, c.y1, c.x2, c.y2, c.tx, c.ty);
        const int rows = c.y2 - c.y1 + 1;
        EXPECT_EQ(Changed(VgaPage, vga0_), Area(c.tx, c.columns, c.ty, c.ty + rows - 1));
        for (int r = 0; r < rows; ++r)
            for (int col = 0; col < c.columns; ++col)
                ASSERT_EQ(VgaPage[At(c.tx + col, c.ty + rows - 1 - r)],
                          back0_[size_t(At(c.x1 + col, c.y1 + r))]);
        EXPECT_TRUE(GuardsIntact());
    }
}

// Sixteen rows go to rows 100 to 115, the first source row at the bottom. Rows 99 and 116 are
// checked because a mirrored copy that is off by one would touch one of them.
TEST_F(RectsTest, CopyBandMirroredOfTheScrollerRowsToRow100) {
    CopyBandMirrored(BackPage, VgaPage, 0, 155, 1, 170, 0, 100);
    EXPECT_EQ(VgaPage[At(0, 115)], back0_[At(0, 155)]);
    EXPECT_EQ(VgaPage[At(1, 100)], back0_[At(1, 170)]);
    EXPECT_EQ(VgaPage[At(0, 99)], vga0_[At(0, 99)]);
    EXPECT_EQ(VgaPage[At(0, 116)], vga0_[At(0, 116)]);
}

TEST_F(RectsTest, CopyBandWithinOnePageMovesWordAfterWordFromTheLeft) {
    // One byte to the right of its source: each word read takes up a byte
    // that the word before has just written.
    for (int x = 0; x < 8; ++x) BackPage[x] = uint8_t(10 + x);
    CopyBand(BackPage, BackPage, 0, 0, 7, 0, 1, 0);
    // The first word, 10 and 11, goes to offsets 1 and 2. The second is then read from offsets 2
    // and 3 as 11 and 13, the third as 13 and 15, the fourth as 15 and 17. A copy through a
    // buffer, or one from the right, would give 10, 10, 11, 12 and so on.
    const uint8_t expected[9] = {10, 10, 11, 11, 13, 13, 15, 15, 17};
    for (int x = 0; x < 9; ++x) EXPECT_EQ(BackPage[x], expected[x]) << x;
}

// A block begins with the words per row and the number of rows, two bytes each, then a reserved
// byte, and its pixels start at offset 5. Columns 1 to 319 make 159 words, or 318 bytes, and rows
// 2 to 28 make 27 rows, so 5 + 318 x 27 = 8591 bytes are used and the rest of the 9605 keeps its
// old contents.
TEST_F(RectsTest, GetBlockFillsTheHeaderAndTheRowsAndLeavesTheReservedByte) {
    std::vector<uint8_t>& b = Block(9605);
    // Any value other than the guard byte will do; it shows that the reserved byte is skipped and
    // not cleared.
    b[4] = 0x5A;
    SelectDrawPage(true);
    GetBlock(1, 2, 319, 28, b.data());
    EXPECT_EQ(Field(b, 0), 159);
    EXPECT_EQ(Field(b, 2), 27);
    EXPECT_EQ(b[4], 0x5A);
    for (int r = 0; r < 27; ++r)
        for (int c = 0; c < 318; ++c)
            ASSERT_EQ(b[size_t(5 + r * 318 + c)], back0_[At(1 + c, 2 + r)]);
    for (size_t i = 5 + 2 * 159 * 27; i < 9605; ++i) ASSERT_EQ(b[i], kGuard) << i;
    EXPECT_TRUE(BlockGuardIntact());
}

// Four columns and two rows take eight bytes, so offset 5 holds the first pixel and offset 12 the
// last.
TEST_F(RectsTest, GetBlockWorksOnTheDrawPage) {
    std::vector<uint8_t>& b = Block(64);
    SelectDrawPage(false);
    GetBlock(100, 100, 103, 101, b.data());
    EXPECT_EQ(b[5], vga0_[At(100, 100)]);
    EXPECT_EQ(b[12], vga0_[At(103, 101)]);
}

TEST_F(RectsTest, GetBlockClampsItsRowsToThePage) {
    struct Case {
        int16_t y1, y2;
        int first, rows;
    };
    // The header has to store the number of rows after the cut: -3 to 5 becomes rows 0 to 5, which
    // is 6, and 190 to 250 becomes 10 rows.
    const Case cases[] = {{-3, 5, 0, 6}, {190, 250, 190, 10}, {-100, 300, 0, 200}, {7, 7, 7, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "rows " << c.y1 << " to " << c.y2);
        std::vector<uint8_t>& b = Block(5 + 8 * 200);
        GetBlock(50, c.y1, 57, c.y2, b.data());
        EXPECT_EQ(Field(b, 0), 4);
        EXPECT_EQ(Field(b, 2), c.rows);
        for (int r = 0; r < c.rows; ++r)
            for (int x = 0; x < 8; ++x) ASSERT_EQ(b[size_t(5 + 8 * r + x)], back0_[At(50 + x, c.first + r)]);
        EXPECT_TRUE(BlockGuardIntact());
    }
}

TEST_F(RectsTest, PutBlockCountsANegativeRowAsZeroAndCutsRowsBelowThePage) {
    struct Case {
        int16_t y;
        int first, rows;
    };
    // A negative y moves the whole block down to row 0 without losing its top rows. At the bottom
    // the rows that do not fit are cut: from y = 180 only 20 of the 27 remain.
    const Case cases[] = {{-5, 0, 27}, {0, 0, 27}, {173, 173, 27}, {180, 180, 20}, {199, 199, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "y " << c.y);
        SetUp();
        std::vector<uint8_t>& b = Block(9605);
        // The draw page decides where GetBlock reads and where PutBlock writes, so it has to be
        // switched between the two calls.
        SelectDrawPage(false);
        GetBlock(1, 2, 319, 28, b.data());  // from the screen, onto the BackPage
        SelectDrawPage(true);
        PutBlock(1, c.y, b.data());
        EXPECT_EQ(Changed(BackPage, back0_), Area(1, 318, c.first, c.first + c.rows - 1));
        for (int r = 0; r < c.rows; ++r)
            for (int x = 0; x < 318; ++x) ASSERT_EQ(BackPage[At(1 + x, c.first + r)], vga0_[At(1 + x, 2 + r)]);
        EXPECT_TRUE(GuardsIntact());
    }
}

TEST_F(RectsTest, PutBlockAtADifferentColumnMovesTheRows) {
    std::vector<uint8_t>& b = Block(5 + 306 * 8);
    // Columns 8 to 313 come back at column 0, a shift of eight pixels to the left. Source and
    // target overlap, which does no harm because the rows rest in the block in between; column 306
    // is the first to keep its old pixel.
    GetBlock(8, 160, 313, 167, b.data());  // the scroller's band shift
    PutBlock(0, 160, b.data());
    EXPECT_EQ(Changed(BackPage, back0_), Area(0, 306, 160, 167));
    for (int y = 160; y <= 167; ++y)
        for (int x = 0; x < 306; ++x) ASSERT_EQ(BackPage[At(x, y)], back0_[At(x + 8, y)]);
    EXPECT_EQ(BackPage[At(306, 160)], back0_[At(306, 160)]);
}

// A single column rounds down to zero words, yet the header still counts the 11 rows 30 to 40.
// PutBlock has to cope with such a header and write nothing.
TEST_F(RectsTest, ABlockOfNoWordsPutsNothing) {
    std::vector<uint8_t>& b = Block(64);
    GetBlock(30, 30, 30, 40, b.data());
    EXPECT_EQ(Field(b, 0), 0);
    EXPECT_EQ(Field(b, 2), 11);
    PutBlock(0, 0, b.data());
    EXPECT_TRUE(Changed(BackPage, back0_).empty());
}

// NewImageBlock records the size by itself, without a call to RegisterImageBlock. For memory that
// was never recorded the size is 0, which the block routines take as no room at all.
TEST_F(RectsTest, BlocksFromTheHeapKnowTheirSize) {
    uint8_t* block = NewImageBlock(605, 0);
    EXPECT_EQ(ImageBlockSize(block), 605u);
    GetBlock(40, 160, 49, 168, block);
    EXPECT_EQ(block[0] | block[1] << 8, 5);
    EXPECT_EQ(block[2] | block[3] << 8, 9);
    uint8_t unknown[16] = {};
    EXPECT_EQ(ImageBlockSize(unknown), 0u);
}

TEST_F(RectsTest, AnUnrecordedBlockIsNeitherFilledNorPut) {
    std::vector<uint8_t> b(64, kGuard);
    GetBlock(0, 0, 7, 3, b.data());
    for (uint8_t v : b) ASSERT_EQ(v, kGuard);
    // Writes a believable header of 4 words and 3 rows by hand, so that the missing record is the
    // only reason for PutBlock to do nothing.
    b[0] = 4, b[1] = 0, b[2] = 3, b[3] = 0;
    PutBlock(0, 0, b.data());
    EXPECT_TRUE(Changed(BackPage, back0_).empty());
}

TEST_F(RectsTest, ABlockTooSmallTakesTheRowsThatFitAndSaysSo) {
    // Room for ten rows of 318 bytes and seven bytes more, which are too few for an eleventh. The
    // header then says 10 rows, not the 27 asked for, so a later PutBlock draws just rows 100 to
    // 109.
    std::vector<uint8_t>& b = Block(5 + 2 * 159 * 10 + 7);
    GetBlock(1, 2, 319, 28, b.data());
    EXPECT_EQ(Field(b, 0), 159);
    EXPECT_EQ(Field(b, 2), 10);
    EXPECT_TRUE(BlockGuardIntact());
    PutBlock(1, 100, b.data());
    EXPECT_EQ(Changed(BackPage, back0_), Area(1, 318, 100, 109));
}

TEST_F(RectsTest, PutBlockReadsOnlyTheRowsTheBlockHolds) {
    // A header that claims more rows than the block holds.
    std::vector<uint8_t>& b = Block(5 + 8 * 3);
    GetBlock(0, 0, 7, 2, b.data());
    // Raises the row count from 3 to 50 behind the routine's back. The recorded size of 29 bytes
    // leaves 24 for pixels, which is three rows of 8, so the recorded size and not the header sets
    // the limit.
    b[2] = 50;
    PutBlock(100, 100, b.data());
    EXPECT_EQ(Changed(BackPage, back0_), Area(100, 8, 100, 102));
}

// Calls outside the callers' limits: whatever they move, nothing outside the
// page or the block is touched.
TEST_F(RectsTest, CallsOutsideTheLimitsStayInsideThePageAndTheBlock) {
    // Each entry takes the block's address, though only the block routines use it. Some entries
    // have x2 so far left of x1 that the column count turns negative: columns 9 to 7 give -1. The
    // last one writes a header claiming 0x7FFF words and rows for a block of 605 bytes.
    const std::vector<std::pair<const char*, std::function<void(uint8_t*)>>> calls = {
        {"ShowRect below the page", [](uint8_t*) { ShowRect(0, 190, 319, 250); }},
        {"ShowRect far too wide", [](uint8_t*) { ShowRect(300, 199, 30000, 199); }},
        {"ShowRect with x1 beyond x2 + 1", [](uint8_t*) { ShowRect(5, 5, 0, 6); }},
        {"ShowRect over all rows there are", [](uint8_t*) { ShowRect(0, -32768, 319, 32767); }},
        {"ShowRect rows upside down", [](uint8_t*) { ShowRect(0, 10, 319, 5); }},
        {"SaveRect at the last pixel", [](uint8_t*) { SaveRect(319, 199, 320, 199); }},
        {"SwapRect of odd start at the end", [](uint8_t*) { SwapRect(317, 199, 330, 250); }},
        {"CopyBand onto rows below the page", [](uint8_t*) { CopyBand(BackPage, VgaPage, 11, 155, 307, 170, 10, 195); }},
        {"CopyBand from rows below the page", [](uint8_t*) { CopyBand(BackPage, VgaPage, 0, 190, 319, 230, 0, 0); }},
        {"CopyBand at an odd offset over the end", [](uint8_t*) { CopyBand(BackPage, VgaPage, 0, 0, 319, 10, 1, 199); }},
        {"CopyBandMirrored above the page", [](uint8_t*) { CopyBandMirrored(BackPage, VgaPage, 11, 155, 307, 170, 10, -10); }},
        {"CopyBandMirrored below the page", [](uint8_t*) { CopyBandMirrored(BackPage, VgaPage, 11, 155, 307, 170, 10, 190); }},
        {"CopyBand within one page over the end", [](uint8_t*) { CopyBand(BackPage, BackPage, 0, 0, 319, 20, 3, 190); }},
        {"GetBlock of a huge width", [](uint8_t* b) { GetBlock(9, 0, 7, 199, b); }},
        {"GetBlock at the page's end", [](uint8_t* b) { GetBlock(310, 195, 330, 199, b); }},
        {"PutBlock below the page", [](uint8_t* b) { GetBlock(0, 0, 9, 9, b); PutBlock(0, 250, b); }},
        {"PutBlock past the page's end", [](uint8_t* b) { GetBlock(0, 0, 39, 9, b); PutBlock(300, 195, b); }},
        {"PutBlock of a header claiming too much", [](uint8_t* b) { b[0] = 0xFF, b[1] = 0x7F, b[2] = 0xFF, b[3] = 0x7F; PutBlock(0, 0, b); }},
    };
    for (const auto& [what, call] : calls) {
        SCOPED_TRACE(what);
        SetUp();
        // A fresh block for each call keeps a header written by one entry from reaching the next.
        // Only the guards are checked afterwards; which pixels moved inside the page is left open.
        std::vector<uint8_t>& b = Block(605);
        call(b.data());
        EXPECT_TRUE(GuardsIntact());
        EXPECT_TRUE(BlockGuardIntact());
    }
}

}  // namespace
