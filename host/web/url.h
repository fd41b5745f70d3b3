// What the page's address asks for, after the '#': the same key scripts as
// the headless host, a virtual clock for tests, the stand-in PC's memory,
// where the showing starts, an intro carried by the link itself.
//   #keys=2000:space&clock=virtual&memory=100&start=picture&intro=...
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/script_text.h"

namespace host {

// How the page draws the picture: the window's crisp scaler, its VGA
// scanlines, or the browser's own smooth stretch.
enum class PageLook : uint8_t { Crisp, Vga, Smooth };

struct PageSettings {
    std::vector<ScriptedKey> keys;
    bool virtual_clock = false;  // frames run when the page is asked for them
    uint32_t memory_kib = 560;
    // The DOS screen's frames run unseen and the showing starts when the
    // picture's mode is set (on the real clock only).
    bool start_at_picture = false;
    // The text block and picture of a link's intro, checked whole.
    std::vector<uint8_t> intro;
    PageLook look = PageLook::Crisp;
    bool pace_display = false;  // one frame at each refresh of the display
};

// Parses the part after '#' (a leading '#' is skipped; %XX escapes are
// decoded). Unknown names and bad values are errors, said in `error`.
std::optional<PageSettings> parse_page_settings(const std::string& hash, std::string& error);

}  // namespace host
