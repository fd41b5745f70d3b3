// Outside text as messages show it: one line, in the order it was written.
#include <gtest/gtest.h>

#include <string>

#include "files/quoted.h"

namespace {

TEST(Escaped, KeepsTheLineOneAndItsDirection) {
    // Some literals are split in two because a hex escape takes in every hex digit that follows:
    // "\x9F" directly before an e would be read as \x9Fe.
    const struct {
        const char* what;
        std::string given;
        std::string shown;
    } cases[] = {
        {"plain UTF-8 stays", "Gr\xC3\xBC\xC3\x9F" "e \xE2\x98\xBA", "Gr\xC3\xBC\xC3\x9F" "e \xE2\x98\xBA"},
        {"a line end", "dir\none", "dir\\x0Aone"},
        {"escape and DEL", "\x1b[2J\x7f", "\\x1B[2J\\x7F"},
        {"a C1 control", "a\xC2\x85z", "a\\u0085z"},
        {"right-to-left override", "abc\xE2\x80\xAE" "fed", "abc\\u202Efed"},
        {"isolates and marks", "\xE2\x81\xA6x\xE2\x81\xA9\xE2\x80\x8F\xD8\x9C", "\\u2066x\\u2069\\u200F\\u061C"},
        {"line and paragraph separators", "a\xE2\x80\xA8" "b\xE2\x80\xA9", "a\\u2028b\\u2029"},
        {"bytes that are no UTF-8", "caf\xE9 \xC0\xAF \xED\xA0\x80", "caf\\xE9 \\xC0\\xAF \\xED\\xA0\\x80"},
        {"a character cut short at the end", "ok\xE2\x80", "ok\\xE2\\x80"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(files::escaped(c.given), c.shown) << c.what;
        EXPECT_EQ(files::message_line(c.given), c.shown) << c.what;
    }
}

TEST(Quoted, CutsAtFortyBytesButNeverInsideACharacter) {
    EXPECT_EQ(files::quoted("--look"), "'--look'");
    EXPECT_EQ(files::quoted(std::string(41, 'x')), "'" + std::string(40, 'x') + "...'");
    EXPECT_EQ(files::quoted(std::string(40, 'x')), "'" + std::string(40, 'x') + "'");
    // 39 bytes and a character of two: the character does not fit whole.
    EXPECT_EQ(files::quoted(std::string(39, 'x') + "\xC3\xA4"), "'" + std::string(39, 'x') + "...'");
    // 38 bytes and a character of two make exactly 40, so the character stays and no dots follow.
    EXPECT_EQ(files::quoted(std::string(38, 'x') + "\xC3\xA4"), "'" + std::string(38, 'x') + "\xC3\xA4'");
}

}  // namespace
