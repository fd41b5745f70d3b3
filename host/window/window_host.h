// The window's side of the stand-in PC: each retrace's screen drawn ahead
// and put up on time, SDL's events in between (keys into the BIOS key
// buffer, Alt+Enter and F11 for fullscreen, F12 for a screenshot, the
// window closed), the screen kept up while the program waits for a key.
#pragma once
#include <SDL.h>

#include <cstdint>
#include <string_view>

#include "host/options.h"
#include "host/screen.h"
#include "host/window/audio.h"
#include "host/window/pace.h"
#include "host/window/present.h"
#include "host/window/screenshot.h"
#include "platform/host.h"

namespace host {

class WindowHost final : public pc::Host {
public:
    // `audio`, when not null, plays the tune with the show.
    WindowHost(SDL_Window* window, Presenter& presenter, const Options& options, double frame_hz,
               WindowAudio* audio = nullptr);

    void retrace_start(uint32_t frame) override;
    bool polls_input() const override { return true; }
    void poll_input() override;
    void wait_for_key() override;
    void text_line(std::string_view cp437) override;

    const PaceStats& stats() const { return clock_.stats(); }
    bool locked_to_refresh() const { return clock_.locked_to_refresh(); }
    bool write_failed() const { return write_failed_; }

private:
    void check_stop();
    void pump();
    void handle(const SDL_Event& e);
    void key(const SDL_KeyboardEvent& k);
    void present(uint32_t frame, bool timed);
    void toggle_fullscreen();
    void screenshot();

    SDL_Window* window_;
    Presenter& presenter_;
    WindowAudio* audio_;
    RetraceClock clock_;
    bool fullscreen_;
    bool pace_display_;
    bool quit_ = false;
    int64_t last_pump_ns_ = 0;
    Snapshot snapshot_;
    bool have_snapshot_ = false;
    Screenshots screenshots_;
    bool write_failed_ = false;
};

// A fullscreen show keeps the screen awake; a window leaves the screen
// saver to the desktop, as other windows do.
void keep_awake(bool on);

// --stats: one line of how the frames were paced.
void print_pace_stats(const PaceStats& s, double hz, const char* pace, const char* path, bool realtime);

}  // namespace host
