#include "content/link.h"

#include "content/container.h"

namespace content {
namespace {

constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

int DigitValue(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '-') return 62;
    if (c == '_') return 63;
    return -1;
}

}  // namespace

std::string Base64Url(std::span<const uint8_t> bytes) {
    std::string out;
    out.reserve((bytes.size() * 4 + 2) / 3);
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const size_t n = bytes.size() - i < 3 ? bytes.size() - i : 3;
        uint32_t v = uint32_t(bytes[i]) << 16;
        if (n > 1) v |= uint32_t(bytes[i + 1]) << 8;
        if (n > 2) v |= bytes[i + 2];
        for (size_t k = 0; k <= n; ++k) out += kDigits[(v >> (18 - 6 * k)) & 63];
    }
    return out;
}

std::string IntroLink(std::string_view base_url, std::span<const uint8_t> blocks) {
    std::string link(base_url);
    const size_t hash = link.find('#');
    if (hash == std::string::npos)
        link += '#';
    else if (hash + 1 != link.size() && link.back() != '&')
        link += '&';
    return link + "intro=" + Base64Url(blocks);
}

std::optional<std::vector<uint8_t>> ReadLinkBlocks(std::string_view value, size_t text_length, std::string& error) {
    // Four characters carry three bytes; a last group of one carries none.
    if (value.size() % 4 == 1) {
        error = "it is cut short (its length cannot be base64url)";
        return std::nullopt;
    }
    const size_t bytes = value.size() / 4 * 3 + (value.size() % 4 ? value.size() % 4 - 1 : 0);
    if (bytes > kLinkBlocksLimit) {
        error = "it is too large (" + std::to_string(bytes) + " bytes, at most " + std::to_string(kLinkBlocksLimit) + ")";
        return std::nullopt;
    }
    std::vector<uint8_t> out;
    out.reserve(bytes);
    uint32_t acc = 0;
    int bits = 0;
    for (size_t i = 0; i < value.size(); ++i) {
        const int d = DigitValue(value[i]);
        if (d < 0) {
            error = "it is damaged (character " + std::to_string(i + 1) + " is not base64url)";
            return std::nullopt;
        }
        acc = acc << 6 | uint32_t(d);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(uint8_t(acc >> bits));
            acc &= (1u << bits) - 1;
        }
    }
    // The bits left over in a last group are zero in a link this packer made.
    if (acc != 0) {
        error = "it is damaged (its last characters do not end the data)";
        return std::nullopt;
    }
    if (out.size() <= text_length) {
        error = "it is cut short (it ends before the picture)";
        return std::nullopt;
    }
    const auto picture = std::span<const uint8_t>(out).subspan(text_length);
    const auto length = container::GifLength(picture);
    if (!length) {
        error = picture.size() >= 6 && picture[0] == 'G' && picture[1] == 'I' && picture[2] == 'F'
                    ? "it is cut short (its picture ends before the GIF's trailer)"
                    : "it is damaged (no GIF picture behind the text)";
        return std::nullopt;
    }
    if (*length != picture.size()) {
        error = "it is damaged (" + std::to_string(picture.size() - *length) + " bytes behind the picture's trailer)";
        return std::nullopt;
    }
    return out;
}

}  // namespace content
