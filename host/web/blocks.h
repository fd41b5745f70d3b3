// The blocks a page carries: the text block and the picture in the
// zorvex-blocks element (base64), with the offsets they have in the
// program's file in its data-text-offset, data-picture-offset and
// data-text-length. Everything there is checked before the page serves the
// blocks: a page edited by hand gets one line that says what is wrong.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace host {

// The furthest into the file the text block may lie (the program image in
// front of it is served as zeros): far beyond any program the page is made
// from, some 550 kB.
inline constexpr uint32_t kMostTextOffset = 16 * 1024 * 1024;
// The most base64 the element may hold, blanks included: far beyond any
// text block and picture the show can read.
inline constexpr size_t kMostBlocksText = 16 * 1024 * 1024;
// The most of an attribute that needs reading: more is never a number.
inline constexpr size_t kMostAttributeBytes = 64;

// The element as the page finds it.
struct BlocksElement {
    bool present = false;
    size_t text_bytes = 0;  // the length of its text, which is read only up to kMostBlocksText
    std::string text;
    // Each attribute (at most kMostAttributeBytes of it), or none.
    std::optional<std::string> text_offset, picture_offset, text_length;
};

struct PageBlocks {
    std::vector<uint8_t> bytes;  // the text block, then the picture
    int32_t text_offset = 0;
    int32_t picture_offset = 0;
};

// The blocks of `element` for a program that reads a text block of
// `text_length` bytes. A non-empty `link_intro` (a link's intro, checked
// already) stands in for the element's text, which is then not read. On
// failure `error` is the page's line.
std::optional<PageBlocks> read_page_blocks(const BlocksElement& element, std::vector<uint8_t> link_intro,
                                           size_t text_length, std::string& error);

}  // namespace host
