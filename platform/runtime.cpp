#include "platform/runtime.h"

#include <string>

#include "platform/bios.h"
#include "platform/host.h"
#include "platform/keyboard.h"

namespace pc {
namespace {

uint32_t g_random_state = 0;

// The program's end travels as an exception to the host's run. A build
// without exceptions (the maker's WebAssembly, which runs only the picture
// loader, where no stop is reached) ends the call there instead.
[[noreturn]] void end_program(int code) {
#if defined(__cpp_exceptions)
    throw ProgramEnd{code};
#else
    (void)code;
    __builtin_trap();
#endif
}

void write_text(std::string_view cp437) {
    for (char c : cp437) bios_teletype(uint8_t(c), 0x07);
    bios_teletype('\r', 0x07);
    bios_teletype('\n', 0x07);
    if (Host* h = host()) h->text_line(cp437);
}

}  // namespace

void write_line(std::string_view cp437) {
    if (break_pending()) {
        keyboard_reset();
        write_text("^C");
        end_program(255);
    }
    write_text(cp437);
}

void Halt(int code) {
    if (break_pending()) {
        keyboard_reset();
        write_text("^C");
        code = 255;
    }
    end_program(code);
}

void run_error(int code, uint32_t place) {
    // Formatted by hand: the web page carries no printf.
    auto hex4 = [](unsigned v) {
        std::string h(4, '0');
        for (int i = 3; i >= 0; --i, v >>= 4) h[size_t(i)] = "0123456789ABCDEF"[v & 15];
        return h;
    };
    write_text("Runtime error " + std::to_string(code) + " at " + hex4(place >> 16) + ":" + hex4(place & 0xFFFF) +
               ".");
    end_program(code);
}

uint16_t random_below(uint16_t n) {
    g_random_state = g_random_state * 134775813u + 1u;
    // Keeps the top 16 bits of a 48-bit product: state 80000000h with n = 10 gives 5.
    return uint16_t((uint64_t(g_random_state) * n) >> 32);
}

void random_reset() { g_random_state = 0; }

}  // namespace pc
