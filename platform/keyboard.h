// The BIOS keyboard buffer and the run-time library's key routines.
#pragma once
#include <cstdint>

#include "platform/host.h"

namespace pc {

constexpr int kKeyBufferKeys = 15;  // 16 slots, one always free

// Host side: a key as the BIOS stores it. False when the buffer is full and
// the key is dropped.
bool key_push(uint8_t character, uint8_t scan);
// Host side: Ctrl-Break. Stores a key of code 0 and records the break.
void key_ctrl_break();

int keys_waiting();
bool break_pending();

// What the inline key test reads; kept up to date by the keyboard.
namespace key_state {
extern Host* poller;   // the host asked for input at key tests, or none
extern bool waiting;   // a key (or the rest of an extended key) is waiting
}  // namespace key_state

// Program side. Whether a key is waiting; the key stays in the buffer.
inline bool key_pressed() {
    if (key_state::poller) key_state::poller->poll_input();
    return key_state::waiting;
}
// Reads one key: its character code, or 0 and then the scan code for an
// extended key. A recorded Ctrl-Break is acted on here.
uint8_t read_key();

void keyboard_reset();

}  // namespace pc
