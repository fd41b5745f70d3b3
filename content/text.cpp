/*
 * Turns UTF-8 into code page 437, and counts or faults the same text by the same rules. Each walk
 * steps through DecodeUtf8, which gives a length or 0, and the caller decides what 0 means:
 * TextToCp437 and FirstNonUtf8Byte stop there, the others go on one byte later. The trimming of
 * the ends stands twice, in WithoutEnds and in TextFaults, which needs offsets into the bytes as
 * given. Both must change together, or the faults no longer match the conversion.
 */
#include "content/text.h"

#include <cstdio>

#include "platform/cp437.h"

namespace content {
namespace {

// Decodes one UTF-8 sequence at `at`; returns its length, or 0 when the
// bytes there are not UTF-8 (overlong forms and surrogates included).
int DecodeUtf8(std::string_view s, size_t at, char32_t& ch) {
    auto byte = [&](size_t i) { return i < s.size() ? uint8_t(s[i]) : uint8_t(0); };
    uint8_t b0 = byte(at);
    // The top bits of the first byte give the length: E2h shifted right by 4 is 14, so three
    // bytes. A continuation byte (80h to BFh) or F8h and above gives 0.
    int length = b0 < 0x80 ? 1 : (b0 >> 5) == 6 ? 2 : (b0 >> 4) == 14 ? 3 : (b0 >> 3) == 30 ? 4 : 0;
    if (length == 0 || at + length > s.size()) return 0;
    if (length == 1) {
        ch = b0;
        return 1;
    }
    // Keeps the payload bits of the first byte, 1Fh, 0Fh or 07h for two, three or four bytes; each
    // later byte adds six. E2 82 AC goes 2, 130, 8364, which is U+20AC. `ch` is written before the
    // checks are done, so it counts only when the result is not 0.
    ch = b0 & (0x7F >> length);
    for (int i = 1; i < length; ++i) {
        uint8_t b = byte(at + i);
        if ((b & 0xC0) != 0x80) return 0;
        ch = ch << 6 | (b & 0x3F);
    }
    // The least value each length may hold, indexed by length. C0 80 decodes to 0, which is under
    // 80h, and so is refused as overlong.
    static const char32_t kLeast[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (ch < kLeast[length] || ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF)) return 0;
    return length;
}

std::string CodePoint(char32_t ch) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "U+%04X", unsigned(ch));
    return buf;
}

// How a character is named in a message: itself in quotes where it prints,
// always with its code point.
std::string NameCharacter(char32_t ch) {
    if (ch < 0x20 || ch == 0x7F || (ch >= 0x80 && ch < 0xA0)) return CodePoint(ch);
    std::string shown;
    pc::append_utf8(shown, ch);
    return "\"" + shown + "\" (" + CodePoint(ch) + ")";
}

}  // namespace

std::optional<size_t> FirstNonUtf8Byte(std::string_view text) {
    for (size_t at = 0; at < text.size();) {
        char32_t ch = 0;
        const int length = DecodeUtf8(text, at, ch);
        if (length == 0) return at;
        at += size_t(length);
    }
    return std::nullopt;
}

namespace {

// The text without a byte order mark at its start and one line end at its
// very end; `skipped` gets the mark's bytes, for the messages.
std::string WithoutEnds(const std::string& utf8, size_t& skipped) {
    std::string text = utf8;
    skipped = 0;
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        text.erase(0, 3);
        skipped = 3;
    }
    // CR LF is tested first so that both bytes go as one line end. Only one end is dropped: of two
    // LFs the first stays and later counts as a blank.
    if (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0)
        text.resize(text.size() - 2);
    else if (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

}  // namespace

int CountCharacters(const std::string& utf8) {
    size_t skipped = 0;
    const std::string text = WithoutEnds(utf8, skipped);
    int count = 0;
    for (size_t at = 0; at < text.size(); ++count) {
        char32_t ch = 0;
        const int length = DecodeUtf8(text, at, ch);
        // A byte that does not decode still moves on by one, or the loop would never end.
        at += length > 0 ? size_t(length) : 1;
        if (length > 0 && ch == '\r' && at < text.size() && text[at] == '\n') ++at;
    }
    return count;
}

bool TextToCp437(const std::string& utf8, int characters, std::string& cp437, std::string& error, int* given) {
    size_t skipped = 0;
    const std::string text = WithoutEnds(utf8, skipped);

    std::string out;
    int line = 1, column = 0;
    for (size_t at = 0; at < text.size();) {
        char32_t ch = 0;
        int length = DecodeUtf8(text, at, ch);
        if (length == 0) {
            // The position counts from 1 in the bytes as given: after a mark and one letter, a bad
            // byte has `at` 1 and is named byte 3 + 1 + 1 = 5.
            error = "the text is not UTF-8 at byte " + std::to_string(skipped + at + 1);
            return false;
        }
        at += length;
        if (ch == '\r' || ch == '\n') {
            if (ch == '\r' && at < text.size() && text[at] == '\n') ++at;
            out += ' ';
            ++line;
            column = 0;
            continue;
        }
        ++column;
        int code = pc::unicode_to_cp437(ch);
        if (code < 0) {
            error = "the text's character " + NameCharacter(ch) + " at line " + std::to_string(line) + ", column " +
                    std::to_string(column) + " has no code page 437 form";
            return false;
        }
        out += char(code);
    }
    // `out` holds one byte per character, so its size is the character count.
    if (int(out.size()) > characters) {
        error = "the text has " + std::to_string(out.size()) + " characters, " +
                std::to_string(int(out.size()) - characters) + " more than the " + std::to_string(characters) +
                " the show takes";
        return false;
    }
    // Taken before the padding. `given` and `cp437` are written only here, so a failure leaves
    // both as they were.
    if (given) *given = int(out.size());
    out.resize(size_t(characters), ' ');
    cp437 = out;
    return true;
}

std::vector<TextFault> TextFaults(const std::string& utf8, int characters) {
    // The stretch TextToCp437 reads: without the byte order mark and one
    // line end at the very end.
    size_t begin = utf8.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    size_t end = utf8.size();
    // Measuring from `begin` keeps the trimming out of the mark: a mark and one LF give `begin` 3
    // and `end` 4, and only the LF goes.
    if (end >= begin + 2 && utf8.compare(end - 2, 2, "\r\n") == 0)
        end -= 2;
    else if (end > begin && (utf8[end - 1] == '\n' || utf8[end - 1] == '\r'))
        --end;
    // The view starts at byte 0, not at `begin`, so that offsets in it are offsets in `utf8`.
    const std::string_view text(utf8.data(), end);

    std::vector<TextFault> faults;
    int count = 0;
    for (size_t at = begin; at < end; ++count) {
        // Tested before decoding, so what lies beyond is one stretch and gets no faults of its
        // own. With `characters` 3, "abcde" gives the stretch 3 to 5.
        if (count == characters) {
            faults.push_back({at, end, TextFault::Kind::BeyondTheShow});
            break;
        }
        char32_t ch = 0;
        const int length = DecodeUtf8(text, at, ch);
        if (length == 0) {
            faults.push_back({at, at + 1, TextFault::Kind::NotUtf8});
            ++at;
            continue;
        }
        const size_t from = at;
        at += size_t(length);
        if (ch == '\r' || ch == '\n') {
            if (ch == '\r' && at < end && text[at] == '\n') ++at;
            continue;
        }
        if (pc::unicode_to_cp437(ch) < 0) faults.push_back({from, at, TextFault::Kind::NoCp437Form});
    }
    return faults;
}

size_t Utf16Units(std::string_view utf8) {
    size_t units = 0;
    for (size_t at = 0; at < utf8.size();) {
        char32_t ch = 0;
        const int length = DecodeUtf8(utf8, at, ch);
        at += length > 0 ? size_t(length) : 1;
        // DecodeUtf8 refuses overlong forms, so a length of 4 means U+10000 or above, which takes
        // a surrogate pair.
        units += length == 4 ? 2 : 1;
    }
    return units;
}

}  // namespace content
