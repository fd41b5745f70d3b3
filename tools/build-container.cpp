// build-container IMAGE TEXT PICTURE OUT: the build's last step. Writes the
// program file OUT: the linked program IMAGE with its offset slot patched,
// directly the stored scroll text block made from TEXT (UTF-8), directly the
// GIF PICTURE. OUT is written whole or not at all.
#include <cstdio>
#include <string>

#include "platform/cp437.h"
#include "tools/container.h"

namespace {

// One UTF-8 character from `s` at `at`; -1 for bytes that are not UTF-8.
char32_t next_utf8(const std::string& s, size_t& at) {
    const auto byte = [&](size_t i) { return uint8_t(s[i]); };
    const uint8_t b = byte(at);
    int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
    if (extra < 0 || at + size_t(extra) >= s.size()) {
        ++at;
        return char32_t(-1);
    }
    char32_t c = extra == 0 ? b : char32_t(b & (0x3F >> extra));
    for (int i = 1; i <= extra; ++i) {
        const uint8_t cont = byte(at + size_t(i));
        if ((cont >> 6) != 2) {
            ++at;
            return char32_t(-1);
        }
        c = c << 6 | (cont & 0x3F);
    }
    at += size_t(extra) + 1;
    return c;
}

// The scroll text as code page 437: a byte order mark and one line end at
// the very end are dropped, any other line end counts as one blank.
bool text_to_cp437(std::string utf8, std::string& cp437, std::string& error) {
    if (utf8.rfind("\xEF\xBB\xBF", 0) == 0) utf8.erase(0, 3);
    if (utf8.size() >= 2 && utf8.compare(utf8.size() - 2, 2, "\r\n") == 0)
        utf8.resize(utf8.size() - 2);
    else if (!utf8.empty() && (utf8.back() == '\n' || utf8.back() == '\r'))
        utf8.pop_back();
    int line = 1, column = 1;
    for (size_t at = 0; at < utf8.size();) {
        if (utf8[at] == '\r' || utf8[at] == '\n') {
            at += utf8.compare(at, 2, "\r\n") == 0 ? 2 : 1;
            cp437.push_back(' ');
            ++line;
            column = 1;
            continue;
        }
        const char32_t c = next_utf8(utf8, at);
        const int code = c == char32_t(-1) ? -1 : pc::unicode_to_cp437(c);
        if (code < 0) {
            char where[64];
            std::snprintf(where, sizeof where, "line %d, column %d", line, column);
            error = c == char32_t(-1) ? std::string("bytes that are not UTF-8 at ") + where
                                      : std::string("a character with no code page 437 form at ") + where;
            return false;
        }
        cp437.push_back(char(code));
        ++column;
    }
    return true;
}

int fail(const std::string& what) {
    std::fprintf(stderr, "build-container: %s\n", what.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: build-container IMAGE TEXT PICTURE OUT\n");
        return 2;
    }
    std::string error;
    auto image = container::read_file(argv[1], error);
    if (!image) return fail(error);
    auto text = container::read_file(argv[2], error);
    if (!text) return fail(error);
    auto picture = container::read_file(argv[3], error);
    if (!picture) return fail(error);

    auto slot = container::find_slot(*image, error);
    if (!slot) return fail(std::string(argv[1]) + ": " + error);
    std::string cp437;
    if (!text_to_cp437(std::string(text->begin(), text->end()), cp437, error))
        return fail(std::string(argv[2]) + ": " + error);
    auto block = container::store_text(cp437, *slot, error);
    if (!block) return fail(std::string(argv[2]) + ": " + error);
    auto packed = container::build(*image, *block, *picture, error);
    if (!packed) return fail(error);
    if (!container::write_file_atomically(argv[4], *packed, true, error)) return fail(error);
    return 0;
}
