// What the page's address asks for, after the '#': the same key scripts as
// the headless host, a virtual clock for tests, the stand-in PC's memory,
// the look and the pace, where the showing starts, an intro carried by the
// link itself.
//   #keys=2000:space&clock=virtual&memory=100&look=vga&pace=display&start=picture&sound=on&intro=...
// Only the known names are read (in any case); every other part of the
// fragment (an anchor such as #top, a part of another script) is left alone.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/script_text.h"

namespace host {

// How the page draws the PC's pixels: crisp and VGA as in the window,
// smooth left to the browser's own scaling.
enum class PageLook : uint8_t { Crisp, Vga, Smooth };

struct PageSettings {
    std::vector<ScriptedKey> keys;
    bool virtual_clock = false;  // frames run when the page is asked for them
    uint32_t memory_kib = 560;
    PageLook look = PageLook::Crisp;
    bool pace_display = false;  // every frame once at the display's rate, not 70.0863 Hz
    // The DOS screen's frames run unseen and the showing starts when the
    // picture's mode is set (on the real clock only).
    bool start_at_picture = false;
    // The intro's tune is to sound from the start, where the browser lets
    // a page start sound before a press (the loudspeaker writes it).
    bool sound_on = false;
    // The text block and picture of a link's intro, checked whole.
    std::vector<uint8_t> intro;
};

// The words the address gives a look and a pace with.
const char* page_look_name(PageLook look);
const char* page_pace_name(bool pace_display);

// The longest fragment the page reads, in bytes after the '#': an intro=
// of content::kLinkBlocksLimit bytes (174,763 characters of base64url),
// every other setting at its longest word (some 60 characters) and room
// for a key script of about four thousand keys at their longest
// ("4000000000:ctrl-break,"). A longer one is refused before it is read.
inline constexpr size_t kMostAddressBytes = 256 * 1024;

// The refusal of a fragment of `bytes` bytes, more than kMostAddressBytes.
std::string address_too_long(size_t bytes);

// Parses the part after '#' (a leading '#' is skipped; %XX escapes in the
// values of known names are decoded). A known name without a value, with a
// value it does not take, or given twice is an error, said in one line in
// `error`. Takes time in proportion to the fragment's length.
std::optional<PageSettings> parse_page_settings(const std::string& hash, std::string& error);

}  // namespace host
