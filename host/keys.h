// Key scripts (FRAME:KEY,...) and frame lists (1-20,500) of the host options.
#pragma once
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace host {

struct ScriptedKey {
    uint32_t frame = 0;
    uint8_t character = 0;
    uint8_t scan = 0;
    bool ctrl_break = false;
};

// A key name (space, enter, esc, a..z, 0..9, ctrl-break) as the BIOS stores it.
std::optional<ScriptedKey> key_by_name(const std::string& name);
// Parses a key script; on error returns nullopt and says why in `error`.
std::optional<std::vector<ScriptedKey>> parse_key_script(const std::string& text, std::string& error);
// Parses a frame list of numbers and ranges, all 1 or more.
std::optional<std::set<uint32_t>> parse_frame_list(const std::string& text, std::string& error);

}  // namespace host
