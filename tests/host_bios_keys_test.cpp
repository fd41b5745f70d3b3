// The BIOS key table the window and the web page share: what the PC stores
// for each key and modifier state, and the browser's key names.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>

#include "host/bios_keys.h"

namespace {

using host::kModAlt;
using host::kModCaps;
using host::kModCtrl;
using host::kModNum;
using host::kModShift;

// One key press and what must come of it. The character and scan are compared only when the action
// is Store, so rows with another action carry 0, 0 as filler.
struct KeyCase {
    const char* what;
    const char* code;  // the browser's name of the key
    // The kMod flags joined with |, so one row can hold Caps Lock and Shift together.
    uint8_t mod;
    host::KeyAction action;
    uint8_t character, scan;
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of KeyCase.
// Without it a failing row would be shown as the raw bytes of the struct.
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.what; }

class KeyMapTest : public ::testing::TestWithParam<KeyCase> {};

// Takes the web page's path: the browser's name becomes a key number, and that number with the
// modifiers becomes an action. For "Shift+a", KeyA gives 0x04, and with kModShift the result must
// be Store with 'A' and 0x1E.
TEST_P(KeyMapTest, StoresWhatTheBiosStores) {
    const KeyCase c = GetParam();
    const host::KeyPress k = host::classify_key(host::key_for_code(c.code), c.mod);
    // The casts to int here and below make a failure print plain numbers.
    EXPECT_EQ(int(k.action), int(c.action)) << c.what;
    if (c.action == host::KeyAction::Store) {
        EXPECT_EQ(int(k.character), int(c.character)) << c.what;
        EXPECT_EQ(int(k.scan), int(c.scan)) << c.what;
    }
}

using host::KeyAction;
// Keeps the rows below to one line each.
constexpr KeyAction S = KeyAction::Store;

// gtest numbers the rows by position, so a row put in the middle renames the tests after it.
// Neighbouring rows pin down how modifiers combine: Caps Lock and Shift cancel out on a letter,
// Num Lock and Shift cancel out on keypad 7, and Alt wins over Ctrl, so Ctrl+Alt+C stores scan
// 0x2E where Ctrl+C alone breaks. ShiftLeft has no key number, so its row also checks that key 0
// stores nothing.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeyMapTest,
    ::testing::Values(
        KeyCase{"a", "KeyA", 0, S, 'a', 0x1E},
        KeyCase{"Shift+a", "KeyA", kModShift, S, 'A', 0x1E},
        KeyCase{"Caps Lock a", "KeyA", kModCaps, S, 'A', 0x1E},
        KeyCase{"Caps Lock Shift+a", "KeyA", kModCaps | kModShift, S, 'a', 0x1E},
        KeyCase{"Ctrl+a", "KeyA", kModCtrl, S, 0x01, 0x1E},
        KeyCase{"Alt+a", "KeyA", kModAlt, S, 0, 0x1E},
        KeyCase{"AltGr counts as Alt", "KeyZ", kModAlt, S, 0, 0x2C},
        KeyCase{"Ctrl+Alt+c is Alt+c, no break", "KeyC", kModCtrl | kModAlt, S, 0, 0x2E},
        KeyCase{"Caps Lock leaves digits", "Digit1", kModCaps, S, '1', 0x02},
        KeyCase{"Shift+1", "Digit1", kModShift, S, '!', 0x02},
        KeyCase{"Ctrl+1 stores nothing", "Digit1", kModCtrl, KeyAction::None, 0, 0},
        KeyCase{"Ctrl+2 is NUL", "Digit2", kModCtrl, S, 0, 0x03},
        KeyCase{"Alt+1", "Digit1", kModAlt, S, 0, 0x78},
        KeyCase{"Alt+0", "Digit0", kModAlt, S, 0, 0x81},
        KeyCase{"Shift+/", "Slash", kModShift, S, '?', 0x35},
        KeyCase{"Escape", "Escape", 0, S, 0x1B, 0x01},
        KeyCase{"space", "Space", 0, S, ' ', 0x39},
        KeyCase{"Enter", "Enter", 0, S, 0x0D, 0x1C},
        KeyCase{"Ctrl+Enter", "Enter", kModCtrl, S, 0x0A, 0x1C},
        KeyCase{"Backspace", "Backspace", 0, S, 0x08, 0x0E},
        KeyCase{"Shift+Tab", "Tab", kModShift, S, 0, 0x0F},
        KeyCase{"F1", "F1", 0, S, 0, 0x3B},
        KeyCase{"Shift+F1", "F1", kModShift, S, 0, 0x54},
        KeyCase{"Ctrl+F10", "F10", kModCtrl, S, 0, 0x67},
        KeyCase{"Alt+F10", "F10", kModAlt, S, 0, 0x71},
        KeyCase{"Up", "ArrowUp", 0, S, 0, 0x48},
        KeyCase{"Shift+Up, grey key", "ArrowUp", kModShift | kModNum, S, 0, 0x48},
        KeyCase{"Ctrl+Left", "ArrowLeft", kModCtrl, S, 0, 0x73},
        KeyCase{"Delete", "Delete", 0, S, 0, 0x53},
        KeyCase{"keypad 7, Num Lock", "Numpad7", kModNum, S, '7', 0x47},
        KeyCase{"keypad 7, no Num Lock", "Numpad7", 0, S, 0, 0x47},
        KeyCase{"keypad 7, Num Lock and Shift", "Numpad7", kModNum | kModShift, S, 0, 0x47},
        KeyCase{"keypad 7, Shift alone", "Numpad7", kModShift, S, '7', 0x47},
        KeyCase{"keypad 5, no Num Lock", "Numpad5", 0, KeyAction::None, 0, 0},
        KeyCase{"keypad Enter", "NumpadEnter", 0, S, 0x0D, 0x1C},
        KeyCase{"keypad /", "NumpadDivide", kModNum, S, '/', 0x35},
        KeyCase{"Shift alone", "ShiftLeft", kModShift, KeyAction::None, 0, 0},
        KeyCase{"Pause alone", "Pause", 0, KeyAction::None, 0, 0},
        KeyCase{"Ctrl+C", "KeyC", kModCtrl, KeyAction::CtrlBreak, 0, 0},
        KeyCase{"Ctrl+Break", "Pause", kModCtrl, KeyAction::CtrlBreak, 0, 0},
        KeyCase{"Alt+Enter", "Enter", kModAlt, KeyAction::ToggleFullscreen, 0, 0},
        KeyCase{"Alt+keypad Enter", "NumpadEnter", kModAlt, KeyAction::ToggleFullscreen, 0, 0},
        KeyCase{"F11", "F11", 0, KeyAction::ToggleFullscreen, 0, 0},
        KeyCase{"F12", "F12", kModShift, KeyAction::Screenshot, 0, 0}));


// Literal numbers anchor the table to the USB keyboard usages. The digits run from 1 to 9 and then
// 0, which is why Digit0 is the last of them at 0x27.
TEST(KeyCodes, BrowserNamesAreTheUsbUsages) {
    EXPECT_EQ(host::key_for_code("KeyA"), 0x04);
    EXPECT_EQ(host::key_for_code("Digit0"), 0x27);
    EXPECT_EQ(host::key_for_code("Enter"), host::key::kEnter);
    EXPECT_EQ(host::key_for_code("Space"), host::key::kSpace);
    EXPECT_EQ(host::key_for_code("F12"), host::key::kF12);
    EXPECT_EQ(host::key_for_code("Numpad0"), 0x62);
    EXPECT_EQ(host::key_for_code("NumpadEnter"), host::key::kNumpadEnter);
    // 0 is the answer for no key. Names match exactly, case included, and the modifier keys get no
    // number because their state arrives separately in the modifier bits.
    for (const char* unknown : {"", "keya", "ShiftLeft", "MetaLeft", "Unidentified"})
        EXPECT_EQ(host::key_for_code(unknown), 0) << unknown;
}

}  // namespace
