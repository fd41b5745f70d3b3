#include "content/picture.h"

#include <libimagequant.h>
#include <stb_image_resize.h>
#ifndef __EMSCRIPTEN__
#include <dlfcn.h>
#endif

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdlib>
#include <set>

#include "content/show_gif.h"

namespace content {
namespace {

// The quantiser's memory. libimagequant does not survive every allocation
// that fails (a memory pool loses track of its blocks, one array is used
// unchecked), so a failed one never returns to it: the allocator jumps
// back to the frame that started the quantiser, and every block still
// held is freed there. Blocks are kept in a list for that, each behind a
// header that keeps the 16-byte alignment its vector code wants.
struct Block {
    Block* prev;
    Block* next;
};
constexpr size_t kBlockHeader = 16;
static_assert(sizeof(Block) <= kBlockHeader);

struct QuantiserMemory {
    Block* blocks = nullptr;
    std::jmp_buf* jump = nullptr;  // where a failed allocation goes
    long allocations = 0;
    long fail_at = -1;  // for tests: the allocation that fails as if memory ran out
};
thread_local QuantiserMemory t_memory;
long g_fail_at = -1;

void* QuantiserMalloc(size_t size) {
    QuantiserMemory& m = t_memory;
    void* base = nullptr;
    const bool fail = m.fail_at >= 0 && m.allocations++ == m.fail_at;
    if (fail || size > SIZE_MAX - kBlockHeader || posix_memalign(&base, 16, size + kBlockHeader) != 0)
        std::longjmp(*m.jump, 1);
    Block* b = static_cast<Block*>(base);
    *b = Block{nullptr, m.blocks};
    if (m.blocks) m.blocks->prev = b;
    m.blocks = b;
    return static_cast<char*>(base) + kBlockHeader;
}

void QuantiserFree(void* p) {
    if (!p) return;
    Block* b = reinterpret_cast<Block*>(static_cast<char*>(p) - kBlockHeader);
    (b->prev ? b->prev->next : t_memory.blocks) = b->next;
    if (b->next) b->next->prev = b->prev;
    std::free(b);
}

void FreeEveryBlock() {
    while (t_memory.blocks) {
        Block* next = t_memory.blocks->next;
        std::free(t_memory.blocks);
        t_memory.blocks = next;
    }
}

// The system's libimagequant may share its work out to OpenMP threads. A
// picture of 320x200 gains nothing from them, the result is the same with
// one, and each thread's stack takes megabytes of address space whose
// creation, under a memory limit, ends the process inside libgomp. So one
// thread, asked of whichever OpenMP runtime came with libimagequant.
void OneQuantiserThread() {
#ifndef __EMSCRIPTEN__
    static const auto set_threads = reinterpret_cast<void (*)(int)>(dlsym(RTLD_DEFAULT, "omp_set_num_threads"));
    if (set_threads) set_threads(1);
#endif
}

// OpenMP's own memory (a team, even of one thread) does not come through
// the quantiser's allocator, and libgomp ends the process when it finds
// none. So the room the quantiser needs at most, twice over (a 320x200
// picture of noise takes 4 MB), is asked of the system first and given
// back: where it is there, the quantiser and libgomp find theirs.
bool RoomForTheQuantiser() {
#ifndef __EMSCRIPTEN__
    constexpr size_t kRoom = 8 << 20;
    static void* volatile room;  // seen, so the trial is not left out
    room = std::malloc(kRoom);
    if (!room) return false;
    std::free(room);
    room = nullptr;
#endif
    return true;
}

// What the quantiser gives: each pixel's palette index and the palette.
enum class Quantised { Ok, Failed, OutOfMemory };

// The quantiser's run on 320x200 RGBA; every one of its objects is
// destroyed before it returns. It holds nothing with a destructor, as an
// allocation that fails jumps out of it.
Quantised Quantise(const uint8_t* rgba, int max_colors, uint8_t* indices, size_t count, liq_palette& palette) {
    constexpr int kW = kPictureWidth, kH = kPictureHeight;
    liq_attr* attr = liq_attr_create_with_allocator(QuantiserMalloc, QuantiserFree);
    if (!attr) return Quantised::Failed;
    liq_set_max_colors(attr, max_colors);
    liq_set_min_posterization(attr, 2);  // the DAC keeps 6 bits
    liq_image* image = liq_image_create_rgba(attr, rgba, kW, kH, 0);
    liq_result* result = nullptr;
    liq_error status = image ? LIQ_OK : LIQ_OUT_OF_MEMORY;
    if (image) {
        liq_image_add_fixed_color(image, liq_color{0, 0, 0, 255});
        status = liq_image_quantize(image, attr, &result);
    }
    if (status == LIQ_OK) {
        liq_set_dithering_level(result, 1.0f);
        status = liq_write_remapped_image(result, image, indices, count);
        if (status == LIQ_OK) palette = *liq_get_palette(result);
    }
    if (result) liq_result_destroy(result);
    if (image) liq_image_destroy(image);
    liq_attr_destroy(attr);
    return status == LIQ_OK ? Quantised::Ok : status == LIQ_OUT_OF_MEMORY ? Quantised::OutOfMemory : Quantised::Failed;
}

// The one frame a failed allocation jumps back to.
Quantised QuantiseGuarded(const uint8_t* rgba, int max_colors, uint8_t* indices, size_t count, liq_palette& palette) {
    if (!RoomForTheQuantiser()) return Quantised::OutOfMemory;
    std::jmp_buf jump;
    t_memory.jump = &jump;
    t_memory.allocations = 0;
    t_memory.fail_at = g_fail_at;
    if (setjmp(jump)) {
        FreeEveryBlock();
        t_memory.jump = nullptr;
        return Quantised::OutOfMemory;
    }
    const Quantised done = Quantise(rgba, max_colors, indices, count, palette);
    t_memory.jump = nullptr;
    return done;
}

}  // namespace

void FailQuantiserAllocation(long n) { g_fail_at = n; }

bool CheckFraming(const Framing& framing, std::string& error) {
    // Written so that NaN fails each comparison.
    if (!(framing.zoom >= kMinZoom && framing.zoom <= kMaxZoom)) {
        error = "the zoom must be from 0.1 to 10";
        return false;
    }
    if (!(framing.focus_x >= 0 && framing.focus_x <= 1 && framing.focus_y >= 0 && framing.focus_y <= 1)) {
        error = "the focus must lie inside the picture (0% to 100% across and down)";
        return false;
    }
    return true;
}

namespace {

// Where the picture lies along one side of the frame: the pixels it covers
// there and where they start, and the part of the picture they show
// (0 to 1 of its width or height).
struct Span {
    int size, offset;
    float from, to;
};

// `scaled`: the picture's length along this side in frame pixels, once
// fitted and zoomed.
Span PlaceAlong(double scaled, int frame, double focus) {
    const int size = int(scaled + 0.5);
    if (size <= frame) {
        const int n = std::max(size, 1);
        return {n, (frame - n) / 2, 0.0f, 1.0f};
    }
    // It overhangs: the frame holds `part` of it, around the focus.
    const double part = frame / scaled;
    const double middle = std::clamp(focus, part / 2, 1 - part / 2);
    return {frame, 0, float(middle - part / 2), float(middle + part / 2)};
}

}  // namespace

std::vector<uint8_t> FitPicture(const uint8_t* rgba, int width, int height, const Framing& asked) {
    constexpr int kW = kPictureWidth, kH = kPictureHeight;
    // The screen is 320 by 240 in square units; a picture row is 1.2 units.
    constexpr double kScreenH = 240;
    if (width <= 0 || height <= 0) return {};
    Framing framing = asked;
    framing.zoom = std::isnan(asked.zoom) ? 1 : std::clamp(asked.zoom, kMinZoom, kMaxZoom);
    framing.focus_x = std::isnan(asked.focus_x) ? 0.5 : std::clamp(asked.focus_x, 0.0, 1.0);
    framing.focus_y = std::isnan(asked.focus_y) ? 0.5 : std::clamp(asked.focus_y, 0.0, 1.0);

    // A picture of the screen's own size has the screen's pixels; any other
    // has square ones, as photos and drawings do.
    const bool screen_pixels = width == kW && height == kH;
    const double rows = screen_pixels ? height * 1.2 : height;  // its height in square units
    const double contain = std::min(double(kW) / width, kScreenH / rows);
    const double cover = std::max(double(kW) / width, kScreenH / rows);
    const double scale = (framing.fit == Fit::Cover ? cover : contain) * framing.zoom;
    const Span across = PlaceAlong(width * scale, kW, framing.focus_x);
    const Span down = PlaceAlong(rows * scale * kH / kScreenH, kH, framing.focus_y);
    const int w = across.size, h = down.size;

    std::vector<uint8_t> fitted;
    const bool whole = across.from == 0 && across.to == 1 && down.from == 0 && down.to == 1;
    if (screen_pixels && whole && w == kW && h == kH) {
        // Made for this screen already: taken pixel for pixel.
        fitted.assign(rgba, rgba + size_t(kW) * kH * 4);
    } else {
        fitted.resize(size_t(w) * h * 4);
        // The region resampler reads the pixels around the part it shows,
        // so a cut edge is as sharp as the picture's middle; over the whole
        // picture it is the plain sRGB resize.
        if (!stbir_resize_region(rgba, width, height, 0, fitted.data(), w, h, 0, STBIR_TYPE_UINT8, 4, 3, 0,
                                 STBIR_EDGE_CLAMP, STBIR_EDGE_CLAMP, STBIR_FILTER_DEFAULT, STBIR_FILTER_DEFAULT,
                                 STBIR_COLORSPACE_SRGB, nullptr, across.from, down.from, across.to, down.to))
            return {};
    }

    std::vector<uint8_t> rgb(size_t(kW) * kH * 3, 0);
    const int x0 = across.offset, y0 = down.offset;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const uint8_t* s = fitted.data() + (size_t(y) * w + x) * 4;
            uint8_t* d = rgb.data() + (size_t(y0 + y) * kW + x0 + x) * 3;
            for (int k = 0; k < 3; ++k) d[k] = uint8_t((s[k] * s[3] + 127) / 255);
        }
    }
    return rgb;
}

std::vector<uint8_t> QuantiseToReaderGif(const std::vector<uint8_t>& rgb, int& colors, std::string& error,
                                         bool* out_of_memory) {
    constexpr int kW = kPictureWidth, kH = kPictureHeight;
    std::vector<uint8_t> rgba(size_t(kW) * kH * 4);
    for (size_t i = 0; i < size_t(kW) * kH; ++i) {
        for (int k = 0; k < 3; ++k) rgba[i * 4 + k] = rgb[i * 3 + k];
        rgba[i * 4 + 3] = 255;
    }
    // The slots the picture may take: entry 0 for black, then 1..191 and
    // 224..255.
    std::vector<int> slots;
    for (int i = 1; i < 256; ++i)
        if (IsPictureEntry(i)) slots.push_back(i);

    std::vector<uint8_t> indices(size_t(kW) * kH);
    liq_palette quantised{};
    const liq_palette* palette = &quantised;
    OneQuantiserThread();
    switch (QuantiseGuarded(rgba.data(), int(slots.size()) + 1, indices.data(), indices.size(), quantised)) {
        case Quantised::Ok: break;
        case Quantised::OutOfMemory:
            if (out_of_memory) *out_of_memory = true;
            error = "there is not enough memory to reduce its colours";
            return {};
        case Quantised::Failed: error = "the quantiser failed on the picture"; return {};
    }

    // Black goes to entry 0 (the darkest entry, should black be missing);
    // the others fill the picture's slots in order.
    int black = 0;
    for (unsigned i = 1; i < palette->count; ++i) {
        const liq_color& c = palette->entries[i];
        const liq_color& b = palette->entries[black];
        if (c.r + c.g + c.b < b.r + b.g + b.b) black = int(i);
    }
    std::vector<uint8_t> to_slot(palette->count, 0);
    Rgb8Palette table{};
    size_t next = 0;
    for (unsigned i = 0; i < palette->count; ++i) {
        if (int(i) == black) continue;
        int slot = slots[next++];
        to_slot[i] = uint8_t(slot);
        table[3 * slot] = StoredLevel(palette->entries[i].r);
        table[3 * slot + 1] = StoredLevel(palette->entries[i].g);
        table[3 * slot + 2] = StoredLevel(palette->entries[i].b);
    }
    PutTextGradient(table);
    std::set<uint8_t> used;
    for (uint8_t& index : indices) {
        index = to_slot[index];
        used.insert(index);
    }
    colors = int(used.size());
    return EncodeReaderGif(indices, table, error);
}

}  // namespace content
