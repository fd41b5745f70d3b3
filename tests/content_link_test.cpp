// An intro carried by a link: base64url of the blocks, put after '#intro='
// or '&intro=', and read back only when the blocks are whole; the base64
// of a page's blocks element read back only when it is well formed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content/link.h"
#include "content/page.h"

namespace {

constexpr size_t kText = 8;  // a short text block, so the cases stay small

// A text block and a small whole GIF (one 1x1 image, no table).
std::vector<uint8_t> Blocks() {
    return {'T', 'T', 'T', 'T', 'T', 'T', 'T', 'T',                    // the text block
            'G', 'I', 'F', '8', '7', 'a', 1, 0, 1, 0, 0, 0, 0,          // screen, no table
            ',', 0,   0,   0,   0,   1,   0, 1, 0, 0,                   // image descriptor
            2,   2,   0x4C, 1,  0,   ';'};                              // data and trailer
}

std::string Encoded(const std::vector<uint8_t>& bytes) { return content::Base64Url(bytes); }

// The encoded blocks with `with` in place of the characters from `at` on.
std::string Overwritten(size_t at, const std::string& with) {
    std::string s = Encoded(Blocks());
    s.replace(at, with.size(), with);
    return s;
}

TEST(Base64Url, TheAlphabetOfAddressesWithoutPadding) {
    EXPECT_EQ(content::Base64Url(std::vector<uint8_t>{}), "");
    EXPECT_EQ(content::Base64Url(std::vector<uint8_t>{'f'}), "Zg");
    EXPECT_EQ(content::Base64Url(std::vector<uint8_t>{'f', 'o'}), "Zm8");
    EXPECT_EQ(content::Base64Url(std::vector<uint8_t>{'f', 'o', 'o'}), "Zm9v");
    EXPECT_EQ(content::Base64Url(std::vector<uint8_t>{0xFB, 0xFF, 0xBF}), "-_-_");
}

TEST(IntroLink, GoesAfterTheFragmentMarkOrJoinsTheSettings) {
    const std::vector<uint8_t> b{'f', 'o', 'o'};
    EXPECT_EQ(content::IntroLink("https://x.org/zorvex.html", b), "https://x.org/zorvex.html#intro=Zm9v");
    EXPECT_EQ(content::IntroLink("https://x.org/zorvex.html#", b), "https://x.org/zorvex.html#intro=Zm9v");
    EXPECT_EQ(content::IntroLink("https://x.org/z.html#look=vga", b), "https://x.org/z.html#look=vga&intro=Zm9v");
    EXPECT_EQ(content::IntroLink("https://x.org/z.html#look=vga&", b), "https://x.org/z.html#look=vga&intro=Zm9v");
    // An intro there already is replaced, in any case; empty settings go.
    EXPECT_EQ(content::IntroLink("https://x.org/z.html#intro=old", b), "https://x.org/z.html#intro=Zm9v");
    EXPECT_EQ(content::IntroLink("https://x.org/z.html#Intro=a&&look=vga&INTRO=b", b),
              "https://x.org/z.html#look=vga&intro=Zm9v");
    EXPECT_EQ(content::IntroLink("https://x.org/z.html#introduction&top", b),
              "https://x.org/z.html#introduction&top&intro=Zm9v");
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

TEST(ReadLinkBlocks, GivesBackTheBlocksOfAWholeLink) {
    std::string error;
    const auto got = content::ReadLinkBlocks(Encoded(Blocks()), kText, error);
    ASSERT_TRUE(got) << error;
    EXPECT_EQ(*got, Blocks());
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
                "it is damaged (character 4 is not base64url)"},
        BadLink{"Padding", Overwritten(48, "=="), "it is damaged (character 49 is not base64url)"},
        BadLink{"PercentEscape", Overwritten(0, "%41"), "it is damaged (character 1 is not base64url)"},
        BadLink{"LengthOfNoBytes", Encoded(Blocks()).substr(0, 45), "it is cut short (its length cannot be base64url)"},
        BadLink{"LooseBitsAtTheEnd", Overwritten(49, "x"),
                "it is damaged (its last characters do not end the data)"},
        BadLink{"Empty", "", "it is cut short (it ends before the picture)"},
        BadLink{"OnlyTheText", Encoded(Cut(Blocks(), 29)), "it is cut short (it ends before the picture)"},
        BadLink{"CutInThePicture", Encoded(Cut(Blocks(), 2)),
                "it is cut short (its picture ends before the GIF's trailer)"},
        BadLink{"NoGif", Encoded(With(Blocks(), kText, 'X')), "it is damaged (no GIF picture behind the text)"},
        BadLink{"BehindTheTrailer", Encoded(Grown(Blocks(), 2)), "it is damaged (2 bytes behind the picture's trailer)"},
        BadLink{"TooLarge", Encoded(Grown(Blocks(), content::kLinkBlocksLimit)),
                "it is too large (131109 bytes, at most 131072)"}),
    [](const testing::TestParamInfo<BadLink>& i) { return i.param.name; });

TEST(ReadBase64, ReadsWhatThePageWriterWritesWithItsLineEndsAndOtherBlanks) {
    // Every length of a last group, and lines of 76 characters.
    for (size_t n : {0, 1, 2, 3, 4, 5, 56, 57, 58, 200}) {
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
    const auto got = content::ReadBase64(" Zm9v\r\n\tYm E=\f", error);
    ASSERT_TRUE(got) << error;
    EXPECT_EQ(std::string(got->begin(), got->end()), "fooba");
}

TEST(ReadBase64, RefusesAnythingButWholePaddedGroupsOfItsAlphabet) {
    struct Case {
        const char* text;
        const char* error;
    };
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
