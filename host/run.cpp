#include "host/run.h"

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>
#include <string_view>

#include "files/quoted.h"
#include "intro/container.h"
#include "intro/intro.h"
#include "picture/display.h"
#include "platform/bios.h"
#include "platform/dos_file.h"
#include "platform/heap.h"

namespace host {
namespace {

std::string absolute_folder_of(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    std::string folder = slash == std::string::npos ? "" : path.substr(0, slash == 0 ? 1 : slash);
    if (folder.empty() || folder[0] != '/') {
        char cwd[PATH_MAX];
        if (::getcwd(cwd, sizeof cwd)) folder = folder.empty() ? cwd : std::string(cwd) + '/' + folder;
    }
    return folder.empty() ? "." : folder;
}

std::string base_of(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Why a file the show opened gave nothing, or empty when it opened.
std::string open_trouble(const pc::FileUse& u) {
    const std::string where = " in " + absolute_folder_of(u.path);
    const std::string name = base_of(u.path);
    if (u.not_regular) return name + where + " is not a regular file";
    switch (u.open_error) {
    case 0:
        return "";
    case pc::kIoFileNotFound:
        return "no " + name + where;
    case pc::kIoPathNotFound:
        return "no folder " + absolute_folder_of(u.path);
    case pc::kIoAccessDenied:
        return name + where + " cannot be read";
    default:
        return name + where + " cannot be opened (DOS error " + std::to_string(u.open_error) + ")";
    }
}

std::string picture_trouble(const PictureOutcome& shown, const pc::FileUse& u) {
    if (std::string t = open_trouble(u); !t.empty()) return t;
    const std::string at = std::to_string(PictureOffset());
    if (shown.OpenStatus == pc::kIoReadPastEnd)
        return u.path + " holds no picture at byte " + at + ", it ends at byte " + std::to_string(u.size);
    if (shown.OpenStatus != 0) return u.path + " cannot be read up to the picture at byte " + at;
    if (shown.ScreenStatus == GifNotGif) return "no GIF picture at byte " + at + " of " + u.path;
    if (shown.ScreenStatus != 0) return "the GIF header at byte " + at + " of " + u.path + " is cut short";
    if (shown.ImageStatus != 0)
        return "the GIF picture at byte " + at + " of " + u.path + " is damaged: no image descriptor";
    if (shown.EndedEarly)
        return "the GIF picture at byte " + at + " of " + u.path + " ends before its last row, at byte " +
               std::to_string(u.size);
    return "";
}

std::string text_trouble(const pc::FileUse& u) {
    if (std::string t = open_trouble(u); !t.empty()) return t;
    if (!u.read_past_end) return "";
    const uint64_t at = uint64_t(TextOffset());
    if (u.past_end_at <= at)
        return u.path + " holds no text at byte " + std::to_string(at) + ", it ends at byte " + std::to_string(u.size);
    return "the text at byte " + std::to_string(at) + " of " + u.path + " is cut short at byte " + std::to_string(u.size);
}

// The line for what the show could not read: its picture is the first file
// it opens, its text the second.
std::string missing_data_line(const PictureOutcome& shown, bool picture_done) {
    const auto& uses = pc::files_used();
    const std::string picture = !uses.empty() && picture_done ? picture_trouble(shown, uses[0]) : "";
    const std::string text = uses.size() >= 2 ? text_trouble(uses[1]) : "";
    if (picture.empty() && text.empty()) return "";
    std::string line = "zorvex: ";
    // The program's file without the blocks behind it.
    if (picture_done && uses.size() >= 2 && uses[0].path == uses[1].path && shown.OpenStatus == pc::kIoReadPastEnd &&
        uses[1].read_past_end && uses[1].past_end_at <= uint64_t(TextOffset()))
        return line + "the show has neither its picture nor its text: " + uses[0].path + " ends at byte " +
               std::to_string(uses[0].size) + ", before its text (byte " + std::to_string(TextOffset()) +
               ") and its picture (byte " + std::to_string(PictureOffset()) + ")";
    if (picture == text) {
        line += "the show has neither its picture nor its text: " + picture;
    } else if (!picture.empty() && !text.empty()) {
        line += "the show has no picture: " + picture + "; and no text: " + text;
    } else if (!picture.empty()) {
        line += "the show has no picture: " + picture;
    } else {
        line += "the show has no text: " + text;
    }
    // A program image never packed reads two files no build makes: the line
    // says where the picture and text are to be had instead.
    if (PictureOffset() <= 1)
        line += " (this program was built without its picture and text, so the show looks for them in those "
                "two files; zorvex.exe holds them, as does any program zorvex-pack --out makes)";
    return line;
}

// Passes every call on to the host in charge, and says once, as soon as the
// show has read both its picture and its text (or at its end), what it
// could not read.
class DataWatch final : public pc::Host {
public:
    DataWatch(pc::Host& inner, NoteSink note, void* context) : inner_(inner), note_(note), context_(context) {}

    void retrace_start(uint32_t frame) override {
        if (!told_ && pc::files_used().size() >= 2) tell(true);
        inner_.retrace_start(frame);
    }
    bool polls_input() const override { return inner_.polls_input(); }
    void poll_input() override { inner_.poll_input(); }
    void wait_for_key() override { inner_.wait_for_key(); }
    void text_line(std::string_view line) override { inner_.text_line(line); }
    void mode_set(uint8_t mode) override { inner_.mode_set(mode); }

    // At the end of the run: the picture counts as read only once the
    // scroll text was opened behind it (a run stopped while it was being
    // decoded says nothing of it).
    void finish() {
        if (!told_) tell(pc::files_used().size() >= 2);
    }

private:
    void tell(bool picture_done) {
        told_ = true;
        const std::string line = missing_data_line(PictureShown, picture_done);
        if (!line.empty() && note_) note_(context_, line);
    }

    pc::Host& inner_;
    NoteSink note_;
    void* context_;
    bool told_ = false;
};

}  // namespace

void note_to_stderr(void*, const std::string& line) {
    // stdio, not iostreams: the web page carries no stream library.
    std::fprintf(stderr, "%s\n", files::message_line(line).c_str());
    std::fflush(stderr);
}

int run_program(pc::Host& watcher, uint32_t heap_bytes) {
    pc::heap_set_size(heap_bytes);
    pc::reset();
    pc::show_dos_prompt();
    pc::set_host(&watcher);
    int code = 0;
    try {
        ZorvexMain();
    } catch (const pc::ProgramEnd& end) {
        code = end.code;
    } catch (const pc::HostStop& stop) {
        code = stop.code;
    } catch (...) {
        pc::set_host(nullptr);
        throw;
    }
    pc::set_host(nullptr);
    return code;
}

int run_program_telling(pc::Host& watcher, uint32_t heap_bytes, NoteSink note, void* context) {
    DataWatch watch(watcher, note, context);
    const int code = run_program(watch, heap_bytes);
    watch.finish();
    return code;
}

std::string program_folder() {
#ifdef __linux__
    char path[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return "";
    const std::string exe(path, size_t(n));
    const size_t slash = exe.find_last_of('/');
    if (slash == std::string::npos) return "";
    return slash == 0 ? "/" : exe.substr(0, slash);
#else
    return "";
#endif
}

}  // namespace host
