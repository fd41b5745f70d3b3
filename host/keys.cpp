/*
 * Turns the text of key scripts and frame lists into values a run can use. Both parsers cut the
 * text at commas, check each piece with the same strict number reader and stop at the first bad
 * piece with a message. Empty text gives an empty result and no error, but an empty piece, as
 * after a trailing comma, is refused.
 */
#include "host/keys.h"

#include <cctype>
#include <cstdlib>

namespace host {
namespace {

// The scan codes of the letter and digit keys on a PC keyboard.
constexpr const char* kLetterRows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
// Codes rise by one along a row, so a letter's code is the row's start plus its place: 's' is
// second in the row from 0x1E and gets 0x1F.
constexpr uint8_t kLetterRowStart[] = {0x10, 0x1E, 0x2C};

std::vector<std::string> split(const std::string& text, char sep) {
    // Every piece between separators, empty ones too; none for no text.
    // (No string streams: the web page leaves the locale machinery out.)
    std::vector<std::string> parts;
    if (text.empty()) return parts;
    size_t start = 0;
    for (size_t at; (at = text.find(sep, start)) != std::string::npos; start = at + 1)
        parts.push_back(text.substr(start, at - start));
    parts.push_back(text.substr(start));
    return parts;
}

std::optional<uint32_t> number(const std::string& s) {
    // Nine digits make at most 999999999, so the conversion below cannot overflow 32 bits.
    if (s.empty() || s.size() > 9) return std::nullopt;
    for (char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
    return uint32_t(std::strtoul(s.c_str(), nullptr, 10));
}

}  // namespace

std::optional<ScriptedKey> key_by_name(const std::string& name) {
    ScriptedKey k;
    if (name == "space") { k.character = 0x20; k.scan = 0x39; return k; }
    if (name == "enter") { k.character = 0x0D; k.scan = 0x1C; return k; }
    if (name == "esc") { k.character = 0x1B; k.scan = 0x01; return k; }
    if (name == "ctrl-break") { k.ctrl_break = true; return k; }
    if (name.size() == 1 && name[0] >= 'a' && name[0] <= 'z') {
        for (int row = 0; row < 3; ++row)
            for (int i = 0; kLetterRows[row][i]; ++i)
                if (kLetterRows[row][i] == name[0]) {
                    k.character = uint8_t(name[0]);
                    k.scan = uint8_t(kLetterRowStart[row] + i);
                    return k;
                }
    }
    if (name.size() == 1 && name[0] >= '0' && name[0] <= '9') {
        k.character = uint8_t(name[0]);
        // The 0 key sits after the 9: '1' gives 0x02, '9' gives 0x0A and '0' gives 0x0B.
        k.scan = name[0] == '0' ? 0x0B : uint8_t(0x02 + (name[0] - '1'));
        return k;
    }
    return std::nullopt;
}

std::optional<std::vector<ScriptedKey>> parse_key_script(const std::string& text, std::string& error) {
    std::vector<ScriptedKey> keys;
    for (const std::string& item : split(text, ',')) {
        const size_t colon = item.find(':');
        if (colon == std::string::npos) {
            error = "key '" + item + "' is not FRAME:KEY";
            return std::nullopt;
        }
        auto frame = number(item.substr(0, colon));
        if (!frame || *frame == 0) {
            error = "frame '" + item.substr(0, colon) + "' is not a number of 1 or more";
            return std::nullopt;
        }
        // All after the first colon is the name, so 5:a:b asks for a key "a:b" and fails. The
        // lookup leaves the frame at 0; it is filled in below.
        auto key = key_by_name(item.substr(colon + 1));
        if (!key) {
            error = "unknown key '" + item.substr(colon + 1) +
                    "' (use space, enter, esc, a-z, 0-9 or ctrl-break)";
            return std::nullopt;
        }
        key->frame = *frame;
        keys.push_back(*key);
    }
    return keys;
}

std::optional<std::set<uint32_t>> parse_frame_list(const std::string& text, std::string& error) {
    std::set<uint32_t> frames;
    for (const std::string& item : split(text, ',')) {
        const size_t dash = item.find('-');
        // With no dash, substr takes the whole piece. A leading dash leaves an empty first number,
        // which is refused.
        auto first = number(item.substr(0, dash));
        auto last = dash == std::string::npos ? first : number(item.substr(dash + 1));
        // The empty optionals are ruled out before they are read. The last test limits one range
        // to 10,000,001 frames, since each is stored by itself.
        if (!first || !last || *first == 0 || *last < *first || *last - *first > 10'000'000) {
            error = "frame range '" + item + "' is not N or N-M with 1 <= N <= M";
            return std::nullopt;
        }
        for (uint32_t f = *first; f <= *last; ++f) frames.insert(f);
    }
    return frames;
}

}  // namespace host
