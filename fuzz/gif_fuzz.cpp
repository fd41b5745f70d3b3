// Arbitrary bytes as the picture: through ReadGifScreen, ReadGifImage and
// DecodeGifImage onto the BackPage. Besides what the sanitizers see, it
// checks that nothing is written around the decoder's two buffers (they
// lie inside the stand-in PC's heap, where the sanitizers see no bounds),
// that both buffers are released, and that display memory is not touched.
//
// The machine is set up once; an input touches only the BackPage, the two
// buffers and the file, so nothing else is reset between inputs, and the
// checks are block comparisons (the harness's own loops would be counted
// and compared by the fuzzer's instrumentation on every byte).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "graphics/pages.h"
#include "picture/gif.h"
#include "picture/lzw.h"
#include "picture/plot.h"
#include "picture/resource.h"
#include "platform/dos_file.h"
#include "platform/heap.h"
#include "platform/host.h"
#include "platform/memory.h"

namespace {

constexpr uint32_t kHeapBytes = 4 * 64000 + 4096;
constexpr uint8_t kGuard = 0xA5;
constexpr uint32_t kGuardBytes = 64;

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

struct Machine {
    uint8_t* guard1 = nullptr;
    uint8_t* guard2 = nullptr;
    uint32_t free_before = 0;
    uint8_t guard[kGuardBytes];
    std::vector<uint8_t> blank_vga = std::vector<uint8_t>(pc::kVgaBytes, 0);

    Machine() {
        pc::heap_set_size(kHeapBytes);
        pc::reset();
        InitGraphics();
        SelectDrawPage(true);
        // Make the decoder's buffers land between guard blocks: the heap
        // hands out the lowest free block that fits.
        uint8_t* first = pc::get_mem(GifBufferSize, 0);
        guard1 = pc::get_mem(kGuardBytes, 0);
        uint8_t* second = pc::get_mem(GifBufferSize, 0);
        guard2 = pc::get_mem(kGuardBytes, 0);
        std::memset(guard, kGuard, kGuardBytes);
        std::memcpy(guard1, guard, kGuardBytes);
        std::memcpy(guard2, guard, kGuardBytes);
        pc::free_mem(first, GifBufferSize);
        pc::free_mem(second, GifBufferSize);
        free_before = pc::max_avail();
        Check(std::memcmp(pc::vga_memory(), blank_vga.data(), pc::kVgaBytes) == 0);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Machine machine;

    pc::files_serve("fuzz.gif", std::vector<uint8_t>(data, data + size));
    pc::DosFile file;
    GifScreen screen = {};
    GifImage image = {};
    GifPalette colors = {};
    Check(OpenResource(file, "fuzz.gif", 0) == 0);
    ReadGifScreen(file, screen, colors);
    ReadGifImage(file, image);
    ResetPixelCursor(image);
    // The decoder takes whatever follows as image data, whatever the
    // statuses said: it must stand any bytes.
    Check(DecodeGifImage(file, screen, image));
    Check(CloseResource(file) == 0);

    Check(std::memcmp(machine.guard1, machine.guard, kGuardBytes) == 0);
    Check(std::memcmp(machine.guard2, machine.guard, kGuardBytes) == 0);
    Check(pc::max_avail() == machine.free_before);
    Check(std::memcmp(pc::vga_memory(), machine.blank_vga.data(), pc::kVgaBytes) == 0);
    return 0;
}
