#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/keys.h"
#include "host/options.h"

namespace {

using host::parse_options;

TEST(Options, NoOptionsMeansTheWindow) {
    std::string error;
    auto o = parse_options({}, error);
    ASSERT_TRUE(o);
    EXPECT_EQ(o->mode, host::Mode::Window);
    EXPECT_EQ(o->memory_kib, 560u);
}

TEST(Options, HeadlessWithEverything) {
    std::string error;
    auto o = parse_options({"--headless", "--keys", "400:space,400:ctrl-break,2:q", "--trace", "t.txt",
                            "--dump-frames", "d", "--frames", "1-3,500", "--memory", "100",
                            "--max-frames", "9"},
                           error);
    ASSERT_TRUE(o) << error;
    EXPECT_EQ(o->mode, host::Mode::Headless);
    ASSERT_EQ(o->keys.size(), 3u);
    EXPECT_EQ(o->keys[0].frame, 400u);
    EXPECT_EQ(o->keys[0].character, 0x20);
    EXPECT_EQ(o->keys[0].scan, 0x39);
    EXPECT_TRUE(o->keys[1].ctrl_break);
    EXPECT_EQ(o->keys[2].character, 'q');
    EXPECT_EQ(o->keys[2].scan, 0x10);
    EXPECT_EQ(o->dump_frames, (std::set<uint32_t>{1, 2, 3, 500}));
    EXPECT_EQ(o->memory_kib, 100u);
    EXPECT_EQ(o->max_frames, 9u);
}

TEST(Options, BadInputIsRefusedWithAReason) {
    const std::vector<std::vector<std::string>> bad = {
        {"--bogus"},
        {"--headless", "--keys"},
        {"--headless", "--keys", "0:space"},
        {"--headless", "--keys", "5:shift"},
        {"--headless", "--keys", "5space"},
        {"--headless", "--frames", "3-1", "--dump-frames", "d"},
        {"--headless", "--dump-frames", "d"},
        {"--headless", "--memory", "lots"},
        {"--headless", "--max-frames", "0"},
        {"--trace", "t.txt"},
        {"--headless", "--scale", "2"},
        {"--scale", "0"},
        {"--aspect", "wide"},
        {"--headless", "--record", "x.mp4"},
        {"--record", "x.mp4", "--record-quality", "best"},
        {"--headless", "--record-quality", "small"},
        {"--record-quality", "fast"},
    };
    for (const auto& args : bad) {
        std::string error;
        EXPECT_FALSE(parse_options(args, error)) << args[0] << " " << (args.size() > 1 ? args[1] : "");
        EXPECT_FALSE(error.empty());
    }
}

TEST(Options, RecordingIsFastUnlessASmallFileIsAskedFor) {
    std::string error;
    auto fast = parse_options({"--record", "show.mp4"}, error);
    ASSERT_TRUE(fast) << error;
    EXPECT_EQ(fast->mode, host::Mode::Record);
    EXPECT_EQ(fast->record_quality, host::RecordQuality::Fast);
    auto small = parse_options({"--record-quality", "small", "--record", "show.webm"}, error);
    ASSERT_TRUE(small) << error;
    EXPECT_EQ(small->record_quality, host::RecordQuality::Small);
}

TEST(Keys, NamesGiveTheBiosCodes) {
    struct Case {
        const char* name;
        uint8_t character, scan;
    } cases[] = {{"space", 0x20, 0x39}, {"enter", 0x0D, 0x1C}, {"esc", 0x1B, 0x01}, {"a", 'a', 0x1E},
                 {"z", 'z', 0x2C},      {"m", 'm', 0x32},      {"p", 'p', 0x19},    {"1", '1', 0x02},
                 {"9", '9', 0x0A},      {"0", '0', 0x0B}};
    for (const Case& c : cases) {
        auto k = host::key_by_name(c.name);
        ASSERT_TRUE(k) << c.name;
        EXPECT_EQ(k->character, c.character) << c.name;
        EXPECT_EQ(k->scan, c.scan) << c.name;
    }
    EXPECT_FALSE(host::key_by_name("A"));
    EXPECT_FALSE(host::key_by_name("f1"));
}

}  // namespace
