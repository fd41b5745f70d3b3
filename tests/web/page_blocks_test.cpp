// The blocks a page carries, as the page reads them from its element: the
// element's numbers and base64 checked before anything is served, a page
// edited by hand refused in one line that names what is wrong.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content/link.h"
#include "host/web/blocks.h"

namespace {

// Feeds host::read_page_blocks a good element, a link's intro and a row of damaged elements, and
// checks the blocks or the error line that comes back. Element() makes the good one and Edited()
// spoils a copy of it, so each case differs from a working element only in what its edit touches.
// The text length is handed to the reader as an argument, which lets these cases use 8 bytes.
constexpr size_t kText = 8;  // a short text block, so the cases stay small

// An element as a packer writes it: text block "TTTTTTTT" and a 3-byte
// stand-in picture at offset 100 of the program's file.
host::BlocksElement Element() {
    const std::string text = "\nVFRUVFRUVFRHSUY=\n";  // "TTTTTTTTGIF"
    // The three numbers must agree: text offset 100 plus text length 8 is picture offset 108. A
    // case that changes one of them alone breaks that sum.
    return {true, text.size(), text, std::string("100"), std::string("108"), std::string("8")};
}

template <typename Edit>
host::BlocksElement Edited(Edit edit) {
    // A fresh element for each call, so no edit reaches another case. An edit of the text leaves
    // text_bytes at the length of the original text.
    host::BlocksElement e = Element();
    edit(e);
    return e;
}

TEST(PageBlocks, ReadsAWholeElementOrTakesALinksIntroInstead) {
    std::string error;
    // The empty second argument means that no link brought an intro, so the element's own base64
    // is decoded.
    auto b = host::read_page_blocks(Element(), {}, kText, error);
    ASSERT_TRUE(b) << error;
    EXPECT_EQ(std::string(b->bytes.begin(), b->bytes.end()), "TTTTTTTTGIF");
    EXPECT_EQ(b->text_offset, 100);
    EXPECT_EQ(b->picture_offset, 108);

    // A link's intro stands in for the element's text, whatever that holds.
    const std::vector<uint8_t> intro{'L', 'L', 'L', 'L', 'L', 'L', 'L', 'L', 'G'};
    // "!!" is not base64, so success shows that the element's text is not decoded when an intro is
    // given. The offsets still come from the element.
    b = host::read_page_blocks(Edited([](auto& e) { e.text = "!!"; }), intro, kText, error);
    ASSERT_TRUE(b) << error;
    EXPECT_EQ(b->bytes, intro);
    EXPECT_EQ(b->text_offset, 100);
}

TEST(PageBlocks, AnEditedElementIsRefusedInOneLineThatSaysWhy) {
    using E = host::BlocksElement;
    struct Case {
        const char* name;
        E element;
        const char* says;
    };
    const std::string cannot = "This page's blocks cannot be used: ";
    // Positions in the messages count from 1 and include line breaks: the leading newline is
    // character 1, which makes the '!' character 10. For padding in the middle, the character
    // named is the one after the '=', number 6. "VFRUVFRU" is sound base64 but gives only 6 bytes,
    // fewer than the 8 of the text block. Length 9 with picture offset 109 adds up, yet differs
    // from the expected 8. The last case raises only text_bytes, so the size is judged by that
    // field and not by the string.
    const Case cases[] = {
        {"no element", E{}, "This page carries no intro"},
        {"huge text offset", Edited([](E& e) { e.text_offset = "99999999999999999999"; }),
         "its data-text-offset wants a number from 2 to 16777216, not '99999999999999999999'."},
        {"text offset past the limit", Edited([](E& e) { e.text_offset = "16777217"; }), "data-text-offset wants"},
        {"negative text offset", Edited([](E& e) { e.text_offset = "-100"; }), "not '-100'"},
        {"text offset in the program's header", Edited([](E& e) { e.text_offset = "1"; }), "not '1'"},
        {"text offset as a float", Edited([](E& e) { e.text_offset = "1e3"; }), "not '1e3'"},
        {"text offset with blanks", Edited([](E& e) { e.text_offset = " 100"; }), "not ' 100'"},
        {"empty text offset", Edited([](E& e) { e.text_offset = ""; }), "not ''"},
        {"no text offset", Edited([](E& e) { e.text_offset.reset(); }), "its data-text-offset is missing."},
        {"no picture offset", Edited([](E& e) { e.picture_offset.reset(); }), "data-picture-offset is missing"},
        {"control characters in a number", Edited([](E& e) { e.picture_offset = std::string("1\0\n", 3); }),
         "not '1\\x00\\x0A'"},
        {"a long number cut in the line",
         Edited([](E& e) { e.text_length = std::string(host::kMostAttributeBytes, '7'); }),
         "not '7777777777777777777777777777777777777777...'."},
        {"picture offset beyond the text", Edited([](E& e) { e.picture_offset = "200"; }),
         "they do not fit its program"},
        {"another program's text length", Edited([](E& e) { e.text_length = "9"; e.picture_offset = "109"; }),
         "they do not fit its program"},
        {"'!' in the base64", Edited([](E& e) { e.text = "\nVFRUVFRU!FRHSUY=\n"; }),
         "character 10 is not base64."},
        {"base64url's alphabet", Edited([](E& e) { e.text = "VFRUVFRU_FRHSUY"; }), "character 9 is not base64."},
        {"padding missing", Edited([](E& e) { e.text = "VFRUVFRUVFRHSUY"; }),
         "its base64 is cut short or wrongly padded."},
        {"padding doubled", Edited([](E& e) { e.text = "VFRUVFRUVFRHSUY=="; }),
         "its base64 is cut short or wrongly padded."},
        {"padding in the middle", Edited([](E& e) { e.text = "VFRU=FRUVFRHSUY="; }), "character 6 is not base64."},
        {"truncated inside a group", Edited([](E& e) { e.text = "VFRUVFRUVF"; }),
         "its base64 is cut short or wrongly padded."},
        {"truncated inside the text block", Edited([](E& e) { e.text = "VFRUVFRU"; }), "they end before the picture."},
        {"empty", Edited([](E& e) { e.text = ""; }), "they end before the picture."},
        {"more base64 than any intro", Edited([](E& e) { e.text_bytes = host::kMostBlocksText + 1; }),
         "they are 16777217 characters of base64, more than any intro (at most 16777216)."},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(host::read_page_blocks(c.element, {}, kText, error)) << c.name;
        // says is only a part of the message, so the wording around it may change without breaking
        // the case.
        EXPECT_NE(error.find(c.says), std::string::npos) << c.name << ": " << error;
        // Only a page with no element at all may lack the common opening, since it has no blocks
        // to complain of.
        EXPECT_TRUE(error.starts_with(cannot) || !c.element.present) << c.name << ": " << error;
        // The explicit length 2 keeps the zero byte in the search set; a plain literal would end
        // in front of it. Control characters from the page must arrive escaped, as in '1\x00\x0A',
        // for the message to stay on one line.
        EXPECT_EQ(error.find_first_of(std::string("\n\0", 2)), std::string::npos) << c.name << ": " << error;
    }
}

}  // namespace
