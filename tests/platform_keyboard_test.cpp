/*
 * Feeds keys and Ctrl-Break into the keyboard buffer and checks what the program's key tests, key
 * reads and text output make of them. Keys go in with key_push() and come out in the same order
 * through read_key(). A break only waits until a key read, a text line or the program's end acts
 * on it, which throws ProgramEnd with code 255 and writes ^C. The fixture's host collects the
 * lines written.
 */
#include <gtest/gtest.h>

#include "test_host.h"

#include <string>
#include <vector>

#include "platform/host.h"
#include "platform/keyboard.h"
#include "platform/memory.h"
#include "platform/runtime.h"

namespace {

using TextLog = testing_support::TestHost;

class KeyboardTest : public ::testing::Test {
protected:
    void SetUp() override {
        pc::reset();
        pc::set_host(&log);
    }
    void TearDown() override { pc::set_host(nullptr); }
    // Runs f and returns the code it ended the program with, or -1 if it simply returned, which no
    // test here expects as an exit code. The plain function pointer accepts only lambdas without
    // captures.
    int end_code(void (*f)()) {
        try {
            f();
        } catch (const pc::ProgramEnd& e) {
            return e.code;
        }
        return -1;
    }
    TextLog log;
};

TEST_F(KeyboardTest, KeyTestLeavesTheKeyAndReadTakesIt) {
    EXPECT_FALSE(pc::key_pressed());
    ASSERT_TRUE(pc::key_push(' ', 0x39));
    EXPECT_TRUE(pc::key_pressed());
    EXPECT_TRUE(pc::key_pressed());
    EXPECT_EQ(pc::keys_waiting(), 1);
    EXPECT_EQ(pc::read_key(), ' ');
    EXPECT_FALSE(pc::key_pressed());
    EXPECT_EQ(pc::keys_waiting(), 0);
}

TEST_F(KeyboardTest, ExtendedKeyReadsAsZeroThenItsScanCode) {
    // A character of 0 marks an extended key: this one push is read in two steps, first 0 and then
    // 0x48.
    pc::key_push(0, 0x48);  // cursor up
    pc::key_push('a', 0x1E);
    EXPECT_EQ(pc::read_key(), 0);
    EXPECT_TRUE(pc::key_pressed());
    EXPECT_EQ(pc::read_key(), 0x48);
    EXPECT_EQ(pc::read_key(), 'a');
}

TEST_F(KeyboardTest, BufferHoldsFifteenKeysInOrderAndDropsTheSixteenth) {
    for (int i = 0; i < 15; ++i) EXPECT_TRUE(pc::key_push(uint8_t('a' + i), 0));
    // The refused key must leave the others untouched; the loop below still reads 'a' to 'o'.
    EXPECT_FALSE(pc::key_push('z', 0));
    EXPECT_EQ(pc::keys_waiting(), 15);
    for (int i = 0; i < 15; ++i) EXPECT_EQ(pc::read_key(), 'a' + i);
    EXPECT_TRUE(pc::key_push('z', 0));  // room again after the reads
}

TEST_F(KeyboardTest, CtrlBreakWaitsAsAKeyUntilAKeyRead) {
    pc::key_push('a', 0x1E);
    pc::key_ctrl_break();
    EXPECT_TRUE(pc::break_pending());
    EXPECT_TRUE(pc::key_pressed());  // a key test does not act on it
    EXPECT_EQ(pc::keys_waiting(), 2);
    EXPECT_EQ(end_code([] { pc::read_key(); }), 255);
    EXPECT_EQ(pc::keys_waiting(), 0);  // the buffer is emptied
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0], "^C");
    // Characters sit at the even bytes of text memory, so the second one is at index 2.
    EXPECT_EQ(pc::text_memory()[0], '^');
    EXPECT_EQ(pc::text_memory()[2], 'C');
}

TEST_F(KeyboardTest, CtrlBreakActsAtTextOutputInsteadOfTheLine) {
    pc::key_ctrl_break();
    EXPECT_EQ(end_code([] { pc::write_line("hello"); }), 255);
    EXPECT_EQ(log.lines, std::vector<std::string>{"^C"});
}

TEST_F(KeyboardTest, ProgramEndAfterCtrlBreakWritesCaretCAndExits255) {
    pc::key_ctrl_break();
    EXPECT_EQ(end_code([] { pc::Halt(0); }), 255);
    EXPECT_EQ(log.lines, std::vector<std::string>{"^C"});
    // The first Halt used up the break, so an ordinary key left waiting does not change the exit
    // code.
    pc::key_push('a', 0x1E);
    EXPECT_EQ(end_code([] { pc::Halt(0); }), 0);  // no break: the code stands
}

}  // namespace
