#include "host/web/url.h"

#include <cctype>

#include "content/link.h"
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

}  // namespace

std::optional<PageSettings> parse_page_settings(const std::string& hash, std::string& error) {
    PageSettings s;
    std::string rest = !hash.empty() && hash[0] == '#' ? hash.substr(1) : hash;
    bool seen_keys = false, seen_clock = false, seen_memory = false, seen_start = false, seen_intro = false;
    bool seen_look = false, seen_pace = false;
    while (!rest.empty()) {
        const size_t amp = rest.find('&');
        const std::string part = rest.substr(0, amp);
        rest = amp == std::string::npos ? "" : rest.substr(amp + 1);
        if (part.empty()) continue;
        const size_t eq = part.find('=');
        const std::string name = part.substr(0, eq);
        std::string value;
        if (eq == std::string::npos || !decode(part.substr(eq + 1), value)) {
            error = "'" + part + "' is not NAME=VALUE";
            return std::nullopt;
        }
        bool& seen = name == "keys"    ? seen_keys
                     : name == "clock" ? seen_clock
                     : name == "start" ? seen_start
                     : name == "intro" ? seen_intro
                     : name == "look"  ? seen_look
                     : name == "pace"  ? seen_pace
                                       : seen_memory;
        if (name != "keys" && name != "clock" && name != "memory" && name != "start" && name != "intro" &&
            name != "look" && name != "pace") {
            error = "unknown setting '" + name + "' (keys, clock, memory, start, intro, look, pace)";
            return std::nullopt;
        }
        if (seen) {
            error = name + " given twice";
            return std::nullopt;
        }
        seen = true;
        if (name == "keys") {
            std::string why;
            auto keys = parse_key_script(value, why);
            if (!keys) {
                error = "keys: " + why;
                return std::nullopt;
            }
            s.keys = *keys;
        } else if (name == "clock") {
            if (value != "virtual" && value != "real") {
                error = "clock wants 'virtual' or 'real', not '" + value + "'";
                return std::nullopt;
            }
            s.virtual_clock = value == "virtual";
        } else if (name == "start") {
            if (value != "picture" && value != "dos") {
                error = "start wants 'picture' or 'dos', not '" + value + "'";
                return std::nullopt;
            }
            s.start_at_picture = value == "picture";
        } else if (name == "intro") {
            std::string why;
            auto blocks = content::ReadLinkBlocks(value, size_t(TextLength), why);
            if (!blocks) {
                error = "the intro in this link cannot be played: " + why;
                return std::nullopt;
            }
            s.intro = std::move(*blocks);
        } else if (name == "look") {
            if (value != "crisp" && value != "vga" && value != "smooth") {
                error = "look wants 'crisp', 'vga' or 'smooth', not '" + value + "'";
                return std::nullopt;
            }
            s.look = value == "vga" ? PageLook::Vga : value == "smooth" ? PageLook::Smooth : PageLook::Crisp;
        } else if (name == "pace") {
            if (value != "vga" && value != "display") {
                error = "pace wants 'vga' or 'display', not '" + value + "'";
                return std::nullopt;
            }
            s.pace_display = value == "display";
        } else {
            uint64_t kib = 0;
            bool ok = !value.empty() && value.size() <= 8;
            for (char c : value) ok = ok && std::isdigit(uint8_t(c));
            if (ok) kib = std::stoull(value);
            if (!ok || kib > 4 * 1024 * 1024) {
                error = "memory wants a size in KiB, not '" + value + "'";
                return std::nullopt;
            }
            s.memory_kib = uint32_t(kib);
        }
    }
    return s;
}

}  // namespace host
