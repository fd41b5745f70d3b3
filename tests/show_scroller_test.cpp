// The scroller on its own: character steps, passes, the key test, the band
// shift on the BackPage and the two copies on the screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "graphics/font.h"
#include "graphics/rects.h"
#include "intro/intro.h"
#include "intro/scroller.h"
#include "intro/scrolltext.h"
#include "intro/stars.h"
#include "intro/wave.h"
#include "platform/host.h"
#include "platform/keyboard.h"
#include "platform/vga.h"

namespace {

// Calls a test's function at the start of every retrace.
class Watch final : public pc::Host {
public:
    std::function<void(uint32_t)> at_frame = [](uint32_t) {};
    void retrace_start(uint32_t frame) override { at_frame(frame); }
    void wait_for_key() override { throw pc::HostStop{3}; }
};

constexpr uint8_t kFull = 1;    // a glyph of eight full rows
constexpr uint8_t kLetter = 2;  // a glyph with its own shape

class ScrollerTest : public ::testing::Test {
protected:
    void SetUp() override {
        pc::reset();
        pc::set_host(&watch);
        InitGraphics();
        InitScroller();
        SetGraphicsMode();
        SelectDrawPage(true);
        GetBlock(1, 2, 319, 28, BandBlock);  // black, from the empty BackPage
        for (int i = 0; i < PageBytes; ++i) BackPage[i] = uint8_t(1 + i % 97);  // the picture
        PutBlock(1, 160, BandBlock);
        std::memset(VgaPage, 250, PageBytes);
        InitStars(Stars, 1, 199);  // out of the way of the copies
        std::memset(GlyphTable[kFull], 0xFF, 8);
        const uint8_t letter[8] = {0x3C, 0x42, 0x81, 0xFF, 0x81, 0x81, 0x81, 0x00};
        std::memcpy(GlyphTable[kLetter], letter, 8);
        SetText({kFull, ' ', kLetter, kLetter, ' ', kFull});
        frame0 = pc::frame_number();
    }
    void TearDown() override { pc::set_host(nullptr); }

    // 39 blanks, the text, 40 blanks.
    void SetText(const std::vector<uint8_t>& text) {
        std::vector<uint8_t> all(39, ' ');
        all.insert(all.end(), text.begin(), text.end());
        all.insert(all.end(), 40, ' ');
        nodes.assign(all.size(), TextNode{});
        for (size_t i = 0; i < all.size(); ++i)
            nodes[i] = {all[i], i + 1 < all.size() ? &nodes[i + 1] : nullptr};
        TextHead = nodes.data();
    }
    int StepsPerPass() const { return int(nodes.size()) - 40; }
    uint32_t Frames() const { return pc::frame_number() - frame0; }
    static uint8_t Back(int x, int y) { return BackPage[x + 320 * y]; }
    static uint8_t Screen(int x, int y) { return VgaPage[x + 320 * y]; }
    static void PressKey() { pc::key_push(' ', 0x39); }

    Watch watch;
    std::vector<TextNode> nodes;
    uint32_t frame0 = 0;
};

TEST_F(ScrollerTest, AKeyWaitingAtTheStartEndsItAfterTheFirstCharacterStep) {
    PressKey();
    RunScroller();
    EXPECT_EQ(Frames(), 8u);
    EXPECT_EQ(pc::keys_waiting(), 1);  // never read
}

TEST_F(ScrollerTest, AKeyPressedDuringAStepEndsItAtTheEndOfThatStep) {
    struct Case {
        uint32_t key_frame;  // counted from the scroller's first frame
        uint32_t frames;
    };
    const Case cases[] = {{1, 8}, {8, 8}, {9, 16}, {12, 16}, {16, 16}, {17, 24}, {100, 104}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "key at frame " << c.key_frame);
        SetUp();
        SetText(std::vector<uint8_t>(100, kLetter));
        watch.at_frame = [&](uint32_t f) {
            if (f - frame0 == c.key_frame) PressKey();
        };
        RunScroller();
        EXPECT_EQ(Frames(), c.frames);
        EXPECT_EQ(pc::keys_waiting(), 1);
    }
}

TEST_F(ScrollerTest, TheWaveTurnsThreeEntriesAFrame) {
    const std::vector<int16_t> start(WaveTable, WaveTable + WaveEntries);
    PressKey();
    RunScroller();
    for (int i = 0; i < WaveEntries; ++i) ASSERT_EQ(WaveTable[i], start[size_t((i + 24) % WaveEntries)]) << i;
}

TEST_F(ScrollerTest, EachStepShiftsTheBandAndDrawsTheNextCharacterAtItsRightEnd) {
    SetText({kFull, ' ', ' '});
    std::vector<std::vector<uint8_t>> bands;  // rows 155 to 170 at the start of each step
    watch.at_frame = [&](uint32_t f) {
        if ((f - frame0) % 8 != 1) return;
        std::vector<uint8_t> band(BackPage + 155 * 320, BackPage + 171 * 320);
        bands.push_back(band);
        if (bands.size() == 3) PressKey();
    };
    RunScroller();
    ASSERT_EQ(bands.size(), 3u);
    auto at = [&](size_t step, int x, int y) { return bands[step][size_t(x + 320 * (y - 155))]; };
    // Before the first step the band is empty ground.
    for (int y = 160; y <= 170; ++y)
        for (int x = 1; x <= 318; ++x) ASSERT_EQ(at(0, x, y), 0) << x << "," << y;
    // After it, the full glyph stands at columns 305 to 312 with its row colours.
    for (int y = 160; y <= 167; ++y) {
        for (int x = 305; x <= 312; ++x) EXPECT_EQ(at(1, x, y), 192 + 4 * (y - 160)) << x << "," << y;
        EXPECT_EQ(at(1, 304, y), 0);
        EXPECT_EQ(at(1, 313, y), 0);
    }
    // One step later it has moved eight columns left, and the eraser has
    // wiped its rightmost column (now 304).
    for (int y = 160; y <= 167; ++y) {
        for (int x = 297; x <= 303; ++x) EXPECT_EQ(at(2, x, y), 192 + 4 * (y - 160)) << x << "," << y;
        EXPECT_EQ(at(2, 304, y), 0);
        EXPECT_EQ(at(2, 296, y), 0);
    }
    // The picture rows above the band and the ground below never move.
    for (size_t s = 0; s < 3; ++s)
        for (int x = 0; x < 320; ++x) {
            for (int y = 155; y <= 159; ++y) ASSERT_EQ(at(s, x, y), uint8_t(1 + (x + 320 * y) % 97));
            for (int y = 169; y <= 170; ++y)
                if (x >= 1 && x <= 318) {
                    ASSERT_EQ(at(s, x, y), 0);
                }
        }
}

TEST_F(ScrollerTest, EveryFrameShowsTheWindowUprightAndUpsideDownAtTheWavesHeight) {
    SetText(std::vector<uint8_t>(60, kLetter));
    int checked = 0;
    watch.at_frame = [&](uint32_t f) {
        const uint32_t n = f - frame0;  // the frame about to begin
        if (n < 2 || n > 200) {
            if (n > 200) PressKey();
            return;
        }
        const int j = int((n - 2) % 8) + 1;  // the frame just shown, 1 to 8
        if (j == 8) return;                  // the band has been shifted since
        const int w = WaveTable[WaveEntries - 3];  // its wave entry, rotated on once more
        for (int r = 0; r < 16; ++r)
            for (int c = 0; c < 296; ++c) {
                const uint8_t src = Back(j + 10 + c, 155 + r);
                ASSERT_EQ(Screen(10 + c, 153 - w + 15 - r), src) << "mirrored, frame " << n - 1;
                if (140 + w + r < 153 - w) {
                    ASSERT_EQ(Screen(10 + c, 140 + w + r), src) << "upright, frame " << n - 1;
                }
            }
        ++checked;
    };
    RunScroller();
    EXPECT_GT(checked, 150);
}

TEST_F(ScrollerTest, TheCopiesStayInTheirPlaceOnBothPages) {
    SetText(std::vector<uint8_t>(80, kFull));
    const std::vector<uint8_t> back0(BackPage, BackPage + PageBytes);
    watch.at_frame = [&](uint32_t f) {
        if (f - frame0 == 400) PressKey();  // more than a whole turn of the wave
    };
    RunScroller();
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            if (y == 199) continue;  // the stars' row
            const bool screen_area = x >= 10 && x <= 305 && y >= 111 && y <= 197;
            if (!screen_area) {
                ASSERT_EQ(Screen(x, y), 250) << x << "," << y;
            }
            const bool band_area = x <= 313 && y >= 160 && y <= 168;
            if (!band_area) {
                ASSERT_EQ(Back(x, y), back0[size_t(x + 320 * y)]) << x << "," << y;
            }
        }
    // Over a whole turn the upright copy has reached both ends of its path.
    for (int c = 10; c <= 305; ++c) {
        EXPECT_NE(Screen(c, 111), 250);
        EXPECT_NE(Screen(c, 197), 250);
    }
}

TEST_F(ScrollerTest, WithNoKeyANewPassStartsWithAnEmptyBandAndTheTextAgain) {
    // 39 + 6 + 40 nodes: 45 steps a pass.
    std::vector<std::vector<uint8_t>> bands;
    const int steps = StepsPerPass();
    ASSERT_EQ(steps, 45);
    watch.at_frame = [&](uint32_t f) {
        const uint32_t n = f - frame0;
        if (n % 8 == 1) bands.emplace_back(BackPage + 155 * 320, BackPage + 171 * 320);
        if (n == uint32_t(8 * (2 * steps + 10))) PressKey();
    };
    RunScroller();
    EXPECT_EQ(Frames(), uint32_t(8 * (2 * steps + 10)));
    ASSERT_EQ(bands.size(), size_t(2 * steps + 10));
    // Column 0 of the band rows holds picture until the first shift puts
    // ground there; from then on every pass looks the same.
    for (int s = 1; s < steps + 10; ++s) EXPECT_EQ(bands[size_t(s)], bands[size_t(s + steps)]) << "step " << s;
    for (int y = 160; y <= 167; ++y) {
        EXPECT_NE(bands[0][size_t(320 * (y - 155))], 0);
        EXPECT_EQ(bands[size_t(steps)][size_t(320 * (y - 155))], 0);
    }
    // Between the passes the band is empty: the text has left it completely.
    const std::vector<uint8_t>& between = bands[size_t(steps)];
    for (int y = 160; y <= 167; ++y)
        for (int x = 0; x <= 313; ++x) ASSERT_EQ(between[size_t(x + 320 * (y - 155))], 0) << x << "," << y;
    // ... and the text came through it.
    int inked = 0;
    for (const auto& band : bands) inked += int(std::count_if(band.begin() + 5 * 320, band.begin() + 13 * 320, [](uint8_t v) { return v >= 192; }));
    EXPECT_GT(inked, 0);
}

}  // namespace
