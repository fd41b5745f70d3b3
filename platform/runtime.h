// The run-time library's stops, text output and arithmetic helpers.
#pragma once
#include <cstdint>
#include <string_view>

namespace pc {

// Ends the program with an exit code. A recorded Ctrl-Break is acted on
// first (the closing of the screen output is a text output).
[[noreturn]] void Halt(int code);
// The heap-overflow stop: "Runtime error 203 at SSSS:OOOO." and exit 203.
[[noreturn]] void run_error(int code, uint32_t place);

// Writes one line (code page 437) at the text cursor, then a line end.
void write_line(std::string_view cp437);

// The run-time library's random numbers: 0 to n - 1, from a fixed start.
uint16_t random_below(uint16_t n);
void random_reset();

}  // namespace pc
