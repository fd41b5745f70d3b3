#include "content/page.h"

namespace content {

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

std::optional<std::string> ComposePage(std::string_view page_template, std::span<const uint8_t> container,
                                       const container::Layout& layout, std::string& error) {
    const size_t at = page_template.find(kBlocksPlace);
    if (at == std::string_view::npos || page_template.find(kBlocksPlace, at + 1) != std::string_view::npos) {
        error = "not a zorvex page template (no single place for the blocks)";
        return std::nullopt;
    }
    const std::string element =
        "<script id=\"zorvex-blocks\" type=\"application/octet-stream\" data-text-offset=\"" +
        std::to_string(layout.text_offset) + "\" data-picture-offset=\"" + std::to_string(layout.picture_offset) +
        "\" data-text-length=\"" + std::to_string(layout.text_length) + "\">\n" +
        Base64(container.subspan(layout.text_offset)) + "\n</script>";
    std::string page(page_template);
    page.replace(at, kBlocksPlace.size(), element);
    return page;
}

}  // namespace content
