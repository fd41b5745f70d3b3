// Arbitrary bytes behind the program image, read as the show reads its own
// file: the picture through ShowPicture and the scroll text block through
// LoadScrollText, at the offsets a container's slot gives. Besides what the
// sanitizers see, it checks that the decoder's buffers are released, that
// display memory holds only the cleared mode-13h screen, and that the text
// list is exactly the lead blanks, the 545 stored characters shifted back
// (blanks where the file ended) and the trailing blanks.
#include <cstdint>
#include <cstring>
#include <vector>

#include "graphics/pages.h"
#include "intro/container.h"
#include "intro/scrolltext.h"
#include "picture/display.h"
#include "platform/dos_file.h"
#include "platform/heap.h"
#include "platform/host.h"
#include "platform/memory.h"

namespace {

// A short stand-in for the program image: the blocks start behind it.
constexpr int32_t kImageBytes = 64;
constexpr int32_t kTextOffset = kImageBytes;
constexpr int32_t kPictureOffset = kImageBytes + TextLength;
// The BackPage, the decoder's two buffers and the text list.
constexpr uint32_t kHeapBytes = 3 * 64000 + 16384;
constexpr int kNodes = TextLead + (TextLength - 1) + TextLead + 1;

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

struct Machine {
    std::vector<uint8_t> file;
    std::vector<uint8_t> blank_vga = std::vector<uint8_t>(pc::kVgaBytes, 0);
    Machine() {
        pc::heap_set_size(kHeapBytes);
        pc::reset();
        UseContainerOffsets(kTextOffset, kPictureOffset);
    }
};

}  // namespace

// Each input allocates the text list's 624 nodes, each a map entry of the
// heap: a short allocation stack keeps those allocations cheap.
extern "C" const char* __asan_default_options() { return "malloc_context_size=2"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Machine machine;
    // Only the heap and the files carry anything from one input to the next.
    pc::heap_reset();
    pc::files_reset();
    InitGraphics();
    SelectDrawPage(true);
    const uint32_t free_before = pc::max_avail();

    std::vector<uint8_t> file(kImageBytes, 0x90);
    file.insert(file.end(), data, data + size);
    pc::files_serve("zorvex.exe", std::move(file));

    ShowPicture("zorvex", PictureOffset());
    Check(pc::max_avail() == free_before);
    Check(std::memcmp(pc::vga_memory(), machine.blank_vga.data(), pc::kVgaBytes) == 0);

    LoadScrollText("zorvex", TextOffset(), TextLength, TextLead);
    uint8_t expected[kNodes];
    std::memset(expected, ' ', sizeof expected);
    for (size_t i = 0; i < size_t(TextLength - 1) && i < size; ++i)
        expected[TextLead + i] = uint8_t(data[i] + ScrambleShift);
    int n = 0;
    for (const TextNode* node = TextHead; node; node = node->next) {
        Check(n < kNodes && node->character == expected[n]);
        ++n;
    }
    Check(n == kNodes);
    return 0;
}
