/*
 * Walks outside text one UTF-8 character at a time and copies each or puts a visible escape in its
 * place. The loop lies in escaped: utf8_character measures and decodes the next character, and
 * add_byte or add_code writes those that may not pass as they are. quoted adds the quotes and a
 * cut at 40 bytes, message_line runs a whole line through. Nothing is kept between calls.
 */
#include "files/quoted.h"

#include <cstdint>

namespace files {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

// The length of the well-formed UTF-8 character at the start of `s`, and
// its code point; 0 for a byte that starts none.
size_t utf8_character(std::string_view s, uint32_t& code) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = byte(0);
    size_t length = 0;
    // The smallest code point that needs this length, so that overlong forms are refused below: E0
    // 80 80 decodes to 0, less than 0x800.
    uint32_t least = 0;
    if (lead < 0x80) {
        code = lead;
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, code = lead & 0x1F, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, code = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, code = lead & 0x07, least = 0x10000;
    } else {
        return 0;
    }
    if (s.size() < length) return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
        code = code << 6 | (byte(i) & 0x3F);
    }
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

// Characters a terminal takes as a turn of the text's direction or as a
// line break of its own.
bool turns_or_breaks(uint32_t code) {
    return code == 0x061C || code == 0x200E || code == 0x200F || (code >= 0x202A && code <= 0x202E) ||
           (code >= 0x2066 && code <= 0x2069) || code == 0x2028 || code == 0x2029 || (code >= 0x80 && code <= 0x9F);
}

void add_byte(std::string& out, unsigned char c) {
    out += "\\x";
    out += kHex[c >> 4];
    out += kHex[c & 15];
}

// Four digits are enough for what turns_or_breaks picks, at most 0x2069.
void add_code(std::string& out, uint32_t code) {
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(code >> shift) & 15];
}

}  // namespace

std::string escaped(std::string_view value, size_t longest) {
    std::string out;
    size_t i = 0;
    while (i < value.size()) {
        uint32_t code = 0;
        size_t length = utf8_character(value.substr(i), code);
        // The limit counts bytes read, not written, so escapes can make the result longer. With a
        // limit of 40, a two-byte character at 39 ends the loop, as 41 > 40.
        if (i + (length ? length : 1) > longest) break;
        if (length == 0) {
            add_byte(out, static_cast<unsigned char>(value[i]));
            length = 1;
        } else if (code < 0x20 || code == 0x7F) {
            add_byte(out, static_cast<unsigned char>(code));
        } else if (turns_or_breaks(code)) {
            add_code(out, code);
        } else {
            out.append(value.substr(i, length));
        }
        i += length;
    }
    if (i < value.size()) out += "...";
    return out;
}

std::string quoted(std::string_view value) {
    std::string out = "'";
    out += escaped(value, 40);
    out += '\'';
    return out;
}

std::string message_line(std::string_view line) { return escaped(line); }

}  // namespace files
