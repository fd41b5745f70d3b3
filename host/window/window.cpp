// zorvex.exe in a window: the show at the VGA's pace on a real screen, with
// the keyboard, fullscreen and screenshots. run_window opens the display and
// the window and plays the show in it through WindowHost (window_host.h).
#include "host/window/window.h"

#include <SDL.h>
#include <dlfcn.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include "host/exit_codes.h"
#include "host/out_of_memory.h"
#include "host/run.h"
#include "host/script_text.h"
#include "host/signal_guard.h"
#include "host/tune.h"
#include "host/window/audio.h"
#include "host/window/gpu.h"
#include "host/window/pace.h"
#include "host/window/present.h"
#include "host/window/realtime.h"
#include "host/window/sdl.h"
#include "host/window/window_host.h"
#include "host/window/x11.h"
#include "platform/vga.h"

namespace host {
namespace {

bool set(const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
}

// SDL's own log lines and libwayland's would land on standard error
// around ours (e.g. "error: XDG_RUNTIME_DIR is invalid or not set in the
// environment." when a Wayland display cannot be found); they are kept
// from it, the last one remembered for a failure's line.
std::string g_library_said;

extern "C" void on_sdl_log(void*, int, SDL_LogPriority, const char* message) {
    if (message) g_library_said = message;
}

extern "C" void on_wayland_log(const char* format, va_list args) {
    char line[512];
    std::vsnprintf(line, sizeof line, format, args);
    g_library_said = line;
    while (!g_library_said.empty() && g_library_said.back() == '\n') g_library_said.pop_back();
}

// libwayland logs to standard error unless told otherwise before it
// connects; SDL loads the same library later and shares its handler.
void quiet_wayland() {
    void* wayland = ::dlopen("libwayland-client.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!wayland) return;
    using SetHandler = void (*)(void (*)(const char*, va_list));
    if (auto set_handler = reinterpret_cast<SetHandler>(::dlsym(wayland, "wl_log_set_handler_client")))
        set_handler(on_wayland_log);
    // Kept loaded: the handler lives in it.
}

// What SDL is to leave alone or do our way, set before it starts.
void prepare_sdl() {
    // Our own signal handling; the window surface drawn by X's shared-memory
    // images rather than through a software renderer.
    sdl.SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    sdl.SDL_LogSetOutputFunction(on_sdl_log, nullptr);
    sdl.SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // The screen saver is the desktop's business until the show goes
    // fullscreen (keep_awake); SDL would otherwise stop it at start-up.
    sdl.SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    // A TrueColor window: a DirectColor one has a colour map of its own that
    // only a window manager installs (without one, under Xvfb, it shows black).
    setenv("SDL_VIDEO_X11_NODIRECTCOLOR", "1", 0);
    // With no session bus to be found (no address given, none at the usual
    // place in XDG_RUNTIME_DIR), D-Bus would start dbus-launch (searched for
    // in every folder of PATH) to make one for us alone; SDL would use it
    // only for input methods and the screen saver of a desktop, which has a
    // bus of its own.
    if (!set("DBUS_SESSION_BUS_ADDRESS")) {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        struct stat st {};
        const bool bus_there = runtime && *runtime && ::stat((std::string(runtime) + "/bus").c_str(), &st) == 0;
        if (!bus_there) setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 0);
    }
}

bool real_display() {
    const char* driver = sdl.SDL_GetCurrentVideoDriver();
    if (!driver) return false;
    for (const char* none : {"offscreen", "dummy", "evdev"})
        if (std::strcmp(driver, none) == 0) return false;
    return true;
}

// The displays that were named and would not open, as the line says them.
std::string displays_named() {
    std::string names;
    if (set("DISPLAY")) names = "the X display " + quoted(std::getenv("DISPLAY"));
    if (set("WAYLAND_DISPLAY"))
        names += (names.empty() ? "" : " or ") + std::string("the Wayland display ") +
                 quoted(std::getenv("WAYLAND_DISPLAY"));
    return names;
}

constexpr const char* kOtherWays = "use --headless, or --record FILE for a video";

// Only a real display will do: not SDL's offscreen or dummy drivers, and
// only the kinds whose display is named, so that nothing probes (and
// prints messages of its own) where there is none.
bool open_display() {
    const bool driver_chosen = set("SDL_VIDEODRIVER");
    const bool x11 = set("DISPLAY"), wayland = set("WAYLAND_DISPLAY");
    if (!driver_chosen && !x11 && !wayland) {
        std::cerr << "zorvex: no display to open a window on (no X11 or Wayland); " << kOtherWays << '\n';
        return false;
    }
    if (!driver_chosen) sdl.SDL_SetHint(SDL_HINT_VIDEODRIVER, x11 && wayland ? "x11,wayland" : x11 ? "x11" : "wayland");
    const char* chosen = std::getenv("SDL_VIDEODRIVER");
    if (driver_chosen ? std::strstr(chosen, "wayland") != nullptr : wayland) quiet_wayland();
    const bool opened = sdl.SDL_Init(SDL_INIT_VIDEO) == 0;
    if (!opened || !real_display()) {
        const std::string error = opened ? "" : sdl.SDL_GetError();
        if (says_out_of_memory(error) || says_out_of_memory(g_library_said))
            std::cerr << "zorvex: not enough memory to open the display\n";
        else if (driver_chosen)
            std::cerr << "zorvex: no display to open a window on with SDL_VIDEODRIVER="
                      << quoted(std::getenv("SDL_VIDEODRIVER")) << "; " << kOtherWays << '\n';
        else
            std::cerr << "zorvex: cannot open a window on " << displays_named() << "; " << kOtherWays << '\n';
        sdl.SDL_Quit();
        return false;
    }
    if (const char* driver = sdl.SDL_GetCurrentVideoDriver(); driver && std::strcmp(driver, "x11") == 0) watch_x11();
    return true;
}

struct Screen {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    std::unique_ptr<Presenter> presenter;
};

SDL_Window* open_window(int w, int h, bool fullscreen) {
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN;
    if (fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    return sdl.SDL_CreateWindow("zorvex", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
}

// The window's size at --scale, else at the largest whole multiple that
// leaves room on the desktop.
SDL_Point window_size(const Options& options) {
    const int base_w = 320;
    const int base_h = options.square_pixels ? 200 : 240;
    int scale = options.scale;
    if (scale == 0) {
        SDL_Rect usable{};
        scale = sdl.SDL_GetDisplayUsableBounds(0, &usable) == 0
                    ? default_window_scale(usable.w, usable.h, base_w, base_h)
                    : 3;
    }
    return {base_w * scale, base_h * scale};
}

// The window (hidden until it is ready) with a hardware renderer where one
// is wanted and found, else with its own surface and our scaler.
bool open_screen(const Options& options, const Presentation& how, Screen& screen) {
    const SDL_Point size = window_size(options);
    if (how.how == Present::Gpu) {
        std::string why;
        screen.window = open_window(size.x, size.y, options.fullscreen);
        if (screen.window) screen.renderer = create_gpu_renderer(screen.window, options.pace_display, how.gpu_forced, why);
        if (screen.renderer) {
            screen.presenter =
                make_gpu_presenter(screen.renderer, options.square_pixels, options.pace_display, options.look);
            return true;
        }
        if (how.gpu_forced) std::cerr << "zorvex: no hardware renderer (" << why << "); using the window surface\n";
        if (screen.window) sdl.SDL_DestroyWindow(screen.window);
    }
    screen.window = open_window(size.x, size.y, options.fullscreen);
    if (!screen.window) {
        const std::string error = sdl.SDL_GetError();
        if (says_out_of_memory(error))
            std::cerr << "zorvex: not enough memory to open a window\n";
        else
            std::cerr << "zorvex: cannot open a window: " << error << '\n';
        sdl.SDL_Quit();
        return false;
    }
    screen.presenter = make_surface_presenter(screen.window, options.square_pixels, options.look);
    return true;
}

// The VGA's own rate, or with --pace display the display's refresh.
double frame_rate(const Options& options, SDL_Window* window) {
    if (!options.pace_display) return pc::kFrameHz;
    SDL_DisplayMode mode{};
    const int display = sdl.SDL_GetWindowDisplayIndex(window);
    return sdl.SDL_GetCurrentDisplayMode(display < 0 ? 0 : display, &mode) == 0 && mode.refresh_rate > 0
               ? mode.refresh_rate
               : 60.0;
}

void show_window(const Options& options, SDL_Window* window) {
    sdl.SDL_SetWindowMinimumSize(window, 160, 120);
    sdl.SDL_StopTextInput();
    if (options.fullscreen) sdl.SDL_ShowCursor(SDL_DISABLE);
    keep_awake(options.fullscreen);
    sdl.SDL_ShowWindow(window);
}

int play(const Options& options, Screen& screen, double frame_hz, bool realtime, TunePlayer* tune) {
    std::optional<WindowAudio> audio;
    if (tune && !options.mute) audio.emplace(*tune, frame_hz, std::cerr);
    WindowHost host(screen.window, *screen.presenter, options, frame_hz, audio ? &*audio : nullptr);
    int code = kExitFailed;
    try {
        code = run_program_telling(host, options.memory_kib * 1024);
    } catch (const std::exception& e) {
        if (says_out_of_memory(e.what()))
            std::cerr << "zorvex: not enough memory to show the window (" << e.what() << ")\n";
        else
            std::cerr << "zorvex: the window failed: " << e.what() << '\n';
        code = kExitFailed;
    }
    if (host.write_failed()) code = kExitFailed;  // a screenshot could not be written
    if (options.stats)
        print_pace_stats(host.stats(), frame_hz,
                         !options.pace_display       ? "VGA"
                         : host.locked_to_refresh() ? "display (locked to its refresh)"
                                                    : "display (by the clock)",
                         screen.presenter->name(), realtime);
    return code;
}

void close_screen(Screen& screen) {
    screen.presenter.reset();
    // A window that X already destroyed is left alone: destroying it again
    // would be an error that SDL's shutdown hands to Xlib's default handler
    // (a dump and exit code 1). The process ends next; X forgets the rest.
    if (x11_window_lost()) return;
    if (screen.renderer) sdl.SDL_DestroyRenderer(screen.renderer);
    sdl.SDL_DestroyWindow(screen.window);
    sdl.SDL_Quit();
}

}  // namespace

int run_window(const Options& options) {
    std::string why;
    const std::optional<Presentation> how =
        choose_presentation(options.present, std::getenv("ZORVEX_PRESENT"), graphics_card_may_exist, why);
    if (!how) {
        std::cerr << "zorvex: " << why << '\n';
        return kExitUsage;
    }
    // The tune is read before anything opens: a file given that is no tune
    // is refused as any other input is.
    TuneChoice tune;
    if (!take_run_tune(options.tune_path, options.mute, tune)) return kExitFailed;
    // A stop signal from here on ends the show at the program's next call.
    SignalGuard signals = SignalGuard::stopping_run();
    if (!load_sdl(why)) {
        if (says_out_of_memory(why))
            std::cerr << "zorvex: not enough memory to load SDL2 (" << why << ")\n";
        else
            std::cerr << "zorvex: the window needs the SDL2 library (" << why << "); " << kOtherWays << '\n';
        return kExitFailed;
    }
    wake_on_time();
    prepare_sdl();
    if (!open_display()) return kExitFailed;
    Screen screen;
    try {
        if (!open_screen(options, *how, screen)) return kExitFailed;
    } catch (const std::bad_alloc&) {
        std::cerr << "zorvex: not enough memory to open a window\n";
        return kExitFailed;
    }
    const double frame_hz = frame_rate(options, screen.window);
    show_window(options, screen.window);
    const bool realtime = request_realtime();
    const int code = play(options, screen, frame_hz, realtime, tune.player.get());
    if (realtime) end_realtime();
    close_screen(screen);
    return code;
}

}  // namespace host
