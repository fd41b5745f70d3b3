/*
 * Holds the current host and resets the machine's parts together.
 */
#include "platform/host.h"

#include "platform/bios.h"
#include "platform/dos_file.h"
#include "platform/heap.h"
#include "platform/keyboard.h"
#include "platform/runtime.h"
#include "platform/vga.h"

namespace pc {

namespace {
Host* g_host = nullptr;
}  // namespace

void set_host(Host* h) {
    g_host = h;
    // The answer is taken here, so a host whose polls_input changes later must be set again.
    key_state::poller = h && h->polls_input() ? h : nullptr;
}
Host* host() { return g_host; }

void reset() {
    bios_reset();
    vga_reset();
    keyboard_reset();
    files_reset();
    heap_reset();
    random_reset();
}

}  // namespace pc
