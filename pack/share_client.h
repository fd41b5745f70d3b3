// zorvex-pack's side of the short links: the share client module loaded
// when it is needed, the short link, and a link's QR code as a PNG image
// (libqrencode).
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pack/share_upload.h"

namespace pack {

// zorvex-pack-share.so from the packer's own folder; null with `error`.
const ShareUpload* LoadShareUpload(std::string& error);

// PAGE#s=ID.KEY, or PAGE&s=... when the page's address has a fragment.
std::string ShortLink(const std::string& page, const std::string& id, const std::array<uint8_t, 16>& key);

// The QR code of `text` (error correction M, eight pixels a module, a
// quiet zone of four) as a PNG image, and its version.
std::optional<std::vector<uint8_t>> QrPng(const std::string& text, int& version, std::string& error);

}  // namespace pack
