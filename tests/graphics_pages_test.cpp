/*
 * Checks the two drawing pages, the page flip and the retrace waits against a test host that
 * counts frames. BackPage, VgaPage and DrawPage are pointers into either a heap buffer or display
 * memory; a flip exchanges both the contents and what the first two point to, while DrawPage stays
 * put until SelectDrawPage is called again. The tests therefore compare addresses as well as
 * bytes. The last one shrinks the heap so that start-up itself fails.
 */
#include <gtest/gtest.h>

#include "test_host.h"

#include <cstring>
#include <vector>

#include "graphics/pages.h"
#include "platform/bios.h"
#include "platform/heap.h"
#include "platform/vga.h"
#include "platform/host.h"
#include "platform/memory.h"

namespace {

using Frames = testing_support::TestHost;

// Keeps the address BackPage had at start-up in heap_buffer, so that a test can tell which memory
// a page pointer refers to after a flip.
class PagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        pc::reset();
        pc::set_host(&frames);
        InitGraphics();
        heap_buffer = BackPage;
    }
    // The host is a member of the fixture, so it has to be detached before the fixture is
    // destroyed.
    void TearDown() override { pc::set_host(nullptr); }
    Frames frames;
    PagePtr heap_buffer = nullptr;
};

TEST_F(PagesTest, StartsWithAClearBackPageDrawingOnTheScreenFlipOff) {
    for (int i = 0; i < PageBytes; ++i) ASSERT_EQ(BackPage[i], 0);
    EXPECT_EQ(VgaPage, pc::vga_memory());
    EXPECT_EQ(DrawPage, VgaPage);
    EXPECT_FALSE(PageFlipOn);
    EXPECT_FALSE(DrawOnBack);
}

// The counts run on through the test, so each expectation depends on the calls before it.
// WaitRetrace accepts a retrace that is already running and costs no frame then; WaitRetraceStart
// goes on to the next one.
TEST_F(PagesTest, EveryWaitCostsOneFrameAndWaitRetraceInARetraceReturnsAtOnce) {
    WaitRetraceStart();
    EXPECT_EQ(frames.frame_count(), 1);
    WaitRetraceStart();
    EXPECT_EQ(frames.frame_count(), 2);
    WaitRetrace();
    EXPECT_EQ(frames.frame_count(), 3);
    // A status read that answered "no retrace" leaves the clock in a retrace.
    pc::port_in(pc::kPortInputStatus1);
    EXPECT_EQ(frames.frame_count(), 4);
    WaitRetrace();  // returns at once
    EXPECT_EQ(frames.frame_count(), 4);
    pc::port_in(pc::kPortInputStatus1);
    EXPECT_EQ(frames.frame_count(), 5);
    WaitRetraceStart();  // never returns inside the running retrace
    EXPECT_EQ(frames.frame_count(), 6);
}

TEST_F(PagesTest, GraphicsModeClearsTheScreenPage) {
    VgaPage[100] = 5;
    SetGraphicsMode();
    EXPECT_EQ(pc::video_mode(), pc::kModeVga);
    EXPECT_EQ(VgaPage[100], 0);
    SetTextMode();
    EXPECT_EQ(pc::video_mode(), pc::kModeText);
}

TEST_F(PagesTest, FlipExchangesContentsOnceAndReferencesFollow) {
    BackPage[0] = 1;
    VgaPage[0] = 2;
    SelectDrawPage(true);
    SetPageFlip(false);  // off while off: nothing happens
    EXPECT_EQ(BackPage, heap_buffer);
    EXPECT_EQ(BackPage[0], 1);

    SetPageFlip(true);
    SetPageFlip(true);  // twice on exchanges only once
    EXPECT_TRUE(PageFlipOn);
    EXPECT_EQ(BackPage, pc::vga_memory());
    EXPECT_EQ(VgaPage, heap_buffer);
    EXPECT_EQ(BackPage[0], 1);  // each reference keeps its contents
    EXPECT_EQ(VgaPage[0], 2);
    // DrawPage still holds the heap address, which now belongs to VgaPage, although DrawOnBack
    // stays true. Drawing reaches the BackPage again only after the next SelectDrawPage.
    EXPECT_EQ(DrawPage, heap_buffer);  // not re-pointed
    EXPECT_TRUE(DrawOnBack);

    SelectDrawPage(true);
    EXPECT_EQ(DrawPage, pc::vga_memory());
    CopyBackToVga();  // with the flip on: display memory into the buffer
    EXPECT_EQ(heap_buffer[0], 1);

    // The heap buffer is VgaPage at this point, so the 7 has to move into display memory when the
    // flip ends.
    heap_buffer[0] = 7;
    SetPageFlip(false);
    EXPECT_EQ(BackPage, heap_buffer);
    EXPECT_EQ(VgaPage, pc::vga_memory());
    EXPECT_EQ(VgaPage[0], 7);  // the screen shows what VgaPage held
}

// The two patterns, i and 7i modulo 256, differ except at multiples of 128, so a missing exchange
// or copy cannot pass unnoticed.
TEST_F(PagesTest, ExchangeTwiceAndWholePageCopies) {
    for (int i = 0; i < PageBytes; ++i) {
        BackPage[i] = uint8_t(i);
        VgaPage[i] = uint8_t(i * 7);
    }
    std::vector<uint8_t> back(BackPage, BackPage + PageBytes), vga(VgaPage, VgaPage + PageBytes);
    ExchangePages();
    EXPECT_EQ(0, std::memcmp(BackPage, vga.data(), PageBytes));
    ExchangePages();
    EXPECT_EQ(0, std::memcmp(BackPage, back.data(), PageBytes));
    EXPECT_EQ(0, std::memcmp(VgaPage, vga.data(), PageBytes));
    CopyVgaToBack();
    EXPECT_EQ(0, std::memcmp(BackPage, vga.data(), PageBytes));
}

TEST(PagesStartup, NoRoomForTheBackPageIsRuntimeError203) {
    // 32000 bytes cannot hold a page of 64000. The size is set before the reset here and again at
    // the end, where the default comes back so that later tests find room for their BackPage.
    pc::heap_set_size(32000);
    pc::reset();
    int code = -1;
    try {
        InitGraphics();
    } catch (const pc::ProgramEnd& e) {
        code = e.code;
    }
    EXPECT_EQ(code, 203);
    pc::heap_set_size(pc::kDefaultHeapBytes);
    pc::reset();
}

}  // namespace
