/*
 * Turns the command line into an Options value and writes the usage text, both from one constexpr
 * table of option rows. parse_options finds each argument's row, reads a value as the row's kind
 * asks and hands it to the row's store function, while an array of flags, indexed like the table,
 * notes which rows were given. After the last argument the flags decide the mode and are checked
 * for options that clash or do nothing in it. The first error ends the parse, so the caller gets
 * one reason.
 */
#include "host/options.h"

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <string_view>

namespace host {
namespace {

using V = const OptionValue&;

// Code below finds rows by name, so a row may move without breaking it. Rows of one section must
// stay next to each other, since usage_text prints a heading whenever the section changes. Unset
// fields take OptionSpec's defaults: a row without a kind is a switch, and one without fronts
// works in every front end.
constexpr OptionSpec kTable[] = {
    // The window.
    {.name = "--scale", .kind = ValueKind::Count, .fronts = kWindowFront, .wants = "a whole number from 1 to 16",
     .least = 1, .most = 16, .store = [](Options& o, V v) { o.scale = int(v.count); }, .shown = "N",
     .help = "window size as N times 320x240, or 320x200 with square pixels\n"
             "(default: the largest that fits the desktop)"},
    {.name = "--aspect", .kind = ValueKind::Word, .fronts = kWindowFront, .words = {{{"square", 1}, {"4:3", 0}}},
     .store = [](Options& o, V v) { o.square_pixels = v.word != 0; }, .shown = "square|4:3",
     .help = "square pixels (320x200), or the VGA monitor's 4:3 (default)"},
    {.name = "--fullscreen", .fronts = kWindowFront, .store = [](Options& o, V) { o.fullscreen = true; },
     .help = "start in fullscreen (Alt+Enter or F11 toggle it)"},
    {.name = "--pace", .kind = ValueKind::Word, .fronts = kWindowFront, .words = {{{"display", 1}, {"vga", 0}}},
     .store = [](Options& o, V v) { o.pace_display = v.word != 0; }, .shown = "display|vga",
     .help = "lock retraces to the display's refresh, or vga: the VGA's own\n"
             "70.0863 Hz (default)"},
    {.name = "--stats", .fronts = kWindowFront, .store = [](Options& o, V) { o.stats = true; },
     .help = "report frames presented, frames late and the worst lateness"},
    {.name = "--present", .kind = ValueKind::Word, .fronts = kWindowFront,
     .words = {{{"auto", int(Present::Auto)}, {"gpu", int(Present::Gpu)}, {"software", int(Present::Software)}}},
     .store = [](Options& o, V v) { o.present = Present(v.word); }, .shown = "HOW",
     .help = "auto (default), gpu or software: how the window reaches the screen\n"
             "(auto: the graphics card where one may exist; also ZORVEX_PRESENT)"},
    // Headless and recording.
    {.name = "--headless", .fronts = kHeadlessFront,
     .help = "run with no window, on a virtual clock, as fast as possible"},
    {.name = "--record", .kind = ValueKind::Name, .fronts = kRecordFront, .wants = "file",
     .store = [](Options& o, V v) { o.record_path = v.text; }, .shown = "FILE",
     .help = "record a video (.mp4, .webm, .gif, or .png for a folder of frames)"},
    {.name = "--record-quality", .kind = ValueKind::Word, .fronts = kRecordFront,
     .words = {{{"fast", int(RecordQuality::Fast)}, {"small", int(RecordQuality::Small)}}},
     .store = [](Options& o, V v) { o.record_quality = RecordQuality(v.word); }, .shown = "Q",
     .help = "fast (the default), or small: a smaller .mp4 or .webm that takes\n"
             "two (.mp4) to five (.webm) times as long to encode"},
    {.name = "--keys", .kind = ValueKind::Keys, .fronts = kHeadlessFront | kRecordFront,
     .store =
         [](Options& o, V v) {
             o.keys.insert(o.keys.end(), v.keys.begin(), v.keys.end());
             // Kept apart from the list itself, so that a script given can be told from none even
             // if it holds no key.
             o.keys_given = true;
         },
     .shown = "LIST", .help = "scripted keys FRAME:KEY,... (KEY: space enter esc a-z 0-9 ctrl-break)"},
    {.name = "--trace", .kind = ValueKind::Name, .fronts = kHeadlessFront, .wants = "file",
     .store = [](Options& o, V v) { o.trace_path = v.text; }, .shown = "FILE",
     .help = "write one line per frame (CRCs of the screen) to FILE"},
    {.name = "--dump-frames", .kind = ValueKind::Name, .fronts = kHeadlessFront, .wants = "folder",
     .store = [](Options& o, V v) { o.dump_dir = v.text; }, .shown = "DIR",
     .help = "write the frames chosen by --frames as PNG files into DIR"},
    {.name = "--frames", .kind = ValueKind::Frames, .fronts = kHeadlessFront,
     .store = [](Options& o, V v) { o.dump_frames.merge(v.frames); }, .shown = "LIST",
     .help = "frames and ranges of frames, e.g. 1-20,500 (1 to 4000000000)"},
    {.name = "--audio-hash", .fronts = kHeadlessFront, .store = [](Options& o, V) { o.audio_hash = true; },
     .help = "at the end, print the tune's samples of the whole run and their\n"
             "CRC-32 on standard output (\"audio SAMPLES CRC\")"},
    {.name = "--max-frames", .kind = ValueKind::Count, .fronts = kHeadlessFront | kRecordFront,
     .wants = "a number of 1 or more", .least = 1, .most = kLastFrame,
     .store = [](Options& o, V v) { o.max_frames = v.count; }, .shown = "N",
     .help = "stop a run after frame N (exit code 3)"},
    // The window and the recorder.
    {.name = "--look", .kind = ValueKind::Word, .fronts = kWindowFront | kRecordFront,
     .words = {{{"crisp", int(Look::Crisp)}, {"vga", int(Look::Vga)}}},
     .store = [](Options& o, V v) { o.look = Look(v.word); }, .shown = "crisp|vga",
     .help = "crisp pixels (default), or the VGA monitor's look: each line\n"
             "scanned twice with a soft dark gap (needs 800 pixels of height)"},
    {.name = "--mute", .fronts = kWindowFront | kRecordFront, .store = [](Options& o, V) { o.mute = true; },
     .help = "play the show without its tune (a recording without sound)"},
    // Every front end.
    {.name = "--tune", .kind = ValueKind::Name, .fronts = kWindowFront | kHeadlessFront | kRecordFront,
     .wants = "file", .store = [](Options& o, V v) { o.tune_path = v.text; }, .shown = "FILE",
     .help = "play the module FILE (MOD, S3M, XM or IT) with the show instead\n"
             "of the intro's own tune (a recording carries it in .mp4, .webm)"},
    {.name = "--memory", .kind = ValueKind::Count,
     .wants = kMemoryWants, .least = 0,
     .most = kMostMemoryKib, .store = [](Options& o, V v) { o.memory_kib = v.count; }, .shown = "KIB",
     .help = "heap size of the stand-in PC in KiB, 0 to 640 (default 560)"},
    {.name = "--help", .alias = "-h", .ends_line = true, .store = [](Options& o, V) { o.mode = Mode::Help; },
     .help = "this text"},
    {.name = "--version", .ends_line = true, .store = [](Options& o, V) { o.mode = Mode::Version; },
     .help = "the program's version"},
};
// Doubles as "no row": valid indexes stop one below it, so it fills the unused places of a
// Refusal.
constexpr size_t kOptions = std::size(kTable);

// Which rows the line gave.
using Given = std::array<bool, kOptions>;

// A row by its name, at compile time: a name not in the table does not compile.
consteval size_t row(std::string_view name) {
    for (size_t i = 0; i < kOptions; ++i)
        if (kTable[i].name == name) return i;
    // A throw cannot be evaluated at compile time, so reaching this line stops the build. Renaming
    // an option in the table therefore breaks the build wherever the old name is still looked up.
    throw "no such option";
}
// --headless has no store function, so the flag at this index is all it leaves behind;
// check_across reads it to set the mode.
constexpr size_t kHeadlessRow = row("--headless");
constexpr size_t kRecordRow = row("--record");
constexpr size_t kFramesRow = row("--frames");
constexpr size_t kDumpFramesRow = row("--dump-frames");

// Options refused together with one line where they do nothing, in the
// order they are checked. Any other option given where it does nothing is
// refused after these by "NAME needs" and the front ends it is for.
struct Refusal {
    Fronts where;
    std::array<size_t, 5> rows;  // kOptions after the last
    const char* line;            // none: each option's own
};
// Pads with kOptions: "--look" alone gives its row and four times kOptions. A sixth name makes
// out.at throw, which does not compile.
consteval std::array<size_t, 5> rows(std::initializer_list<std::string_view> names) {
    std::array<size_t, 5> out{};
    out.fill(kOptions);
    size_t i = 0;
    for (std::string_view name : names) out.at(i++) = row(name);
    return out;
}
// The first entry that matches wins, so the order picks the message when several options are out
// of place: --headless with --scale and --look gets the window options' line, not the one for
// --look.
constexpr Refusal kRefusals[] = {
    {kWindowFront, rows({"--trace", "--dump-frames", "--max-frames"}),
     "--trace, --dump-frames and --max-frames need --headless"},
    {kWindowFront | kHeadlessFront, rows({"--record-quality"}), nullptr},
    {kHeadlessFront | kRecordFront, rows({"--scale", "--aspect", "--fullscreen", "--pace", "--present"}),
     "window options (--scale, --aspect, --fullscreen, --pace, --present) need the window"},
    {kHeadlessFront, rows({"--look"}), nullptr},
};
// The recorder's, after its file's kind.
constexpr Refusal kRecorderRefusals[] = {
    {kRecordFront, rows({"--trace", "--dump-frames"}),
     "--trace and --dump-frames go with --headless; the same --keys there play the same frames"},
};

std::string spec_words_said(const OptionSpec& spec) {
    std::vector<std::string_view> words;
    for (const OptionWord& w : spec.words)
        if (w.word) words.push_back(w.word);
    return words_said(words);
}

// Fills only the member of value that belongs to the row's kind, so a store function must read the
// member that matches its row. The caller has already refused an empty text.
bool read_value(const OptionSpec& spec, const std::string& text, OptionValue& value, std::string& error) {
    const std::string name = spec.name;
    switch (spec.kind) {
    case ValueKind::None:
        return true;
    case ValueKind::Name:
        value.text = text;
        return true;
    case ValueKind::Count:
        if (parse_count(text, spec.least, spec.most, value.count)) return true;
        error = name + " wants " + spec.wants + ", not " + quoted(text);
        return false;
    case ValueKind::Word:
        // The match is exact, including case: --look VGA is refused.
        for (const OptionWord& w : spec.words) {
            if (w.word && text == w.word) {
                value.word = w.value;
                return true;
            }
        }
        error = name + " wants " + spec_words_said(spec) + ", not " + quoted(text);
        return false;
    case ValueKind::Keys:
        if (auto keys = parse_key_script(text, error)) {
            value.keys = std::move(*keys);
            return true;
        }
        return false;
    case ValueKind::Frames:
        if (auto frames = parse_frame_list(text, error)) {
            if (frames->empty()) {
                error = name + " needs at least one frame";
                return false;
            }
            value.frames = std::move(*frames);
            return true;
        }
        return false;
    }
    return false;
}

// The default stands for the window with headless. A row for every front end never gets this far,
// since no mode refuses it.
const char* fronts_said(Fronts fronts) {
    switch (fronts) {
    case kWindowFront: return "the window";
    case kRecordFront: return "--record FILE";
    case kHeadlessFront: return "--headless";
    case kWindowFront | kRecordFront: return "the window or --record";
    case kHeadlessFront | kRecordFront: return "--headless or --record FILE";
    default: return "the window or --headless";
    }
}

// The line of an option given where it does nothing.
std::string needs_line(const OptionSpec& spec) { return std::string(spec.name) + " needs " + fronts_said(spec.fronts); }

Fronts front_of(Mode mode) {
    return mode == Mode::Headless ? kHeadlessFront : mode == Mode::Record ? kRecordFront : kWindowFront;
}

// Returns true when something is refused, the reverse of check_across. An entry counts only if its
// set holds the current front end.
bool refuse(std::span<const Refusal> refusals, Fronts front, const Given& given, std::string& error) {
    for (const Refusal& r : refusals) {
        if (!(r.where & front)) continue;
        for (size_t i : r.rows) {
            if (i == kOptions || !given[i]) continue;
            error = r.line ? r.line : needs_line(kTable[i]);
            return true;
        }
    }
    return false;
}

// Every check that looks at more than one option, in order.
bool check_across(Options& o, const Given& given, std::string& error) {
    // Comes first because the mode has room for one of the two; the chained choice below would
    // otherwise let --headless hide --record.
    if (given[kHeadlessRow] && given[kRecordRow]) {
        error = "--headless and --record cannot be used together";
        return false;
    }
    // The flags must agree, both given or both absent. This runs before the mode is looked at, so
    // --frames 5 in a window asks for --dump-frames first, and only with both does the line about
    // --headless appear.
    if (given[kFramesRow] != given[kDumpFramesRow]) {
        error = given[kFramesRow] ? "--frames needs --dump-frames DIR" : "--dump-frames needs --frames LIST";
        return false;
    }
    o.mode = given[kHeadlessRow] ? Mode::Headless : given[kRecordRow] ? Mode::Record : Mode::Window;
    const Fronts front = front_of(o.mode);
    if (refuse(kRefusals, front, given, error)) return false;
    // The file's ending is judged between the two lists: --record a.avi --scale 2 is told about
    // the window options, --record a.avi --trace t about the ending.
    if (o.mode == Mode::Record) {
        const std::optional<VideoFormat> format = format_for_path(o.record_path);
        if (!format) {
            error = "--record wants a file ending in .mp4, .webm, .gif or .png (a folder of frames), not " +
                    quoted(o.record_path);
            return false;
        }
        o.record_format = *format;
    }
    if (refuse(kRecorderRefusals, front, given, error)) return false;
    // Catches what the lists leave out, in table order: --mute with --headless gives "--mute needs
    // the window or --record".
    for (size_t i = 0; i < kOptions; ++i) {
        if (given[i] && !(kTable[i].fronts & front)) {
            error = needs_line(kTable[i]);
            return false;
        }
    }
    return true;
}

// Leaves the row's position in index, for use with Given; an alias gives the same row as the full
// name. With no match index ends as kOptions, past the end of both arrays.
const OptionSpec* find_option(const std::string& arg, size_t& index) {
    for (index = 0; index < kOptions; ++index) {
        const OptionSpec& spec = kTable[index];
        if (arg == spec.name || (spec.alias && arg == spec.alias)) return &spec;
    }
    return nullptr;
}

bool ends_with_nocase(const std::string& s, const std::string& ending) {
    // An equal length fails too, so ".mp4" alone has no format. The test also keeps the backward
    // comparison inside s, as std::equal takes its length from ending. Only s is lowered, so
    // ending must be in lower case.
    if (s.size() <= ending.size()) return false;
    return std::equal(ending.rbegin(), ending.rend(), s.rbegin(), [](char e, char c) {
        return e == (c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c);
    });
}

// The usage text's parts: each option goes under the heading of the front
// ends it is for.
struct Section {
    const char* heading;
    const char* note;
};
// Returns references to statics, so each section has one address and usage_text can notice a
// change by comparing pointers. The first two tests settle the window alone and every set without
// it; the rest may assume the window and something more.
const Section& section_of(Fronts fronts) {
    static const Section kWindow = {
        "Window:",
        "  keys: any key ends the show, Ctrl+C or Ctrl+Break interrupt it (exit code 255,\n"
        "        as does closing the window), F12 saves a screenshot (zorvex-NNNN.png)\n"};
    static const Section kScripted = {"Headless and recording:", ""};
    static const Section kShown = {"Window and recording:", ""};
    static const Section kShownHere = {"Window and headless:", ""};
    static const Section kEvery = {"All:", ""};
    if (fronts == kWindowFront) return kWindow;
    if (!(fronts & kWindowFront)) return kScripted;
    if (fronts == (kWindowFront | kHeadlessFront)) return kShownHere;
    return fronts == kEveryFront ? kEvery : kShown;
}

constexpr size_t kHelpColumn = 22;

}  // namespace

// Digits alone pass, so a sign or a space fails before strtoull, which would take "-1" or " 5".
// Ten digits reach at most 9999999999, which fits 64 bits, and the range is tested before the
// cast: 4294967296 is refused instead of becoming 0. Leading zeros are fine, "007" is 7. On
// failure out is untouched.
bool parse_count(const std::string& s, uint32_t min, uint32_t max, uint32_t& out) {
    if (s.empty() || s.size() > 10) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    unsigned long long v = std::strtoull(s.c_str(), nullptr, 10);
    if (v < min || v > max) return false;
    out = uint32_t(v);
    return true;
}

std::span<const OptionSpec> option_table() { return kTable; }

OptionSection option_section(Fronts fronts) {
    const Section& section = section_of(fronts);
    return {section.heading, section.note};
}

std::optional<VideoFormat> format_for_path(const std::string& path) {
    // Only what follows the last slash counts: "out/Clip.MP4" is Mp4, "out.gif/clip" has no
    // format, and neither has a path ending in a slash, whose name is empty.
    const std::string name = path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
    if (ends_with_nocase(name, ".mp4")) return VideoFormat::Mp4;
    if (ends_with_nocase(name, ".webm")) return VideoFormat::Webm;
    if (ends_with_nocase(name, ".gif")) return VideoFormat::Gif;
    if (ends_with_nocase(name, ".png")) return VideoFormat::PngFolder;
    return std::nullopt;
}

std::string usage_text(const std::string& program) {
    return usage_text(kEveryFront, "usage: " + program + " [options]\n"
                                   "Plays the zorvex intro. With no options it plays in a window.\n");
}

std::string usage_text(Fronts fronts, const std::string& heading) {
    std::string text = heading;
    // Only some front ends' options: one list without the parts' headings.
    const bool parts = fronts == kEveryFront;
    if (!parts) text += "\nOptions:\n";
    const Section* section = nullptr;
    for (const OptionSpec& spec : kTable) {
        // One shared front end is enough: a list for kHeadlessFront shows --keys, though that is
        // for recording too.
        if (!(spec.fronts & fronts)) continue;
        const Section& now = section_of(spec.fronts);
        if (parts && &now != section) {
            // A note belongs after its section's options, so it is written when the next heading
            // is due, and the last one after the loop. Without headings section stays null and no
            // note is added.
            if (section) text += section->note;
            text += std::string("\n") + now.heading + "\n";
            section = &now;
        }
        std::string left = std::string("  ") + spec.name + (spec.alias ? std::string(", ") + spec.alias : "") +
                           (spec.shown ? std::string(" ") + spec.shown : "");
        // Pads to the column where help begins, with at least one space: "  --aspect square|4:3"
        // has 21 characters and gets one.
        left.resize(std::max(kHelpColumn, left.size() + 1), ' ');
        text += left;
        for (const char* c = spec.help; *c; ++c) {
            text += *c;
            if (*c == '\n') text += std::string(kHelpColumn, ' ');
        }
        text += '\n';
    }
    if (section) text += section->note;
    return text;
}

std::optional<Options> parse_options(const std::vector<std::string>& args, std::string& error) {
    Options o;
    Given given{};
    for (size_t i = 0; i < args.size(); ++i) {
        // --name=value is --name value, as GNU programs take it.
        const std::string& arg = args[i];
        // Only an argument with two leading dashes is split, at its first equals sign: --trace=a=b
        // has the value "a=b". Otherwise equals is npos and substr gives the whole argument.
        const size_t equals = arg.rfind("--", 0) == 0 ? arg.find('=') : std::string::npos;
        const std::string name = arg.substr(0, equals);
        size_t index = 0;
        const OptionSpec* spec = find_option(name, index);
        if (!spec) {
            error = "unknown option " + quoted(name);
            return std::nullopt;
        }
        // Checked before the value is read, so each row's store runs at most once in a parse.
        if (given[index]) {
            error = std::string(spec->name) + " given twice";
            return std::nullopt;
        }
        OptionValue value;
        if (spec->kind == ValueKind::None && equals != std::string::npos) {
            error = std::string(spec->name) + " takes no value";
            return std::nullopt;
        }
        if (spec->kind != ValueKind::None) {
            if (equals == std::string::npos && i + 1 >= args.size()) {
                error = "option " + name + " needs a value";
                return std::nullopt;
            }
            // Takes the next argument whatever it looks like: in --trace --mute the path is
            // "--mute". The increment makes the loop pass over the value.
            const std::string text = equals == std::string::npos ? args[++i] : arg.substr(equals + 1);
            if (text.empty()) {
                error = std::string(spec->name) + " needs a value, not an empty one";
                return std::nullopt;
            }
            if (!read_value(*spec, text, value, error)) return std::nullopt;
        }
        if (spec->store) spec->store(o, value);
        given[index] = true;
        // Returns before check_across, so --headless --record a.mp4 --help gets no complaint. A
        // wrong argument ahead of --help still fails first.
        if (spec->ends_line) return o;
    }
    if (!check_across(o, given, error)) return std::nullopt;
    return o;
}

}  // namespace host
