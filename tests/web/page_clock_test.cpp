// The page's retrace clock and the settings its address gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "content/link.h"
#include "host/web/pace.h"
#include "host/web/url.h"
#include "intro/container_format.h"

namespace {

using host::PageClock;
using Step = PageClock::Step;
// Holds the page's frame timing and its address parsing to exact results. The clock tests feed
// PageClock made-up times in milliseconds, so no real waiting is involved. The first frame that
// comes fixes the schedule, and each later call depends on the calls before it, so their order
// within a test matters. The settings tests pass address fragments to parse_page_settings, which
// gives back either settings or nothing plus a message in `error`. GifOfSize supplies the padded
// intro for the test of the longest address.
constexpr double kP = PageClock::kPeriodMs;

TEST(PageClock, ShowsTheLatestDueFrameAndRunsOnThroughEarlierOnes) {
    PageClock c;
    EXPECT_EQ(c.at_retrace(1, 1000.0), Step::Show);  // the first frame is due when it comes
    // next_due only asks and at_retrace moves the clock on, so these two questions leave frame 2
    // still to come.
    EXPECT_FALSE(c.next_due(1, 1000.0 + kP * 0.99));
    EXPECT_TRUE(c.next_due(1, 1000.0 + kP));
    // A 60 Hz animation frame 16.7 ms later: frame 2 is due, frame 3 not yet.
    const double t = 1000.0 + 16.7;
    EXPECT_EQ(c.at_retrace(2, t), Step::Show);
    // 40 ms after the start frames 2 and 3 are due: 2 is skipped, 3 shown.
    EXPECT_EQ(c.at_retrace(2, 1040.0), Step::RunOn);
    // Frame 3 fell due at about 1028.5 and frame 4 is not due until about 1042.8, so at 1040 frame
    // 3 is the latest due one.
    EXPECT_EQ(c.at_retrace(3, 1040.0), Step::Show);
    EXPECT_DOUBLE_EQ(c.due(71), 1000.0 + 70 * kP);
    // A due time worked out by adding up rounded periods would drift over this many frames; the
    // bound allows a hundredth of a millisecond after more than four days.
    EXPECT_NEAR(c.due(1 + 25175000), 1000.0 + 359200.0 * 1000, 0.01);  // 25.175 MHz / 359200: 25175000 frames in 359200 s
}

TEST(PageClock, MoreThanFourFramesBehindStartsAnewFromNow) {
    PageClock c;
    c.at_retrace(1, 0.0);
    // Four frames behind still catches up...
    EXPECT_EQ(c.at_retrace(2, kP + 4 * kP), Step::RunOn);
    // ...more than four starts the clock anew at the frame that came.
    EXPECT_EQ(c.at_retrace(3, 2 * kP + 4 * kP + 0.5), Step::Show);
    // Only the call for frame 3 counts: it was due at 2 * kP and came four periods and half a
    // millisecond late. Frame 2, late by exactly four periods, kept the old schedule.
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
    // Without this call frame 500 would be due at 499 * kP, about 7120 ms, and its arrival at
    // 123456 would count as a resync. The zero count below is what tells a wanted restart from
    // falling behind.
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
    // Ctrl-Break is checked through its own flag, not through a character as the space is.
    EXPECT_TRUE(s->keys[1].ctrl_break);
    EXPECT_TRUE(s->virtual_clock);
    EXPECT_EQ(s->memory_kib, 64u);
    EXPECT_EQ(s->look, host::PageLook::Vga);
    EXPECT_TRUE(s->pace_display);

    // %3A is a colon, so the value must be unescaped before it is split into frame and key:
    // 14%3Aesc becomes 14:esc.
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
        "#top&KEYS=300:SPACE&Look=Smooth&section-2&speed=9&x=%zz&keysx=1&Clock=VIRTUAL&START=Picture&Sound=ON", error);
    ASSERT_TRUE(s) << error;
    // A single key also shows that keysx was neither read as keys nor taken for a second keys
    // setting.
    ASSERT_EQ(s->keys.size(), 1u);
    EXPECT_EQ(s->keys[0].frame, 300u);
    EXPECT_EQ(s->keys[0].character, ' ');
    EXPECT_EQ(s->look, host::PageLook::Smooth);
    EXPECT_TRUE(s->virtual_clock);
    EXPECT_TRUE(s->start_at_picture);
    EXPECT_TRUE(s->sound_on);
    EXPECT_STREQ(host::page_look_name(s->look), "smooth");
    s = host::parse_page_settings("#sound=off", error);
    ASSERT_TRUE(s) << error;
    EXPECT_FALSE(s->sound_on);
}

TEST(PageSettings, RefusesWhatItCannotDoInOneLine) {
    struct Case {
        const char* hash;
        const char* says;
    };
    // Messages name the setting in lower case however it was typed. 4194304 KiB is 2^32 bytes,
    // which would wrap to 0 in a 32-bit byte count, so the range has to be checked on the KiB
    // figure or in a wider type.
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
        {"#sound=loud", "sound: wants 'on' or 'off', not 'loud'"},
        {"#sound=on&sound=off", "sound given twice"},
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

// A GIF of exactly `size` bytes: a 1x1 image behind a comment that fills it up.
std::vector<uint8_t> GifOfSize(size_t size) {
    std::vector<uint8_t> gif{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, 0x21, 0xFE};
    const std::vector<uint8_t> tail{0, ',', 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x4C, 1, 0, ';'};
    size_t left = size - gif.size() - tail.size();  // for the comment's sub-blocks
    while (left > 0) {
        // No sub-block of no bytes, and none left over too short for one.
        size_t n = std::min<size_t>(255, left - 1);
        // A sub-block costs its length byte plus n. With 257 left, n = 255 would strand one byte;
        // n = 254 leaves 2, which the next round fills with n = 1.
        if (left - (n + 1) == 1) --n;
        gif.push_back(uint8_t(n));
        gif.insert(gif.end(), n, 'c');
        left -= n + 1;
    }
    gif.insert(gif.end(), tail.begin(), tail.end());
    return gif;
}

TEST(PageSettings, TheLongestAddressOfEverySettingIsReadAndALongerOneRefused) {
    // The largest intro, every word at its longest, and as many keys at
    // their longest spelling as the rest of the limit takes.
    std::vector<uint8_t> blocks = GifOfSize(content::kLinkBlocksLimit - size_t(TextLength));
    // The text goes in front of the GIF, whose size was reduced by the same amount, so together
    // they meet the limit exactly.
    blocks.insert(blocks.begin(), size_t(TextLength), ' ');
    ASSERT_EQ(blocks.size(), content::kLinkBlocksLimit);
    std::string hash = "#clock=virtual&memory=640&look=smooth&pace=display&start=picture&sound=off&intro=" +
                       content::Base64Url(blocks) + "&keys=4000000000:ctrl-break";
    size_t keys = 1;
    // 22 is the length of the appended text, comma included. The + 1 is for the leading '#', which
    // does not count towards the limit.
    for (; hash.size() + 22 <= host::kMostAddressBytes + 1; ++keys) hash += ",4000000000:ctrl-break";
    // Guards the test itself: should the limit shrink or the intro grow, the list of keys could
    // become too short to prove much.
    EXPECT_GT(keys, 3000u);
    std::string error;
    auto s = host::parse_page_settings(hash, error);
    ASSERT_TRUE(s) << error;
    EXPECT_EQ(s->intro, blocks);
    EXPECT_EQ(s->keys.size(), keys);
    EXPECT_TRUE(s->virtual_clock && s->pace_display && s->start_at_picture);

    // Up to the limit any fragment is read, a million empty parts or not.
    const std::string last = "clock=virtual";
    const std::string full = "#" + std::string(host::kMostAddressBytes - last.size(), '&') + last;
    s = host::parse_page_settings(full, error);
    ASSERT_TRUE(s) << error;
    EXPECT_TRUE(s->virtual_clock);
    // The first is one byte over the limit. The second has no '#', so all its 1000013 bytes count.
    for (const std::string& longer : {"#&" + full.substr(1), std::string(1'000'000, '&') + last}) {
        EXPECT_FALSE(host::parse_page_settings(longer, error));
        const size_t bytes = longer.size() - (longer[0] == '#' ? 1 : 0);
        EXPECT_EQ(error, host::address_too_long(bytes));
        EXPECT_NE(error.find("it is " + std::to_string(bytes) + " bytes long"), std::string::npos) << error;
    }
}

TEST(PageSettings, ARefusedPartIsQuotedCutAndEscapedAsNativeMessagesQuoteIt) {
    const std::string long_part(100'000, 'a');
    struct Case {
        std::string hash;
        std::string says;
    };
    // The cut is made at 40 bytes of the unescaped value and the escapes are written afterwards.
    // In the last case 39 letters and the first zero byte make 40, so \x00 is shown whole and the
    // second zero byte becomes the dots. A value with a broken escape is quoted as typed: %zz and
    // 37 letters.
    const Case cases[] = {
        {"#clock=" + long_part, "clock: wants 'virtual' or 'real', not '" + long_part.substr(0, 40) + "...'"},
        {"#keys=%zz" + long_part, "keys: '%zz" + long_part.substr(0, 37) + "...' has a broken %-escape"},
        {"#memory=" + std::string(100'000, '9'), "not '" + std::string(40, '9') + "...'"},
        {"#look=%00smooth", "look: wants 'crisp', 'vga' or 'smooth', not '\\x00smooth'"},
        {"#keys=5:%01%1b%7f", "keys: unknown key '\\x01\\x1B\\x7F'"},
        {"#pace=a%0D%0Ab%09", "not 'a\\x0D\\x0Ab\\x09'"},
        {"#start=" + std::string(39, 'p') + "%00%00", "not '" + std::string(39, 'p') + "\\x00...'"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(host::parse_page_settings(c.hash, error)) << c.hash.substr(0, 60);
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        EXPECT_LT(error.size(), 150u) << error;
        // The cast matters where char is signed: bytes from 0x80 up would be negative and pass for
        // control characters.
        EXPECT_TRUE(std::none_of(error.begin(), error.end(), [](char ch) { return uint8_t(ch) < 0x20 || ch == 0x7F; }))
            << error;
    }
}

}  // namespace
