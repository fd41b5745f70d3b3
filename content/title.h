// The words a page of an intro is named by: the first words of its text.
// The packer's page and the player page (for an intro a link carries) name
// it alike.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace content {

// The first words of a code page 437 text as UTF-8: blanks at either end
// dropped, runs of blanks made one, cut at a blank to at most `characters`
// characters, with "…" where it was cut.
std::string FirstWords(std::string_view cp437, size_t characters);

// The title of a page for an intro of the text `cp437`: its first words,
// "zorvex" where it has none.
std::string IntroTitle(std::string_view cp437);

}  // namespace content
