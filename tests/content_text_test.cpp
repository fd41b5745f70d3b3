// The packer's text reading: UTF-8 in, code page 437 out, padded with blanks.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "content/text.h"

namespace {

// One text the conversion must take. `cp437` may hold at most 12 bytes, because the test works out
// its padding as 12 minus that size, and the unsigned difference would wrap for anything longer.
struct TextCase {
    const char* name;
    std::string utf8;
    std::string cp437;  // before padding
};

class TextConverts : public testing::TestWithParam<TextCase> {};

TEST_P(TextConverts, ToCodePage437PaddedWithBlanks) {
    const TextCase& c = GetParam();
    std::string out, error;
    ASSERT_TRUE(content::TextToCp437(c.utf8, 12, out, error)) << error;
    // "Hello" has 5 characters, so 7 blanks follow it. The empty text must come out as 12 blanks,
    // not as an empty string.
    std::string expected = c.cp437 + std::string(12 - c.cp437.size(), ' ');
    EXPECT_EQ(out, expected);
    // The count is compared with the unpadded length, so a byte order mark or a final line end
    // that the conversion drops must not be counted either.
    EXPECT_EQ(content::CountCharacters(c.utf8), int(c.cp437.size())) << "counted as converted";
}

// The count the maker page shows goes on where the conversion stops.
TEST(TextCount, CountsWhatHasNoCodePage437FormAndWhatDoesNotFit) {
    // The letter a, the euro sign, b, the CR LF pair as one, and c make 5. The literal is split in
    // front of b because b is a hex digit and would be read into the escape before it.
    EXPECT_EQ(content::CountCharacters("a\xE2\x82\xAC" "b\r\nc"), 5);         // a euro sign has no form
    EXPECT_EQ(content::CountCharacters(std::string(600, 'x') + "\n"), 600);   // beyond any show's text
    // The leading mark and the final CR drop out, which leaves one character of four bytes.
    EXPECT_EQ(content::CountCharacters("\xEF\xBB\xBF\xF0\x9F\x98\x80\r"), 1);  // one character beyond 16 bits
    EXPECT_EQ(content::CountCharacters("a\xFF" "b"), 3);                     // a byte that is not UTF-8
}

// The last argument makes each case's name part of its test's name, so names must differ and hold
// only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextConverts,
    testing::Values(TextCase{"Plain", "Hello", "Hello"}, TextCase{"Empty", "", ""},
                    TextCase{"FinalLfDropped", "Hello\n", "Hello"}, TextCase{"FinalCrLfDropped", "Hello\r\n", "Hello"},
                    TextCase{"FinalCrDropped", "Hello\r", "Hello"},
                    TextCase{"OnlyOneFinalLineEndDropped", "Hello\n\n", "Hello "},
                    TextCase{"InnerLfIsABlank", "ab\ncd", "ab cd"}, TextCase{"InnerCrLfIsOneBlank", "ab\r\ncd", "ab cd"},
                    TextCase{"InnerCrIsABlank", "ab\rcd", "ab cd"},
                    TextCase{"ByteOrderMarkDropped", "\xEF\xBB\xBFHi", "Hi"},
                    TextCase{"Umlauts", "\xC3\xBC\xC3\x84\xC3\x9F", "\x81\x8E\xE1"},
                    TextCase{"GraphicSymbolsOfLowCodes", "\xE2\x98\xBA\xE2\x99\xAA\xE2\x96\xBA", "\x01\x0D\x10"},
                    TextCase{"BlocksAndBoxes", "\xE2\x96\x91\xE2\x95\x94\xE2\x96\x88", "\xB0\xC9\xDB"},
                    TextCase{"NoBreakSpaceIsFF", "a\xC2\xA0" "b", "a\xFF" "b"},
                    TextCase{"HouseIs7F", "\xE2\x8C\x82", "\x7F"},
                    TextCase{"ExactlyFull", "123456789012", "123456789012"}),
    [](const testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

struct BadText {
    const char* name;
    std::string utf8;
    // Searched for inside the error, so the wording around it may change without breaking the
    // case.
    std::string message;  // a part the error must hold
};

class TextRejected : public testing::TestWithParam<BadText> {};

TEST_P(TextRejected, WithAMessageThatNamesTheFault) {
    const BadText& c = GetParam();
    // The starting value shows up any write to `out` on a failed conversion, even one that only
    // clears it.
    std::string out = "untouched", error;
    EXPECT_FALSE(content::TextToCp437(c.utf8, 12, out, error));
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << "one line";
    EXPECT_EQ(out, "untouched");
}

// Byte positions count from 1 and include a byte order mark: three bytes of mark and two of "ok"
// put the bad byte at 6. The NUL case passes its length, since a string built from the bare
// literal would end at the NUL.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextRejected,
    testing::Values(
        BadText{"EuroSign", "ab\xE2\x82\xAC", "\"\xE2\x82\xAC\" (U+20AC) at line 1, column 3 has no code page 437 form"},
        BadText{"Tab", "a\tb", "U+0009 at line 1, column 2"},
        BadText{"LineAndColumnCounted", "ab\ncd\xC5\x93", "(U+0153) at line 2, column 3"},
        BadText{"Emoji", "\xF0\x9F\x98\x80", "(U+1F600)"},
        BadText{"DeleteControl", "\x7F", "U+007F"},
        BadText{"NulControl", std::string("a\0b", 3), "U+0000"},
        BadText{"OneTooMany", "1234567890123", "13 characters, 1 more than the 12"},
        BadText{"MuchTooLong", std::string(40, 'x'), "40 characters, 28 more than the 12"},
        BadText{"LineEndsCountAsBlanks", "123456\n123456", "13 characters, 1 more"},
        BadText{"BrokenSequence", "ab\xC3(", "not UTF-8 at byte 3"},
        BadText{"TruncatedAtEnd", "ab\xE2\x98", "not UTF-8 at byte 3"},
        BadText{"Overlong", "\xC0\xAF", "not UTF-8 at byte 1"},
        BadText{"Surrogate", "x\xED\xA0\x80", "not UTF-8 at byte 2"},
        BadText{"Latin1", "caf\xE9", "not UTF-8 at byte 4"},
        BadText{"ByteCountIncludesTheMark", "\xEF\xBB\xBFok\xFF", "not UTF-8 at byte 6"}),
    [](const testing::TestParamInfo<BadText>& info) { return std::string(info.param.name); });

}  // namespace

namespace content {
// Lets GoogleTest print a fault readably when a comparison fails. It is found through the
// argument's type, so it has to stand in the namespace of `TextFault`.
void PrintTo(const TextFault& f, std::ostream* os) { *os << "{" << f.from << ", " << f.to << ", " << int(f.kind) << "}"; }
}  // namespace content

namespace {

// Every stretch the show cannot take, where it stands in the bytes given,
// for a page to mark them all; a text has none exactly when TextToCp437
// takes it.
struct FaultCase {
    const char* name;
    std::string utf8;
    // In text order, each from its first byte up to but not including `to`, counted from 0: a euro
    // sign behind one letter is {1, 4}.
    std::vector<content::TextFault> faults;
};

TEST(TextFaults, MarksEveryStretchTheShowCannotTake) {
    using K = content::TextFault::Kind;
    const std::string euro = "\xE2\x82\xAC", smile = "\xF0\x9F\x98\x80", bom = "\xEF\xBB\xBF";
    // Limits count characters while faults count bytes. In "123456\r\n123456" the line end takes
    // one place but two bytes, so the twelfth place is byte 12 and the stretch beyond starts at
    // 13. A character without a form still takes a place: behind a euro sign only 11 of the 12 x
    // fit, and the last one, at byte 14, is too many.
    const FaultCase cases[] = {
        {"Fits", "Hello \xE2\x98\xBA", {}},
        {"ExactlyFull", std::string(12, 'x'), {}},
        {"ByteOrderMarkAndFinalLineEndNotCounted", bom + std::string(12, 'x') + "\r\n", {}},
        {"EveryCharacterWithoutAForm", "a" + euro + "b" + euro, {{1, 4, K::NoCp437Form}, {5, 8, K::NoCp437Form}}},
        {"BeyondSixteenBits", "x" + smile + "y" + smile, {{1, 5, K::NoCp437Form}, {6, 10, K::NoCp437Form}}},
        {"OneAfterAnother", smile + euro, {{0, 4, K::NoCp437Form}, {4, 7, K::NoCp437Form}}},
        {"OnLaterLines", "a\r\n" + euro + "\n" + smile, {{3, 6, K::NoCp437Form}, {7, 11, K::NoCp437Form}}},
        {"AfterTheMark", bom + euro, {{3, 6, K::NoCp437Form}}},
        {"NotUtf8ByteByByte", "a\xFF\xFE" "b", {{1, 2, K::NotUtf8}, {2, 3, K::NotUtf8}}},
        {"TooLong", std::string(14, 'x'), {{12, 14, K::BeyondTheShow}}},
        {"TooLongBeforeAFinalLineEnd", std::string(13, 'x') + "\n", {{12, 13, K::BeyondTheShow}}},
        // A line end is one blank of the show, CR LF too.
        {"LineEndsCount", "123456\r\n123456", {{13, 14, K::BeyondTheShow}}},
        // Beyond the show, a character without a form lies in the stretch.
        {"NoFormBeyondTheShow", std::string(12, 'x') + euro + "y", {{12, 16, K::BeyondTheShow}}},
        {"NoFormAndTooLong", euro + std::string(12, 'x'), {{0, 3, K::NoCp437Form}, {14, 15, K::BeyondTheShow}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(content::TextFaults(c.utf8, 12), c.faults) << c.name;
        std::string out, error;
        // Holds the two functions together: a text converts exactly when its list of faults is
        // empty.
        EXPECT_EQ(content::TextToCp437(c.utf8, 12, out, error), c.faults.empty()) << c.name << ": " << error;
    }
}

// A character beyond 16 bits takes a surrogate pair in UTF-16, so a, the emoji and b make 1 + 2 +
// 1 = 4. Unlike in `CountCharacters`, a byte order mark counts here, as one unit. A byte that is
// not UTF-8 also counts as one.
TEST(Utf16Units, CountTwoForACharacterBeyondSixteenBits) {
    const struct {
        std::string utf8;
        size_t units;
    } cases[] = {
        {"", 0}, {"abc", 3}, {"\xC3\xA9", 1}, {"\xE2\x82\xAC", 1}, {"\xEF\xBB\xBF", 1},
        {"\xF0\x9F\x98\x80", 2}, {"a\xF0\x9F\x98\x80" "b", 4}, {"\xFF", 1},
    };
    for (const auto& c : cases) EXPECT_EQ(content::Utf16Units(c.utf8), c.units) << c.utf8;
}

// Reads in binary mode so line ends arrive unchanged. A file that cannot be opened gives an empty
// string, which the caller has to check for.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Our own scroll text fills the show's 545 places exactly, with no padding.
TEST(ScrollText, FillsTheShowsPlacesExactly) {
    std::string text = ReadFile(std::string(ZORVEX_SOURCE_DIR) + "/assets/scroll.txt");
    ASSERT_FALSE(text.empty());
    std::string out, error;
    EXPECT_TRUE(content::TextToCp437(text, 545, out, error)) << error;
    // A text shorter than 545 would convert too, but end in padding.
    EXPECT_NE(out.back(), ' ');
    // Taken at 545 and refused at 544, the text must have exactly 545 characters.
    EXPECT_FALSE(content::TextToCp437(text, 544, out, error));
    EXPECT_NE(error.find("545 characters, 1 more"), std::string::npos) << error;
}

}  // namespace
