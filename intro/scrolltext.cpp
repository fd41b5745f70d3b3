/*
 * Builds the scroll text in one forward pass: leading blanks, decoded bytes read one at a time,
 * then trailing blanks. TextHead stays on the first node while a local tail pointer takes each
 * append, so the list is never walked to find its end.
 */
#include "intro/scrolltext.h"

#include <new>

#include "intro/container.h"
#include "picture/resource.h"
#include "platform/dos_file.h"
#include "platform/heap.h"

namespace {

constexpr uint16_t kUnit = 0x0102;  // the place of this module's allocations
constexpr uint8_t kBlank = ' ';

TextNode* NewNode(uint8_t character) {
    uint8_t* memory = pc::get_mem(sizeof(TextNode), PC_HERE(kUnit));
    return new (memory) TextNode{character, nullptr};
}

}  // namespace

TextNode* TextHead = nullptr;

void LoadScrollText(const std::string& name, int32_t offset, int16_t count, int16_t lead) {
    TextHead = NewNode(kBlank);
    TextNode* last = TextHead;
    auto append = [&last](uint8_t character) {
        TextNode* node = NewNode(character);
        last->next = node;
        last = node;
    };
    for (int i = 1; i < lead; ++i) append(kBlank);

    pc::DosFile file;
    OpenScrollText(file, name, offset);
    for (int i = 1; i < count; ++i) {
        uint8_t stored = 0;
        uint16_t got = 0;
        pc::dos_block_read(file, &stored, 1, &got);
        // The cast wraps the sum modulo 256: a stored 227 plus 61 is 288, which becomes 32, a
        // blank.
        append(got == 1 ? uint8_t(stored + ScrambleShift) : kBlank);
    }
    pc::dos_close(file);

    for (int i = 0; i <= lead; ++i) append(kBlank);
    last->next = nullptr;
}
