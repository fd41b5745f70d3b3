#include "host/record/ffmpeg.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <numeric>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "host/script_text.h"
#include "host/signal_guard.h"

extern char** environ;

namespace host {
namespace {

// ffmpeg reads the frame file name as a pattern, where "%%" stands for one percent sign: a folder
// "50%" goes in as "50%%".
std::string escape_percent(const std::string& s) {
    std::string out;
    for (char c : s) {
        out += c;
        if (c == '%') out += '%';
    }
    return out;
}

// Resetting fd to -1 makes a second call harmless, which the destructor relies on after wait() has
// closed the pipes.
void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// An unnamed temporary file, kept from our children (they get dups of it).
int temporary_fd() {
    FILE* file = std::tmpfile();
    if (!file) return -1;
    // Above the numbers a child is given (0 to kProgressFd).
    const int fd = ::fcntl(fileno(file), F_DUPFD_CLOEXEC, 10);
    // fclose may change errno, and start() returns it when the duplication failed.
    const int e = errno;
    std::fclose(file);
    errno = e;
    return fd;
}

// The last MiB of a file that grows at its end.
std::string read_back(int fd) {
    if (fd < 0) return "";
    std::string text;
    char buf[4096];
    for (off_t at = 0;;) {
        // pread takes its own offset. The child's descriptor shares its file position with ours,
        // so a plain read would move the place where the child writes next.
        const ssize_t n = ::pread(fd, buf, sizeof buf, at);
        if (n <= 0) break;
        text.append(buf, size_t(n));
        at += n;
        // Cutting to 1 MiB only once the text passes 2 MiB keeps the erasing rare; the cut after
        // the loop sets the final size.
        if (text.size() > (2 << 20)) text.erase(0, text.size() - (1 << 20));
    }
    if (text.size() > (1 << 20)) text.erase(0, text.size() - (1 << 20));
    return text;
}

std::string trimmed(const std::string& s) {
    const size_t first = s.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    // For "  a b " first is 2 and the last non-blank is 4, so 3 characters are kept: "a b".
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

std::vector<std::string> non_empty_lines(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start < text.size()) {
        // Either character ends a line; the empty piece between the two of a "\r\n" is dropped
        // below.
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) end = text.size();
        std::string line = trimmed(text.substr(start, end - start));
        if (!line.empty()) out.push_back(std::move(line));
        start = end + 1;
    }
    return out;
}

bool starts_with(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// "[libx264 @ 0x55d0c4a2c300] malloc of size 4 failed" as "libx264: malloc
// of size 4 failed": the address means nothing to the reader.
std::string without_context_address(const std::string& line) {
    if (line.empty() || line[0] != '[') return line;
    const size_t at = line.find(" @ 0x"), close = line.find("] ");
    if (at == std::string::npos || close == std::string::npos || at > close) return line;
    // In the example above, at is 8, so the 7 characters from index 1 give "libx264".
    return line.substr(1, at - 1) + ": " + line.substr(close + 2);
}

std::string replaced(std::string s, const std::string& from, const std::string& to) {
    if (from.empty()) return s;
    // Stepping over the inserted text keeps a replacement that contains `from` from being replaced
    // again without end. An empty `from` would match everywhere, hence the check before.
    for (size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size()) s.replace(at, from.size(), to);
    return s;
}

}  // namespace

// ffmpeg repeats its block of keys as it goes, so later lines overwrite earlier ones: "frame=120",
// "progress=continue", "frame=250", "progress=end" gives 250 frames, ended. A frame count after an
// end clears the flag again.
FfmpegProgress read_ffmpeg_progress(const std::string& text) {
    FfmpegProgress p;
    for (const std::string& line : non_empty_lines(text)) {
        if (starts_with(line, "frame=")) {
            p.frames = std::strtoull(line.c_str() + 6, nullptr, 10);
            p.ended = false;
        } else if (line == "progress=end") {
            p.ended = true;
        }
    }
    return p;
}

bool frames_match(VideoFormat format, uint64_t given, uint64_t encoded) {
    if (format != VideoFormat::Gif) return encoded == given;
    // The fps filter keeps one of each pair, give or take one at the ends.
    const uint64_t twice = 2 * encoded;
    // The counts are unsigned, so the smaller is taken from the larger. With 101 frames given, 50
    // or 51 encoded match (100 or 102 against 101), while 49 and 52 are 3 off and do not. A GIF
    // with no frames never matches.
    return encoded > 0 && (twice > given ? twice - given : given - twice) <= 2;
}

// System errors are looked for in all lines first, since the line naming the cause may come after
// vaguer ones. Only then does the first line that is not an echo count; if all are echoes, the
// first of those is used. Empty output gives an empty reason.
std::string ffmpeg_reason(const std::string& error_output, const std::string& temp_path,
                          const std::string& final_path) {
    // The system's words for what stops a writer or an encoder.
    static const int kSystemErrors[] = {ENOSPC, EDQUOT, EFBIG, ENOMEM, EROFS, EIO, EACCES};
    std::vector<std::string> lines = non_empty_lines(error_output);
    for (const std::string& line : lines)
        for (int e : kSystemErrors)
            if (line.find(std::strerror(e)) != std::string::npos) return std::strerror(e);
    std::vector<std::string> causes;
    for (const std::string& line : lines)
        if (!starts_with(line, "Last message repeated") && line != "Conversion failed!") causes.push_back(line);
    const std::vector<std::string>& from = causes.empty() ? lines : causes;
    if (from.empty()) return "";
    std::string reason = without_context_address(from.front());
    // The form with "file:" must go first; the other way round, the prefix would be left standing
    // before the final name.
    reason = replaced(reason, "file:" + temp_path, final_path);
    reason = replaced(reason, temp_path, final_path);
    // A long line is cut: the reason is one line among others.
    return escaped(reason, 300);
}

const char* format_name(VideoFormat format) {
    switch (format) {
    case VideoFormat::Mp4: return "H.264 video (.mp4)";
    case VideoFormat::Webm: return "VP9 video (.webm)";
    case VideoFormat::Gif: return "animated GIF";
    case VideoFormat::PngFolder: return "folder of PNG frames";
    }
    return "?";
}

// The sizes, pixel layouts and 5:6 ratios here feed both frame_bytes() and ffmpeg_arguments(), so
// whoever draws the frames must follow the same shape. The Crisp shapes leave `look` at its
// default.
VideoShape video_shape(VideoFormat format, Look look) {
    if (look == Look::Vga) {
        switch (format) {
        case VideoFormat::Mp4:
        case VideoFormat::Webm: return {1280, 800, FramePixels::Yuv420, 5, 6, look};
        case VideoFormat::Gif: return {1280, 960, FramePixels::Bgra, 1, 1, look};
        case VideoFormat::PngFolder: return {1280, 960, FramePixels::Rgb24, 1, 1, look};
        }
    }
    switch (format) {
    case VideoFormat::Mp4:
    case VideoFormat::Webm: return {960, 600, FramePixels::Yuv420, 5, 6};
    case VideoFormat::Gif: return {960, 720, FramePixels::Bgra, 1, 1};
    case VideoFormat::PngFolder: return {960, 720, FramePixels::Rgb24, 1, 1};
    }
    return {};
}

size_t frame_bytes(const VideoShape& shape) {
    const size_t pixels = size_t(shape.width) * size_t(shape.height);
    switch (shape.pixels) {
    // Each chroma plane rounds odd sizes up. For 960 x 600 this is 576000 + 2 x 480 x 300 = 864000
    // bytes.
    case FramePixels::Yuv420: return pixels + 2 * (size_t(shape.width + 1) / 2) * (size_t(shape.height + 1) / 2);
    case FramePixels::Bgra: return pixels * 4;
    case FramePixels::Rgb24: return pixels * 3;
    }
    return 0;
}

bool format_takes_sound(VideoFormat format) { return format == VideoFormat::Mp4 || format == VideoFormat::Webm; }

std::vector<std::string> ffmpeg_arguments(VideoFormat format, const VideoShape& shape, RecordQuality quality,
                                          const std::string& output_path, bool sound) {
    sound = sound && format_takes_sound(format);
    const char* pixel_format = shape.pixels == FramePixels::Yuv420 ? "yuv420p"
                               : shape.pixels == FramePixels::Bgra ? "bgra"
                                                                   : "rgb24";
    std::vector<std::string> a = {
        // -xerror: ffmpeg 5 reports a file it could not finish (a trailer
        // that failed to be written) on its error output only, and exits 0.
        "ffmpeg", "-hide_banner", "-nostdin", "-nostats", "-xerror", "-loglevel", "error",
        "-progress", "pipe:" + std::to_string(kProgressFd),
        "-f", "rawvideo", "-pixel_format", pixel_format,
        "-video_size", std::to_string(shape.width) + "x" + std::to_string(shape.height),
        "-framerate", kVgaFrameRate, "-i", "pipe:0",
    };
    auto add = [&a](std::initializer_list<const char*> more) { a.insert(a.end(), more.begin(), more.end()); };
    const bool small = quality == RecordQuality::Small;
    if (sound) {
        // ffmpeg opens its inputs one after the other, and would read
        // seconds of each to learn what it already is told: the frames and
        // samples come in step, so it reads next to nothing before starting.
        a.insert(a.begin() + 1, {"-probesize", "32", "-analyzeduration", "0"});
        add({"-f", "s16le", "-sample_rate", "48000", "-channels", "2", "-probesize", "32", "-analyzeduration", "0",
             "-i"});
        a.push_back("pipe:" + std::to_string(kSoundFd));
        add({"-map", "0:v", "-map", "1:a", "-sn", "-dn", "-map_metadata", "-1"});
        // The sound at a rate that keeps a tracker tune clean, small beside
        // the frames; for a small file at one that keeps a whole show with
        // its tune under 8 MB beside the frames' 800 kbit/s cap.
        if (format == VideoFormat::Mp4)
            add({"-c:a", "aac", "-b:a", small ? "80k" : "128k"});
        else
            add({"-c:a", "libopus", "-b:a", small ? "64k" : "96k"});
    } else {
        add({"-map", "0:v", "-an", "-sn", "-dn", "-map_metadata", "-1"});
    }
    if (shape.pixels == FramePixels::Yuv420) {
        // The frames come in as the encoder takes them: nothing to convert,
        // only the colours, where Cb and Cr lie (the middle of each 2 x 2
        // block) and the pixel shape to name.
        add({"-pix_fmt", "yuv420p", "-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709",
             "-color_range", "tv", "-chroma_sample_location", "center"});
        const int dar_w = shape.width * shape.sar_num, dar_h = shape.height * shape.sar_den;
        const int common = std::gcd(dar_w, dar_h);
        a.push_back("-aspect");
        a.push_back(std::to_string(dar_w / common) + ":" + std::to_string(dar_h / common));
    }
    switch (format) {
    case VideoFormat::Mp4:
        // Measured on the whole show: veryfast with the animation tuning
        // keeps the 3 x 3 pixels' edges at a third of medium's time. Small
        // is for chats (8 MB for the whole show, 33 dB at least): the
        // picture stands still under the scroller, so a key frame every
        // 10 s (not 3.6) and CRF 26 make 6.3 MB at 41.6 dB; the rate cap
        // holds a busy photo's show to 7 MB (6.8 MB, 39.7 dB) and any show
        // of this length under 8 MB. Slower makes a fifth less file for
        // twice the time; the High profile's 8 x 8 transform and the
        // animation tuning are each worth a few per cent.
        if (small)
            add({"-c:v", "libx264", "-preset", "slow", "-tune", "animation", "-crf", "26", "-g", "700", "-maxrate",
                 "800k", "-bufsize", "1600k"});
        else
            add({"-c:v", "libx264", "-preset", "veryfast", "-tune", "animation", "-crf", "18"});
        add({"-movflags", "+faststart", "-f", "mp4"});
        break;
    case VideoFormat::Webm:
        // VP9's realtime deadline keeps up with H.264. Small: the good
        // deadline, CRF 40 under an 800k cap and a key frame every 10 s make
        // 5.1 MB at 44 dB in about five times the time (realtime makes 12 MB
        // at that CRF).
        if (small)
            add({"-c:v", "libvpx-vp9", "-crf", "40", "-b:v", "800k", "-g", "700", "-deadline", "good", "-cpu-used",
                 "2", "-row-mt", "1", "-tile-columns", "1", "-f", "webm"});
        else
            add({"-c:v", "libvpx-vp9", "-crf", "30", "-b:v", "0", "-deadline", "realtime", "-cpu-used", "6",
                 "-row-mt", "1", "-tile-columns", "1", "-f", "webm"});
        break;
    case VideoFormat::Gif:
        // One palette per frame, made from that frame, so the stream never
        // has to be held back for a palette of the whole run.
        a.push_back("-vf");
        a.push_back(std::string("fps=") + kGifFrameRate +
                    ",split[a][b];[a]palettegen=stats_mode=single:reserve_transparent=0[p];"
                    "[b][p]paletteuse=new=1:dither=none");
        add({"-loop", "0", "-f", "gif"});
        break;
    case VideoFormat::PngFolder:
        add({"-c:v", "png", "-pix_fmt", "rgb24", "-start_number", "1", "-f", "image2"});
        a.push_back("-y");
        a.push_back("file:" + escape_percent(output_path) + "/frame-%06d.png");
        return a;
    }
    a.push_back("-y");
    a.push_back("file:" + output_path);
    return a;
}

ChildProcess::~ChildProcess() {
    if (running()) {
        kill_now();
        wait();
    }
    close_fd(input_fd_);
    close_fd(sound_fd_);
    close_fd(output_fd_);
    close_fd(error_fd_);
    close_fd(progress_fd_);
    close_fd(output_file_fd_);
}

int ChildProcess::start(const std::vector<std::string>& args, Setup setup) {
    if (args.empty()) return EINVAL;
    int in_pipe[2] = {-1, -1}, out_pipe[2] = {-1, -1}, sound_pipe[2] = {-1, -1};
    close_fd(error_fd_);
    close_fd(progress_fd_);
    if (setup.error_fd < 0 && (error_fd_ = temporary_fd()) < 0) return errno;
    if (setup.progress_file && (progress_fd_ = temporary_fd()) < 0) return errno;
    close_fd(output_file_fd_);
    if (setup.output_file && !setup.pipe_output && (output_file_fd_ = temporary_fd()) < 0) return errno;
    if (setup.pipe_input && ::pipe2(in_pipe, O_CLOEXEC) != 0) return errno;
    if (setup.pipe_output && ::pipe2(out_pipe, O_CLOEXEC) != 0) {
        const int e = errno;
        close_fd(in_pipe[0]);
        close_fd(in_pipe[1]);
        return e;
    }
    if (setup.pipe_sound && ::pipe2(sound_pipe, O_CLOEXEC) != 0) {
        const int e = errno;
        for (int* fd : {&in_pipe[0], &in_pipe[1], &out_pipe[0], &out_pipe[1]}) close_fd(*fd);
        return e;
    }
    // Its reading end above the numbers the child is given, so that no
    // other descriptor put in place lands on it first.
    if (sound_pipe[0] >= 0 && sound_pipe[0] <= kSoundFd) {
        const int high = ::fcntl(sound_pipe[0], F_DUPFD_CLOEXEC, 10);
        ::close(sound_pipe[0]);
        sound_pipe[0] = high;
    }
    // Frames are large: a wider pipe means fewer trips between the processes.
    if (setup.pipe_input) ::fcntl(in_pipe[1], F_SETPIPE_SZ, 1 << 20);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (setup.pipe_input)
        posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
    else
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (setup.pipe_output)
        posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    else if (output_file_fd_ >= 0)
        posix_spawn_file_actions_adddup2(&actions, output_file_fd_, 1);
    else
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, setup.error_fd < 0 ? error_fd_ : setup.error_fd, 2);
    if (progress_fd_ >= 0) posix_spawn_file_actions_adddup2(&actions, progress_fd_, kProgressFd);
    if (setup.pipe_sound) posix_spawn_file_actions_adddup2(&actions, sound_pipe[0], kSoundFd);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults, none;
    sigemptyset(&defaults);
    // What we catch or ignore, the child takes in the usual way.
    sigaddset(&defaults, SIGPIPE);
    for (int s : kStopSignals) sigaddset(&defaults, s);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);

    std::vector<char*> argv;
    for (const std::string& s : args) argv.push_back(const_cast<char*>(s.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& s : setup.environment) envp.push_back(const_cast<char*>(s.c_str()));
    envp.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(),
                                setup.environment.empty() ? environ : envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    close_fd(in_pipe[0]);
    close_fd(out_pipe[1]);
    close_fd(sound_pipe[0]);
    if (rc != 0) {
        close_fd(in_pipe[1]);
        close_fd(out_pipe[0]);
        close_fd(sound_pipe[1]);
        return rc;
    }
    pid_ = pid;
    killed_ = false;
    input_fd_ = in_pipe[1];
    sound_fd_ = sound_pipe[1];
    sound_backlog_.clear();
    if (sound_fd_ >= 0) {
        // Neither write may wait for ffmpeg while it reads the other.
        for (int fd : {input_fd_, sound_fd_})
            if (fd >= 0) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    output_fd_ = out_pipe[0];
    return 0;
}

namespace {

bool write_whole(int fd, const void* bytes, size_t count) {
    const char* p = static_cast<const char*>(bytes);
    while (count > 0) {
        if (fd < 0) return false;
        const ssize_t n = ::write(fd, p, count);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;  // EPIPE: the child has stopped reading
        }
        p += n;
        count -= size_t(n);
    }
    return true;
}

}  // namespace

bool ChildProcess::write_all(const void* bytes, size_t count) {
    if (sound_fd_ < 0) return write_whole(input_fd_, bytes, count);
    // ffmpeg reads the frames and the sound as its encoders ask (an encoder
    // that holds frames back wants more frames than sound for a while), so
    // the frame goes in while the sound's backlog drains beside it.
    const char* p = static_cast<const char*>(bytes);
    while (count > 0) {
        if (input_fd_ < 0) return false;
        pollfd fds[2] = {{input_fd_, POLLOUT, 0}, {sound_fd_, POLLOUT, 0}};
        const nfds_t watched = sound_backlog_.empty() ? 1 : 2;
        if (::poll(fds, watched, -1) < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (watched == 2 && fds[1].revents && !drain_sound()) return false;
        if (!fds[0].revents) continue;
        const ssize_t n = ::write(input_fd_, p, count);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return false;
        }
        p += n;
        count -= size_t(n);
    }
    return true;
}

bool ChildProcess::write_sound(const void* bytes, size_t count) {
    if (sound_fd_ < 0) return false;
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    sound_backlog_.insert(sound_backlog_.end(), p, p + count);
    return drain_sound();
}

bool ChildProcess::drain_sound() {
    while (!sound_backlog_.empty() && sound_fd_ >= 0) {
        const ssize_t n = ::write(sound_fd_, sound_backlog_.data(), sound_backlog_.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno == EAGAIN;  // full for now: the rest goes later
        }
        sound_backlog_.erase(sound_backlog_.begin(), sound_backlog_.begin() + n);
    }
    if (sound_backlog_.empty() && sound_fd_ >= 0 && input_fd_ < 0) close_fd(sound_fd_);
    return true;
}

// One read, which may give fewer bytes than asked. A read error or a child without an output pipe
// also gives 0, just like the end.
size_t ChildProcess::read_some(void* bytes, size_t count) {
    while (output_fd_ >= 0) {
        const ssize_t n = ::read(output_fd_, bytes, count);
        if (n >= 0) return size_t(n);
        if (errno != EINTR) return 0;
    }
    return 0;
}

void ChildProcess::close_input() {
    close_fd(input_fd_);
    // The sound's pipe closes once its backlog has gone in (wait() drains it).
    if (!drain_sound()) close_fd(sound_fd_);
}

void ChildProcess::kill_now() {
    // Without this check a pid_ of -1 would turn into a signal to process 1. The kill does not
    // reap: pid_ stays set until wait() is called.
    if (pid_ <= 0) return;
    ::kill(-pid_, SIGKILL);
    killed_ = true;
}

int ChildProcess::wait(const std::function<bool()>& keep_waiting) {
    if (pid_ <= 0) return -1;
    int status = 0;
    for (;;) {
        if (sound_fd_ >= 0 && !killed_ && !drain_sound()) close_fd(sound_fd_);
        const bool polling = keep_waiting || sound_fd_ >= 0;
        const pid_t r = ::waitpid(pid_, &status, polling ? WNOHANG : 0);
        if (r == pid_) break;
        if (r < 0 && errno != EINTR) {
            pid_ = -1;
            return -1;
        }
        if (r == 0) {
            if (keep_waiting && !killed_ && !keep_waiting()) kill_now();
            ::poll(nullptr, 0, sound_fd_ >= 0 ? 1 : 10);
        }
    }
    pid_ = -1;
    close_fd(input_fd_);
    close_fd(sound_fd_);
    close_fd(output_fd_);
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

std::string ChildProcess::error_output() const { return read_back(error_fd_); }

std::string ChildProcess::progress_output() const { return read_back(progress_fd_); }

std::string ChildProcess::output_text() const { return read_back(output_file_fd_); }

// Unlike non_empty_lines(), this keeps each line's indentation.
std::string ChildProcess::error_tail(int lines) const {
    const std::string text = error_output();
    std::vector<std::string> kept;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (line.find_first_not_of(" \t") != std::string::npos) kept.push_back(line);
        start = end + 1;
    }
    std::string out;
    // With 5 lines kept and 3 asked for, output starts at index 2; with fewer than asked, it
    // starts at 0.
    const size_t first = kept.size() > size_t(lines) ? kept.size() - size_t(lines) : 0;
    for (size_t i = first; i < kept.size(); ++i) {
        if (!out.empty()) out += '\n';
        out += kept[i];
    }
    return out;
}

}  // namespace host
