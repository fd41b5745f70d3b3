// The seam between the stand-in PC and whatever shows it on a real computer.
// The PC calls these at the points where the program touches the machine; a
// front end (headless, window, recorder) implements them.
#pragma once
#include <cstdint>
#include <string_view>

namespace pc {

class Host {
public:
    virtual ~Host() = default;
    // The clock has just moved to the start of retrace `frame` (1 = the first
    // retrace after the program started). The screen is as the program left it.
    virtual void retrace_start(uint32_t frame) = 0;
    // The program tests or reads the keyboard: a chance to take in new input.
    // Asked only of hosts that say they take input there (the picture
    // decoder tests the keyboard after every code, so the test stays cheap
    // for hosts that feed keys only at retraces).
    virtual bool polls_input() const { return false; }
    virtual void poll_input() {}
    // The program waits for a key that is not there; a host that can deliver
    // none must end the run (throw HostStop).
    virtual void wait_for_key() = 0;
    // A line of text was written to the screen (code page 437, no line end).
    virtual void text_line(std::string_view) {}
    // The BIOS has just set a video mode (03h or 13h).
    virtual void mode_set(uint8_t) {}
};

// The host in charge; none (nullptr) means a bare machine for unit tests,
// where retraces pass without anyone watching.
void set_host(Host* host);
Host* host();

// Thrown to end the program: the exit code of a DOS program end.
struct ProgramEnd {
    int code;
};

// Thrown by a host that stops a run from outside (frame limit, window closed).
struct HostStop {
    int code;
};

// Puts the whole machine back into its power-on state: text mode with a blank
// screen, empty keyboard buffer, default heap, no open files, clock at 0.
void reset();

}  // namespace pc
