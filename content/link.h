// An intro carried by a link: the player page's address with the text block
// and the picture of a container after "#intro=", in base64url without
// padding (RFC 4648, section 5), so the intro never reaches a server. And
// the same blocks as a page carries them, in padded base64.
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

// base64url of `bytes`, without padding.
std::string Base64Url(std::span<const uint8_t> bytes);

// `base_url` with the blocks put in its fragment as intro=...: after '#',
// or after '&' when the address has a fragment already. An intro= the
// fragment holds already (in any case, as the page reads its settings) is
// replaced, since the page would play the first it finds.
std::string IntroLink(std::string_view base_url, std::span<const uint8_t> blocks);

// Whether `base_url` can start a link a person opens: not empty, an
// http://, https:// or file: address (any case), with no blank, line end or
// other control character in it. False with a few words in `error`.
bool CheckLinkBase(std::string_view base_url, std::string& error);

// The blocks of a link's intro= value, checked as strictly as a container's
// layout: base64url only (no padding, no other character), at most
// kLinkBlocksLimit bytes, a text block of `text_length` bytes, then one
// whole GIF with nothing behind its trailer. On failure `error` says in a
// few words what is wrong.
std::optional<std::vector<uint8_t>> ReadLinkBlocks(std::string_view value, size_t text_length, std::string& error);

// The bytes of base64 as a web page's element holds it (RFC 4648,
// section 4): blanks and line ends anywhere, whole groups of four, the last
// filled up with '=' where it carries fewer than three bytes, no bits left
// over. On failure `error` says in a few words what is wrong.
std::optional<std::vector<uint8_t>> ReadBase64(std::string_view text, std::string& error);

}  // namespace content
