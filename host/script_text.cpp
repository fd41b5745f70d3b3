/*
 * Reads key scripts and frame lists, both comma-separated, and words the complaint about a bad
 * item. parse_key_script turns FRAME:KEY items into ScriptedKeys in the order given;
 * parse_frame_list turns N and N-M items into a FrameSet, which keeps its ranges sorted and apart
 * so that contains can search by halves. Both stop at the first bad item, set `error` and return
 * nothing; on success `error` is left alone. An empty text is valid and gives an empty result.
 */
#include "host/script_text.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <cstdlib>

namespace host {
namespace {

// The scan codes of the letter and digit keys on a PC keyboard.
constexpr const char* kLetterRows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
// The code of each row's first key; the others count up from it, so 'd', third in its row, is 0x1E
// + 2 = 0x20.
constexpr uint8_t kLetterRowStart[] = {0x10, 0x1E, 0x2C};

// The pieces point into `text`, which must outlive them.
std::vector<std::string_view> split(std::string_view text, char sep) {
    // Every piece between separators, empty ones too; none for no text.
    // (Views, not copies: a page's address may hold thousands of keys, and
    // in the page every string made costs a trip through JavaScript.)
    std::vector<std::string_view> parts;
    if (text.empty()) return parts;
    parts.reserve(size_t(std::count(text.begin(), text.end(), sep)) + 1);
    size_t start = 0;
    for (size_t at; (at = text.find(sep, start)) != std::string_view::npos; start = at + 1)
        parts.push_back(text.substr(start, at - start));
    // The piece after the last separator, empty when the text ends with one: "a," gives "a" and
    // "".
    parts.push_back(text.substr(start));
    return parts;
}

// A frame number, 1 to kLastFrame.
std::optional<uint32_t> frame_number(std::string_view s) {
    // Ten digits are as many as kLastFrame has, and no ten-digit number overflows the 64-bit sum.
    // Leading zeros count towards the ten.
    if (s.empty() || s.size() > 10) return std::nullopt;
    uint64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + uint64_t(c - '0');
    }
    if (v < 1 || v > kLastFrame) return std::nullopt;
    return uint32_t(v);
}

// Said as it stands: nothing here may allocate before main, where memory
// that runs out could not be told.
constexpr const char kFrameRange[] = "from 1 to 4000000000";
// The limit is written out by hand in kFrameRange, so a new kLastFrame must stop the build until
// the text follows.
static_assert(kLastFrame == 4'000'000'000u);

}  // namespace

std::string words_said(const std::vector<std::string_view>& words) {
    std::string out;
    for (size_t i = 0; i < words.size(); ++i) {
        // Three words come out as 'a', 'b' or 'c'; two as 'a' or 'b'.
        if (i > 0) out += i + 1 < words.size() ? ", " : " or ";
        out += '\'';
        out += words[i];
        out += '\'';
    }
    return out;
}

// Sorts the ranges and joins those that overlap or touch, in place: 5-9, 1-3 and 4-4 become 1-9.
// Each range must have first <= second, which is not checked here. `kept` never passes the range
// being read, so no unread range is overwritten.
FrameSet::FrameSet(std::vector<Range> ranges) : ranges_(std::move(ranges)) {
    std::sort(ranges_.begin(), ranges_.end());
    size_t kept = 0;
    for (const Range& r : ranges_) {
        // The + 1 joins neighbours such as 1-3 and 4-4; in 64 bits it cannot wrap to 0 after the
        // highest 32-bit frame.
        if (kept > 0 && uint64_t(r.first) <= uint64_t(ranges_[kept - 1].second) + 1)
            ranges_[kept - 1].second = std::max(ranges_[kept - 1].second, r.second);
        else
            ranges_[kept++] = r;
    }
    ranges_.resize(kept);
}

void FrameSet::merge(const FrameSet& other) {
    // Works on a copy that the constructor sorts and joins again, so merging a set with itself is
    // harmless.
    std::vector<Range> all = ranges_;
    all.insert(all.end(), other.ranges_.begin(), other.ranges_.end());
    *this = FrameSet(std::move(all));
}

bool FrameSet::contains(uint32_t frame) const {
    // The first range that starts after the frame; the one before it may hold it.
    auto it = std::upper_bound(ranges_.begin(), ranges_.end(), frame,
                               [](uint32_t f, const Range& r) { return f < r.first; });
    // With 1-3 and 8-9, frame 5 finds 8-9, steps back to 1-3 and fails as 5 > 3. At begin() there
    // is no range to step back to.
    return it != ranges_.begin() && frame <= std::prev(it)->second;
}

// Names must match exactly, in lower case. The frame is left for the caller to fill in.
std::optional<ScriptedKey> key_by_name(std::string_view name) {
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
        // The 0 key comes after the 9: '1' is 0x02, '9' is 0x0A and '0' is 0x0B.
        k.scan = name[0] == '0' ? 0x0B : uint8_t(0x02 + (name[0] - '1'));
        return k;
    }
    return std::nullopt;
}

std::optional<std::vector<ScriptedKey>> parse_key_script(const std::string& text, std::string& error) {
    std::vector<ScriptedKey> keys;
    const std::vector<std::string_view> items = split(text, ',');
    keys.reserve(items.size());
    for (std::string_view item : items) {
        // The first colon divides the item; a second one would be part of the key's name, which is
        // then unknown.
        const size_t colon = item.find(':');
        if (colon == std::string_view::npos) {
            error = "key " + quoted(std::string(item)) + " is not FRAME:KEY";
            return std::nullopt;
        }
        auto frame = frame_number(item.substr(0, colon));
        if (!frame) {
            error = "frame " + quoted(std::string(item.substr(0, colon))) + " is not a number " + std::string(kFrameRange);
            return std::nullopt;
        }
        auto key = key_by_name(item.substr(colon + 1));
        if (!key) {
            error = "unknown key " + quoted(std::string(item.substr(colon + 1))) +
                    " (use space, enter, esc, a-z, 0-9 or ctrl-break)";
            return std::nullopt;
        }
        key->frame = *frame;
        keys.push_back(*key);
    }
    return keys;
}

std::optional<FrameSet> parse_frame_list(const std::string& text, std::string& error) {
    std::vector<FrameSet::Range> ranges;
    for (std::string_view item : split(text, ',')) {
        const size_t dash = item.find('-');
        // Without a dash substr takes the whole item, and "7" becomes the range 7-7. "5-" fails
        // because the part after the dash is empty.
        auto first = frame_number(item.substr(0, dash));
        auto last = dash == std::string_view::npos ? first : frame_number(item.substr(dash + 1));
        if (!first || !last || *last < *first) {
            error = "frame range " + quoted(std::string(item)) + " is not N or N-M with N <= M, frames " + kFrameRange;
            return std::nullopt;
        }
        ranges.emplace_back(*first, *last);
    }
    // Items may overlap or come in any order; the constructor sorts and joins them.
    return FrameSet(std::move(ranges));
}

}  // namespace host
