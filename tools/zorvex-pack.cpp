// zorvex-pack: makes an intro of your own from zorvex.exe, with your picture
// and your text, or tells what a zorvex.exe holds.
//
//   zorvex-pack --picture FILE --text FILE --out DIR/zorvex.exe [--from zorvex.exe]
//   zorvex-pack --info zorvex.exe
//
// The program image is taken from --from (a zorvex.exe, or the plain linked
// image; zorvex.exe in the current folder by default). Every input is read
// and checked before anything is written, and the output is written whole
// or not at all. Errors are one line on standard error, exit code 1 (2 for
// a wrong command line).
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <stb_image.h>

#include "platform/cp437.h"
#include "tools/container.h"
#include "tools/pack.h"
#include "tools/reader-gif.h"

namespace {

// The 545 in this text is fixed wording. The limit Pack enforces is the slot's text_length - 1, so
// the two have to be kept in step by hand.
const char kUsage[] =
    "usage: zorvex-pack --picture FILE --text FILE --out DIR/zorvex.exe [--from zorvex.exe]\n"
    "       zorvex-pack --info zorvex.exe\n"
    "\n"
    "Writes a new zorvex.exe: the program taken from --from (zorvex.exe in the\n"
    "current folder by default), your text and your picture.\n"
    "  --picture  a GIF in the show's own layout (320x200, 256 colours, GIF87a,\n"
    "             no extensions) is used as it is; any other PNG, JPEG or GIF is\n"
    "             fitted into 320x200 (kept in shape on the 4:3 screen, black\n"
    "             bars where it does not fill it) and reduced to the colours\n"
    "             the show leaves to the picture.\n"
    "  --text     UTF-8, characters of code page 437 only, up to 545 of them;\n"
    "             padded with blanks. A line end at the very end is ignored,\n"
    "             any other line end counts as one blank.\n"
    "  --info     prints where the blocks of a zorvex.exe lie, and its text.\n"
    "The show reads its picture and text from zorvex.exe in the folder it is\n"
    "started from: run the new file there under that name.\n";

// Returns the exit code so that a caller can report and leave in one statement; main passes the
// results of Info and Pack on unchanged.
int Fail(const std::string& message) {
    std::fprintf(stderr, "zorvex-pack: %s\n", message.c_str());
    return 1;
}

int UsageError(const std::string& message) {
    std::fprintf(stderr, "zorvex-pack: %s\n%s", message.c_str(), kUsage);
    return 2;
}

// The layout of a file that must be a patched container.
std::optional<container::Layout> ReadContainer(const std::string& path, const std::vector<uint8_t>& bytes,
                                               std::string& error) {
    // The reason read_layout leaves in `error` is wrapped in a message with the path, so callers
    // can print it as it is.
    auto layout = container::read_layout(bytes, error);
    if (!layout) error = path + ": not a zorvex container (" + error + ")";
    return layout;
}

// Collects everything before the first line is printed, so a file that is not a container gives an
// error and no partial report. The offsets used for slicing come from the layout, which is why it
// has to be read successfully first.
int Info(const std::string& path) {
    std::string error;
    auto bytes = container::read_file(path, error);
    if (!bytes) return Fail(error);
    auto layout = ReadContainer(path, *bytes, error);
    if (!layout) return Fail(error);
    const container::Slot& slot = layout->slot;
    const container::Bytes all(*bytes);
    // This slice runs to the end of the file, not just for picture_length bytes; the decoder below
    // is given all of it.
    const container::Bytes gif = all.subspan(layout->picture_offset);
    std::string text = container::read_text(all.subspan(layout->text_offset, layout->text_length), slot);
    // Drops the padding for display: "HI" followed by blanks has its last character at 1 and is
    // cut to 2. A text of blanks alone finds nothing and becomes empty.
    size_t end = text.find_last_not_of(' ');
    text.resize(end == std::string::npos ? 0 : end + 1);

    // The size comes from the logical screen, low byte first: 40h 01h is 320. It does not depend
    // on the decoding below.
    const int width = gif[6] | gif[7] << 8, height = gif[8] | gif[9] << 8;
    const int table = tools::GlobalColorCount(std::vector<uint8_t>(gif.begin(), gif.begin() + 13));
    // Stays empty if the picture does not decode; the report is then printed without the count and
    // still succeeds.
    std::string in_use;
    int w = 0, h = 0, n = 0;
    if (stbi_uc* pixels = stbi_load_from_memory(gif.data(), int(gif.size()), &w, &h, &n, 3)) {
        // Keyed by the RGB value packed into 24 bits, so this counts distinct colours among the
        // pixels, not palette entries: two entries of the same colour count once.
        std::map<uint32_t, bool> seen;
        for (size_t i = 0; i < size_t(w) * h; ++i)
            seen[uint32_t(pixels[3 * i]) << 16 | uint32_t(pixels[3 * i + 1]) << 8 | pixels[3 * i + 2]] = true;
        stbi_image_free(pixels);
        in_use = ", " + std::to_string(seen.size()) + " in use";
    }
    std::printf("image length    %zu bytes\n", layout->image_length);
    std::printf("text offset     %zu\n", layout->text_offset);
    std::printf("text length     %zu bytes (%d characters shown, lead %d blanks, scramble shift %d)\n",
                layout->text_length, slot.text_length - 1, slot.text_lead, slot.scramble_shift);
    std::printf("picture offset  %zu\n", layout->picture_offset);
    std::printf("picture         %zu bytes, %dx%d, %d colours%s\n", layout->picture_length, width, height, table,
                in_use.c_str());
    std::printf("text            %s\n", pc::cp437_to_utf8(text).c_str());
    return 0;
}

// The program comes first because its slot decides how long the text must be and how it is stored.
// Text and picture are then prepared independently, and build joins both with the program image.
int Pack(const std::string& picture_path, const std::string& text_path, const std::string& out_path,
         const std::string& from_path) {
    std::string error;
    auto from = container::read_file(from_path, error);
    if (!from) return Fail(error);
    auto slot = container::find_slot(*from, error);
    if (!slot) return Fail(from_path + ": not a zorvex program (" + error + ")");
    // A program that already carries blocks must also have a readable layout; a plain linked image
    // has none to check and passes with its slot alone.
    if (slot->patched() && !ReadContainer(from_path, *from, error)) return Fail(error);

    auto picture_file = container::read_file(picture_path, error);
    if (!picture_file) return Fail(error);
    auto text_file = container::read_file(text_path, error);
    if (!text_file) return Fail(error);
    std::string cp437;
    // One less than text_length, the same count Info reports as shown: a slot of 546 takes 545
    // characters. Shorter text comes back padded to that length.
    if (!tools::TextToCp437(std::string(text_file->begin(), text_file->end()), slot->text_length - 1, cp437, error))
        return Fail(text_path + ": " + error);
    auto block = container::store_text(cp437, *slot, error);
    if (!block) return Fail(text_path + ": " + error);

    tools::PreparedPicture picture;
    if (!tools::PreparePicture(*picture_file, picture, error)) return Fail(picture_path + ": " + error);

    auto packed = container::build(*from, *block, picture.gif, error);
    if (!packed) return Fail(error);
    // Nothing has touched the output path up to here; the program, text block and picture are all
    // in memory, so the failures above leave an existing file as it was.
    if (!container::write_file_atomically(out_path, *packed, true, error)) return Fail(error);

    std::string how = picture.converted ? "converted from " + std::to_string(picture.source_width) + "x" +
                                              std::to_string(picture.source_height)
                                        : std::string("used as it is");
    // The count is the padded length, not what the user typed: a text of 20 characters in a slot
    // of 546 is still reported as 545.
    std::printf("wrote %s: picture %s (%d colours), text of %d characters\n", out_path.c_str(), how.c_str(),
                picture.colors, slot->text_length - 1);
    // The name is compared exactly, including case. Another name only brings a note on standard
    // error; the file is written and the exit code stays 0.
    if (std::filesystem::path(out_path).filename() != "zorvex.exe")
        std::fprintf(stderr, "zorvex-pack: note: the show reads its blocks from a file named zorvex.exe\n");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::map<std::string, std::string> given;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Help is recognised while scanning, so a wrong argument before it is reported instead,
        // and nothing is read or written when it is found.
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg != "--picture" && arg != "--text" && arg != "--out" && arg != "--from" && arg != "--info")
            return UsageError("unknown argument " + arg);
        if (i + 1 >= argc) return UsageError(arg + " needs a file");
        if (given.count(arg)) return UsageError(arg + " given twice");
        // The next argument is taken as the value whatever it looks like: in "--text --out", the
        // text file is named "--out".
        given[arg] = argv[++i];
    }
    // Repeated options were refused above, so a size of 1 means --info stands alone.
    if (given.count("--info")) {
        if (given.size() != 1) return UsageError("--info takes no other options");
        return Info(given["--info"]);
    }
    // Checked in this order, so only the first missing option is named; --from is optional and
    // gets its default below.
    for (const char* needed : {"--picture", "--text", "--out"})
        if (!given.count(needed)) return UsageError(std::string("missing ") + needed);
    std::string from = given.count("--from") ? given["--from"] : "zorvex.exe";
    return Pack(given["--picture"], given["--text"], given["--out"], from);
}
