// The program's heap: an arena of the size the host sets, blocks of up to
// 64000 bytes, the largest free block.
#pragma once
#include <cstdint>

namespace pc {

constexpr uint32_t kDefaultHeapBytes = 560 * 1024;  // what DOS on 640 KiB leaves
constexpr uint32_t kMaxBlockBytes = 65520;

void heap_set_size(uint32_t bytes);
uint32_t heap_size();

// Where an allocation is made, for the run-time error: four hex digits, a
// colon and four hex digits. The high half names the module, the low half
// the line.
#define PC_HERE(unit) (uint32_t(unit) << 16 | uint32_t(uint16_t(__LINE__)))

// Allocates `bytes` (1 to 65520). When no free block is large enough the
// program stops with run-time error 203 at `place`.
uint8_t* get_mem(uint32_t bytes, uint32_t place);
void free_mem(uint8_t* block, uint32_t bytes);
// The size of the largest free block.
uint32_t max_avail();
// The sum of all free blocks.
uint32_t mem_avail();

void heap_reset();

}  // namespace pc
