// An intro carried by a link: base64url of the blocks, put after '#intro='
// or '&intro=', and read back only when the blocks are whole; the base64
// of a page's blocks element read back only when it is well formed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content/link.h"
#include "content/page.h"

namespace {

// Checks the link and base64 functions on bytes few enough to count by hand. One good pair of
// blocks is encoded, and each bad link comes from it by overwriting characters of the code or by
// changing the bytes first. The bad links are the parameters of a single test, which compares the
// whole reason. The reader of a page's base64 has two tests of its own, for what it accepts and
// what it refuses.
constexpr size_t kText = 8;  // a short text block, so the cases stay small

// A text block and a small whole GIF (one 1x1 image, no table).
std::vector<uint8_t> Blocks() {
    // The cases below count on these sizes: 8 bytes of text and a GIF of 13 + 10 + 6 = 29 make 37,
    // which encode to 12 groups of four characters and a last group of two, 50 in all.
    return {'T', 'T', 'T', 'T', 'T', 'T', 'T', 'T',                    // the text block
            'G', 'I', 'F', '8', '7', 'a', 1, 0, 1, 0, 0, 0, 0,          // screen, no table
            ',', 0,   0,   0,   0,   1,   0, 1, 0, 0,                   // image descriptor
            2,   2,   0x4C, 1,  0,   ';'};                              // data and trailer
}

std::string Encoded(const std::vector<uint8_t>& bytes) { return content::Base64Url(bytes); }

// The encoded blocks with `with` in place of the characters from `at` on.
std::string Overwritten(size_t at, const std::string& with) {
    // The replacement takes out as many characters as it puts in, so the length stays 50 and the
    // reader meets the bad character, not a bad length.
    std::string s = Encoded(Blocks());
    s.replace(at, with.size(), with);
    return s;
}

TEST(Base64Url, TheAlphabetOfAddressesWithoutPadding) {
    EXPECT_EQ(content::Base64Url(std::vector<uint8_t>{}), "");
    EXPECT_EQ(content::Base64Url(std::vector<uint8_t>{'f'}), "Zg");
    EXPECT_EQ(content::Base64Url(std::vector<uint8_t>{'f', 'o'}), "Zm8");
    EXPECT_EQ(content::Base64Url(std::vector<uint8_t>{'f', 'o', 'o'}), "Zm9v");
    // These 24 bits split into 62, 63, 62, 63, the two digits that standard base64 writes as + and
    // /.
    EXPECT_EQ(content::Base64Url(std::vector<uint8_t>{0xFB, 0xFF, 0xBF}), "-_-_");
}

TEST(IntroLink, GoesAfterTheFragmentMarkOrJoinsTheSettings) {
    // "foo" and its CRC-32, 8C736521.
    const std::vector<uint8_t> b{'f', 'o', 'o'};
    EXPECT_EQ(content::IntroLink("https://x.org/zorvex.html", b), "https://x.org/zorvex.html#intro=1.Zm9vjHNlIQ");
    EXPECT_EQ(content::IntroLink("https://x.org/zorvex.html#", b), "https://x.org/zorvex.html#intro=1.Zm9vjHNlIQ");
    EXPECT_EQ(content::IntroLink("https://x.org/z.html#look=vga", b), "https://x.org/z.html#look=vga&intro=1.Zm9vjHNlIQ");
    EXPECT_EQ(content::IntroLink("https://x.org/z.html#look=vga&", b), "https://x.org/z.html#look=vga&intro=1.Zm9vjHNlIQ");
    // An intro there already is replaced, in any case; empty settings go.
    EXPECT_EQ(content::IntroLink("https://x.org/z.html#intro=old", b), "https://x.org/z.html#intro=1.Zm9vjHNlIQ");
    EXPECT_EQ(content::IntroLink("https://x.org/z.html#Intro=a&&look=vga&INTRO=b", b),
              "https://x.org/z.html#look=vga&intro=1.Zm9vjHNlIQ");
    EXPECT_EQ(content::IntroLink("https://x.org/z.html#introduction&top", b),
              "https://x.org/z.html#introduction&top&intro=1.Zm9vjHNlIQ");
}

TEST(CheckLinkBase, TakesOnlyAnAddressAPersonCanOpen) {
    const struct {
        std::string base;
        bool taken;
    } cases[] = {
        {"https://x.org/zorvex.html", true}, {"HTTP://x.org/z.html#look=vga", true}, {"file:///srv/z.html", true},
        {"", false}, {"https://x.org/my page.html", false}, {"https://x.org/z.html\n", false},
        {"https://x.org/\tz.html", false}, {"https://x.org/\x7f", false}, {"javascript:alert(1)", false},
        {"data:text/html,hi", false}, {"x.org/z.html", false}, {"ftp://x.org/z.html", false},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_EQ(content::CheckLinkBase(c.base, error), c.taken) << c.base;
        EXPECT_EQ(error.empty(), c.taken) << error;
    }
}

TEST(Crc32, IsZlibsCheck) {
    const std::string digits = "123456789";
    EXPECT_EQ(content::Crc32(std::vector<uint8_t>(digits.begin(), digits.end())), 0xCBF43926u);
    EXPECT_EQ(content::Crc32(std::vector<uint8_t>{}), 0u);
}

// The value of a link as zorvex-pack --link prints it now.
std::string Checked(const std::vector<uint8_t>& bytes) {
    return content::IntroLink("", bytes).substr(sizeof "#intro=" - 1);
}

TEST(ReadLinkBlocks, GivesBackTheBlocksOfAWholeLinkOfEitherForm) {
    std::string error;
    const auto got = content::ReadLinkBlocks(Checked(Blocks()), kText, error);
    ASSERT_TRUE(got) << error;
    EXPECT_EQ(*got, Blocks());
    // As the packer printed links before they had a check.
    const auto old = content::ReadLinkBlocks(Encoded(Blocks()), kText, error);
    ASSERT_TRUE(old) << error;
    EXPECT_EQ(*old, Blocks());
}

// Every one-character change of a checked value is refused with the one
// line, wherever it falls: the mark, its dot, the text block, the GIF's
// signature, screen, image and trailer, the check, the last digit (whose
// loose bits must be zero). Each position with every digit it might be
// changed to, a character that is no digit, and the character dropped or
// doubled.
TEST(ReadLinkBlocks, RefusesACheckedLinkChangedInAnyOneCharacter) {
    const std::string value = Checked(Blocks());
    const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    const size_t mark = 2, text = mark + kText * 4 / 3, gif = text + 1;
    const std::vector<std::pair<const char*, size_t>> places = {
        {"the version", 0},
        {"the dot", 1},
        {"the text block's first digit", mark},
        {"inside the text block", mark + 5},
        {"between the text and the GIF", text},
        {"the GIF's signature", gif + 1},
        {"the GIF's screen", gif + 10},
        {"the image descriptor", gif + 20},
        {"the image data", gif + 33},
        {"the trailer's digits", value.size() - 7},
        {"the check", value.size() - 3},
        {"the last digit", value.size() - 1},
    };
    std::vector<std::string> changed;
    for (const auto& [what, at] : places) {
        ASSERT_LT(at, value.size()) << what;
        std::vector<std::string> tries;
        for (char c : digits + "~.%*+/= 1")
            if (c != value[at]) tries.push_back(value.substr(0, at) + c + value.substr(at + 1));
        tries.push_back(value.substr(0, at) + value.substr(at + 1));
        tries.push_back(value.substr(0, at + 1) + value.substr(at));
        for (const std::string& t : tries) {
            std::string error;
            const auto got = content::ReadLinkBlocks(t, kText, error);
            EXPECT_FALSE(got) << what << ": " << t;
            // A change in the mark leaves a value read as a link from before
            // the check, refused with the same words and what is wrong.
            if (at >= mark) {
                EXPECT_EQ(error, "this link was changed on the way") << what << ": " << t;
            } else {
                EXPECT_EQ(error.rfind("this link was changed on the way", 0), 0u) << what << ": " << error;
            }
        }
    }
}

TEST(ReadLinkBlocks, ACheckedLinkWhoseBlocksDoNotFitWasMadeSo) {
    std::vector<uint8_t> b = Blocks();
    b.resize(b.size() - 1);  // no trailer, but the check is right
    std::string error;
    EXPECT_FALSE(content::ReadLinkBlocks(Checked(b), kText, error));
    EXPECT_EQ(error, "this link holds no intro zorvex can play: it is cut short (its picture ends before the GIF's trailer)");
}

struct BadLink {
    const char* name;
    std::string value;
    const char* error;
};

class ReadLinkBlocksRefuses : public testing::TestWithParam<BadLink> {};

TEST_P(ReadLinkBlocksRefuses, WithItsReason) {
    std::string error;
    EXPECT_FALSE(content::ReadLinkBlocks(GetParam().value, kText, error));
    EXPECT_EQ(error, GetParam().error);
}

std::vector<uint8_t> With(std::vector<uint8_t> b, size_t at, uint8_t v) {
    b[at] = v;
    return b;
}
// n must not exceed the size, as the unsigned subtraction would wrap round.
std::vector<uint8_t> Cut(std::vector<uint8_t> b, size_t n) {
    b.resize(b.size() - n);
    return b;
}
std::vector<uint8_t> Grown(std::vector<uint8_t> b, size_t n) {
    b.resize(b.size() + n, 0);
    return b;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadLinkBlocksRefuses,
    testing::Values(
        BadLink{"StandardBase64Digit", Overwritten(3, "+"),
                "this link was changed on the way: it is damaged (character 4 is not base64url)"},
        BadLink{"Padding", Overwritten(48, "=="), "this link was changed on the way: it is damaged (character 49 is not base64url)"},
        BadLink{"PercentEscape", Overwritten(0, "%41"), "this link was changed on the way: it is damaged (character 1 is not base64url)"},
        BadLink{"LengthOfNoBytes", Encoded(Blocks()).substr(0, 45), "this link was changed on the way: it is cut short (its length cannot be base64url)"},
        BadLink{"LooseBitsAtTheEnd", Overwritten(49, "x"),
                "this link was changed on the way: it is damaged (its last characters do not end the data)"},
        BadLink{"Empty", "", "this link was changed on the way: it is cut short (it ends before the picture)"},
        BadLink{"OnlyTheText", Encoded(Cut(Blocks(), 29)), "this link was changed on the way: it is cut short (it ends before the picture)"},
        BadLink{"CutInThePicture", Encoded(Cut(Blocks(), 2)),
                "this link was changed on the way: it is cut short (its picture ends before the GIF's trailer)"},
        BadLink{"NoGif", Encoded(With(Blocks(), kText, 'X')), "this link was changed on the way: it is damaged (no GIF picture behind the text)"},
        BadLink{"BehindTheTrailer", Encoded(Grown(Blocks(), 2)), "this link was changed on the way: it is damaged (2 bytes behind the picture's trailer)"},
        BadLink{"TooLarge", Encoded(Grown(Blocks(), content::kLinkBlocksLimit)),
                "it is too large (131109 bytes, at most 131072)"}),
    [](const testing::TestParamInfo<BadLink>& i) { return i.param.name; });

TEST(ReadBase64, ReadsWhatThePageWriterWritesWithItsLineEndsAndOtherBlanks) {
    // Every length of a last group, and lines of 76 characters.
    for (size_t n : {0, 1, 2, 3, 4, 5, 56, 57, 58, 200}) {
        // 57 bytes fill exactly one line of 76 characters and 58 start a second.
        std::vector<uint8_t> bytes(n);
        for (size_t i = 0; i < n; ++i) bytes[i] = uint8_t(i * 37 + 11);
        std::string error;
        std::string text = content::Base64(bytes);
        text.insert(text.begin(), '\n');
        text += '\n';
        const auto got = content::ReadBase64(text, error);
        ASSERT_TRUE(got) << n << ": " << error;
        EXPECT_EQ(*got, bytes) << n;
    }
    std::string error;
    // Blanks may stand even inside a group: Ym, a blank and E= still read as "ba".
    const auto got = content::ReadBase64(" Zm9v\r\n\tYm E=\f", error);
    ASSERT_TRUE(got) << error;
    EXPECT_EQ(std::string(got->begin(), got->end()), "fooba");
}

TEST(ReadBase64, RefusesAnythingButWholePaddedGroupsOfItsAlphabet) {
    struct Case {
        const char* text;
        const char* error;
    };
    // A third '=' is refused as a character, but one too few or too many for its group as wrong
    // padding. In Zh== the h is 33, 100001, whose four loose bits are not zero; in Zm9= the 9 is
    // 61, 111101, with two loose bits.
    const Case cases[] = {
        {"Zm9v!mFy", "character 5 is not base64"},
        {"Zm9v-mFy", "character 5 is not base64"},        // base64url's digit
        {"Zm9v\xC3\xA9mFy", "character 5 is not base64"},  // a letter outside ASCII
        {"Zg==Zm9v", "character 5 is not base64"},        // a digit behind the padding
        {"Z===", "character 4 is not base64"},
        {"Zm9", "its base64 is cut short or wrongly padded"},
        {"Zg", "its base64 is cut short or wrongly padded"},
        {"Zm9vY", "its base64 is cut short or wrongly padded"},
        {"Zg=", "its base64 is cut short or wrongly padded"},
        {"Zm8==", "its base64 is cut short or wrongly padded"},
        {"Zh==", "its base64's last characters do not end the data"},
        {"Zm9=", "its base64's last characters do not end the data"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(content::ReadBase64(c.text, error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}

}  // namespace
