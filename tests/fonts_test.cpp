// The PC fonts as converted at build time: the video BIOS's 8x8 ROM font and
// the 9x16 VGA text font (its eight columns), and how the text screen draws
// the ninth column and the cursor.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "file_tree.h"
#include "host/screen.h"
#include "platform/bios.h"
#include "platform/fonts.h"
#include "platform/host.h"
#include "platform/memory.h"
#include "platform/vga.h"

namespace {

// One of the two tables, seen as `rows` bytes per glyph.
struct Font {
    const char* name;
    // The table is borrowed, not copied, and its glyphs lie one after another in code order, so it
    // must hold 256 * rows bytes.
    const uint8_t* data;
    int rows;
    // Rows of the capital letters: cap height and baseline.
    int cap_top;
    // The last inked row of a capital, counted from 0 at the top. A baseline of 6 in 8 rows leaves
    // only row 7 for descenders; 11 in 16 rows leaves rows 12 to 15.
    int baseline;
    // Neither argument is checked: code must be 0 to 255 and r 0 to rows - 1. 'A' is 65, so its
    // row 2 in the 16-row font is byte 65 * 16 + 2 = 1042.
    uint8_t row(int code, int r) const { return data[code * rows + r]; }
    std::vector<uint8_t> glyph(int code) const {
        return std::vector<uint8_t>(data + code * rows, data + (code + 1) * rows);
    }
    // Gives -1 for a glyph without any ink, which is how the blank test below recognises one.
    int top_ink_row(int code) const {
        for (int r = 0; r < rows; ++r)
            if (row(code, r)) return r;
        return -1;
    }
    int bottom_ink_row(int code) const {
        for (int r = rows - 1; r >= 0; --r)
            if (row(code, r)) return r;
        return -1;
    }
};

const Font kRom{"ROM 8x8", pc::kRomFont8x8.data(), 8, 0, 6};
// The last two numbers can be read off the 'A' picture below: ink starts in row 2 and ends in row
// 11, with four empty rows under it.
const Font kVga{"VGA 8x16", pc::kVgaFont8x16.data(), 16, 2, 11};
const Font* const kFonts[] = {&kRom, &kVga};

// A glyph drawn as text, one string per row, '#' inked.
std::vector<uint8_t> picture(std::initializer_list<const char*> rows) {
    std::vector<uint8_t> out;
    for (const char* r : rows) {
        uint8_t bits = 0;
        // The leftmost character goes to the top bit, so "..##...." becomes 0x30. Each string must
        // have eight characters, since x runs to 7 without looking for the end.
        for (int x = 0; x < 8; ++x)
            if (r[x] == '#') bits |= uint8_t(0x80 >> x);
        out.push_back(bits);
    }
    return out;
}

// The reverse of picture(). Each row starts with a newline, so that in a failure message the whole
// glyph stands below the text with its columns aligned.
std::string show(const std::vector<uint8_t>& g) {
    std::string s;
    for (uint8_t b : g) {
        s += '\n';
        for (int x = 0; x < 8; ++x) s += (b & (0x80 >> x)) ? '#' : '.';
    }
    return s;
}

bool is_blank_code(int code) { return code == 0x00 || code == 0x20 || code == 0xFF; }

// An expected glyph. Its rows must be as many as the font's own, 8 or 16, or the two drawings
// differ in length and the comparison fails.
struct Shape {
    const Font* font;
    int code;
    std::vector<uint8_t> rows;
};

TEST(FontTables, TellingGlyphsHaveTheirPcShapes) {
    const Shape shapes[] = {
        {&kRom, 0x01, picture({".######.", "#......#", "#.#..#.#", "#......#",
                               "#.####.#", "#..##..#", "#......#", ".######."})},
        {&kRom, 0x02, picture({".######.", "########", "##.##.##", "########",
                               "##....##", "###..###", "########", ".######."})},
        {&kRom, 'A', picture({"..##....", ".####...", "##..##..", "##..##..",
                              "######..", "##..##..", "##..##..", "........"})},
        {&kRom, 'g', picture({"........", "........", ".###.##.", "##..##..",
                              "##..##..", ".#####..", "....##..", "#####..."})},
        {&kRom, 0x7F, picture({"........", "...#....", "..###...", ".##.##..",
                               "##...##.", "##...##.", "#######.", "........"})},
        {&kVga, 'A', picture({"........", "........", "...#....", "..###...",
                              ".##.##..", "##...##.", "##...##.", "#######.",
                              "##...##.", "##...##.", "##...##.", "##...##.",
                              "........", "........", "........", "........"})},
        {&kVga, 0x01, picture({"........", "........", ".######.", "#......#",
                               "#.#..#.#", "#......#", "#......#", "#.####.#",
                               "#..##..#", "#......#", "#......#", ".######.",
                               "........", "........", "........", "........"})},
        {&kVga, 'j', picture({"........", "........", ".....##.", ".....##.",
                              "........", "....###.", ".....##.", ".....##.",
                              ".....##.", ".....##.", ".....##.", ".....##.",
                              ".##..##.", ".##..##.", "..####..", "........"})},
    };
    for (const Shape& s : shapes) {
        SCOPED_TRACE(std::string(s.font->name) + " code " + std::to_string(s.code));
        // Both sides go through show(), so a failure prints two drawings instead of two lists of
        // byte values.
        EXPECT_EQ(show(s.font->glyph(s.code)), show(s.rows));
    }
}

TEST(FontTables, OnlyNulSpaceAndNonBreakingSpaceAreBlankAndNoTwoGlyphsAlike) {
    // A wrong Unicode mapping shows up as missing glyphs (blank) or as one
    // stand-in glyph for many codes.
    for (const Font* f : kFonts) {
        SCOPED_TRACE(f->name);
        for (int code = 0; code < 256; ++code) {
            const bool blank = f->top_ink_row(code) < 0;
            EXPECT_EQ(blank, is_blank_code(code)) << "code " << code;
            // The blank glyphs are equal to one another, so they are left out of the comparison.
            // An inked glyph is still compared with any blank one of a higher code, which it
            // differs from anyway.
            if (blank) continue;
            // Starting at code + 1 compares each pair once and never a glyph with itself.
            for (int other = code + 1; other < 256; ++other)
                EXPECT_NE(f->glyph(code), f->glyph(other)) << "codes " << code << " and " << other;
        }
    }
}

TEST(FontTables, LettersSitOnOneBaselineAndDescendersGoBelowIt) {
    for (const Font* f : kFonts) {
        SCOPED_TRACE(f->name);
        // Q is not in the list, so nothing is required of its top or bottom row.
        for (char c : std::string("ABCDEFGHIJKLMNOPRSTUVWXYZ")) {
            EXPECT_EQ(f->top_ink_row(c), f->cap_top) << c;
            EXPECT_EQ(f->bottom_ink_row(c), f->baseline) << c;
        }
        // Only the bottom row is checked here, because cap_top describes capitals and says nothing
        // about the height of small letters.
        for (char c : std::string("acemnorsuvwxz")) EXPECT_EQ(f->bottom_ink_row(c), f->baseline) << c;
        // The lowest ink must lie strictly below the baseline yet inside the cell. The 9x16 font's
        // 'j' pictured above ends in row 14, between 11 and 16.
        for (char c : std::string("gjpqy")) {
            EXPECT_GT(f->bottom_ink_row(c), f->baseline) << c;
            EXPECT_LT(f->bottom_ink_row(c), f->rows) << c;
        }
    }
}

TEST(FontTables, BlockElementsFillTheirPartOfTheCell) {
    for (const Font* f : kFonts) {
        SCOPED_TRACE(f->name);
        for (int r = 0; r < f->rows; ++r) {
            EXPECT_EQ(f->row(0xDB, r), 0xFF) << "full block row " << r;
            // Lower and upper half: whole rows that together make the full block.
            EXPECT_TRUE(f->row(0xDC, r) == 0x00 || f->row(0xDC, r) == 0xFF) << r;
            // With each row of the lower half either 0x00 or 0xFF, the exclusive or is 0xFF only
            // if the upper half has the opposite value, so the halves neither overlap nor leave a
            // gap.
            EXPECT_EQ(f->row(0xDC, r) ^ f->row(0xDF, r), 0xFF) << r;
            // The top bit is the leftmost pixel, so 0xF0 is the left four columns and 0x0F the
            // right four.
            EXPECT_EQ(f->row(0xDD, r), 0xF0) << "left half row " << r;
            EXPECT_EQ(f->row(0xDE, r), 0x0F) << "right half row " << r;
        }
        // The checks in the loop would also hold with the two halves swapped. The first and last
        // rows settle which one is the upper and which the lower.
        EXPECT_EQ(f->row(0xDF, 0), 0xFF);
        EXPECT_EQ(f->row(0xDC, f->rows - 1), 0xFF);
    }
}

// Which sides of its cell a box-drawing character runs out to.
struct Box {
    int code;
    bool left, right, up, down;
};

// A side that joins carries exactly the strokes of the straight piece:
// the rows of ─ (or ═) at the left and right edge, the columns of │ (or ║)
// at the top and bottom edge; a side that does not join is empty.
void expect_box_sides(const Font& f, const Box& b, int horizontal, int vertical) {
    SCOPED_TRACE(std::string(f.name) + " code " + std::to_string(b.code));
    const int last = f.rows - 1;
    for (int r = 0; r < f.rows; ++r) {
        // The stroke rows are read from the straight piece instead of being fixed numbers, so the
        // same check serves both fonts and both single and double lines.
        const bool stroke = f.row(horizontal, r) == 0xFF;
        // 0x80 is the leftmost pixel and 0x01 the rightmost. On a row without a stroke both must
        // be empty even if the side joins.
        EXPECT_EQ((f.row(b.code, r) & 0x80) != 0, b.left && stroke) << "left edge, row " << r;
        EXPECT_EQ((f.row(b.code, r) & 0x01) != 0, b.right && stroke) << "right edge, row " << r;
    }
    // The whole byte is compared, not just the columns of the vertical stroke. A corner such as
    // DAh, which does not join upwards, must therefore have an empty row 0.
    EXPECT_EQ(f.row(b.code, 0), b.up ? f.row(vertical, 0) : 0) << "top edge";
    EXPECT_EQ(f.row(b.code, last), b.down ? f.row(vertical, last) : 0) << "bottom edge";
}

TEST(FontTables, BoxDrawingCharactersJoinTheirNeighbours) {
    const Box single[] = {
        {0xC4, true, true, false, false},  {0xB3, false, false, true, true},
        {0xDA, false, true, false, true},  {0xBF, true, false, false, true},
        {0xC0, false, true, true, false},  {0xD9, true, false, true, false},
        {0xC3, false, true, true, true},   {0xB4, true, false, true, true},
        {0xC2, true, true, false, true},   {0xC1, true, true, true, false},
        {0xC5, true, true, true, true},
    };
    // The same eleven shapes in the same order as above. Characters that mix single and double
    // strokes are in neither list.
    const Box double_line[] = {
        {0xCD, true, true, false, false},  {0xBA, false, false, true, true},
        {0xC9, false, true, false, true},  {0xBB, true, false, false, true},
        {0xC8, false, true, true, false},  {0xBC, true, false, true, false},
        {0xCC, false, true, true, true},   {0xB9, true, false, true, true},
        {0xCB, true, true, false, true},   {0xCA, true, true, true, false},
        {0xCE, true, true, true, true},
    };
    for (const Font* f : kFonts) {
        // The straight pieces themselves: ─ is one full row, ═ two, and the
        // vertical ones are the same on every row.
        int single_rows = 0, double_rows = 0;
        for (int r = 0; r < f->rows; ++r) {
            // A comparison adds 0 or 1, so this counts the rows inked over all eight columns.
            single_rows += f->row(0xC4, r) == 0xFF;
            double_rows += f->row(0xCD, r) == 0xFF;
            EXPECT_EQ(f->row(0xB3, r), f->row(0xB3, 0)) << f->name;
            EXPECT_EQ(f->row(0xBA, r), f->row(0xBA, 0)) << f->name;
        }
        EXPECT_EQ(single_rows, 1) << f->name;
        EXPECT_EQ(double_rows, 2) << f->name;
        // The straight pieces come first because expect_box_sides() measures the others against
        // them; if they fail, its results mean little.
        for (const Box& b : single) expect_box_sides(*f, b, 0xC4, 0xB3);
        for (const Box& b : double_line) expect_box_sides(*f, b, 0xCD, 0xBA);
    }
}

TEST(FontTables, MatchTheFilesTheBuildWrote) {
    struct File {
        const char* name;
        const uint8_t* table;
        size_t size;
    };
    const File files[] = {
        {"rom-font-8x8.bin", pc::kRomFont8x8.data(), pc::kRomFont8x8.size()},
        {"vga-font-8x16.bin", pc::kVgaFont8x16.data(), pc::kVgaFont8x16.size()},
    };
    for (const File& f : files) {
        std::ifstream in(std::string(ZORVEX_BINARY_DIR) + "/" + f.name, std::ios::binary);
        ASSERT_TRUE(in) << f.name;
        // Reads to the end of the file, so the comparison below also catches a file that is longer
        // or shorter than the table.
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        EXPECT_EQ(bytes, std::vector<uint8_t>(f.table, f.table + f.size)) << f.name;
    }
}

// The converter run by hand in a folder of its own: the build's two
// fonts, or another in place of one.
class FontConverter : public ::testing::Test {
protected:
    // mkdtemp() replaces the six X in place, so it needs a writable string, and the changed string
    // is the path returned.
    static std::filesystem::path new_folder() {
        std::string pattern = ::testing::TempDir() + "zorvex-fontconv-XXXXXX";
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("no temporary folder");
        return pattern;
    }
    // Runs after a failed assertion too, so a failing test leaves no folder behind.
    void TearDown() override { testing_support::remove_tree(dir_); }
    static std::string font(const std::string& name) { return std::string(ZORVEX_PC_FONT_DIR) + "/" + name; }
    std::string out(const std::string& name) const { return (dir_ / name).string(); }
    // Runs it; returns the exit code, its standard error in `message`.
    int run(const std::string& rom, const std::string& vga, std::string& message) const {
        // Each path stands in single quotes so that the shell keeps a space inside it. Outputs and
        // the captured standard error all go to the test's own folder.
        const std::string command = std::string("'") + ZORVEX_BINARY_DIR + "/tools/fontconv' --rom '" + rom +
                                    "' --rom-out '" + out("rom.bin") + "' --vga '" + vga + "' --vga-out '" +
                                    out("vga.bin") + "' --cpp-out '" + out("fonts.cpp") + "' 2> '" + out("stderr") + "'";
        const int status = std::system(command.c_str());
        std::ifstream in(out("stderr"));
        std::stringstream text;
        text << in.rdbuf();
        message = text.str();
        // The capture has to go before returning: the refusal test lists the folder and expects it
        // to be empty.
        std::filesystem::remove(out("stderr"));
        // std::system() gives a wait status, not the exit code itself. A command that did not exit
        // normally gives -1, which matches neither the 0 nor the 1 that the tests expect.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Set when the fixture is constructed. Googletest constructs a new one for each test, so tests
    // never share a folder.
    const std::filesystem::path dir_ = new_folder();
};

TEST_F(FontConverter, TheBuildsFontsGiveTheBuildsTables) {
    std::string message;
    ASSERT_EQ(run(font("Px_IBM_BIOS.ttf"), font("Px_IBM_VGA9.ttf"), message), 0) << message;
    for (const char* name : {"rom-font-8x8.bin", "vga-font-8x16.bin"}) {
        std::ifstream built(std::string(ZORVEX_BINARY_DIR) + "/" + name, std::ios::binary);
        // The converter was given other file names than the build uses; the first letter is enough
        // to pair them.
        std::ifstream made(out(name[0] == 'r' ? "rom.bin" : "vga.bin"), std::ios::binary);
        EXPECT_EQ(std::vector<char>(std::istreambuf_iterator<char>(made), {}),
                  std::vector<char>(std::istreambuf_iterator<char>(built), {}))
            << name;
    }
}

// A font that is not an exact bitmap of the cell's size is refused with
// one line, and no table is written, not even in part.
TEST_F(FontConverter, RefusesWhatIsNotAnExactBitmapOfItsCell) {
    struct Case {
        std::string rom, vga, message;
    };
    const std::string rom = font("Px_IBM_BIOS.ttf"), vga = font("Px_IBM_VGA9.ttf");
    // Each case puts one unsuitable font in one slot and the right font in the other, so the
    // message has to be about the unsuitable one. none.ttf is never created, which gives the
    // missing-file case.
    const Case cases[] = {
        {font("Px_IBM_MDA.ttf"), vga, font("Px_IBM_MDA.ttf") + " is not a 8x8 font (em 1600, ascent 1100, descent -300)"},
        {vga, vga, vga + " code 01h (U+263A): 4.5 pixels wide, not 8 pixels"},
        {rom, font("Px_IBM_VGA8.ttf"), font("Px_IBM_VGA8.ttf") + " code 01h (U+263A): 8 pixels wide, not 9 pixels"},
        {font("Px_IBM_VGA8-2x.ttf"), vga,
         font("Px_IBM_VGA8-2x.ttf") + " code 01h (U+263A) has a partly covered pixel: not a native-size bitmap font"},
        {out("none.ttf"), vga, "font file " + out("none.ttf") + " is missing; install the Debian packages fonts-pc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        std::string message;
        EXPECT_EQ(run(c.rom, c.vga, message), 1);
        // rfind() with position 0 can match only at the start, so this is a prefix test and the
        // line may go on after the expected words.
        EXPECT_EQ(message.rfind("fontconv: " + c.message, 0), 0u) << message;
        // The first newline must also be the last character, which means exactly one line.
        EXPECT_EQ(message.find('\n'), message.size() - 1) << message;
        // The folder is shared by all cases, so a file left by one of them would show up in the
        // later ones as well.
        EXPECT_EQ(testing_support::list_names(dir_), std::vector<std::string>{}) << "written";
    }
}

TEST(RomFont, TheBiosHandsOutTheTableAtItsAddressInTheRom) {
    pc::reset();
    uint16_t segment = 0, offset = 0;
    pc::bios_font_info(0x03, &segment, &offset);
    EXPECT_EQ(segment, pc::kRomSegment);
    // Compares all 2048 bytes through the emulated address. The cast keeps the offset at 16 bits,
    // and the assertion stops at the first wrong byte.
    for (int i = 0; i < 256 * 8; ++i)
        ASSERT_EQ(pc::peek(segment, uint16_t(offset + i)), pc::kRomFont8x8[size_t(i)]) << "byte " << i;
}

// The text screen, drawn as VGA text mode.
class TextScreen : public ::testing::Test {
protected:
    static constexpr int kNoCursor = -1;

    // Text memory holds pairs, the character at the even byte and its attribute at the odd one.
    // Spaces with attribute 07h, light grey on black, leave the screen dark until a test puts
    // something on it.
    void SetUp() override {
        pc::reset();
        for (int i = 0; i < int(pc::kTextBytes); i += 2) {
            text[size_t(i)] = ' ';
            text[size_t(i) + 1] = 0x07;
        }
    }
    // Changes the character only and keeps the attribute. Row 3, column 10 is cell 250, so its
    // character is byte 500.
    void put(int row, int col, uint8_t ch) { text[size_t(row * 80 + col) * 2] = ch; }
    void render(int cursor_row, int cursor_col, uint32_t frame) {
        host::render_text_screen(text.data(), cursor_row, cursor_col, pc::dac(), frame, rgb.data());
    }
    // Any pixel brighter than the black background.
    bool lit(int x, int y) const {
        const uint8_t* p = &rgb[size_t(y * host::kTextPixelWidth + x) * 3];
        return p[0] || p[1] || p[2];
    }
    // The pixels of one scan line of a text row, from column `col` on, `n` wide.
    std::string line(int row, int y, int col, int n) const {
        std::string s;
        // A cell is 9 pixels wide and 16 high, and n may run on into the next cells: 36 pixels
        // from column 20 are x = 180 to 215, four whole cells.
        for (int x = col * 9; x < col * 9 + n; ++x) s += lit(x, row * 16 + y) ? '#' : '.';
        return s;
    }

    std::array<uint8_t, pc::kTextBytes> text{};
    std::vector<uint8_t> rgb = std::vector<uint8_t>(size_t(host::kTextPixelWidth) * host::kTextPixelHeight * 3);
};

TEST_F(TextScreen, NinthColumnCopiesTheEighthOnlyForLineGraphics) {
    struct Case {
        uint8_t ch;
        int y;  // a scan line where the glyph's eighth column is inked
        bool ninth;
    };
    const Case cases[] = {
        {0xC4, 7, true},    // ─ joins into a continuous line
        {0xCD, 5, true},    // ═
        {0xDB, 0, true},    // █
        {0xDB, 15, true},
        {0xDF, 0, true},    // ▀
        {0x5F, 13, false},  // _ leaves its gap, like every character outside C0h-DFh
        {0x54, 2, false},   // T
        {0xB0, 2, false},   // ░ lies before the line-graphics range
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("code " + std::to_string(c.ch) + " scan line " + std::to_string(c.y));
        // Two equal neighbours, so the ninth column is tested where it would have to bridge the
        // gap between them. Each case overwrites both cells, leaving nothing of the one before.
        put(3, 10, c.ch);
        put(3, 11, c.ch);
        render(kNoCursor, kNoCursor, 0);
        // If the eighth column were dark, a dark ninth would prove nothing. For C4h the two pixels
        // are x = 97 and 98 at y = 3 * 16 + 7 = 55.
        ASSERT_TRUE(lit(10 * 9 + 7, 3 * 16 + c.y)) << "the eighth column";
        EXPECT_EQ(lit(10 * 9 + 8, 3 * 16 + c.y), c.ninth);
    }
}

TEST_F(TextScreen, HorizontalLineRunsUnbrokenAcrossCells) {
    for (int col = 20; col < 24; ++col) put(5, col, 0xC4);
    render(kNoCursor, kNoCursor, 0);
    // The stroke's scan line is searched for instead of assumed; -1 remains if nothing was drawn.
    int stroke = -1;
    for (int y = 0; y < 16; ++y)
        if (lit(20 * 9, 5 * 16 + y)) stroke = y;
    ASSERT_GE(stroke, 0);
    EXPECT_EQ(line(5, stroke, 20, 36), std::string(36, '#'));
    // Column 24 holds a space, so the line must end with the ninth column of cell 23.
    EXPECT_EQ(line(5, stroke, 24, 9), std::string(9, '.'));
}

TEST_F(TextScreen, CursorCoversScanLines13And14OfItsCellWhileItBlinksOn) {
    struct Case {
        uint32_t frame;
        bool on;
    };
    // The frames lie on both sides of each change: on for 0 to 7, off for 8 to 15, and on again at
    // 16.
    const Case cases[] = {{0, true}, {7, true}, {8, false}, {15, false}, {16, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE("frame " + std::to_string(c.frame));
        render(12, 40, c.frame);
        // The cell holds a space, so any lit pixel is the cursor. All 16 scan lines are compared
        // over the full nine columns, the ninth included.
        for (int y = 0; y < 16; ++y) {
            const bool cursor_line = c.on && (y == 13 || y == 14);
            EXPECT_EQ(line(12, y, 40, 9), std::string(9, cursor_line ? '#' : '.')) << "scan line " << y;
        }
        EXPECT_EQ(line(12, 13, 39, 9), std::string(9, '.'));
        EXPECT_EQ(line(12, 13, 41, 9), std::string(9, '.'));
    }
}

}  // namespace
