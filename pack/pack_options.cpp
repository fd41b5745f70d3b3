/*
 * Keeps the packer's options in one constant table and formats the usage text from it. Callers
 * reach the rows through a view of the whole table or through a search by name or alias; both lead
 * into static storage, so no row is copied and no caller frees one. The usage text joins the
 * synopsis, the intro, the rows in table order and the outro, and supplies the indentation and
 * final line ends that the strings leave out. No state changes between calls, so the functions can
 * be called in any order.
 */
#include "pack/pack_options.h"

#include <algorithm>

namespace pack {
namespace {

// The initialisers are positional: name, alias, value, needs, file, help, words. A row that stops
// after its help has null words, and a switch has null for both value and needs. Help lines after
// a line end carry no indentation, because pack_usage adds it; a line end after the last line
// would print an extra line of blanks.
constexpr PackOption kRows[] = {
    {"--picture", nullptr, "FILE", "a file", true,
     "a PNG, JPEG, GIF, WebP or TIFF picture (found by its\n"
     "contents, not its name; BMP, HEIF and others are not read),\n"
     "up to 32768 pixels in either direction, 50 million pixels\n"
     "and a file of 64 MiB. A GIF in the show's own layout\n"
     "(320x200, 256 colours, GIF87a, no extensions) is used as it\n"
     "is; any other picture is fitted into 320x200 (kept in shape\n"
     "on the 4:3 screen and placed as --fit, --zoom and --focus\n"
     "say, a photo turned upright by its orientation tag,\n"
     "transparent parts black, an animation's first frame, a\n"
     "TIFF's first page) and reduced to the colours the show\n"
     "leaves to it."},
    {"--fit", nullptr, "HOW", "contain or cover", false,
     "how the picture meets the 320x200 frame: contain (the\n"
     "default) shows it whole, with black bars where its shape\n"
     "differs from the screen's; cover fills the frame and cuts\n"
     "off what overhangs.",
     "contain cover"},
    {"--zoom", nullptr, "FACTOR", "a factor", false,
     "enlarges the fitted picture FACTOR times (0.1 to 10; below 1\n"
     "it shrinks inside wider bars), cut off at the frame's edges."},
    {"--focus", nullptr, "X,Y", "a point", false,
     "the point of the picture kept in view where it is cut off,\n"
     "in percent of its width and height from its top-left corner\n"
     "(50,50, its middle, by default; 50,20 keeps a face near the\n"
     "top of a portrait in the frame)."},
    {"--text", nullptr, "FILE", "a file", true,
     "UTF-8, characters of code page 437 only, up to 545 of them\n"
     "(a file of at most 16 KiB); padded with blanks. A line end\n"
     "at the very end is ignored, any other line end counts as one\n"
     "blank."},
    {"--tune", nullptr, "FILE", "a file", true,
     "a tracker module (MOD, S3M, XM or IT, up to 256 KiB) that\n"
     "the window and the other hosts play with the show; the show\n"
     "itself never reads it. Refused when the player cannot load\n"
     "it, or its song has no length or does not come back within\n"
     "30 minutes. Ours are in assets/tunes/."},
    {"--out", nullptr, "FILE", "a file", true, "the new zorvex.exe to write."},
    {"--from", nullptr, "FILE", "a file", true, "a zorvex.exe, or the plain program (at most 64 MiB)."},
    {"--info", nullptr, "FILE", "a file", true, "prints where the blocks of a zorvex.exe lie, its text and\n"
     "its tune."},
    {"--web", nullptr, "FILE", "a file", true,
     "writes a web page that plays the show in a browser: with\n"
     "--picture and --text, yours; alone, the one of --from. It\n"
     "needs the page template of the web build (make web puts\n"
     "zorvex-page.html next to zorvex-pack; or --template FILE).\n"
     "The page carries the licences, an icon drawn from the\n"
     "picture, and the text's first words as its description\n"
     "and its title."},
    {"--template", nullptr, "FILE", "a file", true, "the page template for --web instead of zorvex-page.html."},
    {"--title", nullptr, "TEXT", "a text", false, "the page's title instead (one line, up to 200 bytes)."},
    {"--link", nullptr, "BASE_URL", "an address", false,
     "prints a link to the player page at BASE_URL (a hosted\n"
     "zorvex.html) that carries the intro in its address, as the\n"
     "maker page offers it: with --picture and --text, yours;\n"
     "alone, the one of --from."},
    {"--share", nullptr, "SERVICE_URL", "an address", false,
     "uploads the intro to the share service at SERVICE_URL\n"
     "(zorvex-share), sealed with AES-128-GCM under a random key\n"
     "that only the link carries, and prints the short link\n"
     "SERVICE_URL/zorvex.html#s=ID.KEY (with --link, the page at\n"
     "BASE_URL instead): with --picture and --text, yours; alone,\n"
     "the one of --from. How to delete it again goes to standard\n"
     "error."},
    {"--qr", nullptr, "FILE", "a file", true,
     "also writes the printed link's QR code as a PNG image (with\n"
     "--share, or --link for a link short enough for one)."},
    {"--help", "-h", nullptr, nullptr, false, "this text."},
    {"--version", nullptr, nullptr, nullptr, false, "the program's version."},
};

// Past the widest option with its value ("--template FILE").
constexpr size_t kHelpColumn = 19;

}  // namespace

// The size is repeated in the header. With fewer strings than that the remaining entries would be
// null, and pack_usage appends each entry without a check.
const char* const kPackSynopsis[5] = {
    "zorvex-pack --picture FILE --text FILE [--tune FILE] --out DIR/zorvex.exe [--from zorvex.exe]",
    "zorvex-pack [--picture FILE --text FILE [--tune FILE]] --web OUT.html [--title TEXT] [--from zorvex.exe]",
    "zorvex-pack [--picture FILE --text FILE] --link BASE_URL [--from zorvex.exe]",
    "zorvex-pack [--picture FILE --text FILE] --share SERVICE_URL [--qr FILE.png] [--from zorvex.exe]",
    "zorvex-pack --info zorvex.exe",
};

// Ends without a line end; pack_usage sets a blank line before it and closes its last line.
const char* const kPackIntro =
    "Writes a new zorvex.exe: the program taken from --from (by default\n"
    "zorvex.exe in the current folder, else the one beside zorvex-pack), your\n"
    "text and your picture.";

const char* const kPackOutro =
    "The show reads its picture and text from the file named zorvex.exe in\n"
    "its own folder: keep that name.";

// The span takes its length from the array, so a new row reaches callers without a count to
// update.
std::span<const PackOption> pack_options() { return kRows; }

const PackOption* find_pack_option(std::string_view name) {
    const auto* row = std::find_if(std::begin(kRows), std::end(kRows), [&](const PackOption& o) {
        // Both comparisons are by content and need the whole name: "-h" finds the --help row,
        // "--pic" finds nothing. The alias is tested first because comparing a string_view with a
        // null pointer is undefined.
        return o.name == name || (o.alias && o.alias == name);
    });
    return row == std::end(kRows) ? nullptr : row;
}

std::string pack_usage() {
    std::string text;
    // The empty text marks the first line. "usage: " and the blanks are both seven characters
    // wide, so the calls line up below each other.
    for (const char* line : kPackSynopsis) text += std::string(text.empty() ? "usage: " : "       ") + line + "\n";
    text += std::string("\n") + kPackIntro + "\n";
    for (const PackOption& row : kRows) {
        std::string left = std::string("  ") + row.name;
        if (row.value) left += std::string(" ") + row.value;
        // Pads to the help column but leaves at least one blank and never cuts the option. "
        // --template FILE" has 17 characters and grows to 19; "  --share SERVICE_URL" has 21 and
        // grows to 22, so its first help line starts further right.
        left.resize(std::max(kHelpColumn, left.size() + 1), ' ');
        text += left;
        for (const char* c = row.help; *c; ++c) {
            text += *c;
            // Later help lines start at the fixed column, even where a long option pushed the
            // first one past it.
            if (*c == '\n') text += std::string(kHelpColumn, ' ');
        }
        text += '\n';
    }
    return text + kPackOutro + "\n";
}

}  // namespace pack
