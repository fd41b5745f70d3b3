// Arbitrary bytes as the intro= value of the player's address: through
// ReadLinkBlocks. Blocks it takes are a text block and one whole GIF with
// nothing behind it, and encode back to exactly the value (a link has one
// spelling with its check and one from before it); a refusal is one line.
#include <cstdint>
#include <string>

#include "content/container.h"
#include "content/link.h"
#include "intro/container_format.h"

namespace {

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string value(reinterpret_cast<const char*>(data), size);
    std::string error;
    const auto blocks = content::ReadLinkBlocks(value, size_t(TextLength), error);
    if (!blocks) {
        Check(!error.empty() && error.find('\n') == std::string::npos);
        return 0;
    }
    Check(blocks->size() > size_t(TextLength) && blocks->size() <= content::kLinkBlocksLimit);
    const auto picture = container::Bytes(*blocks).subspan(size_t(TextLength));
    const auto length = container::GifLength(picture);
    Check(length && *length == picture.size());
    Check(content::Base64Url(*blocks) == value || "#intro=" + value == content::IntroLink("", *blocks));
    return 0;
}
