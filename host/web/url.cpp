#include "host/web/url.h"

#include <cctype>

#include "content/link.h"
#include "host/options.h"
#include "intro/container_format.h"

namespace host {
namespace {

bool decode(const std::string& in, std::string& out) {
    out.clear();
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '%') {
            out += in[i];
            continue;
        }
        if (i + 2 >= in.size() || !std::isxdigit(uint8_t(in[i + 1])) || !std::isxdigit(uint8_t(in[i + 2])))
            return false;
        out += char(std::stoi(in.substr(i + 1, 2), nullptr, 16));
        i += 2;
    }
    return true;
}

std::string lower(std::string s) {
    for (char& c : s) c = char(std::tolower(uint8_t(c)));
    return s;
}

// One of a setting's words, in any case: its index in `words` (listed in
// the order a refusal says them).
bool read_word(const std::string& value, std::initializer_list<const char*> words, int& out, std::string& error) {
    const std::string v = lower(value);
    out = 0;
    for (const char* w : words) {
        if (v == w) return true;
        ++out;
    }
    error = "wants " + words_said({words.begin(), words.end()}) + ", not " + quoted(value);
    return false;
}

bool read_keys(const std::string& value, PageSettings& s, std::string& error) {
    auto keys = parse_key_script(lower(value), error);
    if (keys) s.keys = std::move(*keys);
    return keys.has_value();
}

bool read_clock(const std::string& value, PageSettings& s, std::string& error) {
    int w = 0;
    if (!read_word(value, {"virtual", "real"}, w, error)) return false;
    s.virtual_clock = w == 0;
    return true;
}

bool read_memory(const std::string& value, PageSettings& s, std::string& error) {
    if (parse_count(value, 0, kMostMemoryKib, s.memory_kib)) return true;
    error = std::string("wants ") + kMemoryWants + ", not " + quoted(value);
    return false;
}

bool read_look(const std::string& value, PageSettings& s, std::string& error) {
    int w = 0;
    if (!read_word(value, {"crisp", "vga", "smooth"}, w, error)) return false;
    s.look = w == 1 ? PageLook::Vga : w == 2 ? PageLook::Smooth : PageLook::Crisp;
    return true;
}

bool read_pace(const std::string& value, PageSettings& s, std::string& error) {
    int w = 0;
    if (!read_word(value, {"display", "vga"}, w, error)) return false;
    s.pace_display = w == 0;
    return true;
}

bool read_start(const std::string& value, PageSettings& s, std::string& error) {
    int w = 0;
    if (!read_word(value, {"picture", "dos"}, w, error)) return false;
    s.start_at_picture = w == 0;
    return true;
}

// The value as it is: base64url tells upper from lower case.
bool read_intro(const std::string& value, PageSettings& s, std::string& error) {
    auto blocks = content::ReadLinkBlocks(value, size_t(TextLength), error);
    if (!blocks) error = "cannot be played: " + error;
    if (blocks) s.intro = std::move(*blocks);
    return blocks.has_value();
}

// The names the address may carry, each read by its own row.
struct Setting {
    const char* name;
    bool (*read)(const std::string& value, PageSettings& s, std::string& error);
};

const Setting kSettings[] = {
    {"keys", read_keys},   {"clock", read_clock}, {"memory", read_memory}, {"look", read_look},
    {"pace", read_pace},   {"start", read_start}, {"intro", read_intro},
};
constexpr size_t kSettingCount = sizeof kSettings / sizeof kSettings[0];

}  // namespace

const char* page_look_name(PageLook look) {
    switch (look) {
    case PageLook::Vga:
        return "vga";
    case PageLook::Smooth:
        return "smooth";
    case PageLook::Crisp:
        break;
    }
    return "crisp";
}

std::optional<PageSettings> parse_page_settings(const std::string& hash, std::string& error) {
    PageSettings s;
    std::string rest = !hash.empty() && hash[0] == '#' ? hash.substr(1) : hash;
    bool seen[kSettingCount] = {};
    while (!rest.empty()) {
        const size_t amp = rest.find('&');
        const std::string part = rest.substr(0, amp);
        rest = amp == std::string::npos ? "" : rest.substr(amp + 1);
        const size_t eq = part.find('=');
        const std::string name = lower(part.substr(0, eq));
        size_t row = 0;
        while (row < kSettingCount && name != kSettings[row].name) ++row;
        if (row == kSettingCount) continue;  // not ours
        std::string value;
        if (eq == std::string::npos) {
            error = name + " needs a value (" + name + "=...)";
            return std::nullopt;
        }
        if (!decode(part.substr(eq + 1), value)) {
            error = name + ": " + quoted(part.substr(eq + 1)) + " has a broken %-escape";
            return std::nullopt;
        }
        if (seen[row]) {
            error = name + " given twice";
            return std::nullopt;
        }
        seen[row] = true;
        std::string why;
        if (!kSettings[row].read(value, s, why)) {
            error = name + ": " + why;
            return std::nullopt;
        }
    }
    return s;
}

}  // namespace host
