// zorvex.exe in a window: the show at the VGA's pace on a real screen, with
// the keyboard, fullscreen and screenshots.
#include <SDL.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <signal.h>
#include <unistd.h>
#ifdef __linux__
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "files/output.h"
#include "host/clock.h"
#include "host/png.h"
#include "host/run.h"
#include "host/scaler.h"
#include "host/screen.h"
#include "host/signal_guard.h"
#include "host/window/window.h"
#include "host/window/keys.h"
#include "host/window/pace.h"
#include "host/window/present.h"
#include "host/window/sdl.h"
#include "host/window/x11.h"
#include "platform/cp437.h"
#include "platform/host.h"
#include "platform/keyboard.h"
#include "platform/vga.h"

namespace host {
namespace {

constexpr int kExitInterrupted = 255;  // like a DOS program stopped by Ctrl-Break
constexpr int64_t kPumpIntervalNs = 1000000;

// Sleeps until `when` on the monotonic clock; returns early on a signal.
void sleep_until(int64_t when) {
    while (!signals_caught() && !sleep_until_ns(when)) {
    }
}

// A fullscreen show keeps the screen awake; a window leaves the screen
// saver to the desktop, as other windows do.
void keep_awake(bool on) {
    if (on)
        sdl.SDL_DisableScreenSaver();
    else
        sdl.SDL_EnableScreenSaver();
}

class WindowHost final : public pc::Host {
public:
    WindowHost(SDL_Window* window, Presenter& presenter, const Options& options, double frame_hz)
        : window_(window),
          presenter_(presenter),
          clock_(frame_hz),
          fullscreen_(options.fullscreen),
          pace_display_(options.pace_display) {}

    void retrace_start(uint32_t frame) override {
        check_stop();
        present(frame, true);
        // Right after the frame went up: what came in meanwhile reaches the
        // program's next key test without another look at the display.
        pump();
    }

    bool polls_input() const override { return true; }
    void poll_input() override {
        check_stop();
        if (monotonic_ns() - last_pump_ns_ >= kPumpIntervalNs) pump();
    }

    void wait_for_key() override {
        // The machine waits for a key; the screen stays up (and the cursor
        // blinks on) meanwhile.
        uint32_t blink_frame = pc::frame_number();
        int64_t next = monotonic_ns() + clock_.period_ns();
        while (pc::keys_waiting() == 0 && !pc::break_pending()) {
            check_stop();
            const int64_t now = monotonic_ns();
            if (now >= next) {
                present(++blink_frame, false);
                next += clock_.period_ns();
                if (next < now) next = now + clock_.period_ns();
                continue;
            }
            SDL_Event e;
            if (sdl.SDL_WaitEventTimeout(&e, int((next - now) / 1000000) + 1)) {
                handle(e);
                pump();
            }
        }
        clock_.restart();
    }

    void text_line(std::string_view cp437) override { std::cerr << pc::cp437_to_utf8(cp437) << '\n'; }

    const PaceStats& stats() const { return clock_.stats(); }
    bool locked_to_refresh() const { return clock_.locked_to_refresh(); }
    bool write_failed() const { return write_failed_; }

private:
    void check_stop() {
        if (x11_window_lost() && !quit_) {
            std::cerr << "zorvex: the window was closed from outside\n";
            quit_ = true;
        }
        if (signals_caught() || quit_) throw pc::HostStop{kExitInterrupted};
    }

    void pump() {
        last_pump_ns_ = monotonic_ns();
        // One look at the display, then the events it brought (each
        // SDL_PollEvent would look again).
        sdl.SDL_PumpEvents();
        SDL_Event e;
        while (sdl.SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) handle(e);
        check_stop();
    }

    void handle(const SDL_Event& e) {
        switch (e.type) {
        case SDL_QUIT:
            quit_ = true;
            break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) presenter_.resized();
            if (e.window.event == SDL_WINDOWEVENT_EXPOSED) presenter_.exposed();
            if (e.window.event == SDL_WINDOWEVENT_CLOSE) quit_ = true;
            break;
        case SDL_RENDER_TARGETS_RESET:
        case SDL_RENDER_DEVICE_RESET:
            presenter_.exposed();
            break;
        case SDL_KEYDOWN:
            key(e.key);
            break;
        default:
            break;
        }
    }

    void key(const SDL_KeyboardEvent& k) {
        const KeyPress press = classify_key(sdl_key(k.keysym.scancode), sdl_modifiers(k.keysym.mod));
        switch (press.action) {
        case KeyAction::Store:
            pc::key_push(press.character, press.scan);  // a full buffer drops it, as the BIOS does
            break;
        case KeyAction::CtrlBreak:
            if (!k.repeat) pc::key_ctrl_break();
            break;
        case KeyAction::ToggleFullscreen:
            if (!k.repeat) toggle_fullscreen();
            break;
        case KeyAction::Screenshot:
            if (!k.repeat) screenshot();
            break;
        case KeyAction::None:
            break;
        }
    }

    // Draws `frame` ahead of time, waits for its time (timed) and shows it.
    void present(uint32_t frame, bool timed) {
        take_snapshot(frame, snapshot_);
        have_snapshot_ = true;
        presenter_.prepare(snapshot_);
        if (std::string note = presenter_.take_note(); !note.empty()) std::cerr << note << '\n';
        if (!timed) {
            presenter_.show();
            return;
        }
        const int64_t due = clock_.due(frame, monotonic_ns());
        sleep_until(due);
        check_stop();
        const int64_t start = monotonic_ns();
        presenter_.show();
        const int64_t end = monotonic_ns();
        clock_.shown(frame, due, start);
        if (pace_display_ && presenter_.waits_for_refresh()) clock_.refresh_presented(frame, start, end);
    }

    void toggle_fullscreen() {
        fullscreen_ = !fullscreen_;
        if (sdl.SDL_SetWindowFullscreen(window_, fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
            std::cerr << "zorvex: cannot switch fullscreen: " << sdl.SDL_GetError() << '\n';
            fullscreen_ = !fullscreen_;
            return;
        }
        sdl.SDL_ShowCursor(fullscreen_ ? SDL_DISABLE : SDL_ENABLE);
        keep_awake(fullscreen_);
        presenter_.resized();
    }

    // What the screen showed at the last retrace, at the PC's own resolution.
    void screenshot() {
        if (!have_snapshot_) take_snapshot(pc::frame_number(), snapshot_);
        have_snapshot_ = true;
        for (int n = next_shot_; n <= 9999; ++n) {
            char name[32];
            std::snprintf(name, sizeof name, "zorvex-%04d.png", n);
            // Claim the name first, so that no earlier screenshot is overwritten.
            const int fd = ::open(name, O_WRONLY | O_CREAT | O_EXCL, 0644);
            if (fd < 0) {
                if (errno == EEXIST) continue;
                std::cerr << "zorvex: cannot write a screenshot here: " << std::strerror(errno) << '\n';
                write_failed_ = true;
                return;
            }
            ::close(fd);
            next_shot_ = n + 1;
            std::string error;
            if (!files::write_file(name, snapshot_png(snapshot_), error)) {
                ::unlink(name);
                std::cerr << "zorvex: " << error << '\n';
                write_failed_ = true;
                return;
            }
            std::cerr << "zorvex: screenshot " << name << " (" << snapshot_.width << 'x' << snapshot_.height
                      << (snapshot_.graphics ? ", mode 13h" : ", text mode") << ")\n";
            return;
        }
        std::cerr << "zorvex: no free screenshot name left (zorvex-0001.png to zorvex-9999.png)\n";
    }

    SDL_Window* window_;
    Presenter& presenter_;
    RetraceClock clock_;
    bool fullscreen_;
    bool pace_display_;
    bool quit_ = false;
    int64_t last_pump_ns_ = 0;
    Snapshot snapshot_;
    bool have_snapshot_ = false;
    int next_shot_ = 1;
    bool write_failed_ = false;
};

// The frames are shown on time only if the program wakes on time: on a busy
// machine an ordinary process can wait milliseconds for a core. Where the
// system allows it, the thread that paces the show asks for a low real-time
// priority; it sleeps nearly all of every frame, and a limit on the CPU time
// it may take without sleeping guards against it ever holding a core.
// ZORVEX_REALTIME=0 leaves the scheduling as it is.
bool request_realtime() {
#ifdef __linux__
    const char* env = std::getenv("ZORVEX_REALTIME");
    if (env && std::strcmp(env, "0") == 0) return false;
    rlimit limit{};
    if (getrlimit(RLIMIT_RTTIME, &limit) == 0) {
        constexpr rlim_t kRunWithoutSleepUs = 200000;
        if (limit.rlim_max == RLIM_INFINITY || limit.rlim_max > kRunWithoutSleepUs) {
            limit.rlim_cur = kRunWithoutSleepUs;
            if (limit.rlim_max == RLIM_INFINITY) limit.rlim_max = 2 * kRunWithoutSleepUs;
            setrlimit(RLIMIT_RTTIME, &limit);
        }
    }
    // Over the limit, the kernel sends SIGXCPU: the thread goes back to
    // ordinary scheduling and the show goes on.
    struct sigaction sa {};
    sa.sa_handler = [](int) {
        sched_param ordinary{};
        sched_setscheduler(0, SCHED_OTHER, &ordinary);
    };
    sigemptyset(&sa.sa_mask);
    sigaction(SIGXCPU, &sa, nullptr);
    sched_param param{};
    param.sched_priority = 1;
    return sched_setscheduler(0, SCHED_RR | SCHED_RESET_ON_FORK, &param) == 0;
#else
    return false;
#endif
}

void end_realtime() {
#ifdef __linux__
    sched_param param{};
    sched_setscheduler(0, SCHED_OTHER, &param);
#endif
}

// Whether a graphics card may be there to render with: a DRM render node,
// and nothing in the environment that asks OpenGL for software rendering.
// Without one, probing for a renderer would only load OpenGL in software
// (tens of megabytes, a thread a core, a shader cache in the home folder).
bool hardware_may_exist() {
    for (const char* soft : {"LIBGL_ALWAYS_SOFTWARE", "GALLIUM_DRIVER"}) {
        const char* v = std::getenv(soft);
        if (!v || !*v) continue;
        if (std::strcmp(soft, "LIBGL_ALWAYS_SOFTWARE") == 0 && std::strcmp(v, "0") != 0) return false;
        if (std::strcmp(soft, "GALLIUM_DRIVER") == 0 &&
            (std::strcmp(v, "llvmpipe") == 0 || std::strcmp(v, "softpipe") == 0 || std::strcmp(v, "swrast") == 0))
            return false;
    }
    DIR* dri = ::opendir("/dev/dri");
    if (!dri) return false;
    bool found = false;
    while (const dirent* e = ::readdir(dri))
        if (std::strncmp(e->d_name, "renderD", 7) == 0) found = true;
    ::closedir(dri);
    return found;
}

bool real_display() {
    const char* driver = sdl.SDL_GetCurrentVideoDriver();
    if (!driver) return false;
    for (const char* none : {"offscreen", "dummy", "evdev"})
        if (std::strcmp(driver, none) == 0) return false;
    return true;
}

SDL_Window* open_window(int w, int h, bool fullscreen) {
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN;
    if (fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    return sdl.SDL_CreateWindow("zorvex", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
}

void print_stats(const PaceStats& s, double hz, const char* pace, const char* path, bool realtime) {
    const double seconds = s.frames > 1 ? double(s.last_shown_ns - s.first_shown_ns) / 1e9 : 0.0;
    const double rate = seconds > 0 ? double(s.frames - 1) / seconds : 0.0;
    char line[320];
    std::snprintf(line, sizeof line,
                  "zorvex: %llu frames presented in %.2f s (%.3f Hz; %s pace at %.4f Hz, %s%s), "
                  "%llu late by over 1 ms, worst lateness %.3f ms (frame %u), %llu clock restarts\n",
                  static_cast<unsigned long long>(s.frames), seconds, rate, pace, hz, path,
                  realtime ? ", real-time priority" : "",
                  static_cast<unsigned long long>(s.late), double(std::max<int64_t>(0, s.worst_late_ns)) / 1e6, s.worst_frame,
                  static_cast<unsigned long long>(s.resyncs));
    std::cerr << line;
}

}  // namespace

int run_window(const Options& options) {
    // How the picture reaches the screen: --present, or ZORVEX_PRESENT
    // (auto, gpu, software; surface is taken for software).
    Present present = options.present;
    if (const char* env = std::getenv("ZORVEX_PRESENT"); env && *env && present == Present::Auto) {
        const std::string want = env;
        if (want == "gpu") {
            present = Present::Gpu;
        } else if (want == "software" || want == "surface") {
            present = Present::Software;
        } else if (want != "auto") {
            std::cerr << "zorvex: ZORVEX_PRESENT wants auto, gpu or software, not '" << want << "'\n";
            return 2;
        }
    }
    if (present == Present::Auto) present = hardware_may_exist() ? Present::Gpu : Present::Software;
    const bool gpu_forced = options.present == Present::Gpu ||
                            (std::getenv("ZORVEX_PRESENT") && std::strcmp(std::getenv("ZORVEX_PRESENT"), "gpu") == 0);

    std::string why;
    if (!load_sdl(why)) {
        std::cerr << "zorvex: the window needs the SDL2 library (" << why
                  << "); use --headless, or --record FILE for a video\n";
        return 1;
    }
    // SIGINT and SIGTERM end the show at the program's next call.
    SignalGuard signals({SIGINT, SIGTERM});
#ifdef __linux__
    prctl(PR_SET_TIMERSLACK, 1000UL);  // wake within microseconds of the retrace time
#endif
    // Our own signal handling; the window surface drawn by X's shared-memory
    // images rather than through a software renderer.
    sdl.SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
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
    if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        struct stat st {};
        const bool bus_there = runtime && *runtime && ::stat((std::string(runtime) + "/bus").c_str(), &st) == 0;
        if (!bus_there) setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 0);
    }
    // Only a real display will do: not SDL's offscreen or dummy drivers, and
    // no probing that would print messages of its own when there is none.
    const char* driver_env = std::getenv("SDL_VIDEODRIVER");
    const bool driver_chosen = driver_env && *driver_env;
    const bool x11 = std::getenv("DISPLAY") && *std::getenv("DISPLAY");
    const bool wayland = std::getenv("WAYLAND_DISPLAY") && *std::getenv("WAYLAND_DISPLAY");
    if (!driver_chosen) sdl.SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,wayland");
    if ((!driver_chosen && !x11 && !wayland) || sdl.SDL_Init(SDL_INIT_VIDEO) != 0 || !real_display()) {
        std::cerr << "zorvex: no display to open a window on (no X11 or Wayland); "
                     "use --headless, or --record FILE for a video\n";
        sdl.SDL_Quit();
        return 1;
    }
    if (const char* driver = sdl.SDL_GetCurrentVideoDriver(); driver && std::strcmp(driver, "x11") == 0) watch_x11();

    const int base_w = 320;
    const int base_h = options.square_pixels ? 200 : 240;
    int scale = options.scale;
    if (scale == 0) {
        SDL_Rect usable{};
        scale = sdl.SDL_GetDisplayUsableBounds(0, &usable) == 0
                    ? default_window_scale(usable.w, usable.h, base_w, base_h)
                    : 3;
    }
    const int window_w = base_w * scale;
    const int window_h = base_h * scale;

    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    std::unique_ptr<Presenter> presenter;
    if (present == Present::Gpu) {
        window = open_window(window_w, window_h, options.fullscreen);
        if (window) renderer = create_gpu_renderer(window, options.pace_display, gpu_forced, why);
        if (renderer) {
            presenter = make_gpu_presenter(renderer, options.square_pixels, options.pace_display, options.look);
        } else {
            if (gpu_forced) std::cerr << "zorvex: no hardware renderer (" << why << "); using the window surface\n";
            if (window) sdl.SDL_DestroyWindow(window);
            window = nullptr;
        }
    }
    if (!window) window = open_window(window_w, window_h, options.fullscreen);
    if (!window) {
        std::cerr << "zorvex: cannot open a window: " << sdl.SDL_GetError() << '\n';
        sdl.SDL_Quit();
        return 1;
    }
    if (!presenter) presenter = make_surface_presenter(window, options.square_pixels, options.look);

    double frame_hz = pc::kFrameHz;
    if (options.pace_display) {
        SDL_DisplayMode mode{};
        const int display = sdl.SDL_GetWindowDisplayIndex(window);
        frame_hz = sdl.SDL_GetCurrentDisplayMode(display < 0 ? 0 : display, &mode) == 0 && mode.refresh_rate > 0
                       ? mode.refresh_rate
                       : 60.0;
    }

    sdl.SDL_SetWindowMinimumSize(window, 160, 120);
    sdl.SDL_StopTextInput();
    if (options.fullscreen) sdl.SDL_ShowCursor(SDL_DISABLE);
    keep_awake(options.fullscreen);
    sdl.SDL_ShowWindow(window);
    const bool realtime = request_realtime();

    int code = 1;
    {
        WindowHost watcher(window, *presenter, options, frame_hz);
        try {
            code = run_program_telling(watcher, options.memory_kib * 1024);
        } catch (const std::exception& e) {
            std::cerr << "zorvex: the window failed: " << e.what() << '\n';
            code = 1;
        }
        if (watcher.write_failed()) code = 1;  // a screenshot could not be written
        if (options.stats)
            print_stats(watcher.stats(), frame_hz,
                        !options.pace_display        ? "VGA"
                        : watcher.locked_to_refresh() ? "display (locked to its refresh)"
                                                      : "display (by the clock)",
                        presenter->name(), realtime);
    }
    if (realtime) end_realtime();
    // A window that X already destroyed is left alone: destroying it again
    // would be an error that SDL's shutdown hands to Xlib's default handler
    // (a dump and exit code 1). The process ends next; X forgets the rest.
    if (x11_window_lost()) return code;
    presenter.reset();
    if (renderer) sdl.SDL_DestroyRenderer(renderer);
    sdl.SDL_DestroyWindow(window);
    sdl.SDL_Quit();
    return code;
}

}  // namespace host
