// Putting the stand-in PC's screen into the window: either through the
// window's own surface with our crisp scaler, redrawing and sending only the
// rows that changed (cheapest where there is no graphics hardware), or
// through a hardware renderer that scales on the graphics card.
#pragma once
#include <SDL.h>

#include <cstdint>
#include <memory>
#include <string>

#include "host/look.h"
#include "host/screen.h"

namespace host {

class Presenter {
public:
    virtual ~Presenter() = default;
    // Draws a frame as far as it can ahead of its time on the screen.
    virtual void prepare(const Snapshot& screen) = 0;
    // Puts what prepare drew on the screen.
    virtual void show() = 0;
    // The window has a new size: the next frame is drawn anew, bars and all.
    virtual void resized() = 0;
    // The window lost what it showed: the next show sends everything again.
    virtual void exposed() = 0;
    // Whether show waits for the display's refresh.
    virtual bool waits_for_refresh() const = 0;
    virtual const char* name() const = 0;
    // Once after the picture's height changed in a way that keeps it from
    // showing the look asked for: a line saying so (else empty).
    std::string take_note() { return std::move(note_); }

protected:
    // Notes when the look asked for cannot be shown at `height` rows.
    void check_look(Look wanted, int height) {
        const bool fits = look_for_height(wanted, height) == wanted;
        if (!fits && height != noted_height_)
            note_ = "zorvex: the VGA look needs a picture at least " + std::to_string(kVgaLookMinHeight) +
                    " pixels tall; at " + std::to_string(height) +
                    " the crisp look stands in (a taller window, or F11 for fullscreen)";
        noted_height_ = fits ? 0 : height;
    }

private:
    std::string note_;
    int noted_height_ = 0;
};

// Square pixels: the picture keeps the shape of its own pixels; else it is
// shown at 4:3 like on a VGA monitor.
std::unique_ptr<Presenter> make_surface_presenter(SDL_Window* window, bool square_pixels, Look look);
std::unique_ptr<Presenter> make_gpu_presenter(SDL_Renderer* renderer, bool square_pixels, bool waits_for_refresh,
                                              Look look);

// A renderer for the window that draws on graphics hardware, or nullptr with
// the reason in `why`; OpenGL that renders in software counts as none unless
// `accept_software`.
SDL_Renderer* create_gpu_renderer(SDL_Window* window, bool vsync, bool accept_software, std::string& why);

}  // namespace host
