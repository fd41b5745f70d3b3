// zorvex-pack: makes an intro of your own from zorvex.exe, with your picture
// and your text, or tells what a zorvex.exe holds.
//
//   zorvex-pack --picture FILE --text FILE [--tune FILE] --out DIR/zorvex.exe [--from zorvex.exe]
//   zorvex-pack [--picture FILE --text FILE [--tune FILE]] --web OUT.html [--from zorvex.exe]
//   zorvex-pack [--picture FILE --text FILE] --link BASE_URL [--from zorvex.exe]
//   zorvex-pack [--picture FILE --text FILE] --share SERVICE_URL [--qr FILE.png] [--from zorvex.exe]
//   zorvex-pack --info zorvex.exe
//
// The program image is taken from --from (a zorvex.exe, or the plain linked
// image; zorvex.exe in the current folder by default). Every input is read
// and checked before anything is written, and the output is written whole
// or not at all. Errors are one line on standard error, exit code 1 (2 for
// a wrong command line).
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "content/container.h"
#include "content/link.h"
#include "content/page.h"
#include "content/picture.h"
#include "content/read/prepare.h"
#include "content/read/read.h"
#include "content/show_gif.h"
#include "content/text.h"
#include "content/tune.h"
#include "files/input.h"
#include "files/output.h"
#include "files/quoted.h"
#include "pack/pack_options.h"
#include "pack/share_client.h"
#include "platform/cp437.h"

#ifndef ZORVEX_VERSION
#define ZORVEX_VERSION "0"
#endif

namespace {

int Fail(const std::string& message) {
    std::fprintf(stderr, "zorvex-pack: %s\n", files::message_line(message).c_str());
    return 1;
}

// A wrong command line: what is wrong and where the usage is, as zorvex
// says it; the whole usage only when nothing was given.
int UsageError(const std::string& message) {
    std::fprintf(stderr, "zorvex-pack: %s\nTry 'zorvex-pack --help'.\n", files::message_line(message).c_str());
    return 2;
}

// "1 colour", "2 colours".
std::string Count(int n, const char* one, const char* many) { return std::to_string(n) + " " + (n == 1 ? one : many); }

// An input file read whole; memory that runs out for it is one line too.
std::optional<std::vector<uint8_t>> ReadInput(const std::string& path, size_t limit, const char* what,
                                              std::string& error) {
    try {
        return files::read_bounded(path, limit, what, error);
    } catch (const std::bad_alloc&) {
        error = std::string("not enough memory to read the ") + what + " " + path;
        return std::nullopt;
    }
}

// The output checked before any input is read, so that a refusal the
// output's name or folder earns comes at once, not after a long conversion.
bool CheckOutput(const std::string& path, std::string& error,
                 files::Replaces replaces = files::Replaces::NoProgram) {
    std::string reason;
    const auto target = files::check_target(path, files::TargetKind::File, reason, replaces);
    if (target && ::faccessat(AT_FDCWD, target->folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0) return true;
    if (target) reason = std::string(std::strerror(errno)) + " (the folder " + target->folder + ")";
    error = "cannot write " + path + ": " + reason;
    return false;
}

// The layout of a file that must be a patched container.
std::optional<container::Layout> ReadContainer(const std::string& path, const std::vector<uint8_t>& bytes,
                                               std::string& error) {
    auto layout = container::ReadLayout(bytes, error);
    if (!layout) error = path + ": not a zorvex container (" + error + ")";
    return layout;
}

// What a tune is, in a few words: "XM 'star drift', 6 channels, 48.0 s,
// 26514 bytes"; "none".
std::string TuneLine(const std::vector<uint8_t>& module) {
    if (module.empty()) return "none";
    std::string error;
    const auto info = tune::CheckTune(module, error);
    if (!info) return std::to_string(module.size()) + " bytes that cannot be played (" + error + ")";
    char length[32];
    std::snprintf(length, sizeof length, "%.1f s", info->length_ms / 1000.0);
    return info->format + (info->title.empty() ? "" : " " + files::quoted(info->title)) + ", " +
           Count(info->channels, "channel", "channels") + ", " + length + ", " + std::to_string(module.size()) +
           " bytes";
}

// The module of --tune, read and checked as every host will take it.
std::optional<std::vector<uint8_t>> ReadTune(const std::string& path, std::string& error) {
    auto module = ReadInput(path, tune::kTuneMaxBytes, "tune", error);
    if (!module) return std::nullopt;
    if (!tune::CheckTune(*module, error)) {
        error = path + ": " + error;
        return std::nullopt;
    }
    return module;
}

int Info(const std::string& path) {
    std::string error;
    auto bytes = ReadInput(path, files::kProgramLimit, "program", error);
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
    std::printf("tune            %s\n", TuneLine(container::ReadTune(all, *layout)).c_str());
    return 0;
}

// A number as a whole of `text`, or none.
std::optional<double> Number(std::string_view text) {
    double value = 0;
    const auto [end, fault] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (fault != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

// --fit, --zoom and --focus: where the picture lies in the frame. 0 or the
// exit code.
int ReadFraming(const std::map<std::string, std::string>& given, content::Framing& framing) {
    framing = {};
    for (const char* option : {"--fit", "--zoom", "--focus"})
        if (given.count(option) && !given.count("--picture"))
            return UsageError(std::string(option) + " goes with --picture");
    if (given.count("--fit")) {
        const std::string& fit = given.at("--fit");
        if (fit != "contain" && fit != "cover")
            return UsageError("--fit takes contain or cover, not " + files::quoted(fit));
        framing.fit = fit == "cover" ? content::Fit::Cover : content::Fit::Contain;
    }
    std::string error;
    if (given.count("--zoom")) {
        const std::string& zoom = given.at("--zoom");
        const auto factor = Number(zoom);
        framing.zoom = factor.value_or(0);
        if (!factor || !content::CheckFraming(framing, error))
            return UsageError("--zoom takes a factor from 0.1 to 10, not " + files::quoted(zoom));
    }
    if (given.count("--focus")) {
        // X,Y in percent, each with or without its "%".
        const std::string& focus = given.at("--focus");
        const size_t comma = focus.find(',');
        const auto percent = [](std::string_view part) {
            if (part.ends_with('%')) part.remove_suffix(1);
            return Number(part);
        };
        const auto x = comma == std::string::npos ? std::nullopt : percent(std::string_view(focus).substr(0, comma));
        const auto y = comma == std::string::npos ? std::nullopt : percent(std::string_view(focus).substr(comma + 1));
        framing.focus_x = x.value_or(-1) / 100;
        framing.focus_y = y.value_or(-1) / 100;
        if (!x || !y || !content::CheckFraming(framing, error))
            return UsageError("--focus takes X,Y in percent from 0 to 100 (50,50 is the middle), not " +
                              files::quoted(focus));
    }
    return 0;
}

// "cover, zoom 1.5, focus 50%,20%": what was asked of the framing.
std::string FramingSaid(const content::Framing& framing) {
    std::string said = framing.fit == content::Fit::Cover ? "cover" : "";
    const auto add = [&](const char* format, double a, double b = 0) {
        char part[64];
        std::snprintf(part, sizeof part, format, a, b);
        said += (said.empty() ? "" : ", ") + std::string(part);
    };
    if (framing.zoom != 1) add("zoom %g", framing.zoom);
    if (framing.focus_x != 0.5 || framing.focus_y != 0.5) add("focus %g%%,%g%%", framing.focus_x * 100, framing.focus_y * 100);
    return said;
}

// A new container in memory from the program of `from_path`, a picture and
// a text; `summary` tells what became of the picture. 0 or the exit code.
int MakeContainer(const std::string& picture_path, const std::string& text_path, const std::string& tune_path,
                  const std::string& from_path, const content::Framing& framing, std::vector<uint8_t>& out,
                  std::string& summary) {
    std::string error;
    auto from = ReadInput(from_path, files::kProgramLimit, "program", error);
    if (!from) return Fail(error);
    auto slot = container::FindSlot(*from, error);
    if (!slot) return Fail(from_path + ": not a zorvex program (" + error + ")");
    if (slot->patched() && !ReadContainer(from_path, *from, error)) return Fail(error);

    auto picture_file = ReadInput(picture_path, files::kPictureLimit, "picture", error);
    if (!picture_file) return Fail(error);
    auto text_file = ReadInput(text_path, files::kTextLimit, "text", error);
    if (!text_file) return Fail(error);
    std::string cp437;
    int characters = 0;
    if (!content::TextToCp437(std::string(text_file->begin(), text_file->end()), slot->text_length - 1, cp437, error,
                              &characters))
        return Fail(text_path + ": " + error);
    auto block = container::StoreText(cp437, *slot, error);
    if (!block) return Fail(text_path + ": " + error);

    std::vector<uint8_t> module;
    if (!tune_path.empty()) {
        auto read = ReadTune(tune_path, error);
        if (!read) return Fail(error);
        module = std::move(*read);
    }

    content::PreparedPicture picture;
    try {
        if (!content::PreparePicture(*picture_file, picture, error, framing))
            return Fail(picture_path + ": " + error);
    } catch (const std::bad_alloc&) {
        return Fail("not enough memory to convert the picture " + picture_path);
    }
    picture_file.reset();

    auto packed = container::build(*from, *block, picture.gif, error, module);
    if (!packed) return Fail(error);
    out = std::move(*packed);
    std::string how = picture.converted ? "converted from " + std::to_string(picture.source_width) + "x" +
                                              std::to_string(picture.source_height) + " " + picture.format
                                        : std::string("used as it is");
    if (picture.orientation != 1) how += ", turned upright (orientation " + std::to_string(picture.orientation) + ")";
    if (!(framing == content::Framing{})) how += ", framed: " + FramingSaid(framing);
    const int shown = slot->text_length - 1;
    summary = "picture " + how + " (" + Count(picture.colors, "colour", "colours") + "), text of " +
              Count(characters, "character", "characters") +
              (characters < shown ? ", padded with blanks to " + std::to_string(shown) : std::string()) +
              (module.empty() ? std::string() : ", tune " + TuneLine(module));
    return 0;
}

int Pack(const std::string& picture_path, const std::string& text_path, const std::string& tune_path,
         const std::string& out_path, const std::string& from_path, const content::Framing& framing) {
    std::vector<uint8_t> packed;
    std::string summary, error;
    if (!CheckOutput(out_path, error, files::Replaces::Program)) return Fail(error);
    if (int code = MakeContainer(picture_path, text_path, tune_path, from_path, framing, packed, summary)) return code;
    if (!files::write_file(out_path, packed, error, true)) return Fail(error);
    std::printf("wrote %s: %s\n", files::escaped(out_path).c_str(), summary.c_str());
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

// The page template, read and checked before the intro is made. 0 or the
// exit code.
int ReadTemplate(const std::string& template_given, std::string& page_template, std::string& template_path) {
    std::string error;
    template_path = TemplatePath(template_given);
    if (template_given.empty() && !std::filesystem::exists(template_path))
        return Fail("no page template at " + template_path +
                    ": build the web page first (make web puts it there), or give --template FILE");
    auto page_file = ReadInput(template_path, files::kProgramLimit, "page template", error);
    if (!page_file) return Fail(error);
    page_template.assign(page_file->begin(), page_file->end());
    if (!content::CheckPageTemplate(page_template, error)) return Fail(template_path + ": " + error);
    return 0;
}

// A web page that plays the show of `container_bytes`: the template with
// the text block and the picture put in, at the offsets they have there.
int Web(const std::vector<uint8_t>& container_bytes, const std::string& container_name, const std::string& out_path,
        const std::string& page_template, const std::string& template_path, const std::string& title,
        const std::string& summary) {
    std::string error;
    auto layout = ReadContainer(container_name, container_bytes, error);
    if (!layout) return Fail(error);
    auto page = content::ComposePage(page_template, container_bytes, *layout, error, title);
    if (!page) return Fail(template_path + ": " + error);
    const container::Bytes out(reinterpret_cast<const uint8_t*>(page->data()), page->size());
    if (!files::write_file(out_path, out, error)) return Fail(error);
    std::printf("wrote %s: a page of %zu bytes, %s\n", files::escaped(out_path).c_str(), page->size(),
                files::message_line(summary).c_str());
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

// The options a --web or --link run takes together: 0 or the exit code.
int CheckIntroOptions(const std::map<std::string, std::string>& given) {
    const auto has = [&](const char* k) { return given.count(k) != 0; };
    const std::string mode = has("--web") ? "--web" : "--link";
    if (has("--out")) return UsageError(mode + " and --out cannot be used together");
    if (has("--web") && has("--link")) return UsageError("--web and --link cannot be used together");
    if (has("--picture") != has("--text")) return UsageError("--picture and --text go together");
    if (has("--tune") && !has("--picture")) return UsageError("--tune goes with --picture and --text");
    return 0;
}

// The container of a --web or --link run: a new one of --picture and
// --text, else the one of --from as it is. 0 or the exit code.
int IntroContainer(const std::map<std::string, std::string>& given, const std::string& from,
                   std::vector<uint8_t>& bytes, std::string& name, std::string& summary) {
    const auto has = [&](const char* k) { return given.count(k) != 0; };
    if (has("--picture")) {
        name = "the new container";
        content::Framing framing;
        if (int code = ReadFraming(given, framing)) return code;
        return MakeContainer(given.at("--picture"), given.at("--text"), given.count("--tune") ? given.at("--tune") : "",
                             from, framing, bytes, summary);
    }
    std::string error;
    auto file = ReadInput(from, files::kProgramLimit, "program", error);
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
    if (int code = CheckIntroOptions(given)) return code;
    if (!CheckOutput(get("--web"), error)) return Fail(error);
    std::string page_template, template_path;
    if (int code = ReadTemplate(get("--template"), page_template, template_path)) return code;
    std::vector<uint8_t> bytes;
    std::string name, summary;
    if (int code = IntroContainer(given, from, bytes, name, summary)) return code;
    return Web(bytes, name, get("--web"), page_template, template_path, get("--title"), summary);
}

// The link that plays the intro in the player page at `base_url`: the
// container's blocks in its address. Only the link goes to standard output.
int LinkMode(const std::map<std::string, std::string>& given, const std::string& from) {
    if (given.count("--template")) return UsageError("--template goes with --web");
    if (std::string error; !content::CheckLinkBase(given.at("--link"), error)) return UsageError(error);
    if (int code = CheckIntroOptions(given)) return code;
    std::vector<uint8_t> bytes;
    std::string name, summary, error;
    if (int code = IntroContainer(given, from, bytes, name, summary)) return code;
    auto layout = ReadContainer(name, bytes, error);
    if (!layout) return Fail(error);
    // A link carries the text and the picture in its address; a tune would
    // make it far too long for one.
    if (layout->has_tune())
        return Fail("a link cannot carry the tune of " + name + " (" + std::to_string(layout->tune_bytes) +
                    " bytes): --web makes a page with it, --share a short link");
    const std::string link =
        content::IntroLink(given.at("--link"), container::Bytes(bytes).subspan(layout->text_offset));
    if (given.count("--qr")) {
        int version = 0;
        auto png = pack::QrPng(link, version, error);
        if (!png || !files::write_file(given.at("--qr"), *png, error)) return Fail(error);
    }
    std::printf("%s\n", link.c_str());
    return 0;
}

// The short link: the blocks that --link carries, sealed and posted to the
// share service; only the link goes to standard output, and the QR code to
// --qr. The output's name is checked before anything is sent.
int ShareMode(const std::map<std::string, std::string>& given, const std::string& from) {
    if (given.count("--template")) return UsageError("--template goes with --web");
    if (given.count("--web")) return UsageError("--web and --share cannot be used together");
    if (int code = CheckIntroOptions(given)) return code;
    const std::string service = given.at("--share");
    if (!service.starts_with("http://") && !service.starts_with("https://"))
        return UsageError("--share takes the share service's http:// or https:// address");
    std::string error;
    if (given.count("--qr") && !CheckOutput(given.at("--qr"), error)) return Fail(error);
    std::vector<uint8_t> bytes;
    std::string name, summary;
    if (int code = IntroContainer(given, from, bytes, name, summary)) return code;
    auto layout = ReadContainer(name, bytes, error);
    if (!layout) return Fail(error);
    const pack::ShareUpload* upload = pack::LoadShareUpload(error);
    if (!upload) return Fail(error);
    std::array<uint8_t, 16> key{};
    pack::Shared shared_intro;
    if (!upload->seal_and_post(service, container::Bytes(bytes).subspan(layout->text_offset), key, shared_intro, error))
        return Fail(error);
    const pack::Shared* shared = &shared_intro;
    std::string page = given.count("--link") ? given.at("--link") : service;
    if (!given.count("--link")) {
        while (!page.empty() && page.back() == '/') page.pop_back();
        page += "/zorvex.html";
    }
    const std::string link = pack::ShortLink(page, shared->id, key);
    if (given.count("--qr")) {
        int version = 0;
        auto png = pack::QrPng(link, version, error);
        if (!png || !files::write_file(given.at("--qr"), *png, error)) return Fail(error);
        std::fprintf(stderr, "zorvex-pack: the QR code (version %d) is in %s\n", version, given.at("--qr").c_str());
    }
    std::string api = service;
    while (!api.empty() && api.back() == '/') api.pop_back();
    std::fprintf(stderr, "zorvex-pack: to delete it: curl -X DELETE -H 'Authorization: Bearer %s' %s/v1/intros/%s\n",
                 shared->delete_token.c_str(), api.c_str(), shared->id.c_str());
    std::printf("%s\n", link.c_str());
    return 0;
}

// The command line's run.
int Run(int argc, char** argv) {
    std::map<std::string, std::string> given;
    if (argc <= 1) {
        std::fputs(pack::pack_usage().c_str(), stderr);
        return 2;
    }
    for (int i = 1; i < argc; ++i) {
        // --name=value is --name value, as GNU programs take it; every
        // option is given once, and never with an empty value.
        const std::string arg = argv[i];
        const size_t equals = arg.rfind("--", 0) == 0 ? arg.find('=') : std::string::npos;
        const std::string name = arg.substr(0, equals);
        const pack::PackOption* option = pack::find_pack_option(name);
        if (!option) return UsageError("unknown argument " + files::quoted(name));
        if (!option->value) {
            if (equals != std::string::npos) return UsageError(name + " takes no value");
            if (option->name == std::string_view("--help")) {
                std::fputs(pack::pack_usage().c_str(), stdout);
                return 0;
            }
            std::puts("zorvex-pack " ZORVEX_VERSION);
            return 0;
        }
        if (given.count(name)) return UsageError(name + " given twice");
        if (equals == std::string::npos && i + 1 >= argc) return UsageError(name + " needs " + option->needs);
        const std::string value = equals == std::string::npos ? argv[++i] : arg.substr(equals + 1);
        if (value.empty()) return UsageError(name + " needs " + option->needs + ", not an empty one");
        given[name] = value;
    }
    if (given.count("--info")) {
        if (given.size() != 1) return UsageError("--info takes no other options");
        return Info(given["--info"]);
    }
    content::Framing framing;
    if (int code = ReadFraming(given, framing)) return code;
    std::string from = given.count("--from") ? given["--from"] : DefaultProgram();
    // Every input is read before the output is written, and none is ever
    // written over (the program file --from may be, by its new version).
    files::protect_own_program();
    for (const char* input : {"--picture", "--text", "--tune", "--template"})
        if (given.count(input)) files::protect(given[input], std::string("the ") + (input + 2) + " this run reads");
    if (given.count("--web")) return WebMode(given, from);
    if (given.count("--title")) return UsageError("--title goes with --web");
    if (given.count("--share")) return ShareMode(given, from);
    if (given.count("--qr") && !given.count("--link")) return UsageError("--qr goes with --share or --link");
    if (given.count("--link")) return LinkMode(given, from);
    if (given.count("--template")) return UsageError("--template goes with --web");
    for (const char* needed : {"--picture", "--text", "--out"})
        if (!given.count(needed)) return UsageError(std::string("missing ") + needed);
    return Pack(given["--picture"], given["--text"], given.count("--tune") ? given["--tune"] : "", given["--out"], from,
                framing);
}

}  // namespace

int main(int argc, char** argv) {
    // The last guard: a step that ran out of memory where no closer one
    // catches it still ends in one line. It allocates nothing.
    files::ignore_write_signals();
    try {
        return Run(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fputs("zorvex-pack: not enough memory to go on\n", stderr);
        return 1;
    }
}
