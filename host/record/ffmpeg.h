// The recorder's encoder: ffmpeg as a child process fed raw RGB frames
// through a pipe. The command line is an argument list, never a shell line.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "host/options.h"

namespace host {

const char* format_name(VideoFormat format);

// The frame rate of mode 13h as an exact fraction: 25.175 MHz / (800 x 449).
constexpr const char* kVgaFrameRate = "25175000/359200";
// GIF delays are whole hundredths of a second; the GIF keeps every second
// frame (35.04 per second), whose delays of 2 and 3 hundredths keep time.
constexpr const char* kGifFrameRate = "25175000/718400";

// What goes through the pipe, one frame after the other.
enum class FramePixels {
    Yuv420,  // planar Y, then Cb and Cr at half width and height (BT.709, limited range)
    Bgra,    // XRGB8888 words as they lie in memory: blue, green, red, 255
    Rgb24,   // red, green, blue
};

// The frames a format is fed: their size, their pixels, and the shape of
// one pixel on screen (sar_num / sar_den, width over height).
struct VideoShape {
    int width = 0;
    int height = 0;
    FramePixels pixels = FramePixels::Rgb24;
    int sar_num = 1;
    int sar_den = 1;
    Look look = Look::Crisp;
};

// Video files take 320 x 200 three times in each direction (960 x 600,
// every pixel 3 x 3) with pixels 5:6 wide, so players show 4:3. GIF and PNG
// frames have square pixels: 960 x 720, 4:3 as they stand. The VGA look
// needs 800 rows: 1280 x 800 (4 x 4 a pixel, 5:6 wide) and 1280 x 960.
VideoShape video_shape(VideoFormat format, Look look = Look::Crisp);
size_t frame_bytes(const VideoShape& shape);

// The file descriptor ffmpeg writes its progress to (-progress pipe:3):
// key=value lines, the frames it has encoded among them, ending with
// "progress=end" when it has finished.
constexpr int kProgressFd = 3;
// The descriptor ffmpeg reads a recording's sound from (pipe:4): raw
// 16-bit stereo samples at 48 kHz (host/record/sound.h).
constexpr int kSoundFd = 4;

// The full ffmpeg command line for frames of `shape` on standard input,
// written to `output_path` (absolute), its progress on kProgressFd. The output goes in as "file:" and
// the path, so no name can turn into an option or a protocol; for a PNG
// folder the path is the folder and the frames are named frame-000001.png
// onward, the folder's own '%' signs escaped.
// With `sound`, the samples come in on kSoundFd and go into the file as
// AAC (MP4) or Opus (WebM); GIF and PNG frames take none.
std::vector<std::string> ffmpeg_arguments(VideoFormat format, const VideoShape& shape, RecordQuality quality,
                                          const std::string& output_path, bool sound = false);
bool format_takes_sound(VideoFormat format);

// What ffmpeg's progress output says in the end: whether it finished
// ("progress=end") and how many frames it encoded (the last "frame=").
struct FfmpegProgress {
    bool ended = false;
    uint64_t frames = 0;
};
FfmpegProgress read_ffmpeg_progress(const std::string& text);

// The frames ffmpeg encodes from `given` frames of a format: each of them,
// except in a GIF, which keeps every second one.
bool frames_match(VideoFormat format, uint64_t given, uint64_t encoded);

// ffmpeg's reason for failing, in one line, from what it wrote to standard
// error: the system's error when a line names one (a full disk, a memory
// or file size limit), else its first line that is not an echo of another
// ("Last message repeated", "Conversion failed!"). The temporary's name
// reads as FILE's; control characters show as \xNN, and a long line is cut.
std::string ffmpeg_reason(const std::string& error_output, const std::string& temp_path,
                          const std::string& final_path);

// A child process started from an argument list, found on PATH, in a
// process group of its own (so a Ctrl-C at the terminal reaches only us and
// we decide how the child ends). Its standard input is a pipe we write to,
// its standard output a pipe we read from or /dev/null, its standard error
// an unnamed temporary file that is read back once it has ended.
class ChildProcess {
public:
    struct Setup {
        bool pipe_input = true;
        bool pipe_output = false;
        int error_fd = -1;                     // standard error here instead of the temporary file
        bool progress_file = false;            // kProgressFd an unnamed temporary file too
        bool output_file = false;              // standard output too (instead of /dev/null)
        bool pipe_sound = false;               // kSoundFd a pipe we write to
        std::vector<std::string> environment;  // "NAME=value" each; empty: ours
    };

    ChildProcess() = default;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    // Kills and reaps a child that is still running.
    ~ChildProcess();

    // 0 when started, else the errno value (ENOENT: no such program on PATH).
    int start(const std::vector<std::string>& args, Setup setup);
    // Writes all of `bytes` to the child's standard input, going on after
    // interruptions. False when the child no longer reads (it ended).
    bool write_all(const void* bytes, size_t count);
    // Queues `count` bytes for the pipe on kSoundFd and writes what the
    // pipe takes now; the rest goes in beside the next writes to standard
    // input, and after close_input while wait() waits. False when the child
    // no longer reads it.
    bool write_sound(const void* bytes, size_t count);
    // Reads up to `count` bytes from the child's standard output; 0 at its end.
    size_t read_some(void* bytes, size_t count);
    // Closes the child's standard input (and the sound's pipe): for ffmpeg
    // the end of the frames.
    void close_input();
    // Waits for the child to end. Returns its exit code, or 128 + the signal
    // that ended it. While waiting, calls `keep_waiting` every 10 ms (when
    // given); when that says no, the child is killed.
    int wait(const std::function<bool()>& keep_waiting = nullptr);
    // Kills the child and everything it started (its process group).
    void kill_now();
    bool running() const { return pid_ > 0; }
    // Whether kill_now was called on the last child started.
    bool killed() const { return killed_; }

    // What the child wrote to standard error (its last MiB at most), and its
    // last `lines` non-empty lines.
    std::string error_output() const;
    std::string error_tail(int lines) const;
    // What the child wrote to kProgressFd (its last MiB at most).
    std::string progress_output() const;
    // What the child wrote to standard output with Setup::output_file.
    std::string output_text() const;
    pid_t pid() const { return pid_; }

private:
    bool drain_sound();
    pid_t pid_ = -1;
    int input_fd_ = -1;
    int sound_fd_ = -1;
    std::vector<uint8_t> sound_backlog_;
    int output_fd_ = -1;
    int error_fd_ = -1;
    int progress_fd_ = -1;
    int output_file_fd_ = -1;
    bool killed_ = false;
};

}  // namespace host
