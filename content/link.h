// An intro carried by a link: the player page's address with the text block
// and the picture of a container after "#intro=", so the intro never
// reaches a server. And the same blocks as a page carries them, in padded
// base64.
//
// The value is "1." and the blocks with their CRC-32 (4 bytes, big-endian)
// behind them, in base64url without padding (RFC 4648, section 5): chat
// programs do change long links, and a link changed anywhere is refused
// instead of playing a damaged intro. The '.' is no base64url digit, so
// the links made before the check (the blocks alone in base64url) are
// still told apart and played.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace content {

// The most a link's blocks may hold once decoded: the text block and the
// largest picture the show's reader layout can take (320x200 pixels of
// 12-bit codes come to about 97 kB), with room to spare.
inline constexpr size_t kLinkBlocksLimit = 128 * 1024;

// The line for a link that was changed between the packer and the player.
inline constexpr std::string_view kChangedOnTheWay = "this link was changed on the way";

// What a checked value starts with.
inline constexpr std::string_view kCheckedLinkMark = "1.";

// The CRC-32 of ISO-HDLC (zlib's, PNG's) of `bytes`.
uint32_t Crc32(std::span<const uint8_t> bytes);

// base64url of `bytes`, without padding.
std::string Base64Url(std::span<const uint8_t> bytes);

// `base_url` with the blocks put in its fragment as intro=1.... (with their
// check): after '#', or after '&' when the address has a fragment already.
// An intro= the fragment holds already (in any case, as the page reads its
// settings) is replaced, since the page would play the first it finds.
std::string IntroLink(std::string_view base_url, std::span<const uint8_t> blocks);

// Whether `base_url` can start a link a person opens: not empty, an
// http://, https:// or file: address (any case), with no blank, line end or
// other control character in it. False with a few words in `error`.
bool CheckLinkBase(std::string_view base_url, std::string& error);

// The blocks of a link's intro= value, checked as strictly as a container's
// layout: base64url only (no padding, no other character), at most
// kLinkBlocksLimit bytes, a text block of `text_length` bytes, then one
// whole GIF with nothing behind its trailer; in a checked value, its CRC-32
// right. On failure `error` is one line, kChangedOnTheWay for a checked
// value whose check fails, else it and what is wrong.
std::optional<std::vector<uint8_t>> ReadLinkBlocks(std::string_view value, size_t text_length, std::string& error);

// The bytes of base64 as a web page's element holds it (RFC 4648,
// section 4): blanks and line ends anywhere, whole groups of four, the last
// filled up with '=' where it carries fewer than three bytes, no bits left
// over. On failure `error` says in a few words what is wrong.
std::optional<std::vector<uint8_t>> ReadBase64(std::string_view text, std::string& error);

}  // namespace content
