/*
 * Translates a physical key and its modifiers into the word a PC's BIOS would store, or into an
 * action of the window. classify_key first picks out the window's own keys, then finds the key's
 * row in a constant table, chooses one of four columns by the modifiers and has stored() split the
 * word into character and scan code. It keeps no state between calls, so the result depends on the
 * arguments alone.
 */
#include "host/window_keys.h"

namespace host {
namespace {

// A keyboard-buffer word: scan code in the high byte, character in the low.
// 0 means the BIOS stores nothing for the key in that state.
constexpr uint16_t K(uint8_t scan, uint8_t character) { return uint16_t(scan << 8 | character); }
// X(0x3B) for F1 gives 0x3B00. The zero character tells the program to look at the scan code
// instead.
constexpr uint16_t X(uint8_t scan) { return uint16_t(scan << 8); }  // extended: character 0

// How the lock keys affect the choice between the plain and shifted columns. The ctrl and alt
// columns are chosen before this is looked at, so it has no bearing on them.
enum class Kind : uint8_t {
    Plain,   // the columns as they stand
    Letter,  // Caps Lock exchanges the plain and shifted columns
    Keypad,  // Num Lock (or Shift) chooses the plain column, else the shifted one
};

// One key with its word for each modifier state. In Keypad rows, plain holds the digit and shifted
// the cursor key: keypad 7 has 0x4737 in plain and 0x4700 in shifted. A new row has to follow that
// order, or Num Lock works backwards for its key.
struct Row {
    SDL_Scancode key;
    Kind kind;
    uint16_t plain, shifted, ctrl, alt;
};

// The US PC keyboard as the BIOS keyboard handler translates it.
constexpr Row kRows[] = {
    {SDL_SCANCODE_ESCAPE, Kind::Plain, K(0x01, 0x1B), K(0x01, 0x1B), K(0x01, 0x1B), X(0x01)},
    {SDL_SCANCODE_1, Kind::Plain, K(0x02, '1'), K(0x02, '!'), 0, X(0x78)},
    {SDL_SCANCODE_2, Kind::Plain, K(0x03, '2'), K(0x03, '@'), X(0x03), X(0x79)},
    {SDL_SCANCODE_3, Kind::Plain, K(0x04, '3'), K(0x04, '#'), 0, X(0x7A)},
    {SDL_SCANCODE_4, Kind::Plain, K(0x05, '4'), K(0x05, '$'), 0, X(0x7B)},
    {SDL_SCANCODE_5, Kind::Plain, K(0x06, '5'), K(0x06, '%'), 0, X(0x7C)},
    {SDL_SCANCODE_6, Kind::Plain, K(0x07, '6'), K(0x07, '^'), K(0x07, 0x1E), X(0x7D)},
    {SDL_SCANCODE_7, Kind::Plain, K(0x08, '7'), K(0x08, '&'), 0, X(0x7E)},
    {SDL_SCANCODE_8, Kind::Plain, K(0x09, '8'), K(0x09, '*'), 0, X(0x7F)},
    {SDL_SCANCODE_9, Kind::Plain, K(0x0A, '9'), K(0x0A, '('), 0, X(0x80)},
    {SDL_SCANCODE_0, Kind::Plain, K(0x0B, '0'), K(0x0B, ')'), 0, X(0x81)},
    {SDL_SCANCODE_MINUS, Kind::Plain, K(0x0C, '-'), K(0x0C, '_'), K(0x0C, 0x1F), X(0x82)},
    {SDL_SCANCODE_EQUALS, Kind::Plain, K(0x0D, '='), K(0x0D, '+'), 0, X(0x83)},
    {SDL_SCANCODE_BACKSPACE, Kind::Plain, K(0x0E, 0x08), K(0x0E, 0x08), K(0x0E, 0x7F), X(0x0E)},
    {SDL_SCANCODE_TAB, Kind::Plain, K(0x0F, 0x09), X(0x0F), X(0x94), X(0xA5)},
    {SDL_SCANCODE_Q, Kind::Letter, K(0x10, 'q'), K(0x10, 'Q'), K(0x10, 0x11), X(0x10)},
    {SDL_SCANCODE_W, Kind::Letter, K(0x11, 'w'), K(0x11, 'W'), K(0x11, 0x17), X(0x11)},
    {SDL_SCANCODE_E, Kind::Letter, K(0x12, 'e'), K(0x12, 'E'), K(0x12, 0x05), X(0x12)},
    {SDL_SCANCODE_R, Kind::Letter, K(0x13, 'r'), K(0x13, 'R'), K(0x13, 0x12), X(0x13)},
    {SDL_SCANCODE_T, Kind::Letter, K(0x14, 't'), K(0x14, 'T'), K(0x14, 0x14), X(0x14)},
    {SDL_SCANCODE_Y, Kind::Letter, K(0x15, 'y'), K(0x15, 'Y'), K(0x15, 0x19), X(0x15)},
    {SDL_SCANCODE_U, Kind::Letter, K(0x16, 'u'), K(0x16, 'U'), K(0x16, 0x15), X(0x16)},
    {SDL_SCANCODE_I, Kind::Letter, K(0x17, 'i'), K(0x17, 'I'), K(0x17, 0x09), X(0x17)},
    {SDL_SCANCODE_O, Kind::Letter, K(0x18, 'o'), K(0x18, 'O'), K(0x18, 0x0F), X(0x18)},
    {SDL_SCANCODE_P, Kind::Letter, K(0x19, 'p'), K(0x19, 'P'), K(0x19, 0x10), X(0x19)},
    {SDL_SCANCODE_LEFTBRACKET, Kind::Plain, K(0x1A, '['), K(0x1A, '{'), K(0x1A, 0x1B), X(0x1A)},
    {SDL_SCANCODE_RIGHTBRACKET, Kind::Plain, K(0x1B, ']'), K(0x1B, '}'), K(0x1B, 0x1D), X(0x1B)},
    {SDL_SCANCODE_RETURN, Kind::Plain, K(0x1C, 0x0D), K(0x1C, 0x0D), K(0x1C, 0x0A), X(0x1C)},
    {SDL_SCANCODE_A, Kind::Letter, K(0x1E, 'a'), K(0x1E, 'A'), K(0x1E, 0x01), X(0x1E)},
    {SDL_SCANCODE_S, Kind::Letter, K(0x1F, 's'), K(0x1F, 'S'), K(0x1F, 0x13), X(0x1F)},
    {SDL_SCANCODE_D, Kind::Letter, K(0x20, 'd'), K(0x20, 'D'), K(0x20, 0x04), X(0x20)},
    {SDL_SCANCODE_F, Kind::Letter, K(0x21, 'f'), K(0x21, 'F'), K(0x21, 0x06), X(0x21)},
    {SDL_SCANCODE_G, Kind::Letter, K(0x22, 'g'), K(0x22, 'G'), K(0x22, 0x07), X(0x22)},
    {SDL_SCANCODE_H, Kind::Letter, K(0x23, 'h'), K(0x23, 'H'), K(0x23, 0x08), X(0x23)},
    {SDL_SCANCODE_J, Kind::Letter, K(0x24, 'j'), K(0x24, 'J'), K(0x24, 0x0A), X(0x24)},
    {SDL_SCANCODE_K, Kind::Letter, K(0x25, 'k'), K(0x25, 'K'), K(0x25, 0x0B), X(0x25)},
    {SDL_SCANCODE_L, Kind::Letter, K(0x26, 'l'), K(0x26, 'L'), K(0x26, 0x0C), X(0x26)},
    {SDL_SCANCODE_SEMICOLON, Kind::Plain, K(0x27, ';'), K(0x27, ':'), 0, X(0x27)},
    {SDL_SCANCODE_APOSTROPHE, Kind::Plain, K(0x28, '\''), K(0x28, '"'), 0, X(0x28)},
    {SDL_SCANCODE_GRAVE, Kind::Plain, K(0x29, '`'), K(0x29, '~'), 0, X(0x29)},
    {SDL_SCANCODE_BACKSLASH, Kind::Plain, K(0x2B, '\\'), K(0x2B, '|'), K(0x2B, 0x1C), X(0x2B)},
    {SDL_SCANCODE_NONUSBACKSLASH, Kind::Plain, K(0x56, '\\'), K(0x56, '|'), 0, 0},
    {SDL_SCANCODE_Z, Kind::Letter, K(0x2C, 'z'), K(0x2C, 'Z'), K(0x2C, 0x1A), X(0x2C)},
    {SDL_SCANCODE_X, Kind::Letter, K(0x2D, 'x'), K(0x2D, 'X'), K(0x2D, 0x18), X(0x2D)},
    {SDL_SCANCODE_C, Kind::Letter, K(0x2E, 'c'), K(0x2E, 'C'), K(0x2E, 0x03), X(0x2E)},
    {SDL_SCANCODE_V, Kind::Letter, K(0x2F, 'v'), K(0x2F, 'V'), K(0x2F, 0x16), X(0x2F)},
    {SDL_SCANCODE_B, Kind::Letter, K(0x30, 'b'), K(0x30, 'B'), K(0x30, 0x02), X(0x30)},
    {SDL_SCANCODE_N, Kind::Letter, K(0x31, 'n'), K(0x31, 'N'), K(0x31, 0x0E), X(0x31)},
    {SDL_SCANCODE_M, Kind::Letter, K(0x32, 'm'), K(0x32, 'M'), K(0x32, 0x0D), X(0x32)},
    {SDL_SCANCODE_COMMA, Kind::Plain, K(0x33, ','), K(0x33, '<'), 0, X(0x33)},
    {SDL_SCANCODE_PERIOD, Kind::Plain, K(0x34, '.'), K(0x34, '>'), 0, X(0x34)},
    {SDL_SCANCODE_SLASH, Kind::Plain, K(0x35, '/'), K(0x35, '?'), 0, X(0x35)},
    {SDL_SCANCODE_SPACE, Kind::Plain, K(0x39, ' '), K(0x39, ' '), K(0x39, ' '), K(0x39, ' ')},
    {SDL_SCANCODE_F1, Kind::Plain, X(0x3B), X(0x54), X(0x5E), X(0x68)},
    {SDL_SCANCODE_F2, Kind::Plain, X(0x3C), X(0x55), X(0x5F), X(0x69)},
    {SDL_SCANCODE_F3, Kind::Plain, X(0x3D), X(0x56), X(0x60), X(0x6A)},
    {SDL_SCANCODE_F4, Kind::Plain, X(0x3E), X(0x57), X(0x61), X(0x6B)},
    {SDL_SCANCODE_F5, Kind::Plain, X(0x3F), X(0x58), X(0x62), X(0x6C)},
    {SDL_SCANCODE_F6, Kind::Plain, X(0x40), X(0x59), X(0x63), X(0x6D)},
    {SDL_SCANCODE_F7, Kind::Plain, X(0x41), X(0x5A), X(0x64), X(0x6E)},
    {SDL_SCANCODE_F8, Kind::Plain, X(0x42), X(0x5B), X(0x65), X(0x6F)},
    {SDL_SCANCODE_F9, Kind::Plain, X(0x43), X(0x5C), X(0x66), X(0x70)},
    {SDL_SCANCODE_F10, Kind::Plain, X(0x44), X(0x5D), X(0x67), X(0x71)},
    // The grey cursor block of the enhanced keyboard.
    {SDL_SCANCODE_INSERT, Kind::Plain, X(0x52), X(0x52), X(0x92), X(0xA2)},
    {SDL_SCANCODE_HOME, Kind::Plain, X(0x47), X(0x47), X(0x77), X(0x97)},
    {SDL_SCANCODE_PAGEUP, Kind::Plain, X(0x49), X(0x49), X(0x84), X(0x99)},
    {SDL_SCANCODE_DELETE, Kind::Plain, X(0x53), X(0x53), X(0x93), X(0xA3)},
    {SDL_SCANCODE_END, Kind::Plain, X(0x4F), X(0x4F), X(0x75), X(0x9F)},
    {SDL_SCANCODE_PAGEDOWN, Kind::Plain, X(0x51), X(0x51), X(0x76), X(0xA1)},
    {SDL_SCANCODE_UP, Kind::Plain, X(0x48), X(0x48), X(0x8D), X(0x98)},
    {SDL_SCANCODE_LEFT, Kind::Plain, X(0x4B), X(0x4B), X(0x73), X(0x9B)},
    {SDL_SCANCODE_DOWN, Kind::Plain, X(0x50), X(0x50), X(0x91), X(0xA0)},
    {SDL_SCANCODE_RIGHT, Kind::Plain, X(0x4D), X(0x4D), X(0x74), X(0x9D)},
    // The keypad: digits with Num Lock, the cursor keys without.
    {SDL_SCANCODE_KP_7, Kind::Keypad, K(0x47, '7'), X(0x47), X(0x77), 0},
    {SDL_SCANCODE_KP_8, Kind::Keypad, K(0x48, '8'), X(0x48), X(0x8D), 0},
    {SDL_SCANCODE_KP_9, Kind::Keypad, K(0x49, '9'), X(0x49), X(0x84), 0},
    {SDL_SCANCODE_KP_4, Kind::Keypad, K(0x4B, '4'), X(0x4B), X(0x73), 0},
    {SDL_SCANCODE_KP_5, Kind::Keypad, K(0x4C, '5'), 0, X(0x8F), 0},
    {SDL_SCANCODE_KP_6, Kind::Keypad, K(0x4D, '6'), X(0x4D), X(0x74), 0},
    {SDL_SCANCODE_KP_1, Kind::Keypad, K(0x4F, '1'), X(0x4F), X(0x75), 0},
    {SDL_SCANCODE_KP_2, Kind::Keypad, K(0x50, '2'), X(0x50), X(0x91), 0},
    {SDL_SCANCODE_KP_3, Kind::Keypad, K(0x51, '3'), X(0x51), X(0x76), 0},
    {SDL_SCANCODE_KP_0, Kind::Keypad, K(0x52, '0'), X(0x52), X(0x92), 0},
    {SDL_SCANCODE_KP_PERIOD, Kind::Keypad, K(0x53, '.'), X(0x53), X(0x93), 0},
    {SDL_SCANCODE_KP_MINUS, Kind::Plain, K(0x4A, '-'), K(0x4A, '-'), X(0x8E), X(0x4A)},
    {SDL_SCANCODE_KP_PLUS, Kind::Plain, K(0x4E, '+'), K(0x4E, '+'), X(0x90), X(0x4E)},
    {SDL_SCANCODE_KP_MULTIPLY, Kind::Plain, K(0x37, '*'), K(0x37, '*'), X(0x96), X(0x37)},
    {SDL_SCANCODE_KP_DIVIDE, Kind::Plain, K(0x35, '/'), K(0x35, '/'), X(0x95), X(0xA4)},
    {SDL_SCANCODE_KP_ENTER, Kind::Plain, K(0x1C, 0x0D), K(0x1C, 0x0D), K(0x1C, 0x0A), X(0xA6)},
};

// Splits a table word into its bytes: 0x1E61 becomes character 0x61 ('a') and scan code 0x1E. The
// whole word is tested for 0, not just the character, because extended keys such as 0x3B00 have
// character 0 and must still be stored. An empty entry gives the default KeyPress, whose action is
// None.
KeyPress stored(uint16_t word) {
    if (word == 0) return {};
    return {KeyAction::Store, uint8_t(word & 0xFF), uint8_t(word >> 8)};
}

}  // namespace

// The order of the tests decides the result. The window's keys come before the table, since
// Alt+Enter has an entry there too and would otherwise reach the program as a key. F11 and F12 act
// whatever modifiers are held.
KeyPress classify_key(SDL_Scancode key, uint16_t modifiers) {
    // Each of these masks covers the left and the right key, so either one counts.
    const bool alt = modifiers & KMOD_ALT;
    const bool ctrl = modifiers & KMOD_CTRL;
    const bool shift = modifiers & KMOD_SHIFT;

    // The window's own keys.
    if (key == SDL_SCANCODE_F11 || (alt && (key == SDL_SCANCODE_RETURN || key == SDL_SCANCODE_KP_ENTER)))
        return {KeyAction::ToggleFullscreen, 0, 0};
    if (key == SDL_SCANCODE_F12) return {KeyAction::Screenshot, 0, 0};
    // With Alt also held this is no break: Ctrl+Alt+C goes on to the table and stores the Alt word
    // 0x2E00. Coming before the table, the test makes Ctrl+C a break instead of a stored character
    // 3.
    if (ctrl && !alt && (key == SDL_SCANCODE_C || key == SDL_SCANCODE_PAUSE)) return {KeyAction::CtrlBreak, 0, 0};

    // A plain search is enough for one look per key press. A key has a single row; with two, only
    // the first would count.
    for (const Row& row : kRows) {
        if (row.key != key) continue;
        // Alt wins over Ctrl: Ctrl+Alt+A stores 0x1E00, not 0x1E01. An empty entry ends the search
        // as well, so Alt with keypad 7 stores nothing and does not fall back to the digit.
        if (alt) return stored(row.alt);
        // Shift makes no difference once Ctrl is held. Ctrl+1 has an empty entry and stores
        // nothing, while Ctrl+2 stores 0x0300.
        if (ctrl) return stored(row.ctrl);
        bool use_shifted = shift;
        // Caps Lock flips the choice instead of forcing capitals: with it on, A gives 'A' and
        // Shift+A gives 'a'. The digit and punctuation rows are Plain, so Shift+1 stays '!' either
        // way.
        if (row.kind == Kind::Letter && (modifiers & KMOD_CAPS)) use_shifted = !use_shifted;
        // With Num Lock on, keypad 7 gives '7' and Shift turns it into Home; with it off, the key
        // gives Home and Shift brings the '7'. Keypad 5 without Num Lock or Shift meets an empty
        // entry and stores nothing.
        if (row.kind == Kind::Keypad) use_shifted = (modifiers & KMOD_NUM) ? shift : !shift;
        return stored(use_shifted ? row.shifted : row.plain);
    }
    // Keys without a row, such as Shift, Ctrl and the lock keys themselves, end here with action
    // None.
    return {};
}

}  // namespace host
