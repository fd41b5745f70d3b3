// The BIOS keyboard buffer and the run-time library's key routines.
#pragma once
#include <cstdint>

namespace pc {

constexpr int kKeyBufferKeys = 15;  // 16 slots, one always free

// Host side: a key as the BIOS stores it. False when the buffer is full and
// the key is dropped.
bool key_push(uint8_t character, uint8_t scan);
// Host side: Ctrl-Break. Stores a key of code 0 and records the break.
void key_ctrl_break();

int keys_waiting();
bool break_pending();

// Program side. Whether a key is waiting; the key stays in the buffer.
bool KeyPressed();
// Reads one key: its character code, or 0 and then the scan code for an
// extended key. A recorded Ctrl-Break is acted on here.
uint8_t ReadKey();

void keyboard_reset();

}  // namespace pc
