// The whole show, run headless from the built zorvex.exe with key scripts:
// the frame map read from the trace, where a key ends the scroller,
// Ctrl-Break, and a run that goes on through more than one pass.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>
#include <zlib.h>

#include "built_container.h"
#include "content/container.h"
#include "graphics/pages.h"
#include "host/headless/headless.h"
#include "host/run.h"
#include "intro/container.h"
#include "platform/host.h"
#include "platform/vga.h"

namespace {

constexpr uint32_t kTextFrames = 13;
constexpr uint32_t kPaletteWaitFrame = 14;
constexpr uint32_t kRevealFrames = 159;
constexpr uint32_t kLastRevealFrame = kPaletteWaitFrame + kRevealFrames;  // 173
constexpr uint32_t kFadeFrames = 64;
// Character steps in a pass: every node but the 39 of the set-up and the last.
constexpr uint32_t kStepsPerPass = uint32_t(TextLead + (TextLength - 1) + TextLead + 1 - 40);

// The last frame of the character step that frame f belongs to.
uint32_t EndOfStep(uint32_t f) {
    const uint32_t into = f <= kLastRevealFrame ? 1 : f - kLastRevealFrame;
    return kLastRevealFrame + 8 * ((into + 7) / 8);
}

struct Frame {
    uint32_t number = 0;
    std::string kind, screen, page, dac;
};

struct ShowRun {
    host::HeadlessResult result;
    std::vector<Frame> frames;  // frames[0] is frame 1
    std::string last_line;
    std::string err;
    const Frame& operator[](uint32_t n) const { return frames.at(n - 1); }
};

ShowRun RunShow(std::vector<host::ScriptedKey> keys, uint32_t max_frames = 0) {
    host::HeadlessOptions o;
    o.keys = std::move(keys);
    o.max_frames = max_frames;
    std::ostringstream trace, err;
    ShowRun r;
    r.result = host::run_headless(o, &trace, err);
    r.err = err.str();
    std::istringstream in(trace.str());
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        Frame f;
        std::string first;
        words >> first;
        if (first.empty() || !std::isdigit(uint8_t(first[0]))) {
            r.last_line = line;
            continue;
        }
        f.number = uint32_t(std::stoul(first));
        words >> f.kind >> f.screen >> f.page >> f.dac;
        r.frames.push_back(f);
    }
    return r;
}

host::ScriptedKey Space(uint32_t frame) { return {frame, ' ', 0x39, false}; }
host::ScriptedKey CtrlBreak(uint32_t frame) { return {frame, 0, 0, true}; }

std::string Hex(uLong v) {
    char b[9];
    std::snprintf(b, sizeof b, "%08lx", v);
    return b;
}

// Runs the show with a host of the test's own: `at_frame` sees every
// retrace start and may stop the run by returning false.
class Watch final : public pc::Host {
public:
    explicit Watch(std::function<bool(uint32_t)> at) : at_(std::move(at)) {}
    void retrace_start(uint32_t frame) override {
        if (!at_(frame)) throw pc::HostStop{3};
    }
    void wait_for_key() override { throw pc::HostStop{3}; }

private:
    std::function<bool(uint32_t)> at_;
};

using Show = testing_support::FromBuiltContainer;

// The frame numbers, kinds and the end of a run where the scroller's last
// frame is `last`: the fade follows in 64 frames and the show ends.
void ExpectShowEndingAfter(const ShowRun& r, uint32_t last, int exit_code, int keys_waiting) {
    ASSERT_EQ(r.frames.size(), last + kFadeFrames);
    for (uint32_t n = 1; n <= r.frames.size(); ++n) ASSERT_EQ(r[n].number, n);
    EXPECT_EQ(r.last_line, "exit " + std::to_string(exit_code) + " keys-waiting " + std::to_string(keys_waiting));
    EXPECT_EQ(r.result.exit_code, exit_code);
    // The scroller's frames keep the picture's colours; the first frame of
    // the fade still shows them, the second is darker.
    const Frame& shown = r[kLastRevealFrame];
    for (uint32_t n = kLastRevealFrame; n <= last + 1; ++n) ASSERT_EQ(r[n].dac, shown.dac) << "frame " << n;
    EXPECT_NE(r[last + 2].dac, shown.dac);
    // Nothing is drawn during the fade.
    for (uint32_t n = last + 1; n <= last + kFadeFrames; ++n) {
        ASSERT_EQ(r[n].kind, "vga");
        ASSERT_EQ(r[n].page, r[last + 1].page) << "frame " << n;
    }
}

TEST_F(Show, FrameMapFromTheWipeThroughTheRevealTheScrollerAndTheFade) {
    // The picture as the show decodes it into the BackPage, before the reveal.
    std::vector<uint8_t> picture;
    Watch grab([&](uint32_t f) {
        if (f != kPaletteWaitFrame + 1) return true;
        picture.assign(BackPage, BackPage + PageBytes);
        return false;
    });
    host::run_program(grab, pc::kDefaultHeapBytes);
    ASSERT_EQ(picture.size(), size_t(PageBytes));
    EXPECT_GT(std::count_if(picture.begin(), picture.end(), [](uint8_t v) { return v != 0; }), PageBytes / 2)
        << "the built zorvex.exe holds no picture";

    const ShowRun r = RunShow({Space(2000)});
    ExpectShowEndingAfter(r, EndOfStep(2000), 0, 1);
    for (uint32_t n = 1; n <= kTextFrames; ++n) EXPECT_EQ(r[n].kind, "text") << n;
    // The wait before the palette: display memory all 0, the BIOS colours.
    const std::vector<uint8_t> zeros(PageBytes, 0);
    EXPECT_EQ(r[kPaletteWaitFrame].kind, "vga");
    EXPECT_EQ(r[kPaletteWaitFrame].page, Hex(crc32(0, zeros.data(), PageBytes)));
    EXPECT_EQ(r[kPaletteWaitFrame].dac, Hex(crc32(0, pc::kMode13DefaultPalette.data(), 768)));
    EXPECT_NE(r[kPaletteWaitFrame + 1].dac, r[kPaletteWaitFrame].dac);
    // Frame 15 + k shows k reveal steps: columns 159 - k to 161 + k of the
    // picture, the rest still black.
    for (uint32_t k = 0; k <= kRevealFrames; ++k) {
        std::vector<uint8_t> shown(PageBytes, 0);
        const int from = std::max(0, 159 - int(k)), to = std::min(319, 161 + int(k));
        for (int y = 0; y < 200 && k > 0; ++y)
            for (int x = from; x <= to; ++x) shown[size_t(x + 320 * y)] = picture[size_t(x + 320 * y)];
        const uint32_t n = kPaletteWaitFrame + 1 + k;
        if (k == kRevealFrames) {
            // The first scroller frame begins on the whole picture.
            EXPECT_EQ(Hex(crc32(0, shown.data(), PageBytes)), r[n].page) << "frame " << n;
            EXPECT_EQ(Hex(crc32(0, picture.data(), PageBytes)), r[n].page);
        } else {
            EXPECT_EQ(Hex(crc32(0, shown.data(), PageBytes)), r[n].page) << "frame " << n;
        }
    }
    // From then on the scroller changes the screen in every frame.
    for (uint32_t n = kLastRevealFrame + 2; n <= EndOfStep(2000) + 1; ++n)
        ASSERT_NE(r[n].page, r[n - 1].page) << "frame " << n;
}

TEST_F(Show, AKeyEndsTheScrollerAtTheEndOfItsCharacterStep) {
    struct Case {
        uint32_t key_frame;
        uint32_t last_scroller_frame;
    };
    const Case cases[] = {
        {15, 181},  {100, 181}, {173, 181},  // during the reveal: after the first step
        {174, 181}, {178, 181}, {181, 181},  // in the first step
        {182, 189}, {189, 189}, {190, 197},  // the second and third
        {1001, 1005},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "key at frame " << c.key_frame);
        ASSERT_EQ(EndOfStep(c.key_frame), c.last_scroller_frame);
        const ShowRun r = RunShow({Space(c.key_frame)});
        ExpectShowEndingAfter(r, c.last_scroller_frame, 0, 1);
        EXPECT_EQ(r.result.keys_waiting, 1);  // the key is never read
    }
}

TEST_F(Show, EveryKeyPressedDuringTheScrollerIsStillWaitingAtTheEnd) {
    const ShowRun r = RunShow({Space(300), {301, 'a', 0x1E, false}, {302, '7', 0x08, false}});
    ExpectShowEndingAfter(r, EndOfStep(300), 0, 3);
}

TEST_F(Show, CtrlBreakEndsTheScrollerLikeAKeyAndTheProgramWith255AfterTheFade) {
    const ShowRun r = RunShow({CtrlBreak(500)});
    ExpectShowEndingAfter(r, EndOfStep(500), 255, 0);
    EXPECT_NE(r.err.find("^C"), std::string::npos) << r.err;
}

TEST_F(Show, WithNoKeyTheScrollerGoesOnThroughMoreThanOnePass) {
    const uint32_t second_pass = kLastRevealFrame + 8 * kStepsPerPass;  // its first frame follows
    const uint32_t limit = second_pass + 8 * 60;
    const ShowRun r = RunShow({}, limit);
    EXPECT_EQ(r.result.exit_code, 3);
    EXPECT_EQ(r.last_line, "stopped max-frames keys-waiting 0");
    ASSERT_EQ(r.frames.size(), limit);
    for (uint32_t n = kLastRevealFrame; n <= limit; ++n) ASSERT_EQ(r[n].dac, r[kLastRevealFrame].dac) << n;

    // The band on the BackPage at the start of each step: from the second
    // step on, the second pass repeats the first with the text entering again.
    std::vector<std::vector<uint8_t>> bands;
    Watch watch([&](uint32_t f) {
        if (f > kLastRevealFrame && (f - kLastRevealFrame) % 8 == 1)
            bands.emplace_back(BackPage + 160 * 320, BackPage + 168 * 320);
        return f < limit;
    });
    host::run_program(watch, pc::kDefaultHeapBytes);
    ASSERT_EQ(bands.size(), size_t(kStepsPerPass + 60));
    int text_steps = 0;
    for (size_t s = 1; s < 60; ++s) {
        EXPECT_EQ(bands[s], bands[s + kStepsPerPass]) << "step " << s + 1;
        text_steps += std::count_if(bands[s].begin(), bands[s].end(), [](uint8_t v) { return v >= 192; }) > 0;
    }
    EXPECT_GT(text_steps, 10);  // the text does come in at the right
}

}  // namespace
