// The show's frame as the headless host sees it: the trace of a whole run.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>
#include <zlib.h>

#include "built_container.h"
#include "host/headless/headless.h"
#include "intro/intro.h"
#include "platform/bios.h"
#include "platform/host.h"
#include "platform/memory.h"

namespace {

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::vector<std::string> fields(const std::string& line) {
    std::vector<std::string> f;
    std::istringstream in(line);
    for (std::string w; in >> w;) f.push_back(w);
    return f;
}

std::string hex(uLong v) {
    char b[9];
    std::snprintf(b, sizeof b, "%08lx", v);
    return b;
}

struct ShowRun {
    host::HeadlessResult result;
    std::vector<std::string> trace;
    std::string err;
};

ShowRun run(host::HeadlessOptions o) {
    std::ostringstream trace, err;
    ShowRun r;
    r.result = host::run_headless(o, &trace, err);
    r.trace = lines_of(trace.str());
    r.err = err.str();
    return r;
}

host::HeadlessOptions with_key_at(uint32_t frame) {
    host::HeadlessOptions o;
    o.keys = {{frame, ' ', 0x39, false}};
    return o;
}

TEST(HeadlessRun, FramesOneToThirteenShowTheWipeStepByStep) {
    // The screens the wipe should show, step by step, from the DOS prompt.
    pc::reset();
    pc::show_dos_prompt();
    std::vector<std::string> expected;
    for (int step = 0; step <= 13; ++step) {
        expected.push_back(hex(crc32(0, pc::text_memory(), pc::kTextBytes)));
        CloseTextScreen();
    }
    ShowRun r = run(with_key_at(300));
    ASSERT_GE(r.trace.size(), 15u);
    for (int k = 1; k <= 13; ++k) {
        auto f = fields(r.trace[size_t(k - 1)]);
        ASSERT_EQ(f.size(), 5u);
        EXPECT_EQ(f[0], std::to_string(k));
        EXPECT_EQ(f[1], "text");
        EXPECT_EQ(f[2], expected[size_t(k - 1)]) << "frame " << k;
        EXPECT_EQ(f[3], "-");
    }
    // frame 14 is in mode 13h; the blank screen after step 13 is never a frame
    EXPECT_EQ(fields(r.trace[13])[1], "vga");
    for (const std::string& line : r.trace)
        EXPECT_EQ(line.find(expected[13]), std::string::npos) << line;
}

TEST(CloseTextScreen, ThirteenStepsBlankEverythingAndTheLastOnlyTheUpperHalf) {
    pc::reset();
    pc::show_dos_prompt();
    for (int r = 0; r < 25; ++r)
        for (int c = 0; c < 80; ++c) pc::text_memory()[(r * 80 + c) * 2] = uint8_t('A' + r);
    for (int i = 0; i < 12; ++i) CloseTextScreen();
    std::vector<uint8_t> before(pc::text_memory(), pc::text_memory() + pc::kTextBytes);
    for (size_t i = 13 * 160; i < pc::kTextBytes; i += 2) {  // the lower half is black already
        EXPECT_EQ(before[i], ' ');
        EXPECT_EQ(before[i + 1], 0);
    }
    EXPECT_EQ(before[12 * 160], 'A');  // row 0 has reached the middle
    CloseTextScreen();
    for (size_t i = 0; i < pc::kTextBytes; i += 2) {
        EXPECT_EQ(pc::text_memory()[i], ' ') << i;
        EXPECT_EQ(pc::text_memory()[i + 1], 0) << i;
    }
    EXPECT_EQ(0, std::memcmp(before.data() + 13 * 160, pc::text_memory() + 13 * 160, 12 * 160));
}

using ShowFromContainer = testing_support::FromBuiltContainer;

TEST_F(ShowFromContainer, EndsWithTheSixtyFourFrameFadeAndExitCodeZero) {
    ShowRun r = run(with_key_at(300));
    EXPECT_EQ(r.result.exit_code, 0);
    ASSERT_GE(r.trace.size(), 13u + 64u + 1u);
    auto last = fields(r.trace.back());
    ASSERT_EQ(last.size(), 4u);
    EXPECT_EQ(last[0], "exit");
    EXPECT_EQ(last[1], "0");
    EXPECT_EQ(last[2], "keys-waiting");
    // The fade: 64 frames, the first shows no darkening (the DAC of the frame
    // before), each further one a step more until the 6-bit values reach
    // their floor; the display bytes stay put.
    const size_t n = r.trace.size() - 1;
    auto fade = [&](int i) { return fields(r.trace[n - 64 + size_t(i)]); };
    auto before = fields(r.trace[n - 65]);
    ASSERT_EQ(before[1], "vga");
    EXPECT_EQ(fade(0)[4], before[4]);
    int changes = 0;
    for (int i = 1; i < 64; ++i) {
        EXPECT_EQ(fade(i)[1], "vga");
        EXPECT_EQ(fade(i)[3], fade(0)[3]) << "fade frame " << i;
        changes += fade(i)[4] != fade(i - 1)[4];
    }
    EXPECT_GE(changes, 40);  // each step that still has a byte above 1 changes the DAC
    EXPECT_EQ(fade(63)[4], fade(62)[4]);  // 6-bit values: the 64th step changes nothing
    EXPECT_EQ(r.result.frames, n);
}

TEST(HeadlessRun, MaxFramesStopsTheRunAfterThatFramesLine) {
    host::HeadlessOptions o;
    o.max_frames = 20;
    o.keys = {{3, 'a', 0x1E, false}};
    ShowRun r = run(o);
    EXPECT_EQ(r.result.exit_code, 3);
    ASSERT_EQ(r.trace.size(), 21u);
    EXPECT_EQ(fields(r.trace[19])[0], "20");
    EXPECT_EQ(r.trace.back(), "stopped max-frames keys-waiting 1");
    EXPECT_NE(r.err.find("20"), std::string::npos);
}

TEST(HeadlessRun, ScriptedKeysBeyondTheBufferAreDropped) {
    host::HeadlessOptions o;
    o.max_frames = 5;
    for (int i = 0; i < 20; ++i) o.keys.push_back({2, 'a', 0x1E, false});
    ShowRun r = run(o);
    EXPECT_EQ(r.trace.back(), "stopped max-frames keys-waiting 15");
}

TEST(HeadlessRun, TooLittleMemoryForTheBackPageIsRuntimeError203) {
    host::HeadlessOptions o;
    o.heap_bytes = 40 * 1024;
    ShowRun r = run(o);
    EXPECT_EQ(r.result.exit_code, 203);
    EXPECT_NE(r.err.find("Runtime error 203 at "), std::string::npos) << r.err;
    EXPECT_EQ(r.trace.back(), "exit 203 keys-waiting 0");
    EXPECT_EQ(r.trace.size(), 1u);  // it stops before the first frame
}

}  // namespace
