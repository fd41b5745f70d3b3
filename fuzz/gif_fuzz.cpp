// Arbitrary bytes as the picture: through ReadGifScreen, ReadGifImage and
// DecodeGifImage onto the BackPage. Besides what the sanitizers see, it
// checks that nothing is written around the decoder's two buffers (they
// lie inside the stand-in PC's heap, where the sanitizers see no bounds),
// that both buffers are released, and that display memory is not touched.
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool sized = (pc::heap_set_size(kHeapBytes), true);
    (void)sized;
    pc::reset();
    InitGraphics();
    SelectDrawPage(true);

    // Make the decoder's buffers land between guard blocks: the heap hands
    // out the lowest free block that fits.
    uint8_t* first = pc::GetMem(GifBufferSize, 0);
    uint8_t* guard1 = pc::GetMem(kGuardBytes, 0);
    uint8_t* second = pc::GetMem(GifBufferSize, 0);
    uint8_t* guard2 = pc::GetMem(kGuardBytes, 0);
    std::memset(guard1, kGuard, kGuardBytes);
    std::memset(guard2, kGuard, kGuardBytes);
    pc::FreeMem(first, GifBufferSize);
    pc::FreeMem(second, GifBufferSize);
    const uint32_t free_before = pc::MaxAvail();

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
    CloseResource(file);

    for (uint32_t i = 0; i < kGuardBytes; ++i) Check(guard1[i] == kGuard && guard2[i] == kGuard);
    Check(pc::MaxAvail() == free_before);
    const uint8_t* vga = pc::vga_memory();
    for (uint32_t i = 0; i < pc::kVgaBytes; ++i) Check(vga[i] == 0);
    return 0;
}
