/*
 * Checks palette loading and fading by reading back the emulated DAC and counting the retraces the
 * fade waits for. SetPalette works on a palette passed in, while FadeOut changes the global
 * WorkPalette step by step and reloads the DAC from it after each wait. Both take a range that
 * leaves out its first entry, so a call with 0 and 255 covers entries 1 to 255. The host is told
 * of each retrace, which lets a test look at the DAC in the middle of a fade.
 */
#include <gtest/gtest.h>

#include "test_host.h"

#include <cstring>

#include "graphics/palette.h"
#include "platform/host.h"
#include "platform/vga.h"

namespace {

using Frames = testing_support::TestHost;

class PaletteTest : public ::testing::Test {
protected:
    void SetUp() override {
        pc::reset();
        pc::set_host(&frames);
        for (int i = 0; i < 768; ++i) p.rgb[i] = uint8_t((i * 5) % 64);
        // Entry 0 gets a colour other than black, so that its being forced to black can be seen.
        p.rgb[0] = p.rgb[1] = p.rgb[2] = 40;
        // the DAC starts from a recognisable pattern
        pc::port_out(pc::kPortDacWriteIndex, 0);
        // The DAC moves on to the next entry by itself after three data writes, so setting the
        // index once is enough for 768 values.
        for (int i = 0; i < 768; ++i) pc::port_out(pc::kPortDacData, 33);
    }
    void TearDown() override { pc::set_host(nullptr); }
    const uint8_t* entry(int i) { return pc::dac() + 3 * i; }
    Frames frames;
    Palette p{};
};

TEST_F(PaletteTest, LoadsFirstPlusOneToLastWithEntryZeroBlack) {
    struct Case {
        int16_t first, last;
        // Loading runs from first + 1 to last, cut to 0 to 255. With first = -1 entry 0 lies
        // inside the range and takes its own colour, 40; otherwise it turns black, even when the
        // range is empty as with 10 and 10.
        int loaded_from, loaded_to;  // inclusive; from > to: none
    } cases[] = {{0, 255, 1, 255}, {10, 10, 1, 0}, {-1, 3, 0, 3}, {20, 10, 1, 0}, {-50, 300, 0, 255}};
    for (const Case& c : cases) {
        SetUp();
        SetPalette(p, c.first, c.last);
        for (int i = 0; i < 256; ++i) {
            const bool loaded = i >= c.loaded_from && i <= c.loaded_to;
            for (int k = 0; k < 3; ++k) {
                const int want = loaded ? p.rgb[3 * i + k] : (i == 0 ? 0 : 33);
                ASSERT_EQ(entry(i)[k], want) << "first " << c.first << " last " << c.last << " entry " << i;
            }
        }
    }
    EXPECT_EQ(p.rgb[0], 40);  // the palette itself is not changed
}

// Components count down to 1 and stop there: 63 and 2 both end at 1, while 1 and 0 stay as they
// are. The number of waits is 64 whatever the colours.
TEST_F(PaletteTest, FadeStopsAtOneLeavesZeroAndTakesSixtyFourWaits) {
    WorkPalette = {};
    uint8_t* w = WorkPalette.rgb;
    w[3] = 63, w[4] = 2, w[5] = 0;  // entry 1
    w[6] = 1;                       // entry 2
    w[0] = 50;                      // entry 0 is set black first
    FadeOut(0, 255);
    EXPECT_EQ(frames.frame_count(), 64);
    EXPECT_EQ(w[3], 1);
    EXPECT_EQ(w[4], 1);
    EXPECT_EQ(w[5], 0);
    EXPECT_EQ(w[6], 1);
    EXPECT_EQ(w[0], 0);
    EXPECT_EQ(0, std::memcmp(pc::dac(), w, 768));
}

TEST_F(PaletteTest, SixtyThreeReachesOneAfterSixtyTwoSteps) {
    // Watch the DAC after each reload by counting the steps through the frames.
    class Watch final : public pc::Host {
    public:
        int frame = 0;
        int first_at_one = -1;
        void retrace_start(uint32_t) override {
            ++frame;
            // frame k shows k - 1 steps (the reload follows the wait)
            if (first_at_one < 0 && pc::dac()[3] == 1) first_at_one = frame - 1;
        }
        void wait_for_key() override {}
    } watch;
    pc::set_host(&watch);
    WorkPalette = {};
    WorkPalette.rgb[3] = 63;
    FadeOut(0, 255);
    pc::set_host(&frames);
    EXPECT_EQ(watch.first_at_one, 62);
}

TEST_F(PaletteTest, FadeOutsideTheRangeKeepsColoursButStillWaitsAndReloads) {
    for (int i = 0; i < 768; ++i) WorkPalette.rgb[i] = 30;
    // The range would begin at entry 256 and is empty, yet entry 0 is blackened and the whole DAC
    // reloaded, so entry 255 changes there from 33 to 30.
    FadeOut(255, 255);
    EXPECT_EQ(frames.frame_count(), 64);
    EXPECT_EQ(WorkPalette.rgb[0], 0);
    EXPECT_EQ(WorkPalette.rgb[3], 30);
    EXPECT_EQ(entry(255)[2], 30);
    EXPECT_EQ(entry(0)[0], 0);

    for (int i = 0; i < 768; ++i) WorkPalette.rgb[i] = 30;
    FadeOut(9, 19);  // entries 10 to 19 only
    EXPECT_EQ(WorkPalette.rgb[9 * 3], 30);
    EXPECT_EQ(WorkPalette.rgb[10 * 3], 1);
    EXPECT_EQ(WorkPalette.rgb[19 * 3 + 2], 1);
    EXPECT_EQ(WorkPalette.rgb[20 * 3], 30);
}

}  // namespace
