#include "platform/heap.h"

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

#include "platform/runtime.h"

namespace pc {
namespace {

// Blocks are handed out in units of 8 bytes, first fit from the bottom.
constexpr uint32_t kGranule = 8;

uint32_t g_size = kDefaultHeapBytes;
std::vector<uint8_t> g_arena;
// Free blocks in the order of their offsets: offset, size. Taking the front
// of a block keeps the order, so an allocation changes an entry in place.
std::vector<std::pair<uint32_t, uint32_t>> g_free;

uint32_t rounded(uint32_t bytes) { return (bytes + kGranule - 1) / kGranule * kGranule; }

}  // namespace

void heap_set_size(uint32_t bytes) {
    g_size = bytes / kGranule * kGranule;
    heap_reset();
}

uint32_t heap_size() { return g_size; }

uint8_t* get_mem(uint32_t bytes, uint32_t place) {
    const uint32_t need = rounded(bytes == 0 ? 1 : bytes);
    if (bytes <= kMaxBlockBytes) {
        for (auto it = g_free.begin(); it != g_free.end(); ++it) {
            if (it->second < need) continue;
            const uint32_t offset = it->first;
            if (it->second == need) {
                g_free.erase(it);
            } else {
                it->first += need;
                it->second -= need;
            }
            return g_arena.data() + offset;
        }
    }
    run_error(203, place);
}

void free_mem(uint8_t* block, uint32_t bytes) {
    if (!block) return;
    const uint32_t offset = uint32_t(block - g_arena.data());
    uint32_t size = rounded(bytes == 0 ? 1 : bytes);
    // Merge with the free neighbours on both sides.
    auto next = std::lower_bound(g_free.begin(), g_free.end(), std::make_pair(offset, 0u));
    if (next != g_free.end() && offset + size == next->first) {
        size += next->second;
        next = g_free.erase(next);
    }
    if (next != g_free.begin()) {
        auto prev = std::prev(next);
        if (prev->first + prev->second == offset) {
            prev->second += size;
            return;
        }
    }
    g_free.insert(next, {offset, size});
}

uint32_t max_avail() {
    uint32_t best = 0;
    for (const auto& [offset, size] : g_free)
        if (size > best) best = size;
    return best;
}

uint32_t mem_avail() {
    uint32_t total = 0;
    for (const auto& [offset, size] : g_free) total += size;
    return total;
}

void heap_reset() {
    g_arena.assign(g_size, 0);
    g_free.clear();
    if (g_size) g_free.emplace_back(0, g_size);
}

}  // namespace pc
