// The window's sound: the tune rendered retrace by retrace on the show's
// clock and queued to SDL's audio device, whose own thread is the one
// more the window has for it. No device means no sound and one line.
#pragma once
#include <SDL.h>

#include <cstdint>
#include <ostream>

#include "host/tune.h"

namespace host {

class WindowAudio {
public:
    // Opens the device for `tune` at the window's retrace rate (at 70.0863
    // Hz, 48,000 samples a second; at another pace the tune runs with the
    // show, slower or faster). Without a device, one line to `err` and
    // silence. SDL is loaded and the display open.
    WindowAudio(TunePlayer& tune, double frame_hz, std::ostream& err);
    ~WindowAudio();
    WindowAudio(const WindowAudio&) = delete;
    WindowAudio& operator=(const WindowAudio&) = delete;

    // The retrace's samples, rendered from the DAC as the program left it,
    // go to the end of the device's queue.
    void retrace(uint32_t frame);

    bool playing() const { return device_ != 0; }

private:
    TunePlayer& tune_;
    SDL_AudioDeviceID device_ = 0;
    uint32_t most_queued_bytes_ = 0;  // more than this behind: the queue starts anew
    uint32_t lead_bytes_ = 0;         // the silence queued ahead of the first retrace
};

}  // namespace host
