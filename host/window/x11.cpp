/*
 * Puts two error handlers into the libX11 already loaded in the process, found by name at run
 * time, so watch_x11 has an effect only once SDL has loaded it. A vanished window merely sets a
 * flag for the window's code to poll.
 */
#include "host/window/x11.h"

#include <X11/Xlib.h>
#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

#include "host/exit_codes.h"

namespace host {
namespace {

volatile sig_atomic_t g_lost = 0;

int on_error(Display*, XErrorEvent* e) {
    // Other X errors are dropped and the program runs on; nothing clears the mark again.
    if (e->error_code == BadWindow || e->error_code == BadDrawable) g_lost = 1;
    return 0;
}

// Xlib must not get control back here; _exit also skips exit handlers that might call X again.
[[noreturn]] int on_io_error(Display*) {
    static const char line[] = "zorvex: the connection to the X display was lost\n";
    ssize_t ignored = ::write(2, line, sizeof line - 1);
    (void)ignored;
    ::_exit(kExitInterrupted);
}

}  // namespace

void watch_x11() {
    // The library SDL loaded; never a second copy.
    void* x11 = ::dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (!x11) return;
    using SetError = XErrorHandler (*)(XErrorHandler);
    using SetIoError = XIOErrorHandler (*)(XIOErrorHandler);
    auto set_error = reinterpret_cast<SetError>(::dlsym(x11, "XSetErrorHandler"));
    auto set_io_error = reinterpret_cast<SetIoError>(::dlsym(x11, "XSetIOErrorHandler"));
    if (set_error) set_error(on_error);
    if (set_io_error) set_io_error(on_io_error);
    ::dlclose(x11);  // SDL still holds it
}

bool x11_window_lost() { return g_lost != 0; }

}  // namespace host
