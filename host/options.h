// The host's command line. The program itself never sees it.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/look.h"
#include "host/script_text.h"

namespace host {

enum class Mode { Window, Headless, Record, Help, Version };
// How the window reaches the screen: chosen (a graphics card where one may
// exist, else the window's own surface), or forced either way.
enum class Present { Auto, Gpu, Software };

// How much time the recorder's encoder may spend: the fast default, or a
// slower setting for a smaller file.
enum class RecordQuality { Fast, Small };

// What a recording's file name asks for.
enum class VideoFormat { Mp4, Webm, Gif, PngFolder };

// By the ending of the last path component, ignoring case: .mp4, .webm,
// .gif, .png. Anything else (or a name that is only the ending) has none.
std::optional<VideoFormat> format_for_path(const std::string& path);

// The most memory a DOS machine has for programs: 640 KiB of conventional
// memory, all of it free.
constexpr uint32_t kMostMemoryKib = 640;
// What --memory (and the web page's memory=) wants, as a refusal says it.
inline constexpr const char* kMemoryWants = "a size in KiB from 0 to 640 (a DOS machine's conventional memory)";

// A count as the command line gives it: at most 10 digits, from `least` to
// `most`.
bool parse_count(const std::string& text, uint32_t least, uint32_t most, uint32_t& out);

struct Options {
    Mode mode = Mode::Window;
    std::vector<ScriptedKey> keys;
    bool keys_given = false;
    std::string trace_path;
    std::string dump_dir;
    FrameSet dump_frames;
    uint32_t memory_kib = 560;     // 0 to kMostMemoryKib
    uint32_t max_frames = 0;
    std::string record_path;
    VideoFormat record_format = VideoFormat::Mp4;  // by record_path's ending
    RecordQuality record_quality = RecordQuality::Fast;
    // Window settings.
    int scale = 0;                 // 0: chosen from the desktop size
    bool square_pixels = false;
    bool fullscreen = false;
    bool pace_display = false;
    bool stats = false;
    Present present = Present::Auto;
    // The window and the recorder.
    Look look = Look::Crisp;
    // The tune: a module file played instead of the intro's own, the
    // window's sound off, the headless run's audio hash.
    std::string tune_path;
    bool mute = false;
    bool audio_hash = false;
};

// The front ends an option does something in, as a set; given anywhere
// else, it is refused.
using Fronts = uint8_t;
constexpr Fronts kWindowFront = 1;
constexpr Fronts kHeadlessFront = 2;
constexpr Fronts kRecordFront = 4;
constexpr Fronts kEveryFront = kWindowFront | kHeadlessFront | kRecordFront;

// What follows an option on the command line.
enum class ValueKind : uint8_t {
    None,    // nothing: a switch
    Name,    // a file or folder name, not empty
    Count,   // a whole number from `least` to `most`
    Word,    // one of `words`
    Keys,    // a key script, FRAME:KEY,...
    Frames,  // a frame list, at least one frame
};

// An option's value as read, for its row's store.
struct OptionValue {
    std::string text;
    uint32_t count = 0;
    int word = 0;  // the value of the word given
    std::vector<ScriptedKey> keys;
    FrameSet frames;
};

struct OptionWord {
    const char* word = nullptr;
    int value = 0;
};

// One row of the options table.
struct OptionSpec {
    const char* name = nullptr;
    const char* alias = nullptr;
    ValueKind kind = ValueKind::None;
    Fronts fronts = kEveryFront;
    bool ends_line = false;             // the rest of the line is not read (--help)
    // Name: "file" or "folder". Count: what a refusal says is wanted.
    const char* wants = nullptr;
    uint32_t least = 0;                 // Count
    uint32_t most = 0;
    std::array<OptionWord, 3> words{};  // Word, in the order a refusal says them
    void (*store)(Options&, const OptionValue&) = nullptr;
    // The usage text: the value's name after the option's, and what it does
    // (lines after the first indented like the first).
    const char* shown = nullptr;
    const char* help = "";
};

// Every option, in the order of the usage text.
std::span<const OptionSpec> option_table();

// The part of the usage text an option goes under, by the front ends it is
// for: its heading ("Window:") and what is said after its options.
struct OptionSection {
    const char* heading;
    const char* note;
};
OptionSection option_section(Fronts fronts);

// Parses argv; on error returns nullopt with a one-line reason in `error`.
std::optional<Options> parse_options(const std::vector<std::string>& args, std::string& error);
// The whole usage, of the program called `program` (zorvex.exe in the build,
// zorvex once installed).
std::string usage_text(const std::string& program = "zorvex.exe");
// The usage of a program that runs only the front ends `fronts`: `heading`,
// then their options.
std::string usage_text(Fronts fronts, const std::string& heading);

}  // namespace host
