/*
 * Judges whether a recording holds what was asked for and names the first thing wrong.
 * check_recording reads a folder of PNG frames directly; for a video or GIF it runs ffprobe as a
 * child process, parses the output into a ProbedFile and compares that with the expected
 * container, codec, size, sound and number of frames. The helpers answer with a string, empty when
 * nothing is wrong. A missing ffprobe, a stopped wait and a lack of memory have outcomes of their
 * own, so they do not pass for a bad file.
 */
#include "host/record/check.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include "host/out_of_memory.h"
#include "host/record/output.h"

namespace host {
namespace {

// Keeps empty pieces and gives at least one: "a||b" split by '|' makes three, and an empty text
// makes one empty string, so a first field exists for every line.
std::vector<std::string> split(const std::string& s, char by) {
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        const size_t end = s.find(by, start);
        out.push_back(s.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return out;
        start = end + 1;
    }
}

const char* container_word(VideoFormat format) {
    switch (format) {
    case VideoFormat::Mp4: return "mp4";
    case VideoFormat::Webm: return "webm";
    case VideoFormat::Gif: return "gif";
    case VideoFormat::PngFolder: return "png";
    }
    return "?";
}

const char* codec_of(VideoFormat format) {
    switch (format) {
    case VideoFormat::Mp4: return "h264";
    case VideoFormat::Webm: return "vp9";
    case VideoFormat::Gif: return "gif";
    case VideoFormat::PngFolder: return "png";
    }
    return "?";
}

const char* kind_of(VideoFormat format) {
    switch (format) {
    case VideoFormat::Mp4: return "an MP4 file";
    case VideoFormat::Webm: return "a WebM file";
    case VideoFormat::Gif: return "a GIF";
    case VideoFormat::PngFolder: return "a PNG frame";
    }
    return "?";
}

uint32_t big_endian(const unsigned char* p) {
    // Each byte is widened before its shift, since 128 or more moved up 24 places would not fit a
    // signed int. The bytes 0, 0, 1, 64 give 256 + 64 = 320.
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

std::string frame_name(uint64_t n) {
    char b[32];
    // Six digits are the minimum: 7 gives frame-000007.png, and 1000000 takes seven digits. The
    // longest 64-bit number has 20, so name and terminator need 31 of the 32 bytes.
    std::snprintf(b, sizeof b, "frame-%06llu.png", static_cast<unsigned long long>(n));
    return b;
}

// What is wrong with one PNG frame by its first 24 bytes: the signature,
// then the IHDR chunk with the width and height.
std::string png_frame_problem(const std::string& path, const VideoShape& shape) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::strerror(errno);
    unsigned char head[24];
    size_t got = 0;
    // A read may return less than asked or be broken off by a signal, so this goes on until 24
    // bytes are in. End of file or another error leaves got short, which is reported below as not
    // a PNG file.
    while (got < sizeof head) {
        const ssize_t n = ::read(fd, head + got, sizeof head - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += size_t(n);
    }
    ::close(fd);
    static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // After the 8 bytes of signature come the chunk's length, its type at 12, the width at 16 and
    // the height at 20. The length test goes first because head is filled only up to got.
    if (got < sizeof head || std::memcmp(head, kSignature, 8) != 0 || std::memcmp(head + 12, "IHDR", 4) != 0)
        return "not a PNG file";
    const uint32_t w = big_endian(head + 16), h = big_endian(head + 20);
    if (w != uint32_t(shape.width) || h != uint32_t(shape.height))
        return std::to_string(w) + "x" + std::to_string(h) + ", not " + std::to_string(shape.width) + "x" +
               std::to_string(shape.height);
    return "";
}

}  // namespace

std::vector<std::string> ffprobe_arguments(VideoFormat format, const std::string& path) {
    std::vector<std::string> a = {"ffprobe", "-hide_banner", "-loglevel", "error"};
    // An MP4 states its number of frames, which ffprobe reports as nb_frames; for the other
    // formats it has to read the file through and count packets.
    if (format != VideoFormat::Mp4) a.push_back("-count_packets");
    // The file: prefix keeps a path with a colon from being taken for a protocol. The compact form
    // gives each section its own line, which read_ffprobe_output relies on.
    const std::vector<std::string> rest = {
        "-show_entries", "format=format_name:stream=codec_type,codec_name,width,height,nb_frames,nb_read_packets",
        "-of", "compact", "file:" + path};
    a.insert(a.end(), rest.begin(), rest.end());
    return a;
}

// Expects lines such as stream|codec_name=vp9|codec_type=video|width=640. A line's fields are
// gathered before they are used, because codec_name may come ahead of the codec_type that decides
// whether it matters.
ProbedFile read_ffprobe_output(const std::string& text) {
    ProbedFile p;
    for (const std::string& line : split(text, '\n')) {
        std::vector<std::string> fields = split(line, '|');
        if (fields.empty()) continue;
        std::string type, codec, width, height, nb_frames, nb_read_packets, format_name;
        for (size_t i = 1; i < fields.size(); ++i) {
            const size_t eq = fields[i].find('=');
            if (eq == std::string::npos) continue;
            const std::string key = fields[i].substr(0, eq), value = fields[i].substr(eq + 1);
            if (key == "codec_type") type = value;
            else if (key == "codec_name") codec = value;
            else if (key == "width") width = value;
            else if (key == "height") height = value;
            else if (key == "nb_frames") nb_frames = value;
            else if (key == "nb_read_packets") nb_read_packets = value;
            else if (key == "format_name") format_name = value;
        }
        if (fields[0] == "format") {
            p.format_name = format_name;
        } else if (fields[0] == "stream" && type == "audio") {
            // In the branch below, the increment counts every video stream, while the details come
            // from the first; probed_problem refuses a count other than one.
            ++p.audio_streams;
        } else if (fields[0] == "stream" && type == "video" && p.video_streams++ == 0) {
            p.codec = codec;
            p.width = std::atoi(width.c_str());
            p.height = std::atoi(height.c_str());
            // A count ffprobe did not make or find reads "N/A".
            const std::string& count = !nb_read_packets.empty() && nb_read_packets != "N/A" ? nb_read_packets : nb_frames;
            // "N/A" or a missing field fails this test and leaves frames_known alone, so an
            // unknown count is not mistaken for 0 frames.
            if (!count.empty() && count.find_first_not_of("0123456789") == std::string::npos) {
                p.frames = std::strtoull(count.c_str(), nullptr, 10);
                p.frames_known = true;
            }
        }
    }
    return p;
}

std::string probed_problem(VideoFormat format, const VideoShape& shape, uint64_t given, const ProbedFile& file,
                           bool sound) {
    // ffprobe can give one container several names, such as "matroska,webm", so the expected word
    // is sought among whole names.
    const std::vector<std::string> names = split(file.format_name, ',');
    if (std::find(names.begin(), names.end(), container_word(format)) == names.end())
        return std::string("it is not ") + kind_of(format) +
               (file.format_name.empty() ? "" : " (ffprobe reads it as " + file.format_name + ")");
    // Has to come before the codec and the size, which describe the first video stream only.
    if (file.video_streams != 1)
        return "it holds " + std::to_string(file.video_streams) + " video streams, not one";
    if (file.codec != codec_of(format)) return "its video is " + file.codec + ", not " + codec_of(format);
    if (file.width != shape.width || file.height != shape.height)
        return "its frames are " + std::to_string(file.width) + "x" + std::to_string(file.height) + ", not " +
               std::to_string(shape.width) + "x" + std::to_string(shape.height);
    if (sound && file.audio_streams != 1)
        return "it holds " + std::to_string(file.audio_streams) + " sound streams, not one";
    if (!file.frames_known) return "ffprobe finds no count of its frames";
    if (!frames_match(format, given, file.frames))
        return "it holds " + std::to_string(file.frames) + " of the " + std::to_string(given) +
               (given == 1 ? " frame" : " frames") + " given";
    return "";
}

std::string png_folder_problem(const std::string& folder, const VideoShape& shape, uint64_t given) {
    DIR* d = ::opendir(folder.c_str());
    if (!d) return std::strerror(errno);
    uint64_t frames = 0;
    std::string stray;
    while (const dirent* e = ::readdir(d)) {
        const std::string n = e->d_name;
        if (n == "." || n == "..") continue;
        if (is_frame_file_name(n))
            ++frames;
        else if (stray.empty())
            stray = n;
    }
    ::closedir(d);
    if (!stray.empty()) return "it holds a file that is no frame (" + stray + ")";
    if (frames != given)
        return "it holds " + std::to_string(frames) + " of the " + std::to_string(given) +
               (given == 1 ? " frame" : " frames") + " given";
    // Every name from the first to the last: with the count right, a
    // missing one would show as a name past the end.
    for (uint64_t n = 1; n <= given; ++n) {
        // With 3 given and frames 1, 2 and 4 in the folder the count agrees, but frame-000003.png
        // cannot be opened and that error is returned.
        const std::string problem = png_frame_problem(folder + "/" + frame_name(n), shape);
        if (!problem.empty()) return frame_name(n) + ": " + problem;
    }
    return "";
}

RecordingCheck check_recording(VideoFormat format, const VideoShape& shape, uint64_t given,
                               const std::string& temp_path, const std::string& final_path,
                               const std::function<bool()>& keep_waiting, bool sound) {
    using Outcome = RecordingCheck::Outcome;
    if (format == VideoFormat::PngFolder) {
        std::string problem = png_folder_problem(temp_path, shape, given);
        return {problem.empty() ? Outcome::Fine : Outcome::Wrong, problem};
    }
    ChildProcess ffprobe;
    ChildProcess::Setup setup;
    setup.pipe_input = false;
    // Into a file, not a pipe: the wait alone decides how long ffprobe
    // may take.
    setup.output_file = true;
    const int e = ffprobe.start(ffprobe_arguments(format, temp_path), setup);
    // A missing program is told apart from other failures to start, which are reported as Wrong
    // with the system's reason.
    if (e == ENOENT) return {Outcome::NoFfprobe, ""};
    if (e != 0) return {Outcome::Wrong, std::string("ffprobe could not start: ") + std::strerror(e)};
    const int status = ffprobe.wait(keep_waiting);
    const std::string out = ffprobe.output_text();
    // The order of these tests matters: a wait ended early says nothing about the file, and a lack
    // of memory would otherwise read as a file ffprobe cannot open, so both are settled before the
    // exit status.
    if (ffprobe.killed()) return {Outcome::Stopped, ""};
    const std::string error_output = ffprobe.error_output();
    if (says_out_of_memory(error_output)) return {Outcome::OutOfMemory, ""};
    if (status != 0) {
        std::string reason = ffmpeg_reason(error_output, temp_path, final_path);
        // "file:PATH: Invalid data found when processing input": the path
        // is the one already named.
        const std::string named = final_path + ": ";
        if (reason.rfind(named, 0) == 0) reason.erase(0, named.size());
        return {Outcome::Wrong, "ffprobe cannot read it" + (reason.empty() ? "" : " (" + reason + ")")};
    }
    std::string problem = probed_problem(format, shape, given, read_ffprobe_output(out), sound);
    return {problem.empty() ? Outcome::Fine : Outcome::Wrong, problem};
}

}  // namespace host
