#include "graphics/rects.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "graphics/pixels.h"
#include "platform/heap.h"

namespace {

// The last offset at which a whole word still lies inside the page.
constexpr uint32_t kLastWord = PageBytes - 2;

// A run of word indices [lo, hi) within one row.
struct Span {
    uint32_t lo;
    uint32_t hi;
};

// The words i of a row of `words` words at the 16-bit offset start + 2i that
// lie wholly inside the page: at most two runs, before and after the offset
// wraps round at 65536.
int PageSpans(uint16_t start, uint32_t words, Span out[2]) {
    int n = 0;
    const uint32_t s = start;
    const uint32_t beforeWrap = (0xFFFFu - s) / 2 + 1;
    if (s <= kLastWord) {
        const uint32_t hi = std::min(words, (kLastWord - s) / 2 + 1);
        if (hi > 0) out[n++] = {0, hi};
    }
    if (words > beforeWrap) {
        const uint32_t hi = std::min(words, (kLastWord + 0x10000u - s) / 2 + 1);
        if (hi > beforeWrap) out[n++] = {beforeWrap, hi};
    }
    return n;
}

uint16_t Words(int16_t x1, int16_t x2) { return uint16_t(uint16_t(int(x2) - int(x1) + 1) >> 1); }

// Copies n words upward, one after the other. Where the destination overlaps
// the source from above, the words already written are read again, as a
// word-by-word move does.
void CopyWords(uint8_t* dst, const uint8_t* src, uint32_t n) {
    const uintptr_t d = uintptr_t(dst), s = uintptr_t(src), bytes = 2 * uintptr_t(n);
    if (d > s && d < s + bytes) {
        for (uint32_t i = 0; i < n; ++i) {
            uint16_t word;
            std::memcpy(&word, src + 2 * i, 2);
            std::memcpy(dst + 2 * i, &word, 2);
        }
    } else {
        std::memmove(dst, src, bytes);
    }
}

// One row of `words` words between two pages, at the 16-bit offsets s and d;
// words with a byte outside either page stay where they are.
void MoveRow(const uint8_t* source, uint16_t s, uint8_t* destination, uint16_t d, uint32_t words) {
    if (uint32_t(s) + 2 * words <= PageBytes && uint32_t(d) + 2 * words <= PageBytes) {
        CopyWords(destination + d, source + s, words);
        return;
    }
    Span a[2], b[2], both[4];
    const int na = PageSpans(s, words, a), nb = PageSpans(d, words, b);
    int n = 0;
    for (int i = 0; i < na; ++i)
        for (int j = 0; j < nb; ++j) {
            const uint32_t lo = std::max(a[i].lo, b[j].lo), hi = std::min(a[i].hi, b[j].hi);
            if (lo < hi) both[n++] = {lo, hi};
        }
    for (int k = 1; k < n; ++k)  // in ascending order, as one pass over the row moves them
        for (int m = k; m > 0 && both[m].lo < both[m - 1].lo; --m) std::swap(both[m], both[m - 1]);
    for (int k = 0; k < n; ++k)
        CopyWords(destination + uint16_t(d + 2 * both[k].lo), source + uint16_t(s + 2 * both[k].lo),
                  both[k].hi - both[k].lo);
}

// The blocks whose size is known: where they start and how many bytes they hold.
struct RecordedBlock {
    uintptr_t start;
    uint32_t bytes;
};
std::vector<RecordedBlock> g_blocks;

uint16_t Read16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
void Write16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

// How many rows of `words` words a block of `bytes` bytes holds behind its header.
int RowsThatFit(uint32_t bytes, uint16_t words, int rows) {
    if (words == 0) return rows;
    if (bytes < uint32_t(ImageBlockHeader)) return 0;
    const uint32_t fit = (bytes - ImageBlockHeader) / (2u * words);
    return fit < uint32_t(rows) ? int(fit) : rows;
}

}  // namespace

uint8_t* NewImageBlock(uint32_t bytes, uint32_t place) {
    uint8_t* block = pc::get_mem(bytes, place);
    RegisterImageBlock(block, bytes);
    return block;
}

void RegisterImageBlock(uint8_t* block, uint32_t bytes) {
    // A new block replaces whatever was recorded for the memory it takes
    // (the heap is used again by every run).
    const uintptr_t start = uintptr_t(block), end = start + std::max<uint32_t>(bytes, 1);
    std::erase_if(g_blocks, [&](const RecordedBlock& b) {
        return b.start < end && start < b.start + std::max<uint32_t>(b.bytes, 1);
    });
    g_blocks.push_back({start, bytes});
}

uint32_t ImageBlockSize(const uint8_t* block) {
    for (const RecordedBlock& b : g_blocks)
        if (b.start == uintptr_t(block)) return b.bytes;
    return 0;
}

void ShowRect(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    const int rows = int(y2) - int(y1) + 1;
    const uint16_t words = Words(x1, x2);
    uint16_t offset = PixelOffset(x1, y1);
    for (int r = 0; r < rows; ++r, offset = uint16_t(offset + PageWidth))
        MoveRow(BackPage, offset, VgaPage, offset, words);
}

void SaveRect(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    const int rows = int(y2) - int(y1) + 1;
    const uint16_t words = Words(x1, x2);
    uint16_t offset = PixelOffset(x1, y1);
    for (int r = 0; r < rows; ++r, offset = uint16_t(offset + PageWidth))
        MoveRow(VgaPage, offset, BackPage, offset, words);
}

void SwapRect(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    if (y1 < 0) y1 = 0;
    if (y2 >= PageHeight) y2 = PageHeight - 1;
    const int rows = int(y2) - int(y1) + 1;
    const uint16_t words = Words(x1, x2);
    uint16_t offset = PixelOffset(x1, y1);
    for (int r = 0; r < rows; ++r, offset = uint16_t(offset + PageWidth)) {
        Span spans[2];
        const int n = PageSpans(offset, words, spans);
        for (int k = 0; k < n; ++k) {
            const uint16_t at = uint16_t(offset + 2 * spans[k].lo);
            std::swap_ranges(VgaPage + at, VgaPage + at + 2 * (spans[k].hi - spans[k].lo),
                             BackPage + at);
        }
    }
}

void GetBlock(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t* block) {
    const uint32_t bytes = ImageBlockSize(block);
    if (bytes < 4) return;  // no room for the header
    if (y1 < 0) y1 = 0;
    if (y2 >= PageHeight) y2 = PageHeight - 1;
    const int rows = int(y2) - int(y1) + 1;
    const uint16_t words = Words(x1, x2);
    const int taken = rows > 0 ? RowsThatFit(bytes, words, rows) : rows;
    Write16(block, words);
    Write16(block + 2, uint16_t(taken));
    uint8_t* pixels = block + ImageBlockHeader;
    uint16_t offset = PixelOffset(x1, y1);
    for (int r = 0; r < taken; ++r, offset = uint16_t(offset + PageWidth), pixels += 2 * words) {
        if (uint32_t(offset) + 2u * words <= PageBytes) {
            std::memcpy(pixels, DrawPage + offset, 2u * words);
            continue;
        }
        Span spans[2];
        const int n = PageSpans(offset, words, spans);
        for (int k = 0; k < n; ++k)
            std::memcpy(pixels + 2 * spans[k].lo, DrawPage + uint16_t(offset + 2 * spans[k].lo),
                        2 * (spans[k].hi - spans[k].lo));
    }
}

void PutBlock(int16_t x, int16_t y, const uint8_t* block) {
    const uint32_t bytes = ImageBlockSize(block);
    if (bytes < 4) return;
    if (y < 0) y = 0;
    const uint16_t words = Read16(block);
    const int16_t rowsHeld = int16_t(Read16(block + 2));
    int last = int(y) + rowsHeld - 1;
    if (last >= PageHeight) last = PageHeight - 1;
    int rows = last - int(y) + 1;
    if (rows <= 0) return;
    rows = RowsThatFit(bytes, words, rows);
    const uint8_t* pixels = block + ImageBlockHeader;
    uint16_t offset = PixelOffset(x, y);
    for (int r = 0; r < rows; ++r, offset = uint16_t(offset + PageWidth), pixels += 2 * words) {
        if (uint32_t(offset) + 2u * words <= PageBytes) {
            std::memcpy(DrawPage + offset, pixels, 2u * words);
            continue;
        }
        Span spans[2];
        const int n = PageSpans(offset, words, spans);
        for (int k = 0; k < n; ++k)
            std::memcpy(DrawPage + uint16_t(offset + 2 * spans[k].lo), pixels + 2 * spans[k].lo,
                        2 * (spans[k].hi - spans[k].lo));
    }
}

void CopyBand(const uint8_t* source, uint8_t* destination, int16_t x1, int16_t y1, int16_t x2,
              int16_t y2, int16_t tx, int16_t ty) {
    const int rows = int(y2) - int(y1) + 1;
    const uint16_t words = Words(x1, x2);
    uint16_t s = PixelOffset(x1, y1);
    uint16_t d = PixelOffset(tx, ty);
    for (int r = 0; r < rows; ++r, s = uint16_t(s + PageWidth), d = uint16_t(d + PageWidth))
        MoveRow(source, s, destination, d, words);
}

void CopyBandMirrored(const uint8_t* source, uint8_t* destination, int16_t x1, int16_t y1,
                      int16_t x2, int16_t y2, int16_t tx, int16_t ty) {
    const int rows = int(y2) - int(y1) + 1;
    const uint16_t words = Words(x1, x2);
    uint16_t s = PixelOffset(x1, y1);
    uint16_t d = PixelOffset(tx, int16_t(ty + y2 - y1));
    for (int r = 0; r < rows; ++r, s = uint16_t(s + PageWidth), d = uint16_t(d - PageWidth))
        MoveRow(source, s, destination, d, words);
}
