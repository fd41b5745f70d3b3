/*
 * Runs command lines through the option parser and checks the options that come out, or the
 * refusal and its wording. The front end follows from the options themselves: --headless or
 * --record chooses one, and without either it is the window. A refused line gives an empty result
 * and leaves its reason in the error string the caller passed. Two tests share the table
 * kOptionCases, one for which front end takes which option and one for the headings of the usage
 * text, so a new option needs a row there. The last tests cover the merging of frame ranges and
 * the key codes by name.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/options.h"
#include "host/script_text.h"

namespace {

using host::parse_options;

TEST(Options, NoOptionsMeansTheWindow) {
    std::string error;
    auto o = parse_options({}, error);
    // ASSERT leaves the test here on failure; with EXPECT the lines below would go on to read an
    // empty result.
    ASSERT_TRUE(o);
    EXPECT_EQ(o->mode, host::Mode::Window);
    EXPECT_EQ(o->memory_kib, 560u);
}

// A key script is a list of frame:name entries. They stay in the order given, not sorted by frame,
// and one frame may have several: 2:q comes last here although its frame is the earliest.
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
    // A single frame is kept as a range of one, so 500 becomes {500, 500}.
    EXPECT_EQ(o->dump_frames.ranges(), (std::vector<host::FrameSet::Range>{{1, 3}, {500, 500}}));
    EXPECT_EQ(o->memory_kib, 100u);
    EXPECT_EQ(o->max_frames, 9u);
}

TEST(Options, TheLookIsTheWindowsAndTheRecordersAndThePresentationTheWindows) {
    std::string error;
    auto w = parse_options({"--look", "vga", "--present", "software"}, error);
    ASSERT_TRUE(w) << error;
    EXPECT_EQ(w->look, host::Look::Vga);
    EXPECT_EQ(w->present, host::Present::Software);
    auto r = parse_options({"--record", "x.mp4", "--look", "vga"}, error);
    ASSERT_TRUE(r) << error;
    EXPECT_EQ(r->look, host::Look::Vga);
    auto d = parse_options({}, error);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->look, host::Look::Crisp);
    EXPECT_EQ(d->present, host::Present::Auto);
    for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
             {"--look", "crt"}, {"--headless", "--look", "vga"}, {"--present", "opengl"},
             {"--record", "x.mp4", "--present", "gpu"}}) {
        // The string is shared by all the cases, so it is emptied first; otherwise the reason left
        // by the case before would satisfy the check that there is one.
        error.clear();
        EXPECT_FALSE(parse_options(bad, error)) << bad[0] << " " << bad[1];
        EXPECT_FALSE(error.empty());
    }
}

TEST(Options, BadInputIsRefusedWithAReason) {
    // Each line breaks one rule: an unknown name, a missing or malformed value, a number out of
    // range, or an option given without the front end or the partner it needs. Only the presence
    // of a reason is checked here; the wording is compared in the tests further down.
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

// Every option, with a value it takes, against every front end: taken
// where it does something, refused with one line naming it everywhere else.
struct OptionCase {
    // The first entry is taken as the option's name when looking for it in a refusal, in the usage
    // text and in the parser's own table. What follows is its value and any other option it cannot
    // do without, as --dump-frames needs --frames.
    std::vector<std::string> args;  // the option first
    // A set of bits, one for each front end, joined with | and tested with &.
    host::Fronts taken;             // front ends that take it
    // Used where the refusal names another option. For --frames 1 --dump-frames d without
    // --headless the message speaks of --dump-frames and does not mention --frames.
    const char* named = nullptr;    // what a refusal names, when not the option
    // Such an option counts as taken with the window's empty command line, because adding it there
    // simply chooses its own front end. Its bits therefore don't tell its heading in the usage
    // text, and this flag does.
    bool chooses = false;           // it chooses the front end (taken in the window's place)
};
constexpr host::Fronts W = host::kWindowFront, H = host::kHeadlessFront, R = host::kRecordFront;
const OptionCase kOptionCases[] = {
    {{"--scale", "2"}, W},
    {{"--aspect", "square"}, W},
    {{"--fullscreen"}, W},
    {{"--pace", "display"}, W},
    {{"--stats"}, W},
    {{"--present", "gpu"}, W},
    {{"--headless"}, W | H, "--record", true},
    {{"--record", "y.gif"}, W | R, "--record", true},
    {{"--record-quality", "small"}, R},
    {{"--keys", "5:space"}, H | R},
    {{"--trace", "t.txt"}, H},
    {{"--dump-frames", "d", "--frames", "1"}, H},
    {{"--frames", "1", "--dump-frames", "d"}, H, "--dump-frames"},
    {{"--max-frames", "9"}, H | R},
    {{"--look", "vga"}, W | R},
    {{"--mute"}, W | R},
    {{"--audio-hash"}, H},
    {{"--tune", "t.xm"}, W | H | R},
    {{"--memory", "100"}, W | H | R},
    {{"--help"}, W | H | R},
    {{"--version"}, W | H | R},
};

TEST(Options, EachOptionIsTakenOnlyByTheFrontEndsItIsFor) {
    // Each front end with the arguments that choose it; the window is what remains when none are
    // given.
    const struct {
        host::Fronts front;
        std::vector<std::string> args;
    } fronts[] = {{W, {}}, {H, {"--headless"}}, {R, {"--record", "x.mp4"}}};
    for (const OptionCase& c : kOptionCases) {
        for (const auto& front : fronts) {
            // The option that chooses this front end would be given twice.
            if (!front.args.empty() && front.args[0] == c.args[0]) continue;
            // Both orders are tried, since the front end may be chosen before or after the option
            // that depends on it. For the window, which has no arguments of its own, the two come
            // out the same.
            for (bool option_first : {false, true}) {
                std::vector<std::string> args = option_first ? c.args : front.args;
                const std::vector<std::string>& rest = option_first ? front.args : c.args;
                args.insert(args.end(), rest.begin(), rest.end());
                std::string error;
                const auto o = parse_options(args, error);
                const bool taken = (c.taken & front.front) != 0;
                if (taken) {
                    EXPECT_TRUE(o) << c.args[0] << " in front end " << int(front.front) << ": " << error;
                } else {
                    // The checks on the message only make sense after a refusal, so a wrongly
                    // taken option ends the test here.
                    ASSERT_FALSE(o) << c.args[0] << " in front end " << int(front.front);
                    EXPECT_NE(error.find(c.named ? c.named : c.args[0]), std::string::npos) << error;
                    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
                }
            }
        }
    }
    // Every option of the table is in the cases above.
    for (const host::OptionSpec& spec : host::option_table()) {
        // Goes the other way, from the parser's table to the cases: an option added to the parser
        // without a row in kOptionCases fails here by name.
        bool found = false;
        for (const OptionCase& c : kOptionCases) found = found || c.args[0] == spec.name;
        EXPECT_TRUE(found) << spec.name << " has no case";
    }
}

// The usage text lists every option once, under the heading of the front
// ends that take it.
TEST(Options, TheUsageTextShowsEachOptionUnderItsFrontEnds) {
    const std::string usage = host::usage_text();
    for (const OptionCase& c : kOptionCases) {
        const std::string& name = c.args[0];
        // "  --memory KIB ...", or "  --help, -h ..." with its alias.
        size_t at = usage.find("\n  " + name + " ");
        if (at == std::string::npos) at = usage.find("\n  " + name + ", ");
        ASSERT_NE(at, std::string::npos) << name;
        // Searching on from one past the first hit finds a second listing in either form, with a
        // value or description after the name or with an alias.
        EXPECT_EQ(usage.find("\n  " + name + " ", at + 1), std::string::npos) << name;
        EXPECT_EQ(usage.find("\n  " + name + ", ", at + 1), std::string::npos) << name;
        // The heading is the nearest line above the option that ends in a colon. In "\nAll:\n
        // --memory " heading_end is the colon and heading_start the A, which leaves "All". A
        // description line ending in a colon would be mistaken for a heading.
        const size_t heading_end = usage.rfind(":\n", at);
        const size_t heading_start = usage.rfind('\n', heading_end - 1) + 1;
        const std::string heading = usage.substr(heading_start, heading_end - heading_start);
        // The flag must be asked first: --headless has the bits W | H and would otherwise be
        // expected under "Window and headless", and --record under "Window and recording".
        const char* expected = c.chooses                ? "Headless and recording"
                               : c.taken == W            ? "Window"
                               : c.taken == (W | R)      ? "Window and recording"
                               : c.taken == (W | H)      ? "Window and headless"
                               : c.taken == (W | H | R)  ? "All"
                                                         : "Headless and recording";
        EXPECT_EQ(heading, expected) << name;
    }
    for (const std::string& line : {std::string("usage: zorvex.exe [options]\n"), std::string("\nAll:\n")})
        EXPECT_NE(usage.find(line), std::string::npos) << line;
}

// Refused where they do nothing: the checks across options say the first
// that applies.
TEST(Options, ChecksAcrossOptionsSayTheFirstThatApplies) {
    // Most of these lines break more than one rule, so the exact text fixes the order of the
    // checks, whatever the order of the arguments. With --stats, --frames, --headless and --record
    // together the clash of front ends is reported first; without --record it is the missing
    // --dump-frames, and --stats only comes after that.
    const struct {
        std::vector<std::string> args;
        const char* error;
    } cases[] = {
        {{"--headless", "--stats"}, "--stats needs the window"},
        {{"--record", "x.mp4", "--stats", "--max-frames", "1"}, "--stats needs the window"},
        {{"--keys", "5:space"}, "--keys needs --headless or --record FILE"},
        {{"--headless", "--record-quality", "small", "--scale", "2"}, "--record-quality needs --record FILE"},
        {{"--record", "x.avi", "--scale", "2"},
         "window options (--scale, --aspect, --fullscreen, --pace, --present) need the window"},
        {{"--record", "x.avi", "--trace", "t", "--stats"},
         "--record wants a file ending in .mp4, .webm, .gif or .png (a folder of frames), not 'x.avi'"},
        {{"--record", "x.mp4", "--stats", "--dump-frames", "d", "--frames", "1"},
         "--trace and --dump-frames go with --headless; the same --keys there play the same frames"},
        {{"--stats", "--trace", "t"}, "--trace, --dump-frames and --max-frames need --headless"},
        {{"--stats", "--frames", "1", "--headless", "--record", "x.mp4"}, "--headless and --record cannot be used together"},
        {{"--stats", "--frames", "1", "--headless"}, "--frames needs --dump-frames DIR"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(parse_options(c.args, error)) << c.error;
        EXPECT_EQ(error, c.error);
    }
    std::string error;
    // The format comes from the ending of the file name in either case, and the dot in the
    // folder's name does not disturb it.
    const auto gif = parse_options({"--record", "dir.x/Show.GIF"}, error);
    ASSERT_TRUE(gif) << error;
    EXPECT_EQ(gif->record_format, host::VideoFormat::Gif);
}

TEST(Options, RecordingIsFastUnlessASmallFileIsAskedFor) {
    std::string error;
    auto fast = parse_options({"--record", "show.mp4"}, error);
    ASSERT_TRUE(fast) << error;
    EXPECT_EQ(fast->mode, host::Mode::Record);
    EXPECT_EQ(fast->record_quality, host::RecordQuality::Fast);
    // The quality may stand before the --record it depends on, so that dependency can only be
    // judged once the whole line has been read.
    auto small = parse_options({"--record-quality", "small", "--record", "show.webm"}, error);
    ASSERT_TRUE(small) << error;
    EXPECT_EQ(small->record_quality, host::RecordQuality::Small);
}

// Each refusal names what is accepted.
TEST(Options, RefusalsSayWhatIsAccepted) {
    // The values lie just past the limits or far beyond them. 4194304 KiB is 2^32 bytes, which
    // would be 0 in 32 bits, so the limit has to hold for the number as given.
    const struct {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{"--headless", "--memory", "641"}, "from 0 to 640"},
        {{"--headless", "--memory", "4194304"}, "from 0 to 640"},
        {{"--headless", "--keys", "4000000001:space"}, "from 1 to 4000000000"},
        {{"--headless", "--keys", "0:space"}, "from 1 to 4000000000"},
        {{"--headless", "--dump-frames", "d", "--frames", "1-4000000001"}, "1 to 4000000000"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(parse_options(c.args, error)) << c.args[1];
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
    std::string error;
    // Both upper limits are themselves accepted. 4000000000 is more than a signed 32-bit number
    // holds but fits the unsigned frame number.
    auto o = parse_options({"--headless", "--memory", "640", "--keys", "4000000000:space"}, error);
    ASSERT_TRUE(o) << error;
    EXPECT_EQ(o->memory_kib, 640u);
    EXPECT_EQ(o->keys[0].frame, 4000000000u);
}

// Whatever was given, a refusal is one line of printable text, and a long
// value is cut short (found by fuzzing: a newline in a key script made the
// message two lines).
TEST(Options, RefusalsShowGivenValuesAsOneHarmlessLine) {
    const std::string escape = "\x1b[2J\n-stats";
    std::string error;
    EXPECT_FALSE(host::parse_key_script("5" + escape + ":q", error));
    EXPECT_EQ(error, "frame '5\\x1B[2J\\x0A-stats' is not a number from 1 to 4000000000");
    // The same string still holds the message from the call before; the exact comparison that
    // follows also shows that a refusal replaces the old text and does not add to it.
    EXPECT_FALSE(parse_options({escape}, error));
    EXPECT_EQ(error, "unknown option '\\x1B[2J\\x0A-stats'");
    // A number far too long for any integer type must be refused, not wrapped into the range, and
    // only its first 40 digits are shown.
    EXPECT_FALSE(host::parse_frame_list(std::string(100000, '7'), error));
    EXPECT_EQ(error, "frame range '" + std::string(40, '7') + "...' is not N or N-M with N <= M, frames from 1 to 4000000000");
    // Every option that takes a word (fuzzing found --look and --present
    // quoting their values raw).
    for (const std::string& value : {std::string("\x7f"), std::string(1, '\0'), std::string("a\rb"), std::string("\xff\n")}) {
        // The value with a zero byte is built by count, because a literal "\0" would give an empty
        // string and be refused for that reason instead.
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"--headless", "--memory", value}, {"--look", value}, {"--present", value},
              {"--record", "v.mp4", "--record-quality", value}, {"--aspect", value}, {"--pace", value}}) {
            EXPECT_FALSE(parse_options(args, error));
            // Read as unsigned char, since a plain char may be signed and a byte from 0x80 up
            // would then compare as less than 0x20.
            for (unsigned char c : error) EXPECT_TRUE(c >= 0x20 && c != 0x7F) << error;
        }
    }
}

// The command line as GNU programs read it, and one rule for every option:
// --name=value is --name value; an option given twice is refused, whatever
// it is; an empty value is refused as a missing one is.
TEST(Options, TheFormsOfTheCommandLine) {
    // A long option is split at its first equals sign only, so --trace=t=1.txt keeps t=1.txt as
    // its value. A short one is not split, and the refusal of -h=1 shows it whole. Repeating an
    // option is refused even with the same value, and a missing value is worded differently from
    // an empty one.
    const struct {
        std::vector<std::string> args;
        const char* error;  // none: taken
    } cases[] = {
        {{"--look=vga"}, nullptr},
        {{"--headless", "--keys=400:space", "--trace=t=1.txt", "--max-frames=9"}, nullptr},
        {{"--headless", "--dump-frames=d", "--frames=1-3"}, nullptr},
        {{"--record=x.mp4", "--record-quality=small"}, nullptr},
        {{"--look=crt"}, "--look wants 'crisp' or 'vga', not 'crt'"},
        {{"--headless=yes"}, "--headless takes no value"},
        {{"--help=me"}, "--help takes no value"},
        {{"--bogus=1"}, "unknown option '--bogus'"},
        {{"-h=1"}, "unknown option '-h=1'"},
        {{"--look", "vga", "--look", "crisp"}, "--look given twice"},
        {{"--look=vga", "--look", "vga"}, "--look given twice"},
        {{"--headless", "--keys", "400:space", "--keys", "500:q"}, "--keys given twice"},
        {{"--headless", "--dump-frames", "d", "--frames", "1", "--frames", "2"}, "--frames given twice"},
        {{"--headless", "--headless"}, "--headless given twice"},
        {{"--fullscreen", "--fullscreen"}, "--fullscreen given twice"},
        {{"--headless", "--keys", ""}, "--keys needs a value, not an empty one"},
        {{"--headless", "--keys="}, "--keys needs a value, not an empty one"},
        {{"--headless", "--dump-frames", "d", "--frames", ""}, "--frames needs a value, not an empty one"},
        {{"--headless", "--trace", ""}, "--trace needs a value, not an empty one"},
        {{"--headless", "--dump-frames", "", "--frames", "1"}, "--dump-frames needs a value, not an empty one"},
        {{"--record", ""}, "--record needs a value, not an empty one"},
        {{"--look="}, "--look needs a value, not an empty one"},
        {{"--headless", "--memory="}, "--memory needs a value, not an empty one"},
        {{"--headless", "--keys"}, "option --keys needs a value"},
    };
    for (const auto& c : cases) {
        std::string error;
        const auto o = parse_options(c.args, error);
        if (!c.error) {
            EXPECT_TRUE(o) << c.args[0] << ": " << error;
            continue;
        }
        EXPECT_FALSE(o) << c.args[0];
        EXPECT_EQ(error, c.error);
    }
    std::string error;
    const auto o = parse_options({"--headless", "--trace=t=1.txt", "--keys=400:space"}, error);
    ASSERT_TRUE(o) << error;
    EXPECT_EQ(o->trace_path, "t=1.txt");
    ASSERT_EQ(o->keys.size(), 1u);
    EXPECT_EQ(o->keys[0].frame, 400u);
}

// However wide, ranges stay ranges: repeated, overlapping, touching and
// unordered ones merge into the fewest.
TEST(FrameList, RangesMergeAndStayRanges) {
    std::string error;
    // 1-10000000 and 10000001-10000005 only touch and 7 lies inside the first, so the three become
    // 1-10000005. 4000000000 is already in 3999999999-4000000000, which leaves three ranges of the
    // six entries, in rising order.
    auto o = parse_options({"--headless", "--dump-frames", "d", "--frames",
                            "20000000-30000000,1-10000000,10000001-10000005,7,4000000000,3999999999-4000000000"},
                           error);
    ASSERT_TRUE(o) << error;
    using R = host::FrameSet::Range;
    EXPECT_EQ(o->dump_frames.ranges(),
              (std::vector<R>{{1, 10000005}, {20000000, 30000000}, {3999999999u, 4000000000u}}));
    const host::FrameSet& f = o->dump_frames;
    // The frames asked for are the ends of the ranges and one in the middle, then the neighbours
    // just outside, frame 0 and the largest 32-bit number.
    for (uint32_t in : {1u, 10000005u, 20000000u, 25000000u, 30000000u, 4000000000u}) EXPECT_TRUE(f.contains(in)) << in;
    for (uint32_t out : {0u, 10000006u, 19999999u, 30000001u, 3999999998u, 4294967295u})
        EXPECT_FALSE(f.contains(out)) << out;
    EXPECT_FALSE(host::FrameSet().contains(1));
}

// Each key carries its character and its scan code, which follows the place on the keyboard: 1 to
// 9 have 0x02 to 0x0A, and 0 comes after 9 with 0x0B, so it can't be worked out from the digit's
// value.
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
    // Names are matched in lower case only, and a key without a name in the list gives an empty
    // result.
    EXPECT_FALSE(host::key_by_name("A"));
    EXPECT_FALSE(host::key_by_name("f1"));
}

}  // namespace
