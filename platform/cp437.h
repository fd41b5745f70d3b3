// Code page 437, the character set of the PC's text screen and fonts, and
// its mapping to Unicode (the graphic symbols for codes 01h to 1Fh and 7Fh).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace pc {

char32_t cp437_to_unicode(uint8_t code);
// The code page 437 byte of a Unicode character, or -1 when it has none.
// Code 0 is not given out; U+0000 has none.
int unicode_to_cp437(char32_t ch);
std::string cp437_to_utf8(std::string_view cp437);
// Appends the UTF-8 form of one character.
void append_utf8(std::string& out, char32_t ch);

}  // namespace pc
