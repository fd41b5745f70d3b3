/*
 * Checks the emulated VGA ports: the retrace bit of the status register, the writes that load
 * palette colours, and two pieces of palette data. Port reads and writes carry state from one call
 * to the next, so the order of calls in a test is part of what it checks. The fixture resets that
 * state and installs a host that logs the number of each frame begun. The widening of colour
 * values and the default palette need no fixture.
 */
#include <gtest/gtest.h>

#include "test_host.h"

#include <vector>

#include "platform/host.h"
#include "platform/vga.h"

namespace {

using FrameLog = testing_support::TestHost;

class VgaTest : public ::testing::Test {
protected:
    void SetUp() override {
        pc::reset();
        pc::set_host(&log);
    }
    void TearDown() override { pc::set_host(nullptr); }
    FrameLog log;
};

// Reading the port moves the retrace state on, so each call counts: an extra one would shift the
// sequence of 0 and 8 that follows.
uint8_t status() { return pc::port_in(pc::kPortInputStatus1) & pc::kRetraceBit; }

TEST_F(VgaTest, StatusReadsAlternateAndEachClearReadStartsOneFrame) {
    // between retraces -> 0, frame begins; in retrace -> 8, retrace ends
    EXPECT_EQ(status(), 0);
    EXPECT_TRUE(pc::in_retrace());
    EXPECT_EQ(log.frames, std::vector<uint32_t>{1});
    EXPECT_EQ(status(), 8);
    EXPECT_FALSE(pc::in_retrace());
    EXPECT_EQ(status(), 0);
    EXPECT_EQ(status(), 8);
    // Four reads make two frames, because only the reads that return 0 begin one.
    EXPECT_EQ(log.frames, (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(pc::frame_number(), 2u);
}

TEST_F(VgaTest, DacTakesRedGreenBlueThenStepsOnAndWraps) {
    // Nine values fill three colours: 254, 255 and then 0. The index ends at 1, since 254 + 3 =
    // 257 wraps at 256.
    pc::port_out(pc::kPortDacWriteIndex, 254);
    const uint8_t values[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    for (uint8_t v : values) pc::port_out(pc::kPortDacData, v);
    const uint8_t* d = pc::dac();
    EXPECT_EQ(d[254 * 3 + 0], 1);
    EXPECT_EQ(d[254 * 3 + 2], 3);
    EXPECT_EQ(d[255 * 3 + 0], 4);
    EXPECT_EQ(d[255 * 3 + 2], 6);
    // the index wrapped from 255 to 0
    EXPECT_EQ(d[0], 7);
    EXPECT_EQ(d[1], 8);
    EXPECT_EQ(d[2], 9);
    EXPECT_EQ(pc::port_in(pc::kPortDacWriteIndex), 1);
}

TEST_F(VgaTest, DacKeepsSixBitsAndANewIndexRestartsAtRed) {
    pc::port_out(pc::kPortDacWriteIndex, 10);
    pc::port_out(pc::kPortDacData, 0xFF);  // red
    pc::port_out(pc::kPortDacData, 0x40);  // green
    // Colour 10 has received only red and green. Setting a new index abandons it, so 0x21 becomes
    // the red of colour 20, at byte 60, and not the blue of colour 10, at byte 32.
    pc::port_out(pc::kPortDacWriteIndex, 20);
    pc::port_out(pc::kPortDacData, 0x21);
    // Only the low six bits stay: 0xFF becomes 0x3F and 0x40 becomes 0.
    EXPECT_EQ(pc::dac()[30], 0x3F);
    EXPECT_EQ(pc::dac()[31], 0x00);
    EXPECT_EQ(pc::dac()[60], 0x21);
}

TEST(DacWidening, CoversTheWholeRangeEndToEnd) {
    EXPECT_EQ(pc::dac_to_8bit(0), 0);
    EXPECT_EQ(pc::dac_to_8bit(63), 255);
    // A plain shift by two would give 128 here and 252 for 63, so full white would not be reached.
    EXPECT_EQ(pc::dac_to_8bit(32), 130);
    // Strictly rising values mean that no two of the 64 levels fall together.
    for (int v = 1; v < 64; ++v) EXPECT_GT(pc::dac_to_8bit(uint8_t(v)), pc::dac_to_8bit(uint8_t(v - 1)));
}

TEST(DefaultPalettes, Mode13HasCgaGreysHuesAndEightBlacks) {
    const auto& p = pc::kMode13DefaultPalette;
    // colour 1 dark blue, 14 yellow, 15 white, 31 the brightest grey
    EXPECT_EQ((std::array<int, 3>{p[3], p[4], p[5]}), (std::array<int, 3>{0, 0, 0x2A}));
    // The palette is flat with three bytes a colour, so colour 14 starts at 14 * 3 = 42.
    EXPECT_EQ((std::array<int, 3>{p[42], p[43], p[44]}), (std::array<int, 3>{0x3F, 0x3F, 0x15}));
    EXPECT_EQ(p[31 * 3], 0x3F);
    EXPECT_EQ(p[16 * 3], 0x00);
    // 32: pure blue, 40: pure red, 48: pure green; 104: the dark first hue
    EXPECT_EQ((std::array<int, 3>{p[96], p[97], p[98]}), (std::array<int, 3>{0, 0, 0x3F}));
    EXPECT_EQ((std::array<int, 3>{p[120], p[121], p[122]}), (std::array<int, 3>{0x3F, 0, 0}));
    EXPECT_EQ((std::array<int, 3>{p[144], p[145], p[146]}), (std::array<int, 3>{0, 0x3F, 0}));
    EXPECT_EQ((std::array<int, 3>{p[104 * 3], p[104 * 3 + 1], p[104 * 3 + 2]}), (std::array<int, 3>{0, 0, 0x1C}));
    for (int i = 248 * 3; i < 768; ++i) EXPECT_EQ(p[i], 0) << i;
}

}  // namespace
