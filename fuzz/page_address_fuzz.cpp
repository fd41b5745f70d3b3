// Arbitrary bytes as what a visitor or an editor hands the player page: as
// the fragment of its address, and as the text of its blocks element. A
// fragment is read or refused in one short line that echoes at most a cut
// and escaped piece of it; base64 the element takes is spelled exactly as
// the page writer spells its bytes (blanks aside), and blocks it takes
// hold a text block and more.
#include <cstdint>
#include <string>

#include "content/link.h"
#include "content/page.h"
#include "host/web/blocks.h"
#include "host/web/url.h"

namespace {

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

bool OneShortLine(const std::string& line) {
    if (line.empty() || line.size() > 400) return false;
    for (char c : line)
        if (uint8_t(c) < 0x20 || c == 0x7F) return false;
    return true;
}

std::string WithoutBlanks(const std::string& s) {
    std::string out;
    for (char c : s)
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f') out += c;
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::string error;
    if (!host::parse_page_settings(input, error)) Check(OneShortLine(error));

    error.clear();
    const auto bytes = content::ReadBase64(input, error);
    if (bytes)
        Check(WithoutBlanks(content::Base64(*bytes)) == WithoutBlanks(input));
    else
        Check(OneShortLine(error));

    host::BlocksElement element;
    element.present = true;
    element.text = input;
    element.text_bytes = input.size();
    element.text_offset = "1000";
    element.picture_offset = "1008";
    element.text_length = "8";
    error.clear();
    const auto blocks = host::read_page_blocks(element, {}, 8, error);
    if (blocks)
        Check(bytes && blocks->bytes == *bytes && blocks->bytes.size() > 8 && blocks->text_offset == 1000);
    else
        Check(OneShortLine(error));
    return 0;
}
