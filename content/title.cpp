/*
 * Makes a page title from code page 437 text. Blanks are tidied and the cut made while a character
 * is one byte; UTF-8 comes last.
 */
#include "content/title.h"

#include "platform/cp437.h"

namespace content {

namespace {
constexpr size_t kTitleCharacters = 40;
}

std::string FirstWords(std::string_view cp437, size_t characters) {
    std::string words;  // code page 437, one blank between words
    for (char c : cp437) {
        if (c == ' ' || c == 0) {
            if (!words.empty() && words.back() != ' ') words += ' ';
        } else {
            words += c;
        }
    }
    while (!words.empty() && words.back() == ' ') words.pop_back();
    if (words.size() > characters) {
        // The search includes the position just past the limit, so a word ending exactly there
        // stays whole: "ab cd" at 2 gives "ab". Without a blank the word itself is cut.
        const size_t blank = words.rfind(' ', characters);
        words.resize(blank == std::string::npos || blank == 0 ? characters : blank);
        return pc::cp437_to_utf8(words) + "\xE2\x80\xA6";
    }
    return pc::cp437_to_utf8(words);
}

std::string IntroTitle(std::string_view cp437) {
    std::string named = FirstWords(cp437, kTitleCharacters);
    return named.empty() ? "zorvex" : named;
}

}  // namespace content
