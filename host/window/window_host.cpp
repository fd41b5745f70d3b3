/*
 * Drives the show in an SDL window. Each retrace snapshots the screen, prepares the picture,
 * sleeps until the frame is due and puts it up, then drains SDL's events into the BIOS key buffer
 * or the window's own actions. Key polls and key waits use the same event path and share quit_
 * with it. Closing the window only sets quit_; check_stop turns that, or a caught signal, into a
 * pc::HostStop exception that unwinds out of the call.
 */
#include "host/window/window_host.h"

#include <algorithm>
#include <cstdio>
#include <iostream>

#include "host/clock.h"
#include "host/exit_codes.h"
#include "host/signal_guard.h"
#include "host/window/keys.h"
#include "host/window/sdl.h"
#include "host/window/x11.h"
#include "platform/cp437.h"
#include "platform/keyboard.h"
#include "platform/vga.h"

namespace host {
namespace {

constexpr int64_t kPumpIntervalNs = 1000000;

// Sleeps until `when` on the monotonic clock; returns early on a signal.
void sleep_until(int64_t when) {
    // The deadline is absolute, so sleeping again after an early wake adds no delay.
    while (!signals_caught() && !sleep_until_ns(when)) {
    }
}

}  // namespace

void keep_awake(bool on) {
    if (on)
        sdl.SDL_DisableScreenSaver();
    else
        sdl.SDL_EnableScreenSaver();
}

WindowHost::WindowHost(SDL_Window* window, Presenter& presenter, const Options& options, double frame_hz,
                       WindowAudio* audio)
    : window_(window),
      presenter_(presenter),
      audio_(audio),
      clock_(frame_hz),
      fullscreen_(options.fullscreen),
      pace_display_(options.pace_display) {}

void WindowHost::retrace_start(uint32_t frame) {
    check_stop();
    // The frame's sound goes into the queue as its picture is drawn, so
    // both come out together.
    if (audio_) audio_->retrace(frame);
    present(frame, true);
    // Right after the frame went up: what came in meanwhile reaches the
    // program's next key test without another look at the display.
    pump();
}

void WindowHost::poll_input() {
    check_stop();
    // A program testing for keys in a tight loop calls this constantly; within 1 ms of the last
    // pump the display is left alone.
    if (monotonic_ns() - last_pump_ns_ >= kPumpIntervalNs) pump();
}

void WindowHost::wait_for_key() {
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
            // After a stall the missed redraws are dropped: with a period of 14 ms, next at 100
            // and now at 130, next becomes 114, still past, so it moves to 144.
            if (next < now) next = now + clock_.period_ns();
            continue;
        }
        SDL_Event e;
        // The division cuts to whole milliseconds, so 0.4 ms left would give a timeout of 0 and a
        // busy loop; the added 1 makes it 1 ms.
        if (sdl.SDL_WaitEventTimeout(&e, int((next - now) / 1000000) + 1)) {
            // This event has already left SDL's queue, so pump would not see it.
            handle(e);
            pump();
        }
    }
    // The wait can last any time and its frames were not reported to the clock, so the next timed
    // frame must not be held to the old schedule.
    clock_.restart();
}

void WindowHost::text_line(std::string_view cp437) { std::cerr << pc::cp437_to_utf8(cp437) << '\n'; }

void WindowHost::check_stop() {
    if (x11_window_lost() && !quit_) {
        std::cerr << "zorvex: the window was closed from outside\n";
        quit_ = true;
    }
    if (signals_caught() || quit_) throw pc::HostStop{kExitInterrupted};
}

void WindowHost::pump() {
    last_pump_ns_ = monotonic_ns();
    // One look at the display, then the events it brought (each
    // SDL_PollEvent would look again).
    sdl.SDL_PumpEvents();
    SDL_Event e;
    while (sdl.SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) handle(e);
    check_stop();
}

void WindowHost::handle(const SDL_Event& e) {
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

void WindowHost::key(const SDL_KeyboardEvent& k) {
    const KeyPress press = classify_key(sdl_key(k.keysym.scancode), sdl_modifiers(k.keysym.mod));
    switch (press.action) {
    case KeyAction::Store:
        pc::key_push(press.character, press.scan);  // a full buffer drops it, as the BIOS does
        break;
    case KeyAction::CtrlBreak:
        // Auto-repeat counts for stored keys only; a held Alt+Enter would otherwise flip the
        // window back and forth.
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
void WindowHost::present(uint32_t frame, bool timed) {
    // Drawing comes before the sleep, so only show() is left when the frame falls due.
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
    // A signal cuts the sleep short; without this check the frame would go up early.
    check_stop();
    const int64_t start = monotonic_ns();
    presenter_.show();
    const int64_t end = monotonic_ns();
    clock_.shown(frame, due, start);
    // The time show() returns tells of the display's rhythm only when it waits for the refresh.
    if (pace_display_ && presenter_.waits_for_refresh()) clock_.refresh_presented(frame, start, end);
}

void WindowHost::toggle_fullscreen() {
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

void WindowHost::screenshot() {
    // Once a frame has been drawn its snapshot is reused, so the file matches the picture put up,
    // not what the program has changed since.
    if (!have_snapshot_) take_snapshot(pc::frame_number(), snapshot_);
    have_snapshot_ = true;
    // A later save that succeeds does not clear the flag.
    if (screenshots_.save(snapshot_, std::cerr) == ShotResult::WriteFailed) write_failed_ = true;
}

void print_pace_stats(const PaceStats& s, double hz, const char* pace, const char* path, bool realtime) {
    const double seconds = s.frames > 1 ? double(s.last_shown_ns - s.first_shown_ns) / 1e9 : 0.0;
    // N frames span N - 1 intervals: 141 frames over 2 s give 140 / 2 = 70 Hz. With fewer than two
    // frames both figures are 0.
    const double rate = seconds > 0 ? double(s.frames - 1) / seconds : 0.0;
    char line[320];
    std::snprintf(line, sizeof line,
                  "zorvex: %llu frames presented in %.2f s (%.3f Hz; %s pace at %.4f Hz, %s%s), "
                  "%llu late by over 1 ms, worst lateness %.3f ms (frame %u), %llu clock restarts\n",
                  static_cast<unsigned long long>(s.frames), seconds, rate, pace, hz, path,
                  realtime ? ", real-time priority" : "",
                  static_cast<unsigned long long>(s.late), double(std::max<int64_t>(0, s.worst_late_ns)) / 1e6,
                  s.worst_frame, static_cast<unsigned long long>(s.resyncs));
    std::cerr << line;
}

}  // namespace host
