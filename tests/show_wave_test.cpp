// The wave table of the scroller's bounce.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "intro/wave.h"

namespace {

int Entry(int i) { return WaveTable[i - 1]; }
std::vector<int16_t> Table() { return {WaveTable, WaveTable + WaveEntries}; }

// An entry is minus the magnitude of amplitude times sine, with the fraction dropped: entry 2 is
// 2.25 degrees, 30 * 0.0393 = 1.18, so -1.
TEST(WaveTable, TellingRowsOfAmplitude30) {
    BuildWaveTable(30);
    const int rows[][2] = {
        {1, 0},    {2, -1},   {4, -2},   {10, -5},  {20, -11}, {27, -15}, {40, -21},  {53, -25},
        {60, -27}, {66, -28}, {67, -29}, {80, -29}, {94, -28}, {100, -27}, {120, -21}, {140, -11},
        {159, 0},  {160, 0},  {161, 0},  {200, -21}, {240, -29}, {300, -11}, {320, 0},
    };
    for (const auto& [i, entry] : rows) EXPECT_EQ(Entry(i), entry) << "entry " << i;
}

TEST(WaveTable, Amplitude30MakesTwoSymmetricHumpsWithFlatTops) {
    BuildWaveTable(30);
    // The sign of the sine is lost, so the second half turn repeats the first.
    for (int i = 1; i <= 160; ++i) EXPECT_EQ(Entry(i + 160), Entry(i)) << i;
    for (int i = 1; i <= 159; ++i) EXPECT_EQ(Entry(160 - i), Entry(i)) << i;
    for (int i = 1; i <= 320; ++i) {
        const bool top = (i >= 67 && i <= 93) || (i >= 227 && i <= 253);
        EXPECT_EQ(Entry(i) == -29, top) << i;
        EXPECT_LE(Entry(i), 0);
        EXPECT_GE(Entry(i), -29);
    }
    for (int i : {1, 159, 160, 161, 319, 320}) EXPECT_EQ(Entry(i), 0) << i;
}

// At the two right angles the sine stays just below 1 in magnitude, so the
// peak is one less than the amplitude, for every amplitude.
TEST(WaveTable, ThePeaksAreOneShortOfTheAmplitude) {
    const int16_t amplitudes[] = {1, 2, 7, 30, 100, 1000, 12345, 32767, -1, -30, -32767, -32768};
    for (int16_t a : amplitudes) {
        SCOPED_TRACE(testing::Message() << "amplitude " << a);
        BuildWaveTable(a);
        // Widened to int, -32768 has the magnitude 32768 and the peak -32767, which still fits an
        // int16_t.
        const int peak = -(std::abs(int(a)) - 1);
        EXPECT_EQ(Entry(80), peak);
        EXPECT_EQ(Entry(240), peak);
        EXPECT_EQ(*std::min_element(WaveTable, WaveTable + WaveEntries), peak);
        EXPECT_EQ(*std::max_element(WaveTable, WaveTable + WaveEntries), 0);
        // The integer division drops the fraction as the table does: amplitude 1000 gives 19634000
        // / 1000000 = 19, so -19.
        EXPECT_EQ(Entry(1), -(std::abs(int(a)) * 19634 / 1000000));  // 1.125 degrees: sine 0.019634
    }
}

TEST(WaveTable, AmplitudeZeroAndOneGiveOnlyZeros) {
    // With magnitude 1 each product stays below 1 and is cut to 0.
    for (int16_t a : {0, 1, -1}) {
        BuildWaveTable(a);
        for (int i = 1; i <= 320; ++i) ASSERT_EQ(Entry(i), 0) << "amplitude " << a << " entry " << i;
    }
}

TEST(WaveTable, ANegativeAmplitudeGivesTheTableOfItsMagnitude) {
    // -32768 is not paired here, because its positive counterpart does not fit an int16_t.
    for (int16_t a : {3, 30, 999, 32767}) {
        BuildWaveTable(a);
        const auto positive = Table();
        BuildWaveTable(int16_t(-a));
        EXPECT_EQ(Table(), positive) << a;
    }
}

TEST(WaveTable, EachFillStartsAfresh) {
    BuildWaveTable(30);
    const auto first = Table();
    // Moves the entries out of place, so that a fill that built on the old contents would give
    // another table at the end.
    std::rotate(WaveTable, WaveTable + 7, WaveTable + WaveEntries);
    BuildWaveTable(500);
    BuildWaveTable(30);
    EXPECT_EQ(Table(), first);
}

TEST(WaveTable, TheLargestAmplitudesStayWithinSixteenBits) {
    BuildWaveTable(-32768);
    EXPECT_EQ(Entry(80), -32767);
    EXPECT_EQ(Entry(79), -32761);  // sin 88.875 degrees = 0.999807
    BuildWaveTable(32767);
    EXPECT_EQ(Entry(40), -23169);  // sin 45 degrees times 32767 = 23169.8
    EXPECT_EQ(Entry(280), -23169);
}

}  // namespace
