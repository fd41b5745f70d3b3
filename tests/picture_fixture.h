// Shared set-up of the picture loader tests: a fresh stand-in PC with the
// BackPage as the drawing page, files served from memory under unique
// names, and the loader's steps run on one of them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "graphics/pages.h"
#include "graphics/palette.h"
#include "picture/display.h"
#include "picture/gif.h"
#include "picture/lzw.h"
#include "picture/plot.h"
#include "picture/resource.h"
#include "platform/dos_file.h"
#include "platform/heap.h"
#include "platform/host.h"

namespace picture_test {

// A machine just started: text mode, default heap (or `heap_bytes`), the
// BackPage allocated and all 0 and selected as the DrawPage.
inline void PowerOn(uint32_t heap_bytes = pc::kDefaultHeapBytes) {
    pc::heap_set_size(heap_bytes);
    pc::reset();
    InitGraphics();
    SelectDrawPage(true);
}

// Serves `bytes` under a name no other test uses and returns the name.
inline std::string Serve(std::vector<uint8_t> bytes, const std::string& suffix = "") {
    static int counter = 0;
    const std::string name = "served-" + std::to_string(++counter) + suffix;
    pc::files_serve(name, std::move(bytes));
    return name;
}

inline std::vector<uint8_t> Page() { return std::vector<uint8_t>(BackPage, BackPage + PageBytes); }
inline std::vector<uint8_t> Work() { return std::vector<uint8_t>(WorkPalette.rgb, WorkPalette.rgb + 768); }

// The loader's steps as ShowPicture takes them, without the mode set and
// palette: the statuses, and the decoder's result (when it ran).
struct LoadResult {
    int16_t open = 0, screen = 0, image = 0;
    bool decoded = false;
    bool ran = false;
};
inline LoadResult Load(const std::string& name, int32_t offset = 0) {
    LoadResult r;
    pc::DosFile file;
    GifScreen screen = {};
    GifImage image = {};
    GifPalette colors = {};
    r.open = OpenResource(file, name, offset);
    r.screen = ReadGifScreen(file, screen, colors);
    r.image = ReadGifImage(file, image);
    ResetPixelCursor(image);
    if (r.open == 0 && r.screen == 0 && r.image == 0) {
        r.ran = true;
        r.decoded = DecodeGifImage(file, screen, image);
    }
    CloseResource(file);
    return r;
}

}  // namespace picture_test
