#include "host/options.h"

#include <cstdlib>

namespace host {
namespace {

bool parse_count(const std::string& s, uint32_t min, uint32_t max, uint32_t& out) {
    if (s.empty() || s.size() > 10) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    unsigned long long v = std::strtoull(s.c_str(), nullptr, 10);
    if (v < min || v > max) return false;
    out = uint32_t(v);
    return true;
}

}  // namespace

std::string usage_text() {
    return "usage: zorvex.exe [options]\n"
           "Plays the zorvex intro. With no options it plays in a window.\n"
           "\n"
           "Window:\n"
           "  --scale N          window size as N times 320x240, or 320x200 with square pixels\n"
           "                     (default: the largest that fits the desktop)\n"
           "  --aspect square    square pixels (320x200) instead of the VGA monitor's 4:3\n"
           "  --fullscreen       start in fullscreen (Alt+Enter or F11 toggle it)\n"
           "  --pace display     lock retraces to the display's refresh instead of 70.0863 Hz\n"
           "  --stats            report frames presented, frames late and the worst lateness\n"
           "  --present HOW      auto (default), gpu or software: how the window reaches the screen\n"
           "                     (auto: the graphics card where one may exist; also ZORVEX_PRESENT)\n"
           "  keys: any key ends the show, Ctrl+C or Ctrl+Break interrupt it (exit code 255,\n"
           "        as does closing the window), F12 saves a screenshot (zorvex-NNNN.png)\n"
           "\n"
           "Headless and recording:\n"
           "  --headless         run with no window, on a virtual clock, as fast as possible\n"
           "  --record FILE      record a video (.mp4, .webm, .gif, or .png for a folder of frames)\n"
           "  --record-quality Q fast (the default), or small: a smaller .mp4 or .webm that takes\n"
           "                     two (.mp4) to five (.webm) times as long to encode\n"
           "  --keys LIST        scripted keys FRAME:KEY,... (KEY: space enter esc a-z 0-9 ctrl-break)\n"
           "  --trace FILE       write one line per frame (CRCs of the screen) to FILE\n"
           "  --dump-frames DIR  write the frames chosen by --frames as PNG files into DIR\n"
           "  --frames LIST      frames and ranges of frames, e.g. 1-20,500 (1 to 4000000000)\n"
           "  --max-frames N     stop a run after frame N (exit code 3)\n"
           "\n"
           "Window and recording:\n"
           "  --look crisp|vga   crisp pixels (default), or the VGA monitor's look: each line\n"
           "                     scanned twice with a soft dark gap (needs 800 pixels of height)\n"
           "\n"
           "All:\n"
           "  --memory KIB       heap size of the stand-in PC in KiB, 0 to 640 (default 560)\n"
           "  --help             this text\n"
           "  --version          the program's version\n";
}

std::optional<Options> parse_options(const std::vector<std::string>& args, std::string& error) {
    Options o;
    bool headless = false;
    bool frames_given = false;
    bool window_option = false;
    bool record_option = false;
    bool look_given = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) {
                error = "option " + a + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        // A path: empty is an error, not "none".
        auto path = [&](std::string& out, const char* what) {
            if (!value(out)) return false;
            if (out.empty()) {
                error = a + " needs a " + what + " name";
                return false;
            }
            return true;
        };
        std::string v;
        if (a == "--help" || a == "-h") {
            o.mode = Mode::Help;
            return o;
        } else if (a == "--version") {
            o.mode = Mode::Version;
            return o;
        } else if (a == "--headless") {
            headless = true;
        } else if (a == "--keys") {
            if (!value(v)) return std::nullopt;
            auto keys = parse_key_script(v, error);
            if (!keys) return std::nullopt;
            o.keys.insert(o.keys.end(), keys->begin(), keys->end());
            o.keys_given = true;
        } else if (a == "--trace") {
            if (!path(o.trace_path, "file")) return std::nullopt;
        } else if (a == "--dump-frames") {
            if (!path(o.dump_dir, "folder")) return std::nullopt;
        } else if (a == "--frames") {
            if (!value(v)) return std::nullopt;
            auto frames = parse_frame_list(v, error);
            if (!frames) return std::nullopt;
            if (frames->empty()) {
                error = "--frames needs at least one frame";
                return std::nullopt;
            }
            o.dump_frames.merge(*frames);
            frames_given = true;
        } else if (a == "--memory") {
            if (!value(v)) return std::nullopt;
            if (!parse_count(v, 0, kMostMemoryKib, o.memory_kib)) {
                error = "--memory wants a size in KiB from 0 to " + std::to_string(kMostMemoryKib) +
                        " (a DOS machine's conventional memory), not " + quoted(v);
                return std::nullopt;
            }
        } else if (a == "--max-frames") {
            if (!value(v)) return std::nullopt;
            if (!parse_count(v, 1, 4000000000u, o.max_frames)) {
                error = "--max-frames wants a number of 1 or more, not " + quoted(v);
                return std::nullopt;
            }
        } else if (a == "--record") {
            if (!path(o.record_path, "file")) return std::nullopt;
        } else if (a == "--record-quality") {
            if (!value(v)) return std::nullopt;
            if (v == "fast") {
                o.record_quality = RecordQuality::Fast;
            } else if (v == "small") {
                o.record_quality = RecordQuality::Small;
            } else {
                error = "--record-quality wants 'fast' or 'small', not " + quoted(v);
                return std::nullopt;
            }
            record_option = true;
        } else if (a == "--scale") {
            if (!value(v)) return std::nullopt;
            uint32_t s = 0;
            if (!parse_count(v, 1, 16, s)) {
                error = "--scale wants a whole number from 1 to 16, not " + quoted(v);
                return std::nullopt;
            }
            o.scale = int(s);
            window_option = true;
        } else if (a == "--aspect") {
            if (!value(v)) return std::nullopt;
            if (v == "square") {
                o.square_pixels = true;
            } else if (v == "4:3") {
                o.square_pixels = false;
            } else {
                error = "--aspect wants 'square' or '4:3', not " + quoted(v);
                return std::nullopt;
            }
            window_option = true;
        } else if (a == "--fullscreen") {
            o.fullscreen = true;
            window_option = true;
        } else if (a == "--pace") {
            if (!value(v)) return std::nullopt;
            if (v == "display") {
                o.pace_display = true;
            } else if (v == "vga") {
                o.pace_display = false;
            } else {
                error = "--pace wants 'display' or 'vga', not " + quoted(v);
                return std::nullopt;
            }
            window_option = true;
        } else if (a == "--present") {
            if (!value(v)) return std::nullopt;
            if (v == "auto") {
                o.present = Present::Auto;
            } else if (v == "gpu") {
                o.present = Present::Gpu;
            } else if (v == "software") {
                o.present = Present::Software;
            } else {
                error = "--present wants 'auto', 'gpu' or 'software', not " + quoted(v);
                return std::nullopt;
            }
            window_option = true;
        } else if (a == "--look") {
            if (!value(v)) return std::nullopt;
            auto look = parse_look(v);
            if (!look) {
                error = "--look wants 'crisp' or 'vga', not " + quoted(v);
                return std::nullopt;
            }
            o.look = *look;
            look_given = true;
        } else if (a == "--stats") {
            o.stats = true;
        } else {
            error = "unknown option " + quoted(a);
            return std::nullopt;
        }
    }
    if (headless && !o.record_path.empty()) {
        error = "--headless and --record cannot be used together";
        return std::nullopt;
    }
    if (frames_given != !o.dump_dir.empty()) {
        error = frames_given ? "--frames needs --dump-frames DIR" : "--dump-frames needs --frames LIST";
        return std::nullopt;
    }
    o.mode = headless ? Mode::Headless : !o.record_path.empty() ? Mode::Record : Mode::Window;
    if (o.mode == Mode::Window && (!o.trace_path.empty() || !o.dump_dir.empty() || o.max_frames)) {
        error = "--trace, --dump-frames and --max-frames need --headless";
        return std::nullopt;
    }
    if (o.mode != Mode::Record && record_option) {
        error = "--record-quality needs --record FILE";
        return std::nullopt;
    }
    if (o.mode != Mode::Window && window_option) {
        error = "window options (--scale, --aspect, --fullscreen, --pace, --present) need the window";
        return std::nullopt;
    }
    if (o.mode == Mode::Headless && look_given) {
        error = "--look needs the window or --record";
        return std::nullopt;
    }
    return o;
}

}  // namespace host
