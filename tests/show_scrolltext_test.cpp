// The scroll text list: blanks in front and behind, the stored bytes with the
// scramble shift added back, and what missing bytes become.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "intro/container.h"
#include "intro/scrolltext.h"
#include "platform/dos_file.h"
#include "platform/heap.h"
#include "platform/host.h"

namespace {

// Serves small files to LoadScrollText and compares the linked list it builds with an expected
// one; List() walks that list from TextHead to the null link and copies the characters out. Stored
// and FileWith make the file's bytes, and Blanked makes the list a case should give. The fixture
// resets the machine before each test, and loops over cases reset it again before each load. Files
// served before such a reset are still found after it.
std::vector<uint8_t> List() {
    std::vector<uint8_t> list;
    for (const TextNode* n = TextHead; n; n = n->next) list.push_back(n->character);
    return list;
}

// What the writer stores for a character.
uint8_t Stored(uint8_t c) { return uint8_t(c - ScrambleShift); }

// A file of `before` filler bytes, then the block.
std::vector<uint8_t> FileWith(size_t before, const std::vector<uint8_t>& block) {
    std::vector<uint8_t> file(before, 0xC3);
    for (uint8_t b : block) file.push_back(b);
    return file;
}

// `front` blanks, the text, `behind` blanks.
std::vector<uint8_t> Blanked(size_t front, const std::vector<uint8_t>& text, size_t behind) {
    std::vector<uint8_t> list(front, ' ');
    for (uint8_t c : text) list.push_back(c);
    for (size_t i = 0; i < behind; ++i) list.push_back(' ');
    return list;
}

class ScrollTextTest : public ::testing::Test {
protected:
    void SetUp() override { pc::reset(); }
};

// The count of 546 yields 545 characters, and the lead of 39 puts 39 blanks in front and 40
// behind: 39 + 545 + 40 = 624 nodes.
TEST_F(ScrollTextTest, TheShowsArgumentsGive624NodesWithTheTextInNodes40To584) {
    std::vector<uint8_t> text(546);
    // The values run from 33 to 122 and so never hit the blank, 32; a text node that was left
    // blank cannot pass for a right one.
    for (size_t i = 0; i < text.size(); ++i) text[i] = uint8_t(33 + i % 90);
    std::vector<uint8_t> block;
    for (uint8_t c : text) block.push_back(Stored(c));
    block.back() = Stored('#');  // the last byte is never used
    pc::files_serve("full.exe", FileWith(9981, block));
    LoadScrollText("full", 9981, 546, 39);
    const std::vector<uint8_t> list = List();
    ASSERT_EQ(list.size(), 624u);
    for (size_t n = 1; n <= 624; ++n) {
        const bool text_node = n >= 40 && n <= 584;
        EXPECT_EQ(list[n - 1], text_node ? text[n - 40] : ' ') << "node " << n;
    }
    // The skipped bytes count as read, and the total shows that the block's last byte is not even
    // fetched.
    EXPECT_EQ(pc::files_bytes_read(), 9981u + 545u);
}

TEST_F(ScrollTextTest, TheShiftIsAddedBackModulo256) {
    const std::vector<uint8_t> stored = {0, 1, uint8_t(256 - ScrambleShift), 255, 194, 'A'};
    pc::files_serve("wrap.dat", FileWith(0, stored));
    LoadScrollText("wrap", 0, int16_t(stored.size()), 1);
    const std::vector<uint8_t> list = List();
    // One blank in front, five of the six stored bytes, two blanks behind: 8 nodes. The final 'A'
    // is the byte that the count leaves out.
    ASSERT_EQ(list.size(), 1 + stored.size() - 1 + 2);
    for (size_t i = 0; i + 1 < stored.size(); ++i) EXPECT_EQ(list[1 + i], uint8_t(stored[i] + ScrambleShift)) << i;
    EXPECT_EQ(list[3], 0);  // 256 - shift wraps round to 0
}

TEST_F(ScrollTextTest, TheLeadGivesTheBlanksInFrontAndOneMoreBehind) {
    struct Case {
        int16_t lead;
        size_t front, behind;
    };
    // A lead below 1 still gives one blank in front, while the blanks behind are lead + 1 and at
    // least none: lead 0 gives 1 and 1, lead -2 gives 1 and 0.
    const Case cases[] = {{39, 39, 40}, {3, 3, 4}, {1, 1, 2}, {0, 1, 1}, {-2, 1, 0}};
    pc::files_serve("lead.dat", {Stored('x'), Stored('y'), Stored('z'), Stored('!')});
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "lead " << c.lead);
        pc::reset();
        LoadScrollText("lead", 1, 4, c.lead);
        EXPECT_EQ(List(), Blanked(c.front, {'x', 'y', 'z'}, c.behind));
    }
}

TEST_F(ScrollTextTest, WithACountOfOneOrLessTheFileIsPassedOverButNothingIsRead) {
    for (int16_t count : {1, 0, -5}) {
        SCOPED_TRACE(testing::Message() << "count " << count);
        pc::reset();
        pc::files_serve("short.exe", FileWith(300, {Stored('q'), Stored('r')}));
        LoadScrollText("short", 300, count, 2);
        // Lead 2 alone makes the list: 2 blanks in front and 3 behind.
        EXPECT_EQ(List(), std::vector<uint8_t>(5, ' '));
        EXPECT_EQ(pc::files_bytes_read(), 300u);  // the skip, and no character
    }
}

TEST_F(ScrollTextTest, TheOffsetChoosesTheFileAndWhereReadingBegins) {
    pc::files_serve("pick.dat", {Stored('d'), Stored('a'), Stored('t')});
    pc::files_serve("pick.exe", {Stored('e'), Stored('x'), Stored('e'), Stored('!')});
    struct Case {
        int32_t offset;
        std::vector<uint8_t> text;
    };
    // Offsets up to 1 take the .dat file and read it from its first byte, so even offset 1 skips
    // nothing. From 2 on the .exe is taken and that many bytes are passed over: offset 2 in "exe!"
    // leaves 'e' and '!'.
    const Case cases[] = {{1, {'d', 'a'}}, {0, {'d', 'a'}}, {-7, {'d', 'a'}}, {2, {'e', '!'}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "offset " << c.offset);
        pc::reset();
        LoadScrollText("pick", c.offset, 3, 1);
        EXPECT_EQ(List(), Blanked(1, c.text, 2));
    }
}

TEST_F(ScrollTextTest, BytesThatCannotBeReadBecomeBlanks) {
    // A missing file, a file that ends inside the block, one that ends in
    // front of it: the list is built in full all the same.
    pc::files_serve("cut.exe", FileWith(10, {Stored('o'), Stored('k')}));
    pc::files_serve("tiny.exe", FileWith(5, {}));
    struct Case {
        const char* name;
        std::vector<uint8_t> text;
    };
    // Offset 10 picks the .exe, and count 5 asks for four characters. cut.exe has 12 bytes, so two
    // are read and two become blanks; tiny.exe ends after 5, inside the skip.
    const Case cases[] = {{"nowhere", {' ', ' ', ' ', ' '}}, {"cut", {'o', 'k', ' ', ' '}}, {"tiny", {' ', ' ', ' ', ' '}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pc::reset();
        LoadScrollText(c.name, 10, 5, 1);
        EXPECT_EQ(List(), Blanked(1, c.text, 2));
    }
}

TEST_F(ScrollTextTest, RunningOutOfHeapStopsWithRuntimeError203) {
    pc::heap_set_size(64);
    pc::files_serve("big.dat", std::vector<uint8_t>(100, Stored('a')));
    try {
        // This load asks for 39 + 99 + 40 = 178 nodes, which 64 bytes could not hold even at one
        // byte each.
        LoadScrollText("big", 0, 100, 39);
        FAIL() << "the list was built in 64 bytes";
    } catch (const pc::ProgramEnd& end) {
        EXPECT_EQ(end.code, 203);
    }
    // Puts the usual heap size back for whatever runs next in this process.
    pc::heap_set_size(pc::kDefaultHeapBytes);
}

}  // namespace
