/*
 * Turns the page's element into bytes and offsets the program can be served, or into one sentence
 * saying what is wrong. The checks go from the element's presence to its attributes, their fit
 * with the program and at last the bytes, and the first failure returns. The offsets come from the
 * element even when a link brings the bytes.
 */
#include "host/web/blocks.h"

#include "content/link.h"
#include "host/options.h"
#include "host/script_text.h"
#include "intro/container_format.h"

namespace host {
namespace {

constexpr const char* kCannot = "This page's blocks cannot be used: ";

// An attribute's number from `least` to `most`.
bool read_number(const std::optional<std::string>& value, const char* name, uint32_t least, uint32_t most,
                 uint32_t& out, std::string& error) {
    if (!value) {
        error = std::string(kCannot) + "its " + name + " is missing.";
        return false;
    }
    if (parse_count(*value, least, most, out)) return true;
    error = std::string(kCannot) + "its " + name + " wants a number from " + std::to_string(least) + " to " +
            std::to_string(most) + ", not " + quoted(*value) + ".";
    return false;
}

}  // namespace

std::optional<PageBlocks> read_page_blocks(const BlocksElement& element, std::vector<uint8_t> link_intro,
                                           size_t text_length, std::string& error) {
    if (!element.present) {
        error = "This page carries no intro (no zorvex-blocks element: zorvex-pack --web makes pages that do).";
        return std::nullopt;
    }
    uint32_t text_at = 0, picture_at = 0, length = 0;
    // The || stops at the first attribute that fails, so `error` keeps that one's sentence. The
    // picture's limit is higher by text_length because the text block lies before it.
    if (!read_number(element.text_offset, "data-text-offset", 2, kMostTextOffset, text_at, error) ||
        !read_number(element.picture_offset, "data-picture-offset", 2, kMostTextOffset + uint32_t(text_length),
                     picture_at, error) ||
        !read_number(element.text_length, "data-text-length", 1, kMostTextOffset, length, error))
        return std::nullopt;
    // Numbers within their ranges can still disagree: the length has to be exactly what the
    // program reads, and the two offsets have to pass BlocksFollow.
    if (length != text_length || !BlocksFollow(text_at, picture_at, length)) {
        error = std::string(kCannot) + "they do not fit its program (made by another version of zorvex-pack?).";
        return std::nullopt;
    }
    PageBlocks blocks{std::move(link_intro), int32_t(text_at), int32_t(picture_at)};
    if (blocks.bytes.empty()) {
        // Tested on text_bytes, not on text.size(): the text is read only up to the limit, so an
        // overlong one would otherwise be decoded cut short.
        if (element.text_bytes > kMostBlocksText) {
            error = std::string(kCannot) + "they are " + std::to_string(element.text_bytes) +
                    " characters of base64, more than any intro (at most " + std::to_string(kMostBlocksText) + ").";
            return std::nullopt;
        }
        std::string why;
        auto bytes = content::ReadBase64(element.text, why);
        if (!bytes) {
            error = std::string(kCannot) + why + ".";
            return std::nullopt;
        }
        blocks.bytes = std::move(*bytes);
    }
    // Holds for a link's bytes as well as decoded ones. Equal is refused too, since it leaves the
    // picture no byte.
    if (blocks.bytes.size() <= text_length) {
        error = std::string(kCannot) + "they end before the picture.";
        return std::nullopt;
    }
    return blocks;
}

}  // namespace host
