#include "platform/keyboard.h"

#include "platform/host.h"
#include "platform/runtime.h"

namespace pc {

namespace key_state {
Host* poller = nullptr;
bool waiting = false;
}  // namespace key_state

namespace {

// A ring of 16 slots; one stays free, so it holds 15 keys like the BIOS's.
struct Key {
    uint8_t character;
    uint8_t scan;
};
Key g_ring[kKeyBufferKeys + 1];
int g_head = 0;
int g_tail = 0;
bool g_break = false;
// The run-time library's half-read extended key: its scan code comes next.
int g_pending_scan = -1;

int count() { return (g_tail - g_head + kKeyBufferKeys + 1) % (kKeyBufferKeys + 1); }

void update_waiting() { key_state::waiting = g_pending_scan >= 0 || g_head != g_tail; }

void act_on_break() {
    g_head = g_tail = 0;
    g_pending_scan = -1;
    g_break = false;
    update_waiting();
    write_line("^C");
    Halt(255);
}

}  // namespace

bool key_push(uint8_t character, uint8_t scan) {
    if (count() == kKeyBufferKeys) return false;
    g_ring[g_tail] = {character, scan};
    g_tail = (g_tail + 1) % (kKeyBufferKeys + 1);
    update_waiting();
    return true;
}

void key_ctrl_break() {
    key_push(0, 0);
    g_break = true;
}

int keys_waiting() { return count(); }
bool break_pending() { return g_break; }

uint8_t read_key() {
    if (key_state::poller) key_state::poller->poll_input();
    if (g_break) act_on_break();
    if (g_pending_scan >= 0) {
        uint8_t scan = uint8_t(g_pending_scan);
        g_pending_scan = -1;
        update_waiting();
        return scan;
    }
    while (count() == 0) {
        Host* h = host();
        if (!h) Halt(255);  // a bare machine can never deliver a key
        h->wait_for_key();
        if (g_break) act_on_break();
    }
    Key k = g_ring[g_head];
    g_head = (g_head + 1) % (kKeyBufferKeys + 1);
    if (k.character == 0) g_pending_scan = k.scan;
    update_waiting();
    return k.character;
}

void keyboard_reset() {
    g_head = g_tail = 0;
    g_break = false;
    g_pending_scan = -1;
    update_waiting();
}

}  // namespace pc
