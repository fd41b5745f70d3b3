// A web page of an intro: the page template of the web build with the
// container's text block and picture put in, at the offsets they have in
// the container.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "content/container.h"

namespace content {

// The place in the page template where the blocks go.
inline constexpr std::string_view kBlocksPlace = "<!--zorvex-blocks-->";

// The page: `page_template` with its one place for the blocks replaced by
// an element that holds everything of `container` from the text block on
// (base64, lines of 76 characters) and the layout's offsets. Fails when the
// template has no such place or more than one.
std::optional<std::string> ComposePage(std::string_view page_template, std::span<const uint8_t> container,
                                       const container::Layout& layout, std::string& error);

// Base64 of `bytes` with a line end after every 76 characters.
std::string Base64(std::span<const uint8_t> bytes);

}  // namespace content
