#include "content/page.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "content/text.h"
#include "platform/cp437.h"

namespace content {

const std::string_view kCreditsNote =
    "<!--\n"
    "zorvex: an MS-DOS VGA intro on a stand-in PC of its own, in one web page.\n"
    "\n"
    "The program (the WebAssembly and the scripts of this page) is free software\n"
    "under the GNU General Public License, version 3 or later (GPL-3.0-or-later,\n"
    "https://www.gnu.org/licenses/gpl-3.0.html). Its source is the zorvex source\n"
    "tree this page was built from (LICENSE, README.md; the page is made by\n"
    "make web and zorvex-pack --web): ask whoever gave you this page for it.\n"
    "\n"
    "The stand-in PC's fonts, converted to the bitmap tables in this page, come\n"
    "from \"The Ultimate Oldschool PC Font Pack\" by VileR\n"
    "(https://int10h.org/oldschool-pc-fonts/), (c) 2015-2016 VileR, licensed\n"
    "CC BY-SA 4.0 International (https://creativecommons.org/licenses/by-sa/4.0/):\n"
    "\"Px IBM BIOS\", the 8x8 ROM font of the video BIOS, and \"Px IBM VGA9\", the\n"
    "9x16 font of the VGA's text mode. The converted tables are under the same\n"
    "licence.\n"
    "\n"
    "The intro's picture and text are its maker's.\n"
    "-->\n";

namespace {

constexpr size_t kDescriptionCharacters = 155;
constexpr int kIconSide = 16;

// Text for an element or an attribute in quotes.
std::string Escaped(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

bool ReplaceOnce(std::string& page, std::string_view place, std::string_view with, const char* what,
                 std::string& error) {
    const size_t at = page.find(place);
    if (at == std::string::npos || page.find(place, at + 1) != std::string::npos) {
        error = std::string("not a zorvex page template (no single place for the ") + what + ")";
        return false;
    }
    page.replace(at, place.size(), with);
    return true;
}

// Where the tag <NAME ...> or </NAME> starts, the name in any case; npos
// when there is none from `from` on.
size_t FindTag(std::string_view page, std::string_view tag, size_t from = 0) {
    for (size_t at = from; at + tag.size() < page.size(); ++at) {
        if (page[at] != '<') continue;
        const bool same = std::equal(tag.begin(), tag.end(), page.begin() + long(at) + 1, [](char a, char b) {
            return std::tolower(uint8_t(a)) == std::tolower(uint8_t(b));
        });
        const char after = at + 1 + tag.size() < page.size() ? page[at + 1 + tag.size()] : '\0';
        if (same && (after == '>' || after == ' ' || after == '\t' || after == '\n' || after == '\r')) return at;
    }
    return std::string_view::npos;
}

// The doctype every page starts with, in any case.
constexpr std::string_view kDoctype = "<!doctype html>";

bool StartsWithDoctype(std::string_view page) {
    return page.size() >= kDoctype.size() &&
           std::equal(kDoctype.begin(), kDoctype.end(), page.begin(),
                      [](char a, char b) { return std::tolower(uint8_t(a)) == std::tolower(uint8_t(b)); });
}

bool RefuseTemplate(const std::string& why, std::string& error) {
    error = "not a zorvex page template (" + why + ")";
    return false;
}

void Put16(std::vector<uint8_t>& out, unsigned v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>& out, unsigned v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

std::string Head(std::string_view title, std::string_view description, std::span<const uint8_t> icon) {
    std::string head = "<title>" + Escaped(title) + "</title>\n<meta name=\"description\" content=\"" +
                       Escaped(description) + "\">\n<meta property=\"og:title\" content=\"" + Escaped(title) +
                       "\">\n<meta property=\"og:description\" content=\"" + Escaped(description) + "\">\n";
    std::string data = "data:,";
    if (!icon.empty()) {
        data = "data:image/x-icon;base64," + Base64(icon);
        data.erase(std::remove(data.begin(), data.end(), '\n'), data.end());
    }
    return head + "<link rel=\"icon\" href=\"" + data + "\">";
}

}  // namespace

std::string Base64(std::span<const uint8_t> bytes) {
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4 + bytes.size() / 57 + 1);
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const uint32_t v = uint32_t(bytes[i]) << 16 | (i + 1 < bytes.size() ? uint32_t(bytes[i + 1]) << 8 : 0) |
                           (i + 2 < bytes.size() ? bytes[i + 2] : 0);
        out += digits[v >> 18];
        out += digits[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? digits[(v >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? digits[v & 63] : '=';
        if ((i / 3 + 1) % 19 == 0) out += '\n';  // lines of 76 characters
    }
    return out;
}

bool CheckTitle(std::string_view title, std::string& error) {
    if (title.empty() || title.size() > kMostTitleBytes) {
        error = "--title wants 1 to " + std::to_string(kMostTitleBytes) + " bytes of text";
        return false;
    }
    for (char c : title) {
        if (uint8_t(c) < 0x20 || c == 0x7F) {
            error = "--title wants one line of text, without control characters";
            return false;
        }
    }
    // The page says it is UTF-8: a title that is not would show as
    // replacement marks in the tab and in every link preview.
    if (const auto at = FirstNonUtf8Byte(title)) {
        error = "--title wants UTF-8 text; it is not UTF-8 at byte " + std::to_string(*at + 1);
        return false;
    }
    if (title.find_first_not_of(' ') == std::string_view::npos) {
        error = "--title wants some text, not blanks alone";
        return false;
    }
    return true;
}

namespace {

// The parts of a GIF that the icon needs: the screen's size and colours,
// the first image's place and its LZW data with the sub-blocks joined.
struct GifParts {
    int left = 0, top = 0, width = 0, height = 0;
    bool interlaced = false;
    int min_code_size = 0;
    std::vector<uint8_t> data;
};

// Every read is checked: the bytes may be anyone's.
class GifBytes {
public:
    explicit GifBytes(std::span<const uint8_t> bytes) : g_(bytes) {}
    bool has(size_t n) const { return at_ + n <= g_.size(); }
    uint8_t byte() { return g_[at_++]; }
    int word() {
        const int w = g_[at_] | g_[at_ + 1] << 8;
        at_ += 2;
        return w;
    }
    bool copy(size_t n, uint8_t* to) {
        if (!has(n)) return false;
        std::copy_n(g_.begin() + ptrdiff_t(at_), n, to);
        at_ += n;
        return true;
    }
    // An extension's sub-blocks, up to and with their terminator.
    bool skip_blocks() {
        while (has(1)) {
            const size_t n = byte();
            if (n == 0) return true;
            if (!has(n)) return false;
            at_ += n;
        }
        return false;
    }
    // The image data's sub-blocks, joined: a sub-block cut short is a
    // damaged file, a missing terminator only a cut stream.
    bool data(std::vector<uint8_t>& to) {
        while (has(1) && g_[at_] != 0) {
            const size_t n = byte();
            if (!has(n)) return false;
            to.insert(to.end(), g_.begin() + ptrdiff_t(at_), g_.begin() + ptrdiff_t(at_ + n));
            at_ += n;
        }
        return true;
    }
    bool at(uint8_t b) const { return has(1) && g_[at_] == b; }

private:
    std::span<const uint8_t> g_;
    size_t at_ = 0;
};

bool ReadColorTable(GifBytes& in, uint8_t flags, GifPixels& out) {
    if (!(flags & 0x80)) return true;
    return in.copy(3 * (size_t(2) << (flags & 7)), out.palette.data());
}

bool ReadGifParts(std::span<const uint8_t> g, GifPixels& out, GifParts& parts) {
    GifBytes in(g);
    if (!in.has(13) || g[0] != 'G' || g[1] != 'I' || g[2] != 'F') return false;
    for (int i = 0; i < 6; ++i) in.byte();
    out.width = in.word();
    out.height = in.word();
    if (out.width < 1 || out.height < 1 || int64_t(out.width) * out.height > 320 * 200) return false;
    const uint8_t flags = in.byte();
    in.byte(), in.byte();  // background, aspect
    if (!ReadColorTable(in, flags, out)) return false;
    while (in.at(0x21)) {
        in.byte();
        if (!in.has(1)) return false;
        in.byte();  // the extension's label
        if (!in.skip_blocks()) return false;
    }
    if (!in.has(11) || !in.at(0x2C)) return false;
    in.byte();
    parts.left = in.word();
    parts.top = in.word();
    parts.width = in.word();
    parts.height = in.word();
    const uint8_t image_flags = in.byte();
    parts.interlaced = image_flags & 0x40;
    if (!ReadColorTable(in, image_flags, out) || !in.has(1)) return false;
    parts.min_code_size = in.byte();
    if (parts.min_code_size < 2 || parts.min_code_size > 8) return false;
    return in.data(parts.data);
}

// The row of the image that the n-th row of the data is.
int ImageRow(const GifParts& parts, int n) {
    if (!parts.interlaced) return n;
    constexpr int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
        const int h = parts.height, start = kStart[pass], step = kStep[pass];
        const int rows = h > start ? (h - start + step - 1) / step : 0;
        if (n < rows) return start + n * step;
        n -= rows;
    }
    return parts.height;
}

// The LZW codes to pixels, handed to `put` one by one; false for a code
// that the table does not hold.
template <typename Put>
bool DecodeCodes(const GifParts& parts, long most, long& placed, Put put) {
    const std::vector<uint8_t>& data = parts.data;
    const int min_size = parts.min_code_size;
    const int clear = 1 << min_size, stop = clear + 1;
    std::array<uint16_t, 4096> prefix{};
    std::array<uint8_t, 4096> suffix{};
    std::array<uint8_t, 4097> stack{};
    for (int i = 0; i < clear; ++i) suffix[size_t(i)] = uint8_t(i);
    int size = min_size + 1, next = stop + 1, previous = -1, first = 0;
    size_t bit = 0;
    while (placed < most && bit + size_t(size) <= data.size() * 8) {
        int code = 0;
        for (int i = 0; i < size; ++i, ++bit) code |= (data[bit / 8] >> (bit % 8) & 1) << i;
        if (code == clear) {
            size = min_size + 1;
            next = stop + 1;
            previous = -1;
            continue;
        }
        if (code == stop) break;
        if (previous < 0) {  // the first code of a table period is a root
            if (code >= clear) return false;
            put(uint8_t(code));
            previous = first = code;
            continue;
        }
        const int taken = code;
        size_t depth = 0;
        if (code > next) return false;
        if (code == next) {
            stack[depth++] = uint8_t(first);
            code = previous;
        }
        while (code >= clear && depth < stack.size() - 1) {
            stack[depth++] = suffix[size_t(code)];
            code = prefix[size_t(code)];
        }
        if (code >= clear) return false;
        first = code;
        stack[depth++] = uint8_t(first);
        while (depth) put(stack[--depth]);
        if (next < 4096) {
            prefix[size_t(next)] = uint16_t(previous);
            suffix[size_t(next)] = uint8_t(first);
            if (++next == 1 << size && size < 12) ++size;
        }
        previous = taken;
    }
    return true;
}

}  // namespace

bool DecodeGif(std::span<const uint8_t> g, GifPixels& out) {
    GifParts parts;
    if (!ReadGifParts(g, out, parts)) return false;
    out.pixels.assign(size_t(out.width) * size_t(out.height), 0);
    const int across = std::max(parts.width, 1);
    long placed = 0;
    auto put = [&](uint8_t entry) {
        const int x = parts.left + int(placed % across);
        const int y = parts.top + ImageRow(parts, int(placed / across));
        if (x < out.width && y < out.height) out.pixels[size_t(y) * size_t(out.width) + size_t(x)] = entry;
        ++placed;
    };
    if (!DecodeCodes(parts, long(parts.width) * parts.height, placed, put)) return false;
    return placed > 0;
}

std::vector<uint8_t> MiddleSquareRgb(const GifPixels& d, int side) {
    // The square in the middle: on the 4:3 screen the picture's height
    // covers three quarters of its width.
    const int across = std::max(1, d.width * 3 / 4);
    const int x0 = (d.width - across) / 2;
    std::vector<uint8_t> rgb;
    rgb.reserve(size_t(side) * size_t(side) * 3);
    for (int row = 0; row < side; ++row) {
        const int y0 = row * d.height / side, y1 = std::max(y0 + 1, (row + 1) * d.height / side);
        for (int col = 0; col < side; ++col) {
            const int xa = x0 + col * across / side, xb = std::max(xa + 1, x0 + (col + 1) * across / side);
            unsigned sum[3] = {}, n = 0;
            for (int y = y0; y < y1; ++y) {
                for (int x = xa; x < xb; ++x, ++n) {
                    const uint8_t* c = &d.palette[3 * size_t(d.pixels[size_t(y) * size_t(d.width) + size_t(x)])];
                    for (int k = 0; k < 3; ++k) sum[k] += c[k];
                }
            }
            for (int k = 0; k < 3; ++k) rgb.push_back(uint8_t((sum[k] + n / 2) / n));
        }
    }
    return rgb;
}

std::vector<uint8_t> PictureIcon(std::span<const uint8_t> gif) {
    GifPixels d;
    if (!DecodeGif(gif, d)) return {};
    const std::vector<uint8_t> rgb = MiddleSquareRgb(d, kIconSide);
    std::vector<uint8_t> ico;
    Put16(ico, 0);
    Put16(ico, 1);  // an icon
    Put16(ico, 1);  // of one image
    const unsigned pixels = kIconSide * kIconSide * 3, mask = kIconSide * 4;
    ico.insert(ico.end(), {uint8_t(kIconSide), uint8_t(kIconSide), 0, 0});
    Put16(ico, 1);
    Put16(ico, 24);
    Put32(ico, 40 + pixels + mask);
    Put32(ico, 22);
    // The bitmap: its header (twice the height: the mask below the colours),
    // rows from the bottom up, blue, green, red; then the mask, all opaque.
    Put32(ico, 40);
    Put32(ico, kIconSide);
    Put32(ico, 2 * kIconSide);
    Put16(ico, 1);
    Put16(ico, 24);
    for (int i = 0; i < 6; ++i) Put32(ico, i == 1 ? pixels + mask : 0);
    for (int row = kIconSide - 1; row >= 0; --row)
        for (int col = 0; col < kIconSide; ++col)
            for (int k = 2; k >= 0; --k) ico.push_back(rgb[(size_t(row) * kIconSide + size_t(col)) * 3 + size_t(k)]);
    ico.insert(ico.end(), mask, 0);
    return ico;
}

bool CheckPageTemplate(std::string_view page, std::string& error) {
    for (const auto& [place, what] : {std::pair{kBlocksPlace, "blocks"}, std::pair{kHeadPlace, "head"}}) {
        const size_t at = page.find(place);
        if (at == std::string_view::npos || page.find(place, at + 1) != std::string_view::npos)
            return RefuseTemplate(std::string("no single place for the ") + what, error);
    }
    if (const auto bad = FirstNonUtf8Byte(page))
        return RefuseTemplate("not UTF-8 text at byte " + std::to_string(*bad + 1), error);
    for (size_t at = 0; at < page.size(); ++at) {
        const uint8_t c = uint8_t(page[at]);
        if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f') || c == 0x7F)
            return RefuseTemplate("a control character at byte " + std::to_string(at + 1), error);
    }
    if (!StartsWithDoctype(page)) return RefuseTemplate("it does not start with <!doctype html>", error);
    const size_t head = FindTag(page, "head"), head_end = FindTag(page, "/head");
    const size_t head_place = page.find(kHeadPlace), blocks_place = page.find(kBlocksPlace);
    if (head == std::string_view::npos || head_end == std::string_view::npos || head_end < head ||
        head_place < head || head_place > head_end)
        return RefuseTemplate("its place for the head is not inside its <head> element", error);
    const size_t body_end = FindTag(page, "/body", head_end);
    if (blocks_place < head_end || (body_end != std::string_view::npos && blocks_place > body_end))
        return RefuseTemplate("its place for the blocks is not inside its body", error);
    return true;
}

std::optional<std::string> ComposePage(std::string_view page_template, std::span<const uint8_t> container,
                                       const container::Layout& layout, std::string& error, std::string_view title) {
    if (!CheckPageTemplate(page_template, error)) return std::nullopt;
    std::string page(page_template);
    const std::string element =
        "<script id=\"zorvex-blocks\" type=\"application/octet-stream\" data-text-offset=\"" +
        std::to_string(layout.text_offset) + "\" data-picture-offset=\"" + std::to_string(layout.picture_offset) +
        "\" data-text-length=\"" + std::to_string(layout.text_length) + "\">\n" +
        Base64(container.subspan(layout.text_offset)) + "\n</script>";
    if (!ReplaceOnce(page, kBlocksPlace, element, "blocks", error)) return std::nullopt;
    const std::string text = container::ReadText(
        container.subspan(std::min(layout.text_offset, container.size())).first(
            std::min(layout.text_length, container.size() - std::min(layout.text_offset, container.size()))),
        layout.slot);
    std::string described = FirstWords(text, kDescriptionCharacters);
    const std::string named = title.empty() ? IntroTitle(text) : std::string(title);
    if (described.empty()) described = "An MS-DOS VGA intro that plays in this page.";
    const auto picture = layout.picture_offset <= container.size() ? container.subspan(layout.picture_offset)
                                                                    : std::span<const uint8_t>();
    if (!ReplaceOnce(page, kHeadPlace, Head(named, described, PictureIcon(picture)), "head", error))
        return std::nullopt;
    // The note goes first, on the line after the doctype.
    const size_t line_end = page.find('\n');
    page.insert(line_end == kDoctype.size() ? line_end + 1 : kDoctype.size(), kCreditsNote);
    return page;
}

}  // namespace content
