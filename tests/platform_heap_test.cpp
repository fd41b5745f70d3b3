/*
 * Checks the heap's bookkeeping: the largest free block, the total free, rounding, merging of
 * neighbours and the runtime error when no block is large enough. The fixture shrinks the heap to
 * a known size and installs a host that collects text lines, then puts the default size back.
 * Blocks that a test leaves allocated are recovered by pc::reset().
 */
#include <gtest/gtest.h>

#include "test_host.h"

#include <string>
#include <vector>

#include "platform/heap.h"
#include "platform/host.h"
#include "platform/memory.h"
#include "platform/runtime.h"

namespace {

using Lines = testing_support::TestHost;

class HeapTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The figures in the tests are worked from this size: three blocks of 64000 leave 8000
        // bytes.
        pc::heap_set_size(200000);
        pc::reset();
        pc::set_host(&lines);
    }
    void TearDown() override {
        // The host is a member of the fixture, so the platform must let go of it before it is
        // destroyed.
        pc::set_host(nullptr);
        pc::heap_set_size(pc::kDefaultHeapBytes);
        pc::reset();
    }
    Lines lines;
};

TEST_F(HeapTest, LargestFreeBlockFollowsAllocationsAndReleases) {
    EXPECT_EQ(pc::max_avail(), 200000u);
    uint8_t* a = pc::get_mem(64000, PC_HERE(1));
    uint8_t* b = pc::get_mem(64000, PC_HERE(1));
    uint8_t* c = pc::get_mem(64000, PC_HERE(1));
    EXPECT_EQ(pc::max_avail(), 200000u - 3 * 64000);
    pc::free_mem(b, 64000);
    EXPECT_EQ(pc::max_avail(), 64000u);  // the hole in the middle
    pc::free_mem(a, 64000);
    EXPECT_EQ(pc::max_avail(), 128000u);  // merged with its neighbour
    pc::free_mem(c, 64000);
    EXPECT_EQ(pc::max_avail(), 200000u);
    EXPECT_EQ(pc::mem_avail(), 200000u);
}

TEST_F(HeapTest, BlocksAreDistinctAndRoundedToEightBytes) {
    uint8_t* a = pc::get_mem(5, PC_HERE(1));
    uint8_t* b = pc::get_mem(5, PC_HERE(1));
    // Five bytes take up eight, so the second block starts eight further on and both together use
    // 16.
    EXPECT_EQ(b - a, 8);
    EXPECT_EQ(pc::mem_avail(), 200000u - 16);
}

TEST_F(HeapTest, AFailedAllocationStopsWithRuntimeError203AtItsPlace) {
    pc::get_mem(64000, PC_HERE(1));
    pc::get_mem(64000, PC_HERE(1));
    pc::get_mem(64000, PC_HERE(1));
    int code = -1;
    try {
        // Only 8000 bytes are left, fewer than the 9605 wanted. The place packs two 16-bit halves,
        // 0x0101 above and 0x002A below, which the message prints as 0101:002A.
        pc::get_mem(9605, (uint32_t(0x0101) << 16) | 0x002A);
    } catch (const pc::ProgramEnd& e) {
        code = e.code;
    }
    EXPECT_EQ(code, 203);
    ASSERT_EQ(lines.lines.size(), 1u);
    EXPECT_EQ(lines.lines[0], "Runtime error 203 at 0101:002A.");
    // the line is on the text screen too
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(pc::text_memory()), 2), "R\x07");
}

TEST_F(HeapTest, TheMemoryOfALostRunComesBackWithTheReset) {
    pc::get_mem(64000, PC_HERE(1));
    pc::reset();
    EXPECT_EQ(pc::max_avail(), 200000u);
}

}  // namespace
