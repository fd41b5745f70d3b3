// The window's keys in the BIOS key table's terms. SDL's scancodes are the
// USB HID keyboard usages the table uses, so a key passes as it is; the
// modifier state becomes the table's bits.
#pragma once
#include <SDL_keycode.h>
#include <SDL_scancode.h>

#include "host/bios_keys.h"

namespace host {

static_assert(SDL_SCANCODE_A == 0x04 && SDL_SCANCODE_ESCAPE == key::kEscape && SDL_SCANCODE_C == key::kC &&
              SDL_SCANCODE_RETURN == key::kEnter && SDL_SCANCODE_F12 == key::kF12 &&
              SDL_SCANCODE_KP_ENTER == key::kNumpadEnter && SDL_SCANCODE_KP_0 == 0x62,
              "SDL scancodes are USB HID keyboard usages");

inline KeyCode sdl_key(SDL_Scancode scancode) { return KeyCode(scancode); }

inline uint8_t sdl_modifiers(uint16_t mod) {
    return uint8_t(((mod & KMOD_SHIFT) ? kModShift : 0) | ((mod & KMOD_CTRL) ? kModCtrl : 0) |
                   ((mod & KMOD_ALT) ? kModAlt : 0) | ((mod & KMOD_CAPS) ? kModCaps : 0) |
                   ((mod & KMOD_NUM) ? kModNum : 0));
}

}  // namespace host
