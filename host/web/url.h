// What the page's address asks for, after the '#': the same key scripts as
// the headless host, a virtual clock for tests, the stand-in PC's memory.
//   #keys=2000:space&clock=virtual&memory=100
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/script_text.h"

namespace host {

struct PageSettings {
    std::vector<ScriptedKey> keys;
    bool virtual_clock = false;  // frames run when the page is asked for them
    uint32_t memory_kib = 560;
};

// Parses the part after '#' (a leading '#' is skipped; %XX escapes are
// decoded). Unknown names and bad values are errors, said in `error`.
std::optional<PageSettings> parse_page_settings(const std::string& hash, std::string& error);

}  // namespace host
