#include "content/link.h"

#include <array>

#include "content/container.h"

namespace content {
namespace {

constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// A digit's value in base64url (`url`) or in base64, or -1.
int DigitValue(char c, bool url) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == (url ? '-' : '+')) return 62;
    if (c == (url ? '_' : '/')) return 63;
    return -1;
}

// Six bits a digit into bytes; the bits a last group leaves over are kept
// to be checked.
class Unpacker {
public:
    explicit Unpacker(std::vector<uint8_t>& out) : out_(out) {}
    void Add(int digit) {
        acc_ = acc_ << 6 | uint32_t(digit);
        bits_ += 6;
        if (bits_ >= 8) {
            bits_ -= 8;
            out_.push_back(uint8_t(acc_ >> bits_));
            acc_ &= (1u << bits_) - 1;
        }
    }
    // Whether the bits left over are zero, as every encoder writes them.
    bool Clean() const { return acc_ == 0; }

private:
    std::vector<uint8_t>& out_;
    uint32_t acc_ = 0;
    int bits_ = 0;
};

// HTML's blanks, which may stand anywhere in an element's base64.
bool Blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

constexpr std::array<uint32_t, 256> kCrcTable = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[n] = c;
    }
    return t;
}();

// base64url to bytes; false with the reason.
bool UnpackUrl(std::string_view value, std::vector<uint8_t>& out, std::string& error) {
    // Four characters carry three bytes; a last group of one carries none.
    if (value.size() % 4 == 1) {
        error = "it is cut short (its length cannot be base64url)";
        return false;
    }
    const size_t bytes = value.size() / 4 * 3 + (value.size() % 4 ? value.size() % 4 - 1 : 0);
    if (bytes > kLinkBlocksLimit + 4) {
        error = "it is too large (" + std::to_string(bytes) + " bytes, at most " + std::to_string(kLinkBlocksLimit) + ")";
        return false;
    }
    out.reserve(bytes);
    Unpacker unpacker(out);
    for (size_t i = 0; i < value.size(); ++i) {
        const int d = DigitValue(value[i], true);
        if (d < 0) {
            error = "it is damaged (character " + std::to_string(i + 1) + " is not base64url)";
            return false;
        }
        unpacker.Add(d);
    }
    // The bits left over in a last group are zero in a link this packer made.
    if (!unpacker.Clean()) {
        error = "it is damaged (its last characters do not end the data)";
        return false;
    }
    return true;
}

// The blocks as a container's layout has them; false with the reason.
bool CheckBlocks(const std::vector<uint8_t>& out, size_t text_length, std::string& error) {
    if (out.size() > kLinkBlocksLimit) {
        error = "it is too large (" + std::to_string(out.size()) + " bytes, at most " +
                std::to_string(kLinkBlocksLimit) + ")";
        return false;
    }
    if (out.size() <= text_length) {
        error = "it is cut short (it ends before the picture)";
        return false;
    }
    const auto picture = std::span<const uint8_t>(out).subspan(text_length);
    const auto length = container::GifLength(picture);
    if (!length) {
        error = picture.size() >= 6 && picture[0] == 'G' && picture[1] == 'I' && picture[2] == 'F'
                    ? "it is cut short (its picture ends before the GIF's trailer)"
                    : "it is damaged (no GIF picture behind the text)";
        return false;
    }
    if (*length != picture.size()) {
        error = "it is damaged (" + std::to_string(picture.size() - *length) + " bytes behind the picture's trailer)";
        return false;
    }
    return true;
}

}  // namespace

uint32_t Crc32(std::span<const uint8_t> bytes) {
    uint32_t c = 0xFFFFFFFFu;
    for (uint8_t b : bytes) c = kCrcTable[(c ^ b) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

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

// Whether `text` starts with `lower` (ASCII letters in any case).
bool StartsWithNoCase(std::string_view text, std::string_view lower) {
    if (text.size() < lower.size()) return false;
    for (size_t i = 0; i < lower.size(); ++i) {
        const char c = text[i] >= 'A' && text[i] <= 'Z' ? char(text[i] - 'A' + 'a') : text[i];
        if (c != lower[i]) return false;
    }
    return true;
}

std::string IntroLink(std::string_view base_url, std::span<const uint8_t> blocks) {
    const size_t hash = base_url.find('#');
    std::string link(base_url.substr(0, hash));
    link += '#';
    if (hash != std::string_view::npos) {
        // The settings the fragment has, but for any intro= among them.
        std::string_view rest = base_url.substr(hash + 1);
        while (!rest.empty()) {
            const size_t amp = rest.find('&');
            const std::string_view part = rest.substr(0, amp);
            if (!part.empty() && !StartsWithNoCase(part, "intro=")) {
                link += part;
                link += '&';
            }
            rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
        }
    }
    std::vector<uint8_t> checked(blocks.begin(), blocks.end());
    const uint32_t crc = Crc32(blocks);
    for (int shift = 24; shift >= 0; shift -= 8) checked.push_back(uint8_t(crc >> shift));
    return link + "intro=" + std::string(kCheckedLinkMark) + Base64Url(checked);
}

bool CheckLinkBase(std::string_view base_url, std::string& error) {
    if (base_url.empty()) {
        error = "the link's base address is empty";
        return false;
    }
    for (char c : base_url) {
        if (uint8_t(c) <= 0x20 || c == 0x7F) {
            error = c == ' ' ? "the link's base address has a blank in it"
                             : "the link's base address has a line end or a control character in it";
            return false;
        }
    }
    if (!StartsWithNoCase(base_url, "http://") && !StartsWithNoCase(base_url, "https://") &&
        !StartsWithNoCase(base_url, "file:")) {
        error = "the link's base address is no http://, https:// or file: address";
        return false;
    }
    return true;
}

std::optional<std::vector<uint8_t>> ReadLinkBlocks(std::string_view value, size_t text_length, std::string& error) {
    std::vector<uint8_t> out;
    if (value.starts_with(kCheckedLinkMark)) {
        std::string why;
        const bool unpacked = UnpackUrl(value.substr(kCheckedLinkMark.size()), out, why);
        if (!unpacked && why.starts_with("it is too large")) {
            error = why;
            return std::nullopt;
        }
        uint32_t crc = 0;
        if (unpacked && out.size() >= 4) {
            for (size_t i = out.size() - 4; i < out.size(); ++i) crc = crc << 8 | out[i];
            out.resize(out.size() - 4);
        }
        if (!unpacked || crc != Crc32(out) || out.empty()) {
            error = kChangedOnTheWay;
            return std::nullopt;
        }
        // A value whose check holds but whose blocks do not fit was made so.
        if (!CheckBlocks(out, text_length, why)) {
            error = "this link holds no intro zorvex can play: " + why;
            return std::nullopt;
        }
        return out;
    }
    // A link from before the check: any fault in it most likely came on the way too.
    std::string why;
    if (!UnpackUrl(value, out, why) || !CheckBlocks(out, text_length, why)) {
        error = why.starts_with("it is too large") ? why : std::string(kChangedOnTheWay) + ": " + why;
        return std::nullopt;
    }
    return out;
}

std::optional<std::vector<uint8_t>> ReadBase64(std::string_view text, std::string& error) {
    size_t digits = 0, padding = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (Blank(c)) continue;
        const bool pad = c == '=';
        if ((!pad && (padding > 0 || DigitValue(c, false) < 0)) || (pad && ++padding > 2)) {
            error = "character " + std::to_string(i + 1) + " is not base64";
            return std::nullopt;
        }
        if (!pad) ++digits;
    }
    // Whole groups of four, the last one filled up by at most two '='.
    if ((digits + padding) % 4 != 0) {
        error = "its base64 is cut short or wrongly padded";
        return std::nullopt;
    }
    std::vector<uint8_t> out;
    out.reserve(digits / 4 * 3 + 2);
    Unpacker unpacker(out);
    for (char c : text)
        if (!Blank(c) && c != '=') unpacker.Add(DigitValue(c, false));
    if (!unpacker.Clean()) {
        error = "its base64's last characters do not end the data";
        return std::nullopt;
    }
    return out;
}

}  // namespace content
