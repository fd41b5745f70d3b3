// A web page of an intro: the page template of the web build with the
// container's text block and picture put in, at the offsets they have in
// the container, and what the page says of itself: the licences at its
// top, its title, description and icon.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "content/container.h"
#include "content/icon.h"
#include "content/title.h"

namespace content {

// The places in the page template where the blocks go, and the title,
// description and icon.
inline constexpr std::string_view kBlocksPlace = "<!--zorvex-blocks-->";
inline constexpr std::string_view kHeadPlace = "<!--zorvex-head-->";

// The note at the top of every page: the program's licence and where its
// source is, the fonts' attribution and licence.
extern const std::string_view kCreditsNote;

// The longest title --title takes, in bytes.
inline constexpr size_t kMostTitleBytes = 200;

// A page template is UTF-8 text without control characters (tabs and line
// ends aside) that starts with <!doctype html>, holds the place for the head
// once, inside its <head> element, and the place for the blocks once, in
// its body (after </head>, before any </body>). On false `error` is one
// line: "not a zorvex page template (WHY)".
bool CheckPageTemplate(std::string_view page_template, std::string& error);

// The page: `page_template` with its one place for the blocks replaced by
// an element that holds everything of `container` from the text block on
// (base64, lines of 76 characters) and the layout's offsets; its one place
// for the head replaced by the title (`title`, or when empty the first
// words of the intro's text), a description (the text's first words) and
// an icon drawn from the picture (none when the picture does not decode);
// kCreditsNote after the doctype. Fails when CheckPageTemplate refuses the
// template.
std::optional<std::string> ComposePage(std::string_view page_template, std::span<const uint8_t> container,
                                       const container::Layout& layout, std::string& error,
                                       std::string_view title = {});

// A title as --title gives it: 1 to kMostTitleBytes bytes, no control
// characters. On false `error` says what is wrong.
bool CheckTitle(std::string_view title, std::string& error);

// FirstWords: content/title.h.

// DecodeGif, MiddleSquareRgb, PictureIcon: content/icon.h.

// Base64 of `bytes` with a line end after every 76 characters.
std::string Base64(std::span<const uint8_t> bytes);

}  // namespace content
