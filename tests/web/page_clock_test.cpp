// The page's retrace clock and the settings its address gives.
#include <gtest/gtest.h>

#include "host/web/pace.h"
#include "host/web/url.h"

namespace {

using host::PageClock;
using Step = PageClock::Step;
constexpr double kP = PageClock::kPeriodMs;

TEST(PageClock, ShowsTheLatestDueFrameAndRunsOnThroughEarlierOnes) {
    PageClock c;
    EXPECT_EQ(c.at_retrace(1, 1000.0), Step::Show);  // the first frame is due when it comes
    EXPECT_FALSE(c.next_due(1, 1000.0 + kP * 0.99));
    EXPECT_TRUE(c.next_due(1, 1000.0 + kP));
    // A 60 Hz animation frame 16.7 ms later: frame 2 is due, frame 3 not yet.
    const double t = 1000.0 + 16.7;
    EXPECT_EQ(c.at_retrace(2, t), Step::Show);
    // 40 ms after the start frames 2 and 3 are due: 2 is skipped, 3 shown.
    EXPECT_EQ(c.at_retrace(2, 1040.0), Step::RunOn);
    EXPECT_EQ(c.at_retrace(3, 1040.0), Step::Show);
    EXPECT_DOUBLE_EQ(c.due(71), 1000.0 + 70 * kP);
    EXPECT_NEAR(c.due(1 + 700863), 1000.0 + 10000.0 * 1000, 0.01);  // 70.0863 Hz: 700863 frames in 10000 s
}

TEST(PageClock, MoreThanFourFramesBehindStartsAnewFromNow) {
    PageClock c;
    c.at_retrace(1, 0.0);
    // Four frames behind still catches up...
    EXPECT_EQ(c.at_retrace(2, kP + 4 * kP), Step::RunOn);
    // ...more than four starts the clock anew at the frame that came.
    EXPECT_EQ(c.at_retrace(3, 2 * kP + 4 * kP + 0.5), Step::Show);
    EXPECT_EQ(c.resyncs(), 1u);
    const double now = 2 * kP + 4 * kP + 0.5;
    EXPECT_DOUBLE_EQ(c.due(3), now);
    EXPECT_DOUBLE_EQ(c.due(4), now + kP);
    // After a pause (a hidden tab: no animation frames) likewise.
    EXPECT_EQ(c.at_retrace(4, now + 60000.0), Step::Show);
    EXPECT_DOUBLE_EQ(c.due(5), now + 60000.0 + kP);
}

TEST(PageClock, RestartAtNextTakesTheNextRetraceAsDueNow) {
    PageClock c;
    c.at_retrace(1, 0.0);
    c.restart_at_next();  // after waiting for a key
    EXPECT_EQ(c.at_retrace(500, 123456.0), Step::Show);
    EXPECT_DOUBLE_EQ(c.due(501), 123456.0 + kP);
    EXPECT_EQ(c.resyncs(), 0u);
}

TEST(PageSettings, ReadsKeysClockMemoryLookAndPace) {
    std::string error;
    auto s = host::parse_page_settings("", error);
    ASSERT_TRUE(s) << error;
    EXPECT_TRUE(s->keys.empty());
    EXPECT_FALSE(s->virtual_clock);
    EXPECT_EQ(s->memory_kib, 560u);
    EXPECT_EQ(s->look, host::PageLook::Crisp);
    EXPECT_FALSE(s->pace_display);

    s = host::parse_page_settings("#keys=2000:space,2001:ctrl-break&clock=virtual&memory=64&look=vga&pace=display",
                                  error);
    ASSERT_TRUE(s) << error;
    ASSERT_EQ(s->keys.size(), 2u);
    EXPECT_EQ(s->keys[0].frame, 2000u);
    EXPECT_EQ(s->keys[0].character, ' ');
    EXPECT_TRUE(s->keys[1].ctrl_break);
    EXPECT_TRUE(s->virtual_clock);
    EXPECT_EQ(s->memory_kib, 64u);
    EXPECT_EQ(s->look, host::PageLook::Vga);
    EXPECT_TRUE(s->pace_display);

    s = host::parse_page_settings("#keys=14%3Aesc&&clock=real", error);  // escapes, an empty part
    ASSERT_TRUE(s) << error;
    ASSERT_EQ(s->keys.size(), 1u);
    EXPECT_EQ(s->keys[0].character, 0x1B);
    EXPECT_FALSE(s->virtual_clock);
}

TEST(PageSettings, NamesAndWordsInAnyCaseAndTheRestOfTheFragmentLeftAlone) {
    std::string error;
    auto s = host::parse_page_settings("#top", error);
    ASSERT_TRUE(s) << error;
    EXPECT_TRUE(s->keys.empty());

    // Anchors, another script's parts, broken escapes and look-alike names
    // that are not ours.
    s = host::parse_page_settings(
        "#top&KEYS=300:SPACE&Look=Smooth&section-2&speed=9&x=%zz&keysx=1&Clock=VIRTUAL&START=Picture", error);
    ASSERT_TRUE(s) << error;
    ASSERT_EQ(s->keys.size(), 1u);
    EXPECT_EQ(s->keys[0].frame, 300u);
    EXPECT_EQ(s->keys[0].character, ' ');
    EXPECT_EQ(s->look, host::PageLook::Smooth);
    EXPECT_TRUE(s->virtual_clock);
    EXPECT_TRUE(s->start_at_picture);
    EXPECT_STREQ(host::page_look_name(s->look), "smooth");
}

TEST(PageSettings, RefusesWhatItCannotDoInOneLine) {
    struct Case {
        const char* hash;
        const char* says;
    };
    const Case cases[] = {
        {"#keys", "keys needs a value"},
        {"#top&MEMORY", "memory needs a value"},
        {"#keys=2000:space&Keys=3:a", "keys given twice"},
        {"#keys=0:space", "keys: frame '0'"},
        {"#keys=5:f1", "keys: unknown key 'f1'"},
        {"#clock=fast", "clock: wants 'virtual' or 'real', not 'fast'"},
        {"#memory=lots", "memory: wants a size in KiB from 0 to 640"},
        {"#memory=641", "memory: wants a size in KiB from 0 to 640"},
        {"#memory=", "memory: wants a size in KiB from 0 to 640"},
        {"#memory=4194304", "memory: wants a size in KiB from 0 to 640"},
        {"#memory=-1", "memory: wants a size in KiB from 0 to 640"},
        {"#memory=%0a1", "not '\\x0A1'"},
        {"#look=sharp", "look: wants 'crisp', 'vga' or 'smooth', not 'sharp'"},
        {"#pace=60", "pace: wants 'display' or 'vga', not '60'"},
        {"#keys=1%3", "keys: '1%3' has a broken %-escape"},
        {"#start=middle", "start: wants 'picture' or 'dos', not 'middle'"},
        {"#intro=AAAA", "intro: cannot be played: "},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(host::parse_page_settings(c.hash, error)) << c.hash;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.hash << ": " << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << c.hash << ": " << error;
    }
    // The native option's limits: 0 and 640 are taken.
    for (const char* hash : {"#memory=0", "#memory=640"}) {
        std::string error;
        EXPECT_TRUE(host::parse_page_settings(hash, error)) << hash << ": " << error;
    }
}

}  // namespace
