/*
 * Translates a physical key and its modifiers into what a BIOS keyboard buffer would receive. One
 * table, kRows, serves both entry points: key_for_code searches it by browser name to get a key,
 * and classify_key searches it by key to get the buffer word for the modifier state. classify_key
 * takes out the host's own keys before it looks at the table, so they are not stored as
 * characters. Nothing is remembered between calls; the caller passes the shift and lock state with
 * each press.
 */
#include "host/bios_keys.h"


namespace host {
namespace {

// A keyboard-buffer word: scan code in the high byte, character in the low.
// 0 means the BIOS stores nothing for the key in that state.
constexpr uint16_t K(uint8_t scan, uint8_t character) { return uint16_t(scan << 8 | character); }
constexpr uint16_t X(uint8_t scan) { return uint16_t(scan << 8); }  // extended: character 0

// How Shift and the lock keys choose between the plain and shifted columns. The Alt and Ctrl
// columns are picked before the kind is looked at, so the locks have no effect on them.
enum class Kind : uint8_t {
    Plain,   // the columns as they stand
    Letter,  // Caps Lock exchanges the plain and shifted columns
    Keypad,  // Num Lock (or Shift) chooses the plain column, else the shifted one
};

// One key with its four possible buffer words. Both searches stop at the first match, so a key or
// name entered twice would hide the later row.
struct Row {
    KeyCode key;
    const char* code;  // the browser's name for the key
    Kind kind;
    // A 0 here differs from X(scan): Ctrl+2 is 0x0300, an extended key that is stored, while
    // Ctrl+1 is 0 and gives KeyAction::None.
    uint16_t plain, shifted, ctrl, alt;
};

// The US PC keyboard as the BIOS keyboard handler translates it.
constexpr Row kRows[] = {
    {0x29, "Escape", Kind::Plain, K(0x01, 0x1B), K(0x01, 0x1B), K(0x01, 0x1B), X(0x01)},
    {0x1E, "Digit1", Kind::Plain, K(0x02, '1'), K(0x02, '!'), 0, X(0x78)},
    {0x1F, "Digit2", Kind::Plain, K(0x03, '2'), K(0x03, '@'), X(0x03), X(0x79)},
    {0x20, "Digit3", Kind::Plain, K(0x04, '3'), K(0x04, '#'), 0, X(0x7A)},
    {0x21, "Digit4", Kind::Plain, K(0x05, '4'), K(0x05, '$'), 0, X(0x7B)},
    {0x22, "Digit5", Kind::Plain, K(0x06, '5'), K(0x06, '%'), 0, X(0x7C)},
    {0x23, "Digit6", Kind::Plain, K(0x07, '6'), K(0x07, '^'), K(0x07, 0x1E), X(0x7D)},
    {0x24, "Digit7", Kind::Plain, K(0x08, '7'), K(0x08, '&'), 0, X(0x7E)},
    {0x25, "Digit8", Kind::Plain, K(0x09, '8'), K(0x09, '*'), 0, X(0x7F)},
    {0x26, "Digit9", Kind::Plain, K(0x0A, '9'), K(0x0A, '('), 0, X(0x80)},
    {0x27, "Digit0", Kind::Plain, K(0x0B, '0'), K(0x0B, ')'), 0, X(0x81)},
    {0x2D, "Minus", Kind::Plain, K(0x0C, '-'), K(0x0C, '_'), K(0x0C, 0x1F), X(0x82)},
    {0x2E, "Equal", Kind::Plain, K(0x0D, '='), K(0x0D, '+'), 0, X(0x83)},
    {0x2A, "Backspace", Kind::Plain, K(0x0E, 0x08), K(0x0E, 0x08), K(0x0E, 0x7F), X(0x0E)},
    {0x2B, "Tab", Kind::Plain, K(0x0F, 0x09), X(0x0F), X(0x94), X(0xA5)},
    {0x14, "KeyQ", Kind::Letter, K(0x10, 'q'), K(0x10, 'Q'), K(0x10, 0x11), X(0x10)},
    {0x1A, "KeyW", Kind::Letter, K(0x11, 'w'), K(0x11, 'W'), K(0x11, 0x17), X(0x11)},
    {0x08, "KeyE", Kind::Letter, K(0x12, 'e'), K(0x12, 'E'), K(0x12, 0x05), X(0x12)},
    {0x15, "KeyR", Kind::Letter, K(0x13, 'r'), K(0x13, 'R'), K(0x13, 0x12), X(0x13)},
    {0x17, "KeyT", Kind::Letter, K(0x14, 't'), K(0x14, 'T'), K(0x14, 0x14), X(0x14)},
    {0x1C, "KeyY", Kind::Letter, K(0x15, 'y'), K(0x15, 'Y'), K(0x15, 0x19), X(0x15)},
    {0x18, "KeyU", Kind::Letter, K(0x16, 'u'), K(0x16, 'U'), K(0x16, 0x15), X(0x16)},
    {0x0C, "KeyI", Kind::Letter, K(0x17, 'i'), K(0x17, 'I'), K(0x17, 0x09), X(0x17)},
    {0x12, "KeyO", Kind::Letter, K(0x18, 'o'), K(0x18, 'O'), K(0x18, 0x0F), X(0x18)},
    {0x13, "KeyP", Kind::Letter, K(0x19, 'p'), K(0x19, 'P'), K(0x19, 0x10), X(0x19)},
    {0x2F, "BracketLeft", Kind::Plain, K(0x1A, '['), K(0x1A, '{'), K(0x1A, 0x1B), X(0x1A)},
    {0x30, "BracketRight", Kind::Plain, K(0x1B, ']'), K(0x1B, '}'), K(0x1B, 0x1D), X(0x1B)},
    {0x28, "Enter", Kind::Plain, K(0x1C, 0x0D), K(0x1C, 0x0D), K(0x1C, 0x0A), X(0x1C)},
    {0x04, "KeyA", Kind::Letter, K(0x1E, 'a'), K(0x1E, 'A'), K(0x1E, 0x01), X(0x1E)},
    {0x16, "KeyS", Kind::Letter, K(0x1F, 's'), K(0x1F, 'S'), K(0x1F, 0x13), X(0x1F)},
    {0x07, "KeyD", Kind::Letter, K(0x20, 'd'), K(0x20, 'D'), K(0x20, 0x04), X(0x20)},
    {0x09, "KeyF", Kind::Letter, K(0x21, 'f'), K(0x21, 'F'), K(0x21, 0x06), X(0x21)},
    {0x0A, "KeyG", Kind::Letter, K(0x22, 'g'), K(0x22, 'G'), K(0x22, 0x07), X(0x22)},
    {0x0B, "KeyH", Kind::Letter, K(0x23, 'h'), K(0x23, 'H'), K(0x23, 0x08), X(0x23)},
    {0x0D, "KeyJ", Kind::Letter, K(0x24, 'j'), K(0x24, 'J'), K(0x24, 0x0A), X(0x24)},
    {0x0E, "KeyK", Kind::Letter, K(0x25, 'k'), K(0x25, 'K'), K(0x25, 0x0B), X(0x25)},
    {0x0F, "KeyL", Kind::Letter, K(0x26, 'l'), K(0x26, 'L'), K(0x26, 0x0C), X(0x26)},
    {0x33, "Semicolon", Kind::Plain, K(0x27, ';'), K(0x27, ':'), 0, X(0x27)},
    {0x34, "Quote", Kind::Plain, K(0x28, '\''), K(0x28, '"'), 0, X(0x28)},
    {0x35, "Backquote", Kind::Plain, K(0x29, '`'), K(0x29, '~'), 0, X(0x29)},
    {0x31, "Backslash", Kind::Plain, K(0x2B, '\\'), K(0x2B, '|'), K(0x2B, 0x1C), X(0x2B)},
    {0x64, "IntlBackslash", Kind::Plain, K(0x56, '\\'), K(0x56, '|'), 0, 0},
    {0x1D, "KeyZ", Kind::Letter, K(0x2C, 'z'), K(0x2C, 'Z'), K(0x2C, 0x1A), X(0x2C)},
    {0x1B, "KeyX", Kind::Letter, K(0x2D, 'x'), K(0x2D, 'X'), K(0x2D, 0x18), X(0x2D)},
    {0x06, "KeyC", Kind::Letter, K(0x2E, 'c'), K(0x2E, 'C'), K(0x2E, 0x03), X(0x2E)},
    {0x19, "KeyV", Kind::Letter, K(0x2F, 'v'), K(0x2F, 'V'), K(0x2F, 0x16), X(0x2F)},
    {0x05, "KeyB", Kind::Letter, K(0x30, 'b'), K(0x30, 'B'), K(0x30, 0x02), X(0x30)},
    {0x11, "KeyN", Kind::Letter, K(0x31, 'n'), K(0x31, 'N'), K(0x31, 0x0E), X(0x31)},
    {0x10, "KeyM", Kind::Letter, K(0x32, 'm'), K(0x32, 'M'), K(0x32, 0x0D), X(0x32)},
    {0x36, "Comma", Kind::Plain, K(0x33, ','), K(0x33, '<'), 0, X(0x33)},
    {0x37, "Period", Kind::Plain, K(0x34, '.'), K(0x34, '>'), 0, X(0x34)},
    {0x38, "Slash", Kind::Plain, K(0x35, '/'), K(0x35, '?'), 0, X(0x35)},
    {0x2C, "Space", Kind::Plain, K(0x39, ' '), K(0x39, ' '), K(0x39, ' '), K(0x39, ' ')},
    {0x3A, "F1", Kind::Plain, X(0x3B), X(0x54), X(0x5E), X(0x68)},
    {0x3B, "F2", Kind::Plain, X(0x3C), X(0x55), X(0x5F), X(0x69)},
    {0x3C, "F3", Kind::Plain, X(0x3D), X(0x56), X(0x60), X(0x6A)},
    {0x3D, "F4", Kind::Plain, X(0x3E), X(0x57), X(0x61), X(0x6B)},
    {0x3E, "F5", Kind::Plain, X(0x3F), X(0x58), X(0x62), X(0x6C)},
    {0x3F, "F6", Kind::Plain, X(0x40), X(0x59), X(0x63), X(0x6D)},
    {0x40, "F7", Kind::Plain, X(0x41), X(0x5A), X(0x64), X(0x6E)},
    {0x41, "F8", Kind::Plain, X(0x42), X(0x5B), X(0x65), X(0x6F)},
    {0x42, "F9", Kind::Plain, X(0x43), X(0x5C), X(0x66), X(0x70)},
    {0x43, "F10", Kind::Plain, X(0x44), X(0x5D), X(0x67), X(0x71)},
    // The grey cursor block of the enhanced keyboard.
    {0x49, "Insert", Kind::Plain, X(0x52), X(0x52), X(0x92), X(0xA2)},
    {0x4A, "Home", Kind::Plain, X(0x47), X(0x47), X(0x77), X(0x97)},
    {0x4B, "PageUp", Kind::Plain, X(0x49), X(0x49), X(0x84), X(0x99)},
    {0x4C, "Delete", Kind::Plain, X(0x53), X(0x53), X(0x93), X(0xA3)},
    {0x4D, "End", Kind::Plain, X(0x4F), X(0x4F), X(0x75), X(0x9F)},
    {0x4E, "PageDown", Kind::Plain, X(0x51), X(0x51), X(0x76), X(0xA1)},
    {0x52, "ArrowUp", Kind::Plain, X(0x48), X(0x48), X(0x8D), X(0x98)},
    {0x50, "ArrowLeft", Kind::Plain, X(0x4B), X(0x4B), X(0x73), X(0x9B)},
    {0x51, "ArrowDown", Kind::Plain, X(0x50), X(0x50), X(0x91), X(0xA0)},
    {0x4F, "ArrowRight", Kind::Plain, X(0x4D), X(0x4D), X(0x74), X(0x9D)},
    // The keypad: digits with Num Lock, the cursor keys without.
    {0x5F, "Numpad7", Kind::Keypad, K(0x47, '7'), X(0x47), X(0x77), 0},
    {0x60, "Numpad8", Kind::Keypad, K(0x48, '8'), X(0x48), X(0x8D), 0},
    {0x61, "Numpad9", Kind::Keypad, K(0x49, '9'), X(0x49), X(0x84), 0},
    {0x5C, "Numpad4", Kind::Keypad, K(0x4B, '4'), X(0x4B), X(0x73), 0},
    {0x5D, "Numpad5", Kind::Keypad, K(0x4C, '5'), 0, X(0x8F), 0},
    {0x5E, "Numpad6", Kind::Keypad, K(0x4D, '6'), X(0x4D), X(0x74), 0},
    {0x59, "Numpad1", Kind::Keypad, K(0x4F, '1'), X(0x4F), X(0x75), 0},
    {0x5A, "Numpad2", Kind::Keypad, K(0x50, '2'), X(0x50), X(0x91), 0},
    {0x5B, "Numpad3", Kind::Keypad, K(0x51, '3'), X(0x51), X(0x76), 0},
    {0x62, "Numpad0", Kind::Keypad, K(0x52, '0'), X(0x52), X(0x92), 0},
    {0x63, "NumpadDecimal", Kind::Keypad, K(0x53, '.'), X(0x53), X(0x93), 0},
    {0x56, "NumpadSubtract", Kind::Plain, K(0x4A, '-'), K(0x4A, '-'), X(0x8E), X(0x4A)},
    {0x57, "NumpadAdd", Kind::Plain, K(0x4E, '+'), K(0x4E, '+'), X(0x90), X(0x4E)},
    {0x55, "NumpadMultiply", Kind::Plain, K(0x37, '*'), K(0x37, '*'), X(0x96), X(0x37)},
    {0x54, "NumpadDivide", Kind::Plain, K(0x35, '/'), K(0x35, '/'), X(0x95), X(0xA4)},
    {0x58, "NumpadEnter", Kind::Plain, K(0x1C, 0x0D), K(0x1C, 0x0D), K(0x1C, 0x0A), X(0xA6)},
};

// Splits a buffer word into its two bytes: 0x1E61, from K(0x1E, 'a'), becomes character 0x61 and
// scan 0x1E.
KeyPress stored(uint16_t word) {
    // The whole word must be 0 to mean no key; a low byte of 0 alone marks an extended key, which
    // is still stored.
    if (word == 0) return {};
    return {KeyAction::Store, uint8_t(word & 0xFF), uint8_t(word >> 8)};
}

}  // namespace

// The order of the tests is the order of precedence: host keys, then Alt, then Ctrl, and last
// Shift together with the locks. A key without a row, such as Pause pressed alone, falls through
// to None.
KeyPress classify_key(KeyCode key, uint8_t modifiers) {
    const bool alt = modifiers & kModAlt;
    const bool ctrl = modifiers & kModCtrl;
    const bool shift = modifiers & kModShift;

    // The host's own keys.
    if (key == key::kF11 || (alt && (key == key::kEnter || key == key::kNumpadEnter)))
        return {KeyAction::ToggleFullscreen, 0, 0};
    // F12 has no row, so without this test it would give None. Enter does have an Alt word,
    // 0x1C00, which is why the host's keys must be tested before the search.
    if (key == key::kF12) return {KeyAction::Screenshot, 0, 0};
    // KeyC holds 0x2E03 in its Ctrl column, which the search would store if this test came later.
    // With Alt also down the test does not apply: Ctrl+Alt+C gets the Alt word 0x2E00, and
    // Ctrl+Alt+Pause finds no row.
    if (ctrl && !alt && (key == key::kC || key == key::kPause)) return {KeyAction::CtrlBreak, 0, 0};

    for (const Row& row : kRows) {
        if (row.key != key) continue;
        // Returns even when the column is 0, so Alt with a keypad digit stores nothing instead of
        // falling back to the digit.
        if (alt) return stored(row.alt);
        if (ctrl) return stored(row.ctrl);
        bool use_shifted = shift;
        // Shift and Caps Lock cancel out: either alone gives 'A', both together give 'a'.
        if (row.kind == Kind::Letter && (modifiers & kModCaps)) use_shifted = !use_shifted;
        // Keypad 7 with Num Lock on gives '7', and with Shift as well the extended word 0x4700;
        // with Num Lock off the two change places. Keypad 5 has 0 as its shifted word, so with Num
        // Lock and Shift both off it stores nothing.
        if (row.kind == Kind::Keypad) use_shifted = (modifiers & kModNum) ? shift : !shift;
        return stored(use_shifted ? row.shifted : row.plain);
    }
    return {};
}

// Names must match exactly, case included; the table is searched first, then the short list of
// host keys.
KeyCode key_for_code(std::string_view code) {
    for (const Row& row : kRows)
        if (code == row.code) return row.key;
    // Keys the BIOS table leaves out but the host uses.
    static constexpr struct {
        // Without its entry F12 would come back as 0, and classify_key could not tell it from an
        // unknown name.
        KeyCode key;
        const char* code;
    } kHostKeys[] = {{key::kF11, "F11"}, {key::kF12, "F12"}, {key::kPause, "Pause"}};
    for (const auto& k : kHostKeys)
        if (code == k.code) return k.key;
    // No row and no host key has the value 0, so classify_key answers None when it is handed this
    // result.
    return 0;
}

}  // namespace host
