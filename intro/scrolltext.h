// The scroll text: the list of characters the scroller walks, with blanks in
// front of the text and behind it.
#pragma once
#include <cstdint>
#include <string>

struct TextNode {
    uint8_t character;
    TextNode* next;  // none (nullptr) at the last node
};

// The first node; every pass of the scroller starts here.
extern TextNode* TextHead;

// The nodes LoadScrollText makes of `count` bytes behind `lead` blanks.
constexpr int ScrollTextNodes(int count, int lead) { return lead + (count - 1) + (lead + 1); }

// Builds the list from the text block of `count` bytes at `offset` of the
// file `name` (".exe" appended, or ".dat" for offsets below 2): `lead`
// blanks (at least one), the first count - 1 stored bytes with the scramble
// shift added back, then lead + 1 blanks. Nothing is reported; a byte that
// cannot be read becomes a blank. Every node comes from the heap and lives
// until the program ends.
void LoadScrollText(const std::string& name, int32_t offset, int16_t count, int16_t lead);
