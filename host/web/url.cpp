#include "host/web/url.h"

#include <algorithm>
#include <string_view>

#include "content/link.h"
#include "host/options.h"
#include "intro/container_format.h"

namespace host {

static_assert(kMostAddressBytes > content::kCheckedLinkMark.size() + ((content::kLinkBlocksLimit + 4) * 4 + 2) / 3 +
                                      64 * 1024,
              "an intro at its largest and a long key script fit in an address");

namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool decode(std::string_view in, std::string& out) {
    out.clear();
    out.reserve(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '%') {
            out += in[i];
            continue;
        }
        const int high = hex_value(i + 1 < in.size() ? in[i + 1] : 0);
        const int low = hex_value(i + 2 < in.size() ? in[i + 2] : 0);
        if (high < 0 || low < 0) return false;
        out += char(high << 4 | low);
        i += 2;
    }
    return true;
}

constexpr char ascii_lower(char c) noexcept { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = ascii_lower(c);
    return out;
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

// The looks' words in PageLook's order, and the paces' (display first).
constexpr const char* kLookWords[] = {"crisp", "vga", "smooth"};
constexpr const char* kPaceWords[] = {"display", "vga"};

bool read_look(const std::string& value, PageSettings& s, std::string& error) {
    int w = 0;
    if (!read_word(value, {kLookWords[0], kLookWords[1], kLookWords[2]}, w, error)) return false;
    s.look = PageLook(w);
    return true;
}

bool read_pace(const std::string& value, PageSettings& s, std::string& error) {
    int w = 0;
    if (!read_word(value, {kPaceWords[0], kPaceWords[1]}, w, error)) return false;
    s.pace_display = w == 0;
    return true;
}

bool read_sound(const std::string& value, PageSettings& s, std::string& error) {
    int w = 0;
    if (!read_word(value, {"on", "off"}, w, error)) return false;
    s.sound_on = w == 0;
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
    std::string_view name;
    bool (*read)(const std::string& value, PageSettings& s, std::string& error);
};

const Setting kSettings[] = {
    {"keys", read_keys},   {"clock", read_clock}, {"memory", read_memory}, {"look", read_look},
    {"pace", read_pace},   {"start", read_start}, {"intro", read_intro}, {"sound", read_sound},
};
constexpr size_t kSettingCount = sizeof kSettings / sizeof kSettings[0];

// The scan over the parts calls nothing that might throw and nothing of
// the C library: in the page, where exceptions go through JavaScript, a
// call that might throw inside the loop would cross into JavaScript for
// every part of a fragment of a hundred thousand.
// A part's name against one of ours, in any case.
bool same_name(std::string_view given, std::string_view ours) noexcept {
    if (given.size() != ours.size()) return false;
    for (size_t i = 0; i < given.size(); ++i)
        if (ascii_lower(given[i]) != ours[i]) return false;
    return true;
}

// Where the part that starts at `from` ends: at its '&' or the end.
size_t part_end(std::string_view fragment, size_t from) noexcept {
    while (from < fragment.size() && fragment[from] != '&') ++from;
    return from;
}

// The row of the part's name, or kSettingCount when it is not ours.
size_t row_of(std::string_view name) noexcept {
    size_t row = 0;
    while (row < kSettingCount && !same_name(name, kSettings[row].name)) ++row;
    return row;
}

}  // namespace

const char* page_look_name(PageLook look) { return kLookWords[size_t(look)]; }

const char* page_pace_name(bool pace_display) { return kPaceWords[pace_display ? 0 : 1]; }

std::string address_too_long(size_t bytes) {
    return "it is " + std::to_string(bytes) + " bytes long, more than any address of this page (at most " +
           std::to_string(kMostAddressBytes) + ")";
}

std::optional<PageSettings> parse_page_settings(const std::string& hash, std::string& error) {
    PageSettings s;
    std::string_view rest(hash);
    if (!rest.empty() && rest[0] == '#') rest.remove_prefix(1);
    if (rest.size() > kMostAddressBytes) {
        error = address_too_long(rest.size());
        return std::nullopt;
    }
    bool seen[kSettingCount] = {};
    // Each part is looked at once, from where the last one ended: a
    // fragment of a million empty parts takes as long as its length says.
    for (size_t start = 0; start < rest.size();) {
        const size_t end = part_end(rest, start);
        const std::string_view part(rest.data() + start, end - start);
        start = end + 1;
        size_t eq = 0;
        while (eq < part.size() && part[eq] != '=') ++eq;
        const size_t row = row_of(std::string_view(part.data(), eq));
        if (row == kSettingCount) continue;  // not ours
        if (eq == part.size()) eq = std::string_view::npos;
        const std::string name(kSettings[row].name);
        if (eq == std::string_view::npos) {
            error = name + " needs a value (" + name + "=...)";
            return std::nullopt;
        }
        std::string value;
        if (!decode(part.substr(eq + 1), value)) {
            error = name + ": " + quoted(std::string(part.substr(eq + 1))) + " has a broken %-escape";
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
