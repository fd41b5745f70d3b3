// What a key press in the window does: a key for the stand-in PC's keyboard
// buffer, as the BIOS of a PC with a US keyboard stores it, or one of the
// window's own keys, which never reach the program.
#pragma once
#include <SDL_keycode.h>
#include <SDL_scancode.h>
#include <cstdint>

namespace host {

enum class KeyAction {
    None,              // the PC stores nothing for this key
    Store,             // `character` and `scan` go into the keyboard buffer
    CtrlBreak,         // Ctrl+Break, and Ctrl+C as keyboards today have no Break key
    ToggleFullscreen,  // Alt+Enter, F11
    Screenshot,        // F12
};

struct KeyPress {
    KeyAction action = KeyAction::None;
    uint8_t character = 0;  // 0 for an extended key
    uint8_t scan = 0;
};

// `key` is the physical key; `modifiers` the SDL modifier state (KMOD_SHIFT,
// KMOD_CTRL, KMOD_ALT, KMOD_CAPS, KMOD_NUM). As in the BIOS, Alt goes before
// Ctrl, and Ctrl before Shift; Caps Lock turns letters only, Num Lock the
// keypad (Shift turns it the other way).
KeyPress classify_key(SDL_Scancode key, uint16_t modifiers);

}  // namespace host
