// The scroll text as the show stores it: a user's UTF-8 made into code
// page 437 characters.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace content {

// A text file read as UTF-8 and turned into `characters` code page 437
// characters, padded with blanks. A byte order mark at the start and one
// line end at the very end (LF, CR LF or CR) are dropped; every other line
// end counts as one blank, since the show has one line. On failure the
// result is false and `error` names the character that has no code page 437
// form (with its line and column), the bytes that are not UTF-8, or how
// many characters the text has beyond `characters`. `given`, when there is
// one, gets the number of characters before the padding.
bool TextToCp437(const std::string& utf8, int characters, std::string& cp437, std::string& error,
                 int* given = nullptr);

// The characters of a text as TextToCp437 counts them (a line end as one,
// the dropped ones not at all, a byte that is not UTF-8 as one), whether
// or not it has a code page 437 form.
int CountCharacters(const std::string& utf8);

// Where bytes that are not UTF-8 start (overlong forms and surrogates
// included), counted from 0; nothing when all of `text` is UTF-8.
std::optional<size_t> FirstNonUtf8Byte(std::string_view text);

// A stretch of a text that the show cannot take, in bytes of the UTF-8
// given: a character without a code page 437 form, a byte that is not
// UTF-8, or the characters beyond the show's.
struct TextFault {
    enum class Kind { NoCp437Form, NotUtf8, BeyondTheShow };
    size_t from, to;
    Kind kind;
    bool operator==(const TextFault&) const = default;
};

// Every fault of `utf8` in the order they stand, counting its characters
// as TextToCp437 does (a byte that is not UTF-8 as one): each character
// without a code page 437 form and each byte that is not UTF-8 on its own,
// and one stretch from the first character beyond `characters` to the end
// (without the line end that is dropped there). None for a text that
// TextToCp437 takes.
std::vector<TextFault> TextFaults(const std::string& utf8, int characters);

// The UTF-16 units of UTF-8 text, where a text field (a web page's) counts
// its positions: two for a character beyond U+FFFF, one for any other,
// and one for each byte that is not UTF-8 (shown as U+FFFD).
size_t Utf16Units(std::string_view utf8);

}  // namespace content
