// The host's command line. The program itself never sees it.
#pragma once
#include <cstdint>
#include <optional>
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

// The most memory a DOS machine has for programs: 640 KiB of conventional
// memory, all of it free.
constexpr uint32_t kMostMemoryKib = 640;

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
};

// Parses argv; on error returns nullopt with a one-line reason in `error`.
std::optional<Options> parse_options(const std::vector<std::string>& args, std::string& error);
std::string usage_text();

}  // namespace host
