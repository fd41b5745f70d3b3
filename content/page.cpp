/*
 * Turns a page template and an intro's container into one web page that carries its own data.
 * ComposePage drives the work: it has the template checked, puts the container's bytes in as
 * base64, takes the unused tune script out, fills the head from the intro's text and picture, and
 * adds the licence note last. The steps edit one string in turn, and a refusal leaves its reason
 * in the caller's error string. CheckTitle stands apart from that path: ComposePage does not call
 * it, so a title given by hand has to be checked beforehand.
 */
#include "content/page.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "content/text.h"
#include "platform/cp437.h"

namespace content {

// Inserted into the page as it stands, without escaping. A "-->" before the last line would end
// the HTML comment early and show the rest as page text. The line end at its close keeps what
// follows on a line of its own.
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

// The limit handed to FirstWords for the text that serves both as description and og:description.
constexpr size_t kDescriptionCharacters = 155;

// Text for an element or an attribute in quotes.
std::string Escaped(std::string_view text) {
    // One pass over the input, so the '&' of an entity just written is not escaped again: a<b
    // gives a&lt;b. The apostrophe stays as it is, which is enough only while attributes are put
    // in double quotes, as Head does.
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

// Looks for a second match before it changes anything, so on failure the page is untouched.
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
    // The bound leaves room for the whole name behind the '<', so the comparison never reads past
    // the page. It is written as a sum because a subtraction would wrap round on a page shorter
    // than the name.
    for (size_t at = from; at + tag.size() < page.size(); ++at) {
        if (page[at] != '<') continue;
        const bool same = std::equal(tag.begin(), tag.end(), page.begin() + long(at) + 1, [](char a, char b) {
            return std::tolower(uint8_t(a)) == std::tolower(uint8_t(b));
        });
        // The character behind the name must end it, or "head" would also match <header>. A name
        // cut off by the page's end gets '\0' here and does not match.
        const char after = at + 1 + tag.size() < page.size() ? page[at + 1 + tag.size()] : '\0';
        if (same && (after == '>' || after == ' ' || after == '\t' || after == '\n' || after == '\r')) return at;
    }
    return std::string_view::npos;
}

// The doctype every page starts with, in any case.
constexpr std::string_view kDoctype = "<!doctype html>";

// The length is tested first because std::equal reads as many characters of the page as the
// doctype has.
bool StartsWithDoctype(std::string_view page) {
    return page.size() >= kDoctype.size() &&
           std::equal(kDoctype.begin(), kDoctype.end(), page.begin(),
                      [](char a, char b) { return std::tolower(uint8_t(a)) == std::tolower(uint8_t(b)); });
}

// Returns false so that a check can report and leave in one return statement.
bool RefuseTemplate(const std::string& why, std::string& error) {
    error = "not a zorvex page template (" + why + ")";
    return false;
}

std::string Head(std::string_view title, std::string_view description, std::span<const uint8_t> icon) {
    std::string head = "<title>" + Escaped(title) + "</title>\n<meta name=\"description\" content=\"" +
                       Escaped(description) + "\">\n<meta property=\"og:title\" content=\"" + Escaped(title) +
                       "\">\n<meta property=\"og:description\" content=\"" + Escaped(description) + "\">\n";
    // An empty data address still counts as an icon, which keeps browsers from asking the server
    // for /favicon.ico.
    std::string data = "data:,";
    if (!icon.empty()) {
        data = "data:image/x-icon;base64," + Base64(icon);
        // Base64 breaks its output into lines; the address in the href has to be in one piece.
        data.erase(std::remove(data.begin(), data.end(), '\n'), data.end());
    }
    return head + "<link rel=\"icon\" href=\"" + data + "\">";
}

}  // namespace

// Three bytes make a 24-bit number, read as four 6-bit digits. Missing bytes count as zero and
// their digits become '='. For example 0x4D 0x61 gives 0x4D6100, digits 19, 22 and 4, so "TWE=".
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
        // 19 groups of four digits are 76 characters, from 57 bytes. Input of exactly 57 bytes
        // therefore ends with a line end too.
        if ((i / 3 + 1) % 19 == 0) out += '\n';  // lines of 76 characters
    }
    return out;
}

bool CheckTitle(std::string_view title, std::string& error) {
    // The limit counts bytes, not characters: 150 letters of two bytes each are 300 bytes and are
    // refused.
    if (title.empty() || title.size() > kMostTitleBytes) {
        error = "--title wants 1 to " + std::to_string(kMostTitleBytes) + " bytes of text";
        return false;
    }
    for (char c : title) {
        // Without the cast, bytes of UTF-8 letters would be negative where char is signed, and
        // would pass for control characters.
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
    // Tabs and line ends were refused above, so only the space is left to look for.
    if (title.find_first_not_of(' ') == std::string_view::npos) {
        error = "--title wants some text, not blanks alone";
        return false;
    }
    return true;
}

// The order matters: once both places are known to occur exactly once, the searches for them
// further down cannot come back empty. Positions in the messages count from 1.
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
        // Form feed passes as well, beside tab and the line ends.
        if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f') || c == 0x7F)
            return RefuseTemplate("a control character at byte " + std::to_string(at + 1), error);
    }
    if (!StartsWithDoctype(page)) return RefuseTemplate("it does not start with <!doctype html>", error);
    const size_t head = FindTag(page, "head"), head_end = FindTag(page, "/head");
    const size_t head_place = page.find(kHeadPlace), blocks_place = page.find(kBlocksPlace);
    if (head == std::string_view::npos || head_end == std::string_view::npos || head_end < head ||
        head_place < head || head_place > head_end)
        return RefuseTemplate("its place for the head is not inside its <head> element", error);
    // A missing </body> is accepted, since HTML lets it be left out; the blocks then only have to
    // come after </head>.
    const size_t body_end = FindTag(page, "/body", head_end);
    if (blocks_place < head_end || (body_end != std::string_view::npos && blocks_place > body_end))
        return RefuseTemplate("its place for the blocks is not inside its body", error);
    return true;
}

// The template carries the tune's player as a script held unrun; a page
// whose intro has no tune never runs it, so it goes (three quarters of a
// page's bytes gzipped).
void DropTuneScript(std::string& page) {
    // Matched character for character, so a change to this tag in the template must be made here
    // too; otherwise the script silently stays in the page.
    static constexpr std::string_view kOpening = "<script type=\"text/plain\" id=\"zorvex-tune\">";
    static constexpr std::string_view kClosing = "</script>";
    const size_t at = page.find(kOpening);
    if (at == std::string::npos) return;
    const size_t end = page.find(kClosing, at + kOpening.size());
    if (end == std::string::npos) return;
    // Takes the line end before the script along, so no empty line is left behind.
    const size_t from = at > 0 && page[at - 1] == '\n' ? at - 1 : at;
    page.erase(from, end + kClosing.size() - from);
}

std::optional<std::string> ComposePage(std::string_view page_template, std::span<const uint8_t> container,
                                       const container::Layout& layout, std::string& error, std::string_view title) {
    if (!CheckPageTemplate(page_template, error)) return std::nullopt;
    std::string page(page_template);
    // Both offsets count from the container's start, while the base64 starts at the text block.
    // With offsets 1000 and 3000 the picture begins 2000 bytes into the decoded data. Base64 has
    // no '<', so the data can neither close the script element nor look like the place for the
    // head, which is still to be replaced.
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
    // Known from the picture itself, whoever made the layout.
    if (container::PictureTune(picture).empty()) DropTuneScript(page);
    if (!ReplaceOnce(page, kHeadPlace, Head(named, described, PictureIcon(picture)), "head", error))
        return std::nullopt;
    // The note goes first, on the line after the doctype.
    const size_t line_end = page.find('\n');
    // The doctype has 15 characters. With a line end right behind it the note goes in at 16,
    // otherwise at 15, directly after the '>'; that also covers a carriage return before the line
    // end.
    page.insert(line_end == kDoctype.size() ? line_end + 1 : kDoctype.size(), kCreditsNote);
    return page;
}

}  // namespace content
