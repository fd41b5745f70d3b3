// build-container IMAGE TEXT PICTURE OUT: the build's last step. Writes the
// program file OUT: the linked program IMAGE with its offset slot patched,
// directly the stored scroll text block made from TEXT (UTF-8), directly the
// GIF PICTURE. OUT is written whole or not at all.
//
// build-container --blocks CONTAINER OUT.json: the blocks of a container as
// the build's page steps take them, read by the container's own scanner:
// {"textOffset":N,"pictureOffset":N,"textLength":N,"base64":"..."}, the
// base64 holding everything from the text block on.
#include <cstdio>
#include <string>

#include "content/container.h"
#include "content/page.h"
#include "content/text.h"
#include "files/input.h"
#include "files/output.h"

namespace {

int fail(const std::string& what) {
    std::fprintf(stderr, "build-container: %s\n", what.c_str());
    return 1;
}

int write_blocks(const std::string& from, const std::string& out) {
    std::string error;
    auto file = files::read_file(from, error);
    if (!file) return fail(error);
    auto layout = container::ReadLayout(*file, error);
    if (!layout) return fail(from + ": " + error);
    std::string base64 = content::Base64(container::Bytes(*file).subspan(layout->text_offset));
    std::erase(base64, '\n');
    const std::string json = "{\"textOffset\":" + std::to_string(layout->text_offset) +
                             ",\"pictureOffset\":" + std::to_string(layout->picture_offset) +
                             ",\"textLength\":" + std::to_string(layout->text_length) + ",\"base64\":\"" + base64 +
                             "\"}\n";
    if (!files::write_file(out, std::span(reinterpret_cast<const uint8_t*>(json.data()), json.size()), error))
        return fail(error);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--blocks") return write_blocks(argv[2], argv[3]);
    if (argc != 5) {
        std::fprintf(stderr, "usage: build-container IMAGE TEXT PICTURE OUT\n       build-container --blocks CONTAINER OUT.json\n");
        return 2;
    }
    std::string error;
    auto image = files::read_file(argv[1], error);
    if (!image) return fail(error);
    auto text = files::read_file(argv[2], error);
    if (!text) return fail(error);
    auto picture = files::read_file(argv[3], error);
    if (!picture) return fail(error);

    auto slot = container::FindSlot(*image, error);
    if (!slot) return fail(std::string(argv[1]) + ": " + error);
    std::string cp437;
    if (!content::TextToCp437(std::string(text->begin(), text->end()), slot->text_length - 1, cp437, error))
        return fail(std::string(argv[2]) + ": " + error);
    auto block = container::StoreText(cp437, *slot, error);
    if (!block) return fail(std::string(argv[2]) + ": " + error);
    auto packed = container::build(*image, *block, *picture, error);
    if (!packed) return fail(error);
    if (!files::write_file(argv[4], *packed, error, true)) return fail(error);
    return 0;
}
