// zorvex-pack: makes an intro of your own from zorvex.exe, with your picture
// and your text, or tells what a zorvex.exe holds.
//
//   zorvex-pack --picture FILE --text FILE --out DIR/zorvex.exe [--from zorvex.exe]
//   zorvex-pack [--picture FILE --text FILE] --web OUT.html [--from zorvex.exe]
//   zorvex-pack [--picture FILE --text FILE] --link BASE_URL [--from zorvex.exe]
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

#include "content/container.h"
#include "content/link.h"
#include "content/page.h"
#include "content/read/prepare.h"
#include "content/read/read.h"
#include "content/show_gif.h"
#include "content/text.h"
#include "files/input.h"
#include "files/output.h"
#include "platform/cp437.h"

namespace {

const char kUsage[] =
    "usage: zorvex-pack --picture FILE --text FILE --out DIR/zorvex.exe [--from zorvex.exe]\n"
    "       zorvex-pack [--picture FILE --text FILE] --web OUT.html [--title TEXT] [--from zorvex.exe]\n"
    "       zorvex-pack [--picture FILE --text FILE] --link BASE_URL [--from zorvex.exe]\n"
    "       zorvex-pack --info zorvex.exe\n"
    "\n"
    "Writes a new zorvex.exe: the program taken from --from (by default\n"
    "zorvex.exe in the current folder, else the one beside zorvex-pack), your\n"
    "text and your picture.\n"
    "  --picture  a PNG, JPEG, GIF, WebP or TIFF picture (found by its\n"
    "             contents, not its name; BMP, HEIF and others are not read),\n"
    "             up to 32768 pixels in either direction, 50 million pixels\n"
    "             and a file of 64 MiB. A GIF in the show's own layout\n"
    "             (320x200, 256 colours, GIF87a, no extensions) is used as it\n"
    "             is; any other picture is fitted into 320x200 (kept in shape\n"
    "             on the 4:3 screen, black bars where it does not fill it, a\n"
    "             photo turned upright by its orientation tag, transparent\n"
    "             parts black, an animation's first frame, a TIFF's first\n"
    "             page) and reduced to the colours the show leaves to it.\n"
    "  --text     UTF-8, characters of code page 437 only, up to 545 of them\n"
    "             (a file of at most 16 KiB);\n"
    "             padded with blanks. A line end at the very end is ignored,\n"
    "             any other line end counts as one blank.\n"
    "  --from     a zorvex.exe, or the plain program (at most 64 MiB).\n"
    "  --info     prints where the blocks of a zorvex.exe lie, and its text.\n"
    "  --web      writes a web page that plays the show in a browser: with\n"
    "             --picture and --text, yours; alone, the one of --from. It\n"
    "             needs the page template of the web build (make web puts\n"
    "             zorvex-page.html next to zorvex-pack; or --template FILE).\n"
    "             The page carries the licences, an icon drawn from the\n"
    "             picture, and the text's first words as its description\n"
    "             and its title.\n"
    "  --title    the page's title instead (one line, up to 200 bytes).\n"
    "  --link     prints a link to the player page at BASE_URL (a hosted\n"
    "             zorvex.html) that carries the intro in its address, as the\n"
    "             maker page offers it: with --picture and --text, yours;\n"
    "             alone, the one of --from.\n"
    "The show reads its picture and text from the file named zorvex.exe in\n"
    "its own folder: keep that name.\n";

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
    auto layout = container::ReadLayout(bytes, error);
    if (!layout) error = path + ": not a zorvex container (" + error + ")";
    return layout;
}

int Info(const std::string& path) {
    std::string error;
    auto bytes = files::read_bounded(path, files::kProgramLimit, "program", error);
    if (!bytes) return Fail(error);
    auto layout = ReadContainer(path, *bytes, error);
    if (!layout) return Fail(error);
    const container::Slot& slot = layout->slot;
    const container::Bytes all(*bytes);
    const container::Bytes gif = all.subspan(layout->picture_offset);
    std::string text = container::ReadText(all.subspan(layout->text_offset, layout->text_length), slot);
    size_t end = text.find_last_not_of(' ');
    text.resize(end == std::string::npos ? 0 : end + 1);

    const int width = gif[6] | gif[7] << 8, height = gif[8] | gif[9] << 8;
    const int table = content::GlobalColorCount(std::vector<uint8_t>(gif.begin(), gif.begin() + 13));
    std::string in_use;
    content::Picture picture;
    if (std::string why; content::ReadPicture(gif, picture, why)) {
        std::map<uint32_t, bool> seen;
        for (size_t i = 0; i < picture.rgba.size(); i += 4)
            seen[uint32_t(picture.rgba[i]) << 16 | uint32_t(picture.rgba[i + 1]) << 8 | picture.rgba[i + 2]] = true;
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

// A new container in memory from the program of `from_path`, a picture and
// a text; `summary` tells what became of the picture. 0 or the exit code.
int MakeContainer(const std::string& picture_path, const std::string& text_path, const std::string& from_path,
                  std::vector<uint8_t>& out, std::string& summary) {
    std::string error;
    auto from = files::read_bounded(from_path, files::kProgramLimit, "program", error);
    if (!from) return Fail(error);
    auto slot = container::FindSlot(*from, error);
    if (!slot) return Fail(from_path + ": not a zorvex program (" + error + ")");
    if (slot->patched() && !ReadContainer(from_path, *from, error)) return Fail(error);

    auto picture_file = files::read_bounded(picture_path, files::kPictureLimit, "picture", error);
    if (!picture_file) return Fail(error);
    auto text_file = files::read_bounded(text_path, files::kTextLimit, "text", error);
    if (!text_file) return Fail(error);
    std::string cp437;
    if (!content::TextToCp437(std::string(text_file->begin(), text_file->end()), slot->text_length - 1, cp437, error))
        return Fail(text_path + ": " + error);
    auto block = container::StoreText(cp437, *slot, error);
    if (!block) return Fail(text_path + ": " + error);

    content::PreparedPicture picture;
    if (!content::PreparePicture(*picture_file, picture, error)) return Fail(picture_path + ": " + error);

    auto packed = container::build(*from, *block, picture.gif, error);
    if (!packed) return Fail(error);
    out = std::move(*packed);
    std::string how = picture.converted ? "converted from " + std::to_string(picture.source_width) + "x" +
                                              std::to_string(picture.source_height) + " " + picture.format
                                        : std::string("used as it is");
    if (picture.orientation != 1) how += ", turned upright (orientation " + std::to_string(picture.orientation) + ")";
    summary = "picture " + how + " (" + std::to_string(picture.colors) + " colours), text of " +
              std::to_string(slot->text_length - 1) + " characters";
    return 0;
}

int Pack(const std::string& picture_path, const std::string& text_path, const std::string& out_path,
         const std::string& from_path) {
    std::vector<uint8_t> packed;
    std::string summary, error;
    if (int code = MakeContainer(picture_path, text_path, from_path, packed, summary)) return code;
    if (!files::write_file(out_path, packed, error, true)) return Fail(error);
    std::printf("wrote %s: %s\n", out_path.c_str(), summary.c_str());
    if (std::filesystem::path(out_path).filename() != "zorvex.exe")
        std::fprintf(stderr, "zorvex-pack: note: the show reads its blocks from a file named zorvex.exe\n");
    return 0;
}

// The file `name` in this program's own folder (`name` itself when the
// system does not say where that is).
std::string BesideThisProgram(const std::string& name) {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? name : (self.parent_path() / name).string();
}

// The page template of the web build: --template, else zorvex-page.html
// beside this program.
std::string TemplatePath(const std::string& given) {
    return given.empty() ? BesideThisProgram("zorvex-page.html") : given;
}

// A web page that plays the show of `container_bytes`: the template with
// the text block and the picture put in, at the offsets they have there.
int Web(const std::vector<uint8_t>& container_bytes, const std::string& container_name, const std::string& out_path,
        const std::string& template_given, const std::string& title, const std::string& summary) {
    std::string error;
    auto layout = ReadContainer(container_name, container_bytes, error);
    if (!layout) return Fail(error);
    const std::string template_path = TemplatePath(template_given);
    if (template_given.empty() && !std::filesystem::exists(template_path))
        return Fail("no page template at " + template_path +
                    ": build the web page first (make web puts it there), or give --template FILE");
    auto page_file = files::read_bounded(template_path, files::kProgramLimit, "page template", error);
    if (!page_file) return Fail(error);
    auto page = content::ComposePage(std::string(page_file->begin(), page_file->end()), container_bytes, *layout, error,
                                     title);
    if (!page) return Fail(template_path + ": " + error);
    const container::Bytes out(reinterpret_cast<const uint8_t*>(page->data()), page->size());
    if (!files::write_file(out_path, out, error)) return Fail(error);
    std::printf("wrote %s: a page of %zu bytes, %s\n", out_path.c_str(), page->size(), summary.c_str());
    return 0;
}

// The program a run without --from starts from: zorvex.exe in the current
// folder, else the one built beside zorvex-pack, so that the packer works
// from any folder as the show does.
std::string DefaultProgram() {
    std::error_code ec;
    if (std::filesystem::exists("zorvex.exe", ec)) return "zorvex.exe";
    const std::string beside = BesideThisProgram("zorvex.exe");
    return std::filesystem::exists(beside, ec) ? beside : "zorvex.exe";
}

// The container of a --web or --link run: a new one of --picture and
// --text, else the one of --from as it is. 0 or the exit code.
int IntroContainer(const std::map<std::string, std::string>& given, const std::string& from,
                   std::vector<uint8_t>& bytes, std::string& name, std::string& summary) {
    const auto has = [&](const char* k) { return given.count(k) != 0; };
    const std::string mode = has("--web") ? "--web" : "--link";
    if (has("--out")) return UsageError(mode + " and --out cannot be used together");
    if (has("--web") && has("--link")) return UsageError("--web and --link cannot be used together");
    if (has("--picture") != has("--text")) return UsageError("--picture and --text go together");
    if (has("--picture")) {
        name = "the new container";
        return MakeContainer(given.at("--picture"), given.at("--text"), from, bytes, summary);
    }
    std::string error;
    auto file = files::read_bounded(from, files::kProgramLimit, "program", error);
    if (!file) return Fail(error);
    bytes = std::move(*file);
    name = from;
    summary = "the picture and text of " + from;
    return 0;
}

int WebMode(const std::map<std::string, std::string>& given, const std::string& from) {
    const auto get = [&](const char* k) { return given.count(k) ? given.at(k) : std::string(); };
    std::string error;
    if (given.count("--title") && !content::CheckTitle(get("--title"), error)) return UsageError(error);
    std::vector<uint8_t> bytes;
    std::string name, summary;
    if (int code = IntroContainer(given, from, bytes, name, summary)) return code;
    return Web(bytes, name, get("--web"), get("--template"), get("--title"), summary);
}

// The link that plays the intro in the player page at `base_url`: the
// container's blocks in its address. Only the link goes to standard output.
int LinkMode(const std::map<std::string, std::string>& given, const std::string& from) {
    if (given.count("--template")) return UsageError("--template goes with --web");
    std::vector<uint8_t> bytes;
    std::string name, summary, error;
    if (int code = IntroContainer(given, from, bytes, name, summary)) return code;
    auto layout = ReadContainer(name, bytes, error);
    if (!layout) return Fail(error);
    const std::string link =
        content::IntroLink(given.at("--link"), container::Bytes(bytes).subspan(layout->text_offset));
    std::printf("%s\n", link.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::map<std::string, std::string> given;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg != "--picture" && arg != "--text" && arg != "--out" && arg != "--from" && arg != "--info" &&
            arg != "--web" && arg != "--template" && arg != "--link" && arg != "--title")
            return UsageError("unknown argument " + arg);
        if (i + 1 >= argc) {
            const char* needs = arg == "--link" ? " needs an address" : arg == "--title" ? " needs a text" : " needs a file";
            return UsageError(arg + needs);
        }
        if (given.count(arg)) return UsageError(arg + " given twice");
        given[arg] = argv[++i];
    }
    if (given.count("--info")) {
        if (given.size() != 1) return UsageError("--info takes no other options");
        return Info(given["--info"]);
    }
    std::string from = given.count("--from") ? given["--from"] : DefaultProgram();
    // Every input is read before the output is written, and none is ever
    // written over (the program file --from may be, by its new version).
    files::protect_own_program();
    for (const char* input : {"--picture", "--text", "--template"})
        if (given.count(input)) files::protect(given[input], std::string("the ") + (input + 2) + " this run reads");
    if (given.count("--web")) return WebMode(given, from);
    if (given.count("--title")) return UsageError("--title goes with --web");
    if (given.count("--link")) return LinkMode(given, from);
    if (given.count("--template")) return UsageError("--template goes with --web");
    for (const char* needed : {"--picture", "--text", "--out"})
        if (!given.count(needed)) return UsageError(std::string("missing ") + needed);
    return Pack(given["--picture"], given["--text"], given["--out"], from);
}
