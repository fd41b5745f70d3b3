// Arbitrary bytes as the scroll text zorvex-pack is given: through
// TextToCp437. A text it takes fills the show's characters exactly and
// reads back (code page 437 to UTF-8) as a text it takes again, giving the
// same characters; a refusal is one line.
#include <cstdint>
#include <string>

#include "content/text.h"
#include "platform/cp437.h"

namespace {

constexpr int kCharacters = 545;

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string cp437, error;
    if (!content::TextToCp437(text, kCharacters, cp437, error)) {
        Check(!error.empty() && error.find('\n') == std::string::npos);
        return 0;
    }
    Check(cp437.size() == size_t(kCharacters));
    std::string again, error2;
    Check(content::TextToCp437(pc::cp437_to_utf8(cp437), kCharacters, again, error2));
    Check(again == cp437);
    return 0;
}
