// What a key press does on the stand-in PC: a key for its keyboard buffer,
// as the BIOS of a PC with a US keyboard stores it, or one of the host's own
// keys, which never reach the program. Shared by every front end that takes
// keys from a person (the window, the web page); keys are named by their
// place on the keyboard, as USB HID usages (the numbers SDL's scancodes
// have) or by the names a browser's KeyboardEvent.code gives them.
#pragma once
#include <cstdint>
#include <string_view>

namespace host {

// A physical key: its USB HID keyboard usage (page 7), 0 for none.
using KeyCode = uint16_t;

namespace key {
constexpr KeyCode kC = 0x06;
constexpr KeyCode kEnter = 0x28;
constexpr KeyCode kEscape = 0x29;
constexpr KeyCode kSpace = 0x2C;
constexpr KeyCode kF11 = 0x44;
constexpr KeyCode kF12 = 0x45;
constexpr KeyCode kPause = 0x48;
constexpr KeyCode kNumpadEnter = 0x58;
}  // namespace key

// The modifier state of a key press, one bit each.
enum KeyModifier : uint8_t {
    kModShift = 1,
    kModCtrl = 2,
    kModAlt = 4,     // AltGr counts as Alt
    kModCaps = 8,    // Caps Lock on
    kModNum = 16,    // Num Lock on
};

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

// As in the BIOS, Alt goes before Ctrl, and Ctrl before Shift; Caps Lock
// turns letters only, Num Lock the keypad (Shift turns it the other way).
KeyPress classify_key(KeyCode key, uint8_t modifiers);

// The key a browser names `code` ("KeyA", "Digit1", "Enter", "Numpad7",
// "F12", ...), or 0 for a key the PC does not have.
KeyCode key_for_code(std::string_view code);

}  // namespace host
