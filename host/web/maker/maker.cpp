// The maker page's WebAssembly: the packer's own content side (text to code
// page 437, the picture fitted and quantised into the show's GIF, the page
// composed, the link) for the page's script, in memory only. The script
// calls these few functions; each answers through the state below, which
// keeps the current text block and picture between calls.
#include <emscripten.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "content/container.h"
#include "content/link.h"
#include "content/page.h"
#include "content/picture.h"
#include "content/read/size.h"
#include "content/show_gif.h"
#include "content/text.h"
#include "files/input.h"
#include "intro/container_format.h"
#include "platform/cp437.h"

namespace {

struct Maker {
    std::vector<uint8_t> text_block;  // as stored in the container
    std::vector<uint8_t> gif;         // the picture in the reader's layout
    std::vector<uint8_t> tune;        // the module the page's player took, or none
    int colors = 0;
    std::string error;                // the last call's reason, when it failed
    std::string out;                  // the last page or link made
};

Maker g_maker;

// The slot of the program the maker's pages play: the same constants the
// program is built with. The image length (the text block's offset) is the
// native build's, given by the page it comes with.
container::Slot ProgramSlot(int32_t text_offset) {
    container::Slot slot;
    slot.text_offset = text_offset;
    slot.picture_offset = text_offset + TextLength;
    slot.text_length = TextLength;
    slot.text_lead = TextLead;
    slot.scramble_shift = ScrambleShift;
    return slot;
}

// The text block and the picture, the tune in it as zorvex-pack --tune
// puts it there (the size is checked when the tune is taken).
std::vector<uint8_t> Blocks() {
    std::vector<uint8_t> blocks = g_maker.text_block;
    std::string error;
    const auto gif = g_maker.tune.empty() ? std::nullopt : container::PictureWithTune(g_maker.gif, g_maker.tune, error);
    const std::vector<uint8_t>& picture = gif ? *gif : g_maker.gif;
    blocks.insert(blocks.end(), picture.begin(), picture.end());
    return blocks;
}

}  // namespace

extern "C" {

// Room for the script's bytes; 0 when there is none.
EMSCRIPTEN_KEEPALIVE void* zorvex_maker_alloc(int size) { return std::malloc(size_t(size > 0 ? size : 1)); }
EMSCRIPTEN_KEEPALIVE void zorvex_maker_free(void* p) { std::free(p); }
EMSCRIPTEN_KEEPALIVE const char* zorvex_maker_error() { return g_maker.error.c_str(); }
EMSCRIPTEN_KEEPALIVE int zorvex_maker_text_characters() { return TextLength - 1; }

// The characters of these UTF-8 bytes as the packer counts them.
EMSCRIPTEN_KEEPALIVE int zorvex_maker_count(const char* utf8, int length) {
    return content::CountCharacters(std::string(utf8, size_t(length)));
}

// The packer's refusal of a picture file of `bytes` bytes, or "" where it
// may have them.
EMSCRIPTEN_KEEPALIVE const char* zorvex_maker_file_refusal(double bytes) {
    g_maker.error.clear();
    if (bytes > double(files::kPictureLimit))
        g_maker.error = files::too_large(files::describe_size(uint64_t(bytes)), files::kPictureLimit, "picture");
    return g_maker.error.c_str();
}

// The packer's refusal of a `format` picture of width x height pixels (as
// its header claims them, or as decoded), or "" where it may have them.
EMSCRIPTEN_KEEPALIVE const char* zorvex_maker_size_refusal(const char* format, double width, double height) {
    g_maker.error.clear();
    content::read::CheckSize(format, int64_t(width), int64_t(height), {}, g_maker.error);
    return g_maker.error.c_str();
}

// The text as the packer takes it from a file of these UTF-8 bytes: 1 and
// the new text block, or 0 and the packer's reason (the block before stays).
EMSCRIPTEN_KEEPALIVE int zorvex_maker_text(const char* utf8, int length) {
    std::string cp437;
    if (!content::TextToCp437(std::string(utf8, size_t(length)), TextLength - 1, cp437, g_maker.error)) return 0;
    auto block = container::StoreText(cp437, ProgramSlot(0), g_maker.error);
    if (!block) return 0;
    g_maker.text_block = std::move(*block);
    return 1;
}

// Where the text field's text (these UTF-8 bytes) has what the show cannot
// take, to mark: the number of stretches, each three 32-bit numbers at
// zorvex_maker_out (from and to in the field's UTF-16 units, and 0 for a
// character without a code page 437 form, 1 for one beyond the show's).
EMSCRIPTEN_KEEPALIVE int zorvex_maker_text_marks(const char* utf8, int length) {
    const std::string text(utf8, size_t(length));
    g_maker.out.clear();
    size_t bytes = 0, units = 0;  // how far the count has come, in both
    const std::vector<content::TextFault> faults = content::TextFaults(text, TextLength - 1);
    for (const content::TextFault& f : faults) {
        units += content::Utf16Units(std::string_view(text).substr(bytes, f.from - bytes));
        const int32_t mark[3] = {int32_t(units),
                                 int32_t(units + content::Utf16Units(std::string_view(text).substr(f.from, f.to - f.from))),
                                 f.kind == content::TextFault::Kind::BeyondTheShow ? 1 : 0};
        g_maker.out.append(reinterpret_cast<const char*>(mark), sizeof mark);
        bytes = f.from;
    }
    return int(faults.size());
}

// A decoded picture, RGBA rows: fitted, framed and quantised as the packer
// does, placed in the frame as zorvex-pack's --fit (0 contain, 1 cover),
// --zoom and --focus (parts of the width and height, 0 to 1) place it.
// The number of colours it uses, or 0 with the reason.
EMSCRIPTEN_KEEPALIVE int zorvex_maker_picture(const uint8_t* rgba, int width, int height, int fit, double zoom,
                                              double focus_x, double focus_y) {
    const content::Framing framing{fit == 1 ? content::Fit::Cover : content::Fit::Contain, zoom, focus_x, focus_y};
    if (!content::CheckFraming(framing, g_maker.error)) return 0;
    if (width <= 0 || height <= 0) {
        g_maker.error = "the picture has no pixels";
        return 0;
    }
    const std::vector<uint8_t> rgb = content::FitPicture(rgba, width, height, framing);
    int colors = 0;
    std::vector<uint8_t> gif = content::QuantiseToReaderGif(rgb, colors, g_maker.error);
    if (gif.empty()) {
        g_maker.error = "cannot write the picture: " + g_maker.error;
        return 0;
    }
    g_maker.gif = std::move(gif);
    g_maker.colors = colors;
    return colors;
}

// A file that may be a GIF in the show's own layout, which the packer uses
// as it is: 1 when it is (it is then the picture), else 0.
EMSCRIPTEN_KEEPALIVE int zorvex_maker_reader_gif(const uint8_t* file, int size) {
    const std::vector<uint8_t> bytes(file, file + size);
    std::string why;
    if (!content::IsReaderLayout(bytes, why)) return 0;
    const auto length = container::GifLength(bytes);
    if (!length) return 0;
    g_maker.gif.assign(bytes.begin(), bytes.begin() + long(*length));
    g_maker.colors = content::GlobalColorCount(g_maker.gif);
    return 1;
}

// A picture made by another instance (the page's worker), in the reader's
// layout, taken as the current one.
EMSCRIPTEN_KEEPALIVE void zorvex_maker_take_picture(const uint8_t* gif, int size, int colors) {
    g_maker.gif.assign(gif, gif + size);
    g_maker.colors = colors;
}

// The current picture for the script to copy: its length, the bytes at
// zorvex_maker_out.
EMSCRIPTEN_KEEPALIVE int zorvex_maker_gif() {
    g_maker.out.assign(g_maker.gif.begin(), g_maker.gif.end());
    return int(g_maker.out.size());
}

// The blocks of a page made by zorvex-pack (text block and picture, as
// the page carries them) taken as the current intro; 0 when they do not fit.
EMSCRIPTEN_KEEPALIVE int zorvex_maker_take_blocks(const uint8_t* blocks, int size) {
    if (size <= TextLength || !container::GifLength({blocks + TextLength, size_t(size - TextLength)})) {
        g_maker.error = "the page's own intro does not fit this program";
        return 0;
    }
    g_maker.text_block.assign(blocks, blocks + TextLength);
    g_maker.gif.assign(blocks + TextLength, blocks + size);
    return 1;
}

// The tune of the intro: a module the page's tune player took (size 0 for
// none); 0 and the reason where the container cannot carry it.
EMSCRIPTEN_KEEPALIVE int zorvex_maker_tune(const uint8_t* module, int size) {
    if (size > 0 && size_t(size) > kTuneMaxBytes) {
        g_maker.error = "the tune is " + std::to_string(size) + " bytes, more than an intro carries (" +
                        std::to_string(kTuneMaxBytes) + ")";
        return 0;
    }
    g_maker.tune.assign(module, module + (size > 0 ? size : 0));
    return 1;
}
EMSCRIPTEN_KEEPALIVE int zorvex_maker_tune_bytes() { return int(g_maker.tune.size()); }

// The current text as UTF-8, 545 characters with the padding's blanks.
EMSCRIPTEN_KEEPALIVE const char* zorvex_maker_current_text() {
    static std::string utf8;
    utf8 = pc::cp437_to_utf8(container::ReadText(g_maker.text_block, ProgramSlot(0)));
    return utf8.c_str();
}

// The page of the current intro from the player's template, as zorvex-pack
// --web writes it; its length (the bytes at zorvex_maker_out), or -1.
EMSCRIPTEN_KEEPALIVE int zorvex_maker_page(const char* page_template, int length, int32_t text_offset) {
    if (g_maker.text_block.empty() || g_maker.gif.empty()) {
        g_maker.error = "there is no picture or no text yet";
        return -1;
    }
    // The container: the program image (zeros here: the page leaves it
    // out) and the blocks behind it.
    std::vector<uint8_t> file(size_t(text_offset), 0);
    const std::vector<uint8_t> blocks = Blocks();
    file.insert(file.end(), blocks.begin(), blocks.end());
    container::Layout layout;
    layout.slot = ProgramSlot(text_offset);
    layout.image_length = layout.text_offset = size_t(text_offset);
    layout.text_length = size_t(TextLength);
    layout.picture_offset = layout.text_offset + layout.text_length;
    layout.picture_length = blocks.size() - size_t(TextLength);
    auto page = content::ComposePage(std::string_view(page_template, size_t(length)), file, layout, g_maker.error);
    if (!page) return -1;
    g_maker.out = std::move(*page);
    return int(g_maker.out.size());
}

// The link to the player at `base_url` that carries the current intro
// (never its tune, which the script says: a link has no room for one).
EMSCRIPTEN_KEEPALIVE int zorvex_maker_link(const char* base_url) {
    std::vector<uint8_t> blocks = g_maker.text_block;
    blocks.insert(blocks.end(), g_maker.gif.begin(), g_maker.gif.end());
    g_maker.out = content::IntroLink(base_url, blocks);
    return int(g_maker.out.size());
}

// The current blocks (text block, then picture) for the script to copy:
// their length, the bytes at zorvex_maker_out.
EMSCRIPTEN_KEEPALIVE int zorvex_maker_blocks() {
    const std::vector<uint8_t> blocks = Blocks();
    g_maker.out.assign(blocks.begin(), blocks.end());
    return int(g_maker.out.size());
}

EMSCRIPTEN_KEEPALIVE const char* zorvex_maker_out() { return g_maker.out.data(); }
EMSCRIPTEN_KEEPALIVE int zorvex_maker_colors() { return g_maker.colors; }

}  // extern "C"
