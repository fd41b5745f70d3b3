/*
 * Takes the tune's bytes out of an intro: from a whole program file, whose layout has to be read
 * first, or from bare blocks, where the picture starts right after the text block.
 */
#include "host/tune_block.h"

#include "content/container.h"
#include "files/input.h"

namespace host {

std::optional<std::vector<uint8_t>> read_program_tune(const std::string& path, std::string& error) {
    auto file = files::read_bounded(path, files::kProgramLimit, "program", error);
    if (!file) return std::nullopt;
    std::string why;
    auto layout = container::ReadLayout(*file, why);
    if (!layout) {
        error = path + " holds no intro (" + why + ")";
        return std::nullopt;
    }
    return container::ReadTune(*file, *layout);
}

std::vector<uint8_t> blocks_tune(std::span<const uint8_t> blocks, size_t text_length) {
    // Without a byte past the text there is no picture, and subspan needs an offset within the
    // span.
    if (blocks.size() <= text_length) return {};
    return container::PictureTune(blocks.subspan(text_length));
}

}  // namespace host
