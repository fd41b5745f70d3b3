// Outside text (a path, a value of the command line, a line of a file) as
// a message shows it. Every message here is one line on a terminal, so
// whatever a user named is shown so that it cannot break the line, clear
// the screen or turn the rest of the line around.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace files {

// A value of the command line as an error message shows it: in quotes, at
// most 40 bytes of it, escaped as `escaped` does.
std::string quoted(std::string_view value);
// Outside text as a message shows it: control characters (C0, DEL and C1)
// as \xNN, the characters that change the direction of text (U+200E,
// U+200F, U+061C, U+202A to U+202E, U+2066 to U+2069) as \uNNNN, bytes
// that are no UTF-8 as \xNN; at most `longest` bytes of the text are
// shown, never cutting a character, "..." where it was cut.
std::string escaped(std::string_view value, size_t longest = std::string_view::npos);
// A whole message line made safe the same way, with no cut: what each
// program writes to its standard error goes through it.
std::string message_line(std::string_view line);

}  // namespace files
