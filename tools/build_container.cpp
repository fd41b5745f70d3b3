// build-container IMAGE TEXT PICTURE OUT: the build's last step. Writes the
// program file OUT: the linked program IMAGE with its offset slot patched,
// directly the stored scroll text block made from TEXT (UTF-8), directly the
// GIF PICTURE. OUT is written whole or not at all.
#include <cstdio>
#include <string>

#include "content/container.h"
#include "content/text.h"
#include "files/input.h"
#include "files/output.h"

namespace {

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
