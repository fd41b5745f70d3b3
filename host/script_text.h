// Key scripts (FRAME:KEY,...) and frame lists (1-20,500) as the host options
// give them in text: read into frames and keys.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "files/quoted.h"

namespace host {

// Frame numbers run from 1 to kLastFrame (about two years at 70 Hz).
constexpr uint32_t kLastFrame = 4'000'000'000u;

// A set of frames kept as sorted ranges that neither overlap nor touch: its
// size grows with the number of ranges given, never with their width.
class FrameSet {
public:
    using Range = std::pair<uint32_t, uint32_t>;  // first, last
    FrameSet() = default;
    // Any ranges with first <= last, in any order.
    explicit FrameSet(std::vector<Range> ranges);
    void merge(const FrameSet& other);
    bool contains(uint32_t frame) const;
    bool empty() const { return ranges_.empty(); }
    const std::vector<Range>& ranges() const { return ranges_; }
    bool operator==(const FrameSet&) const = default;

private:
    std::vector<Range> ranges_;
};

struct ScriptedKey {
    uint32_t frame = 0;
    uint8_t character = 0;
    uint8_t scan = 0;
    bool ctrl_break = false;
};

// Values of the command line and outside text as messages show them.
using files::escaped;
using files::quoted;
// The words a value may be, as a refusal says them: 'a' or 'b'; 'a', 'b'
// or 'c'.
std::string words_said(const std::vector<std::string_view>& words);

// A key name (space, enter, esc, a..z, 0..9, ctrl-break) as the BIOS stores it.
std::optional<ScriptedKey> key_by_name(std::string_view name);
// Parses a key script; on error returns nullopt and says why in `error`.
std::optional<std::vector<ScriptedKey>> parse_key_script(const std::string& text, std::string& error);
// Parses a frame list of numbers and ranges, from 1 to kLastFrame.
std::optional<FrameSet> parse_frame_list(const std::string& text, std::string& error);

}  // namespace host
