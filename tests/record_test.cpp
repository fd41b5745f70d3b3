// The recorder's parts: the format by FILE's ending, the ffmpeg command line,
// the temporary output beside FILE, the frame pipeline, the child process
// and the keys of a recording without a key script.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <span>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "file_tree.h"
#include "host/headless/headless.h"
#include "host/out_of_memory.h"
#include "host/record/record.h"
#include "host/record/check.h"
#include "host/record/ffmpeg.h"
#include "host/record/output.h"
#include "host/record/pipeline.h"
#include "host/record/progress.h"
#include "host/record/sound.h"
#include "host/scaler.h"
#include "host/script.h"
#include "host/tune.h"
#include "platform/keyboard.h"
#include "platform/host.h"
#include "reference_scaler.h"

namespace {

using host::VideoFormat;

// A fresh folder for one test, removed with what it holds afterwards.
class TempDir {
public:
    TempDir() {
        char tmpl[] = "/tmp/zorvex-record-test-XXXXXX";
        // mkdtemp fills in the X's of the local array and returns a pointer to it, so the name is
        // copied into the string before the array goes out of scope.
        path_ = ::mkdtemp(tmpl);
    }
    // Runs also when a fatal assertion leaves the test early. Do not copy a TempDir: the first
    // copy destroyed would remove the folder under the other.
    ~TempDir() { remove_all(path_); }
    const std::string& path() const { return path_; }
    // Joins names without looking at the disk. Since / binds tighter than +, an expression such as
    // "cat > '" + dir / "frames" + "'" builds the path first and the quotes around it afterwards.
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

    std::vector<std::string> names() const { return list(path_); }

    static std::vector<std::string> list(const std::string& dir) { return testing_support::list_names(dir); }

private:
    static void remove_all(const std::string& p) { testing_support::remove_tree(p); }
    std::string path_;
};

// The temporary stream is closed at the end of the statement, so the text is in the file when the
// function returns.
void write_text(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

// A file that cannot be opened reads as an empty string, so a comparison with expected text fails
// instead of stopping the test.
std::string read_text(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool exists(const std::string& path) {
    struct stat st {};
    // stat follows symbolic links, and any failure counts as absent, not just a missing name.
    return ::stat(path.c_str(), &st) == 0;
}

// Only the part behind the last slash counts, and in it the last ending, in upper or lower case:
// "a.mp4/show.gif" is a GIF and "show.mp4.txt" is nothing. A name that consists of the ending
// alone is refused as well.
TEST(RecordFormat, ChosenByTheEndingOfTheLastName) {
    struct Case {
        const char* path;
        std::optional<VideoFormat> format;
    } cases[] = {
        {"show.mp4", VideoFormat::Mp4},
        {"SHOW.MP4", VideoFormat::Mp4},
        {"out/show.webm", VideoFormat::Webm},
        {"show.Gif", VideoFormat::Gif},
        {"frames.png", VideoFormat::PngFolder},
        {"a.mp4/show.gif", VideoFormat::Gif},
        {"show.avi", std::nullopt},
        {"show.mp4.txt", std::nullopt},
        {"mp4", std::nullopt},
        {".mp4", std::nullopt},          // only the ending, no name
        {"dir/.png", std::nullopt},
        {"show.mp4/", std::nullopt},     // names a folder, not a file
    };
    for (const Case& c : cases) EXPECT_EQ(host::format_for_path(c.path), c.format) << c.path;
}

// The value that follows `option` in an argument list, or "" when absent.
std::string after(const std::vector<std::string>& args, const std::string& option) {
    // Finds the first occurrence only. An option that is given for both the input and the output,
    // such as -f, has to be searched from the back for the output's value.
    auto it = std::find(args.begin(), args.end(), option);
    return it != args.end() && it + 1 != args.end() ? *(it + 1) : "";
}

// The odd names are there for a reason. Without the "file:" in front, ffmpeg could take
// "pipe:1.webm" for a protocol. A '%' is doubled only for the folder of frames, where the image2
// muxer reads the path as a pattern; the GIF's name keeps its single one.
TEST(RecordFfmpeg, CommandLinePerFormat) {
    struct Case {
        VideoFormat format;
        std::string path;
        std::string pixels;          // -pixel_format of the input
        std::string size;            // -video_size
        std::string aspect;          // -aspect, when the pixels are not square
        std::string codec;           // -c:v
        std::string muxer;           // -f of the output
        std::string output;          // the last argument
    } cases[] = {
        {VideoFormat::Mp4, "/v/-y.mp4", "yuv420p", "960x600", "4:3", "libx264", "mp4", "file:/v/-y.mp4"},
        {VideoFormat::Webm, "/v/pipe:1.webm", "yuv420p", "960x600", "4:3", "libvpx-vp9", "webm",
         "file:/v/pipe:1.webm"},
        {VideoFormat::Gif, "/v/100%.gif", "bgra", "960x720", "", "", "gif", "file:/v/100%.gif"},
        // The frame pattern is the muxer's; a '%' of the folder is doubled.
        {VideoFormat::PngFolder, "/v/100%", "rgb24", "960x720", "", "png", "image2",
         "file:/v/100%%/frame-%06d.png"},
    };
    for (const Case& c : cases) {
        // The quality may change the encoder's settings but none of the arguments checked inside
        // this loop.
        for (host::RecordQuality quality : {host::RecordQuality::Fast, host::RecordQuality::Small}) {
            SCOPED_TRACE(c.path + (quality == host::RecordQuality::Small ? " small" : " fast"));
            const host::VideoShape shape = host::video_shape(c.format);
            const std::vector<std::string> a = host::ffmpeg_arguments(c.format, shape, quality, c.path);
            ASSERT_FALSE(a.empty());
            EXPECT_EQ(a.front(), "ffmpeg");
            EXPECT_EQ(a.back(), c.output);
            EXPECT_EQ(a[a.size() - 2], "-y");
            // The raw frames on standard input at the exact VGA rate, in
            // the pixels the encoder takes without a conversion.
            EXPECT_EQ(after(a, "-i"), "pipe:0");
            EXPECT_EQ(after(a, "-pixel_format"), c.pixels);
            EXPECT_EQ(after(a, "-video_size"), c.size);
            EXPECT_EQ(after(a, "-video_size"),
                      std::to_string(shape.width) + "x" + std::to_string(shape.height));
            // The VGA pixel clock of 25175000 Hz over 800 x 449 = 359200 clocks in a frame, about
            // 70.086 frames per second. Kept as a fraction, it lets no rounding build up between
            // picture and sound.
            EXPECT_EQ(after(a, "-framerate"), "25175000/359200");
            // 960 x 600 is 8:5, so the player must be told to show it as 4:3. 960 x 720 is 4:3
            // already, and there the option is absent, which after() returns as "".
            EXPECT_EQ(after(a, "-aspect"), c.aspect);
            if (c.pixels == "yuv420p") {
                EXPECT_EQ(after(a, "-pix_fmt"), "yuv420p");
                EXPECT_EQ(after(a, "-colorspace"), "bt709");
                EXPECT_EQ(after(a, "-color_range"), "tv");
            }
            // These calls leave out the last argument for sound, so ffmpeg must be told that there
            // is none.
            EXPECT_NE(std::find(a.begin(), a.end(), "-an"), a.end());
            EXPECT_EQ(after(a, "-c:v"), c.codec);
            // The output's muxer is named, so the temporary name's ending does not matter.
            auto last_f = std::find(a.rbegin(), a.rend(), "-f");
            ASSERT_NE(last_f, a.rend());
            // last_f is a reverse iterator, so one step back from it is the argument that follows
            // -f in the list.
            EXPECT_EQ(*(last_f - 1), c.muxer);
            // Only the output argument carries the path.
            EXPECT_EQ(std::count_if(a.begin(), a.end(),
                                    [&](const std::string& s) { return s.find("/v/") != std::string::npos; }),
                      1);
        }
    }
    auto args = [](VideoFormat f, host::RecordQuality q) {
        return host::ffmpeg_arguments(f, host::video_shape(f), q, "/v/a");
    };
    // The default is the fast setting; "small" asks the encoders for more work.
    EXPECT_EQ(after(args(VideoFormat::Mp4, host::RecordQuality::Fast), "-preset"), "veryfast");
    EXPECT_EQ(after(args(VideoFormat::Mp4, host::RecordQuality::Fast), "-tune"), "animation");
    EXPECT_EQ(after(args(VideoFormat::Mp4, host::RecordQuality::Small), "-preset"), "slow");
    EXPECT_EQ(after(args(VideoFormat::Webm, host::RecordQuality::Fast), "-deadline"), "realtime");
    EXPECT_EQ(after(args(VideoFormat::Webm, host::RecordQuality::Small), "-deadline"), "good");
    const std::string gif_filter = after(args(VideoFormat::Gif, host::RecordQuality::Fast), "-vf");
    // Twice the divisor of the input rate, so half the rate, about 35 frames per second: every
    // second frame is kept, the count that frames_match expects of a GIF.
    EXPECT_EQ(gif_filter.rfind("fps=25175000/718400,", 0), 0u) << gif_filter;
    // Numbering from 1 makes the first file frame-000001.png.
    EXPECT_EQ(after(args(VideoFormat::PngFolder, host::RecordQuality::Fast), "-start_number"), "1");
}

TEST(RecordFfmpeg, TheReasonForAFailureInOneLine) {
    // ffmpeg writes to the temporary, so its messages name that file. The reason shown to the user
    // has to name FILE instead, also without the "file:" in front.
    const std::string temp = "/v/.show.mp4.zorvex-1-abc", final = "/v/show.mp4";
    struct Case {
        std::string label;
        std::string output;  // ffmpeg's standard error
        std::string reason;
    } cases[] = {
        {"a full disk: the system's words, not the echoes",
         "av_interleaved_write_frame(): No space left on device\n    Last message repeated 35 times\n"
         "Error writing trailer of file:" + temp + ": No space left on device\n",
         "No space left on device"},
        {"a file size limit", "Error muxing a packet\nav_interleaved_write_frame(): File too large\n", "File too large"},
        {"the first cause, the context's address dropped",
         "[libx264 @ 0x55d0c4a2c300] malloc of size 3624512 failed\r\nError initializing output stream 0:0\n",
         "libx264: malloc of size 3624512 failed"},
        {"echoes only: the last of them", "Conversion failed!\n", "Conversion failed!"},
        {"the temporary reads as FILE", "Could not write header for file:" + temp + " (bad header)\n",
         "Could not write header for " + final + " (bad header)"},
        {"control characters escaped", std::string("odd \x1b[2Jline\n"), "odd \\x1B[2Jline"},
        {"nothing said", "\n  \n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The cases fix what is chosen: general lines such as "Error muxing a packet" give way to
        // a line with the cause, the name of the function before the cause is dropped, and a
        // general line is used when there is nothing better. Blank output gives an empty reason.
        EXPECT_EQ(host::ffmpeg_reason(c.output, temp, final), c.reason);
    }
    const std::string said = host::ffmpeg_reason(std::string(5000, 'x'), temp, final);
    EXPECT_LT(said.size(), 400u) << "a long line is cut";
    // Counts back three characters from the end, so the cut must leave at least that much text;
    // the dots show that something is missing.
    EXPECT_EQ(said.substr(said.size() - 3), "...");
}

// ffmpeg reports in blocks of key=value lines, each closed by a progress line. The last frame=
// wins, so 10 and then 365 gives 365, and only progress=end counts as finished. A report that
// breaks off still gives its latest count.
TEST(RecordFfmpeg, ProgressSaysWhetherItFinishedAndWithHowManyFrames) {
    struct Case {
        std::string text;
        bool ended;
        uint64_t frames;
    } cases[] = {
        {"frame=10\nfps=0.00\nprogress=continue\nframe=365\nfps=300\nprogress=end\n", true, 365},
        {"frame=10\nprogress=continue\nframe=200\n", false, 200},  // cut off before its end
        {"", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const host::FfmpegProgress p = host::read_ffmpeg_progress(c.text);
        EXPECT_EQ(p.ended, c.ended);
        EXPECT_EQ(p.frames, c.frames);
    }
    // A GIF keeps every second frame of the run; the others keep them all.
    struct Match {
        VideoFormat format;
        uint64_t given, encoded;
        bool match;
    } matches[] = {
        {VideoFormat::Mp4, 365, 365, true},      {VideoFormat::Mp4, 365, 364, false},
        {VideoFormat::PngFolder, 5, 5, true},    {VideoFormat::Webm, 30, 0, false},
        {VideoFormat::Gif, 11, 6, true},         {VideoFormat::Gif, 4914, 2457, true},
        {VideoFormat::Gif, 365, 365, false},     {VideoFormat::Gif, 1, 0, false},
    };
    // For a GIF the expected count is half the frames, rounded up, because the first frame is
    // kept: 11 frames give 6 and 4914 give 2457. One frame must still give one, so an encoded
    // count of 0 is no match.
    for (const Match& m : matches) {
        SCOPED_TRACE(std::string(host::format_name(m.format)) + " " + std::to_string(m.given) + " " +
                     std::to_string(m.encoded));
        EXPECT_EQ(host::frames_match(m.format, m.given, m.encoded), m.match);
    }
}

// The wording has to be specific. "malloc of size 3624512 failed" is a lack of memory, the bare
// word "malloc" is not, and a shared library that is missing must not be mistaken for one that
// could not be mapped.
TEST(OutOfMemory, TheWordsOfLibrariesAndProgramsThatRanOutOfIt) {
    struct Case {
        std::string text;
        bool says;
    } cases[] = {
        {"libsndfile.so.1: failed to map segment from shared object", true},
        {"error while loading shared libraries: libwebp.so.7: cannot allocate memory", true},
        {"no window surface: Out of memory", true},
        {"std::bad_alloc", true},
        {"x264 [error]: malloc of size 3624512 failed", true},
        {"libSDL2-2.0.so.0: cannot open shared object file: No such file or directory", false},
        {"Unknown encoder 'libx264'", false},
        {"malloc", false},
    };
    for (const Case& c : cases) EXPECT_EQ(host::says_out_of_memory(c.text), c.says) << c.text;
}

TEST(RecordFfmpeg, FrameSizes) {
    // 960 x 600 at 5:6 is 800 x 600 on screen: 4:3, as is 960 x 720 at 1:1.
    for (VideoFormat f : {VideoFormat::Mp4, VideoFormat::Webm, VideoFormat::Gif, VideoFormat::PngFolder}) {
        const host::VideoShape s = host::video_shape(f);
        // The ratio 4:3 is checked by cross-multiplication, so no division can round a small error
        // away. For 960 x 600 with pixels of 5:6 both sides are 14400.
        EXPECT_EQ(s.width * s.sar_num * 3, s.height * s.sar_den * 4) << host::format_name(f);
        // The VGA look: 4:3 too, and tall enough for its scanlines.
        const host::VideoShape v = host::video_shape(f, host::Look::Vga);
        EXPECT_EQ(v.width * v.sar_num * 3, v.height * v.sar_den * 4) << host::format_name(f);
        EXPECT_GE(v.height, host::kVgaLookMinHeight) << host::format_name(f);
        EXPECT_EQ(v.look, host::Look::Vga);
    }
    // 4:2:0 takes one byte of brightness per pixel and two colour planes of half the width and
    // height. For 5 x 3 the planes are 3 x 2, which gives 15 + 6 + 6 = 27 bytes.
    struct Case {
        host::VideoShape shape;
        size_t bytes;
    } cases[] = {
        {{960, 600, host::FramePixels::Yuv420, 5, 6}, 960 * 600 * 3 / 2},
        {{5, 3, host::FramePixels::Yuv420, 1, 1}, 15 + 2 * 3 * 2},  // Cb and Cr rounded up
        {{960, 720, host::FramePixels::Bgra, 1, 1}, 960 * 720 * 4},
        {{960, 720, host::FramePixels::Rgb24, 1, 1}, 960 * 720 * 3},
    };
    for (const Case& c : cases) EXPECT_EQ(host::frame_bytes(c.shape), c.bytes) << c.shape.width;
}

// Exactly six digits between "frame-" and a lower-case ".png". The rule must be strict, because a
// folder is replaced as an earlier recording when it holds frames, and refused when it holds
// anything else, such as notes.txt.
TEST(RecordOutput, FrameFileNames) {
    struct Case {
        const char* name;
        bool frame;
    } cases[] = {
        {"frame-000001.png", true}, {"frame-123456.png", true}, {"frame-00001.png", false},
        {"frame-0000001.png", false}, {"frame-00000a.png", false}, {"frame-000001.PNG", false},
        {"frame-000001.png~", false}, {"notes.txt", false},
    };
    for (const Case& c : cases) EXPECT_EQ(host::is_frame_file_name(c.name), c.frame) << c.name;
}

TEST(RecordOutput, ANewVideoAppearsUnderItsNameOnlyAtTheCommit) {
    TempDir dir;
    std::string error;
    auto plan = host::prepare_output(dir / "show.mp4", VideoFormat::Mp4, error);
    ASSERT_TRUE(plan) << error;
    EXPECT_EQ(plan->final_path, dir / "show.mp4");
    // The temporary lies beside FILE, hidden, and FILE does not exist yet.
    EXPECT_EQ(plan->temp_path.rfind(dir.path() + "/.", 0), 0u) << plan->temp_path;
    EXPECT_FALSE(exists(plan->final_path));
    // The test plays ffmpeg's part here: it writes to temp_path, and commit_output then has to
    // move the result to its final name.
    write_text(plan->temp_path, "video");
    ASSERT_TRUE(host::commit_output(*plan, error)) << error;
    EXPECT_EQ(read_text(dir / "show.mp4"), "video");
    // The folder holds nothing else after the commit, so the temporary was moved and not copied
    // and left behind.
    EXPECT_EQ(dir.names(), std::vector<std::string>{"show.mp4"});
    // Readable by others as a file written by ffmpeg itself would be.
    struct stat st {};
    ASSERT_EQ(::stat((dir / "show.mp4").c_str(), &st), 0);
    // The mask can be read only by setting it, so a value is set for a moment and the old one put
    // back on the next line.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    // With the common mask 022 this is 0644. A temporary made with tighter permissions would fail
    // here if the commit passed them on.
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
}

TEST(RecordOutput, AnEarlierFileIsReplacedAtTheCommitAndKeptOnADiscard) {
    TempDir dir;
    for (bool commit : {true, false}) {
        SCOPED_TRACE(commit ? "commit" : "discard");
        // Puts the old content back at the start of each round, since both rounds use the same
        // folder and the first one leaves "new" in the file.
        write_text(dir / "show.gif", "old");
        std::string error;
        auto plan = host::prepare_output(dir / "show.gif", VideoFormat::Gif, error);
        ASSERT_TRUE(plan) << error;
        write_text(plan->temp_path, "new");
        // The new content is already on disk at this point, yet a reader of FILE still gets the
        // earlier recording. That is why a recording that breaks off costs nothing.
        EXPECT_EQ(read_text(dir / "show.gif"), "old");
        if (commit)
            ASSERT_TRUE(host::commit_output(*plan, error)) << error;
        else
            host::discard_output(*plan);
        // Both ways must also clear the temporary, which the list of names below checks.
        EXPECT_EQ(read_text(dir / "show.gif"), commit ? "new" : "old");
        EXPECT_EQ(dir.names(), std::vector<std::string>{"show.gif"});
    }
}

TEST(RecordOutput, AFolderOfFramesReplacesAnEarlierOne) {
    TempDir dir;
    const std::string frames = dir / "run.png";
    ::mkdir(frames.c_str(), 0755);
    write_text(frames + "/frame-000001.png", "old 1");
    write_text(frames + "/frame-000002.png", "old 2");
    std::string error;
    auto plan = host::prepare_output(frames, VideoFormat::PngFolder, error);
    ASSERT_TRUE(plan) << error;
    EXPECT_TRUE(plan->replaces_folder);
    // write_text makes no folders, so this works only because prepare_output has already created
    // the temporary one.
    write_text(plan->temp_path + "/frame-000001.png", "new 1");
    ASSERT_TRUE(host::commit_output(*plan, error)) << error;
    // The earlier run had two frames and the new one has one. Merging the folders would leave the
    // old frame-000002.png behind as if it belonged to the new run.
    EXPECT_EQ(TempDir::list(frames), std::vector<std::string>{"frame-000001.png"});
    EXPECT_EQ(read_text(frames + "/frame-000001.png"), "new 1");
    // The earlier folder is gone as well, not left beside the new one under another name.
    EXPECT_EQ(dir.names(), std::vector<std::string>{"run.png"});
}

TEST(RecordOutput, ADiscardedFolderOfFramesLeavesNothing) {
    TempDir dir;
    std::string error;
    auto plan = host::prepare_output(dir / "run.png", VideoFormat::PngFolder, error);
    ASSERT_TRUE(plan) << error;
    write_text(plan->temp_path + "/frame-000001.png", "1");
    write_text(plan->temp_path + "/frame-000002.png", "2");
    // The frames have to go first, because a folder can be removed only when it is empty; a plain
    // unlink of temp_path, as for a single video, would not do.
    host::discard_output(*plan);
    EXPECT_TRUE(dir.names().empty());
}

TEST(RecordOutput, PlacesThatCannotTakeTheRecordingAreRefusedBeforeAnythingIsWritten) {
    // Each case is a place where the recording could not be put at the end. Finding out in
    // prepare_output spares the user a whole run that would fail only at the commit.
    TempDir dir;
    write_text(dir / "plain-file", "x");
    ::mkdir((dir / "folder.mp4").c_str(), 0755);
    write_text(dir / "taken.png", "not a folder");
    ::mkdir((dir / "mixed.png").c_str(), 0755);
    // A frame and a foreign file together. The frame alone would make the folder replaceable, but
    // notes.txt would be lost with it, so the message must name that file.
    write_text(dir / "mixed.png/frame-000001.png", "frame");
    write_text(dir / "mixed.png/notes.txt", "keep me");
    struct Case {
        std::string path;
        VideoFormat format;
        std::string says;
    } cases[] = {
        {dir / "missing/show.mp4", VideoFormat::Mp4, "No such file or directory"},
        {dir / "plain-file/show.mp4", VideoFormat::Mp4, "Not a directory"},
        {"/proc/zorvex-show.mp4", VideoFormat::Mp4, "cannot record to /proc/zorvex-show.mp4"},
        {dir / "folder.mp4", VideoFormat::Mp4, "it is a folder"},
        {dir / "taken.png", VideoFormat::PngFolder, "not a folder"},
        {dir / "mixed.png", VideoFormat::PngFolder, "notes.txt"},
        {dir.path() + "/", VideoFormat::Mp4, "names no file"},
    };
    // Taken before the attempts and compared after them, to show that no refused call left a
    // temporary in this folder.
    const std::vector<std::string> before = dir.names();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::string error;
        EXPECT_FALSE(host::prepare_output(c.path, c.format, error));
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
    EXPECT_EQ(dir.names(), before);
    EXPECT_EQ(read_text(dir / "mixed.png/notes.txt"), "keep me");
}

// Snapshots that differ from one another: mode 13h with changing pixels and
// palette, and a text screen.
std::vector<host::Snapshot> sample_snapshots(int count) {
    std::vector<host::Snapshot> out;
    for (int n = 0; n < count; ++n) {
        host::Snapshot s;
        // Every fifth snapshot is a text screen, at the numbers 4, 9, 14 and so on. A caller that
        // needs one has to ask for at least five.
        if (n % 5 == 4) {
            s.graphics = false;
            s.width = host::kTextPixelWidth;
            s.height = host::kTextPixelHeight;
            // A text snapshot holds finished RGB, three bytes for each pixel, and needs no
            // palette.
            s.pixels.assign(size_t(s.width) * s.height * 3, 0);
            // A step of 7 shares no factor with 3, so over the image the red, green and blue bytes
            // are all reached.
            for (size_t i = 0; i < s.pixels.size(); i += 7) s.pixels[i] = uint8_t(n * 13 + i);
        } else {
            s.graphics = true;
            s.width = 320;
            s.height = 200;
            s.pixels.resize(64000);
            // One palette index per pixel, forming a diagonal ramp that moves on with n. Together
            // with the moving palette below it makes neighbouring snapshots differ, so swapped
            // frames cannot go unnoticed.
            for (size_t i = 0; i < s.pixels.size(); ++i) s.pixels[i] = uint8_t((i / 320 + i % 320 + n) & 0xFF);
            for (int i = 0; i < 768; ++i) s.palette[i] = uint8_t(i * 3 + n * 17);
        }
        out.push_back(std::move(s));
    }
    return out;
}

constexpr int kW = 160;  // a small video frame keeps the test quick
constexpr int kH = 120;
// One frame of this shape is 160 x 120 x 3 / 2 = 28800 bytes.
const host::VideoShape kShape{kW, kH, host::FramePixels::Yuv420, 1, 1};

TEST(RecordPipeline, FramesLeaveInOrderAndAsTheScalerDrawsThem) {
    const std::vector<host::Snapshot> shots = sample_snapshots(23);
    // One worker can only draw in order. With three, a later frame may be ready before an earlier
    // one, and the pipeline has to hold it back.
    for (int workers : {1, 3}) {
        SCOPED_TRACE(workers);
        std::vector<std::vector<uint8_t>> got;
        {
            host::FramePipeline pipe(kShape, workers, [&](const uint8_t* f, size_t n) {
                // The bytes are copied because they are compared after the pipeline is gone.
                // Nothing guards this vector, so the pipeline has to call its sink for one frame
                // at a time.
                got.emplace_back(f, f + n);
                return true;
            });
            // The loop variable is a copy, so shots stays whole for the comparison below, whatever
            // submit does with its argument.
            for (host::Snapshot s : shots) EXPECT_TRUE(pipe.submit(s));
            // Waits for the frames still under way; before it, neither the count nor the collected
            // frames are complete.
            pipe.finish();
            EXPECT_FALSE(pipe.failed());
            EXPECT_EQ(pipe.frames_written(), shots.size());
        }
        ASSERT_EQ(got.size(), shots.size());
        host::FrameScratch scratch;
        std::vector<uint8_t> expected;
        for (size_t i = 0; i < shots.size(); ++i) {
            // Draws the same snapshot directly, without threads, as the expected result. The
            // scratch space is reused between graphics and text screens of different sizes, so it
            // must carry nothing over.
            host::video_frame(shots[i], kShape, scratch, expected);
            EXPECT_EQ(got[i], expected) << "frame " << i;
        }
    }
}

TEST(RecordPipeline, ASinkThatFailsStopsTheFramesWithoutHangingTheShow) {
    std::vector<host::Snapshot> shots = sample_snapshots(12);
    int calls = 0;
    // Accepts three frames and refuses the fourth, which gives 4 calls but 3 frames written.
    host::FramePipeline pipe(kShape, 2, [&](const uint8_t*, size_t) { return ++calls < 4; });
    // The result is ignored on purpose: submit may refuse once the sink has failed, and where in
    // the list that happens depends on the threads.
    for (host::Snapshot& s : shots) pipe.submit(s);  // must not block for good
    pipe.finish();
    EXPECT_TRUE(pipe.failed());
    EXPECT_EQ(calls, 4);  // nothing more goes to a sink that failed
    EXPECT_EQ(pipe.frames_written(), 3u);
}

// Atomic, because the thread in the next test clears it while the main thread reads it from inside
// a waiting submit.
std::atomic<bool> g_keep_waiting{true};
bool keep_waiting() { return g_keep_waiting; }

TEST(RecordPipeline, ASubmitWaitingOnAStuckSinkGivesUpWhenAskedTo) {
    // The sink takes the first frame and then hangs, as a pipe to an
    // encoder that stopped reading: once every slot is full the next submit
    // waits, and returns false soon after keep_waiting says no.
    std::vector<host::Snapshot> shots = sample_snapshots(12);
    // Declared before the pipeline, whose sink refers to it: locals are destroyed in reverse
    // order, so it outlives the pipeline.
    std::atomic<bool> release{false};
    // Set again here, because the variable is global and a repeated run of the test would
    // otherwise start with false.
    g_keep_waiting = true;
    host::FramePipeline pipe(
        kShape, 2,
        [&](const uint8_t*, size_t) {
            while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return false;
        },
        keep_waiting);
    // Clears the flag from a second thread, since the main thread is stuck in submit by then and
    // cannot do it itself.
    std::thread stop([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        g_keep_waiting = false;
    });
    int taken = 0;
    const auto start = std::chrono::steady_clock::now();
    for (host::Snapshot& s : shots) {
        // The fifth submit finds the four slots taken and waits here. It returns false once the
        // flag is cleared, and the loop must end there, as the remaining snapshots would meet the
        // same full pipeline.
        if (!pipe.submit(s)) break;
        ++taken;
    }
    const auto waited = std::chrono::steady_clock::now() - start;
    stop.join();
    EXPECT_EQ(taken, 2 + 2);  // a slot for each worker and two more
    EXPECT_GE(waited, std::chrono::milliseconds(100));
    // The sink still loops on this flag. It has to be let go before finish, which would otherwise
    // wait for it without end; it then returns false, so even the first frame does not count as
    // written.
    release = true;
    pipe.finish();
    EXPECT_EQ(pipe.frames_written(), 0u);
}

TEST(RecordVideoFrame, TheScreenThroughItsPaletteThenScaledThenInTheShapesPixels) {
    const host::Snapshot graphics = sample_snapshots(1)[0];
    // Snapshot 4 is the first text screen of the series, hence the five that are made.
    const host::Snapshot text = sample_snapshots(5)[4];
    for (const host::Snapshot* s : {&graphics, &text}) {
        SCOPED_TRACE(s->graphics ? "mode 13h" : "text");
        // The screen as RGB, the crisp scale of it.
        std::vector<uint8_t> rgb;
        reference::snapshot_rgb(*s, rgb);
        std::vector<uint8_t> scaled(size_t(kW) * kH * 3);
        reference::scale_rgb(rgb.data(), s->width, s->height, scaled.data(), kW, kH);
        std::vector<uint32_t> words(size_t(kW) * kH);
        // Packs the reference result as 0xFFRRGGBB words, the form that xrgb_to_yuv420 takes
        // further down.
        for (size_t i = 0; i < words.size(); ++i)
            words[i] = 0xFF000000u | uint32_t(scaled[i * 3]) << 16 | uint32_t(scaled[i * 3 + 1]) << 8 |
                       scaled[i * 3 + 2];

        // Scratch and frame are reused for three pixel formats of different length: 57600, 76800
        // and then 28800 bytes. The comparisons of the whole vector would show a size left over
        // from the format before.
        host::FrameScratch scratch;
        std::vector<uint8_t> frame;
        host::video_frame(*s, {kW, kH, host::FramePixels::Rgb24, 1, 1}, scratch, frame);
        EXPECT_EQ(frame, scaled);
        host::video_frame(*s, {kW, kH, host::FramePixels::Bgra, 1, 1}, scratch, frame);
        ASSERT_EQ(frame.size(), words.size() * 4);
        // A step of 997 looks at 20 of the 19200 pixels, spread over rows and columns; the order
        // of the bytes is the same for all of them.
        for (size_t i = 0; i < words.size(); i += 997) {
            EXPECT_EQ(frame[i * 4], scaled[i * 3 + 2]) << i;  // blue first
            EXPECT_EQ(frame[i * 4 + 1], scaled[i * 3 + 1]) << i;
            EXPECT_EQ(frame[i * 4 + 2], scaled[i * 3]) << i;
            EXPECT_EQ(frame[i * 4 + 3], 0xFF) << i;
        }
        host::video_frame(*s, kShape, scratch, frame);
        std::vector<uint8_t> yuv(host::frame_bytes(kShape));
        // The conversion itself is taken as given here and checked against known colours in the
        // RecordYuv test. This part shows that video_frame applies it to the scaled image and not
        // to the source.
        host::xrgb_to_yuv420(words.data(), kW, kH, yuv.data());
        EXPECT_EQ(frame, yuv);
    }
}

// An XRGB image of pseudo-random colours.
std::vector<uint32_t> noise(int w, int h, uint32_t seed) {
    std::vector<uint32_t> out(size_t(w) * h);
    for (uint32_t& p : out) {
        // A linear congruential generator; the unsigned arithmetic wraps at 32 bits, which is
        // defined. The same seed gives the same image, so a failure can be repeated.
        seed = seed * 1664525u + 1013904223u;
        // The low eight bits are dropped because they repeat after a short period in such a
        // generator. The upper 24 become the colour, below a fixed top byte of 0xFF.
        p = 0xFF000000u | (seed >> 8);
    }
    return out;
}

TEST(RecordScale, TheWholeFrameScaleDrawsWhatTheReferenceScaleDraws) {
    struct Case {
        int sw, sh, dw, dh;
        // Cases that name no look are drawn crisp.
        host::Look look = host::Look::Crisp;
    } cases[] = {
        {320, 200, 1280, 800, host::Look::Vga},  // the VGA look's videos: scanlines
        {320, 200, 1280, 960, host::Look::Vga},
        {720, 400, 1280, 960, host::Look::Vga},
        {320, 200, 960, 720, host::Look::Vga},   // too short for it: crisp
        {320, 200, 960, 600},  // 3 x 3, all copies
        {320, 200, 960, 720},  // 3 x 3, then rows stretched
        {720, 400, 960, 600},  // the text screen
        {720, 400, 960, 720},
        {320, 200, 320, 200},  // as it is
        {7, 5, 23, 17},        // odd sizes, every blend weight
        {5, 3, 3, 2},          // smaller than the source
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.sw) + "x" + std::to_string(c.sh) + " to " + std::to_string(c.dw) + "x" +
                     std::to_string(c.dh));
        const std::vector<uint32_t> src = noise(c.sw, c.sh, uint32_t(c.sw * 31 + c.dh));
        // The reference takes packed RGB bytes while scale_xrgb takes words, so the same source is
        // laid out both ways.
        std::vector<uint8_t> rgb(src.size() * 3);
        for (size_t i = 0; i < src.size(); ++i) {
            rgb[i * 3] = uint8_t(src[i] >> 16);
            rgb[i * 3 + 1] = uint8_t(src[i] >> 8);
            rgb[i * 3 + 2] = uint8_t(src[i]);
        }
        std::vector<uint8_t> want(size_t(c.dw) * c.dh * 3);
        reference::scale_rgb(rgb.data(), c.sw, c.sh, want.data(), c.dw, c.dh, c.look);
        std::vector<uint32_t> got(size_t(c.dw) * c.dh, 0);
        host::scale_xrgb(src.data(), c.sw, c.sh, got.data(), c.dw, c.dh, c.look);
        size_t wrong = 0;
        for (size_t i = 0; i < got.size(); ++i) {
            const uint32_t w = 0xFF000000u | uint32_t(want[i * 3]) << 16 | uint32_t(want[i * 3 + 1]) << 8 |
                               want[i * 3 + 2];
            // The counter rises for each wrong pixel, but only the first three are reported by
            // position; a broken scaler would otherwise print a million lines.
            if (got[i] != w && wrong++ < 3) ADD_FAILURE() << "pixel " << i % c.dw << "," << i / c.dw;
        }
        EXPECT_EQ(wrong, 0u);
    }
    // 3 x 3: each source pixel covers exactly its own 3 x 3 block.
    const std::vector<uint32_t> src = noise(320, 200, 7);
    std::vector<uint32_t> big(960 * 600);
    host::scale_xrgb(src.data(), 320, 200, big.data(), 960, 600);
    // The steps 7 and 5 share no factor with 3, so all nine places within a block are visited.
    // Pixel 5 of row 7, for instance, must equal source pixel 1 of row 2.
    for (int y = 0; y < 600; y += 7)
        for (int x = 0; x < 960; x += 5) ASSERT_EQ(big[size_t(y) * 960 + x], src[size_t(y / 3) * 320 + x / 3]);
}

TEST(RecordYuv, Bt709LimitedRangeColoursAndTheMeanOfEachBlock) {
    // Colours one 2 x 2 block each: Y of every pixel, Cb and Cr of the block.
    struct Case {
        uint32_t colour;
        // Pure red, for example: Y is 16 + 219 x 0.2126 = 62.6, so 63; Cr reaches its upper limit
        // of 240. Black and white give 16 and 235 rather than 0 and 255, the limited range that
        // the -color_range tv argument declares.
        int y, cb, cr;
    } cases[] = {
        {0x000000, 16, 128, 128},  {0xFFFFFF, 235, 128, 128}, {0xFF0000, 63, 102, 240},
        {0x00FF00, 173, 42, 26},   {0x0000FF, 32, 240, 118},  {0x808080, 126, 128, 128},
        {0xFFFF00, 219, 16, 138},  {0x00FFFF, 188, 154, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.colour);
        const std::vector<uint32_t> block(4, 0xFF000000u | c.colour);
        // Four Y values, then one Cb and one Cr for the block.
        uint8_t out[6] = {};
        host::xrgb_to_yuv420(block.data(), 2, 2, out);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(out[i], c.y);
        EXPECT_EQ(out[4], c.cb);
        EXPECT_EQ(out[5], c.cr);
    }
    // A 3 x 3 image: two red and two black pixels share the first block
    // (half the red's difference from grey); the last column and row have
    // blocks of their own, their pixels counted twice.
    const uint32_t R = 0xFFFF0000u, K = 0xFF000000u, B = 0xFF0000FFu;
    const std::vector<uint32_t> img = {R, K, B,
                                       K, R, B,
                                       B, B, B};
    // Nine Y values, then two colour planes of 2 x 2, since half of 3 is rounded up.
    uint8_t out[9 + 4 + 4] = {};
    host::xrgb_to_yuv420(img.data(), 3, 3, out);
    EXPECT_EQ(std::vector<int>(out, out + 9), (std::vector<int>{63, 16, 32, 16, 63, 32, 32, 32, 32}));
    const uint8_t* cb = out + 9;
    const uint8_t* cr = out + 13;
    // The first block mixes red with a Cb of 102 and black with 128, whose mean is 115. The other
    // three blocks are all blue, so repeating their pixels at the edge leaves blue's 240.
    EXPECT_EQ(std::vector<int>(cb, cb + 4), (std::vector<int>{115, 240, 240, 240}));
    // The same block in Cr: the mean of 240 and 128 is 184.
    EXPECT_EQ(std::vector<int>(cr, cr + 4), (std::vector<int>{184, 118, 118, 118}));
}

TEST(RecordProgress, OnATerminalOneLineIsRewrittenAtMostTenTimesASecond) {
    using namespace std::chrono_literals;
    std::ostringstream err;
    // The test passes all times in as arguments, so it needs no sleeping and its rates come out
    // exact.
    const auto t0 = host::Progress::Clock::time_point{} + 1h;
    host::Progress p(err, true, "show.mp4", 4909, t0);
    p.update(0, t0);
    p.update(5, t0 + 50ms);     // too soon: not shown
    // Exactly 100 ms after the last line shown, which is enough. The rate counts from the start:
    // 20 frames in 0.1 s are 200 per second.
    p.update(20, t0 + 100ms);
    p.update(200, t0 + 1s);
    p.clear();
    // Each line starts with a carriage return and ends with the code that erases the rest of the
    // row, so a shorter text leaves no tail of a longer one. At frame 0 no time has passed, and
    // the rate reads 0 instead of dividing by zero.
    EXPECT_EQ(err.str(),
              "\rzorvex: recording show.mp4: frame 0 of 4909, 0 frames per second\033[K"
              "\rzorvex: recording show.mp4: frame 20 of 4909, 200 frames per second\033[K"
              "\rzorvex: recording show.mp4: frame 200 of 4909, 200 frames per second\033[K"
              "\r\033[K");
}

TEST(RecordProgress, ElsewherePlainLinesEveryThousandFrames) {
    using namespace std::chrono_literals;
    std::ostringstream err;
    const auto t0 = host::Progress::Clock::time_point{} + 1h;
    host::Progress p(err, false, "show.webm", 2500, t0);
    // 10 ms a frame is 100 frames per second. Of the 51 calls just those at 1000 and 2000 print;
    // the end at 2500 is no full thousand and adds no line.
    for (uint64_t n = 0; n <= 2500; n += 50) p.update(n, t0 + n * 10ms);
    p.clear();  // nothing to clear on plain lines
    EXPECT_EQ(err.str(),
              "zorvex: recording show.webm: frame 1000 of 2500, 100 frames per second\n"
              "zorvex: recording show.webm: frame 2000 of 2500, 100 frames per second\n");
}

TEST(RecordProgress, WhileFfmpegFinishesTheLineSaysItWaits) {
    using namespace std::chrono_literals;
    const auto t0 = host::Progress::Clock::time_point{} + 1h;
    {
        // On a terminal: rewritten in place, with ffmpeg's own count.
        std::ostringstream err;
        host::Progress p(err, true, "show.mp4", 4909, t0);
        p.update(4909, t0);
        // The limit of ten lines a second spans both kinds of message: 50 ms after the last update
        // this one is skipped, so the count of 4850 does not appear.
        p.finishing(4909, 4850, t0 + 50ms);  // too soon after the last
        p.finishing(4909, 4870, t0 + 200ms);
        p.finishing(4909, 4909, t0 + 400ms);
        p.clear();
        EXPECT_EQ(err.str(),
                  "\rzorvex: recording show.mp4: frame 4909 of 4909, 0 frames per second\033[K"
                  "\rzorvex: recording show.mp4: all 4909 frames given, waiting for ffmpeg to finish the file "
                  "(4870 encoded)\033[K"
                  "\rzorvex: recording show.mp4: all 4909 frames given, waiting for ffmpeg to finish the file "
                  "(4909 encoded)\033[K"
                  "\r\033[K");
    }
    {
        // In a log that showed progress: said once.
        std::ostringstream err;
        host::Progress p(err, false, "show.webm", 2500, t0);
        p.update(1000, t0 + 1s);
        // A log cannot be rewritten in place, so this is said once and without the encoder's
        // count, which would be out of date at once. The second call prints nothing.
        p.finishing(2500, 2400, t0 + 2s);
        p.finishing(2500, 2500, t0 + 3s);
        EXPECT_EQ(err.str(),
                  "zorvex: recording show.webm: frame 1000 of 2500, 1000 frames per second\n"
                  "zorvex: recording show.webm: all 2500 frames given, waiting for ffmpeg to finish the file\n");
    }
    {
        // A short recording's log stays as short as it was.
        std::ostringstream err;
        host::Progress p(err, false, "show.webm", 30, t0);
        // 30 frames never reach the first thousand, so the log has no progress line, and then
        // finishing stays silent too.
        p.update(30, t0);
        p.finishing(30, 30, t0 + 2s);
        EXPECT_EQ(err.str(), "");
    }
    EXPECT_EQ(host::frames_count(0), "0 frames");
    EXPECT_EQ(host::frames_count(1), "1 frame");
    EXPECT_EQ(host::frames_count(2), "2 frames");
}

TEST(RecordCheck, WhatFfprobeFindsIsARecordingOfTheFramesOrNot) {
    const std::string mp4 = "format|format_name=mov,mp4,m4a,3gp,3g2,mj2\n";
    const std::string h264 = "stream|codec_name=h264|codec_type=video|width=960|height=600|nb_frames=30\n";
    struct Case {
        std::string label;
        VideoFormat format;
        std::string said;  // ffprobe's compact lines
        uint64_t given;
        // An empty text means that nothing is wrong.
        std::string problem;
    } cases[] = {
        {"an MP4 of every frame", VideoFormat::Mp4, h264 + mp4, 30, ""},
        {"a WebM, its packets counted", VideoFormat::Webm,
         "stream|codec_name=vp9|codec_type=video|width=960|height=600|nb_frames=N/A|nb_read_packets=30\n"
         "format|format_name=matroska,webm\n",
         30, ""},
        {"a GIF of every second frame", VideoFormat::Gif,
         "stream|codec_name=gif|codec_type=video|width=960|height=720|nb_read_packets=15\nformat|format_name=gif\n",
         30, ""},
        {"an audio stream beside the video", VideoFormat::Mp4,
         h264 + "stream|codec_name=aac|codec_type=audio|nb_frames=100\n" + mp4, 30, ""},
        {"fewer frames", VideoFormat::Mp4, h264 + mp4, 31, "it holds 30 of the 31 frames given"},
        {"of one frame", VideoFormat::Mp4, h264 + mp4, 1, "it holds 30 of the 1 frame given"},
        {"another container", VideoFormat::Mp4, h264 + "format|format_name=matroska,webm\n", 30,
         "it is not an MP4 file (ffprobe reads it as matroska,webm)"},
        {"no container named", VideoFormat::Webm, "", 30, "it is not a WebM file"},
        {"no video", VideoFormat::Mp4, "stream|codec_name=aac|codec_type=audio\n" + mp4, 30,
         "it holds 0 video streams, not one"},
        {"two videos", VideoFormat::Mp4, h264 + h264 + mp4, 30, "it holds 2 video streams, not one"},
        {"another codec", VideoFormat::Mp4,
         "stream|codec_name=mpeg4|codec_type=video|width=960|height=600|nb_frames=30\n" + mp4, 30,
         "its video is mpeg4, not h264"},
        {"another size", VideoFormat::Mp4,
         "stream|codec_name=h264|codec_type=video|width=320|height=200|nb_frames=30\n" + mp4, 30,
         "its frames are 320x200, not 960x600"},
        {"no count", VideoFormat::Mp4,
         "stream|codec_name=h264|codec_type=video|width=960|height=600|nb_frames=N/A\n" + mp4, 30,
         "ffprobe finds no count of its frames"},
    };
    // The cases also fix which fault is named first. Empty output has neither a container nor a
    // video stream, and the message is about the container. A count of N/A is no count, so the
    // number of packets read is used where there is one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(host::probed_problem(c.format, host::video_shape(c.format), c.given,
                                       host::read_ffprobe_output(c.said)),
                  c.problem);
    }
    // A recording with sound holds one sound stream beside its video.
    const host::VideoShape shape = host::video_shape(VideoFormat::Mp4);
    const std::string aac = "stream|codec_name=aac|codec_type=audio\n";
    // The last argument says that sound was recorded. With it, exactly one sound stream is
    // required; without it, as in the case of the audio stream above, extra sound is let through.
    EXPECT_EQ(host::probed_problem(VideoFormat::Mp4, shape, 30, host::read_ffprobe_output(h264 + aac + mp4), true), "");
    EXPECT_EQ(host::probed_problem(VideoFormat::Mp4, shape, 30, host::read_ffprobe_output(h264 + mp4), true),
              "it holds 0 sound streams, not one");
    // Only an MP4 is read by its index alone; every other file's packets are counted.
    for (VideoFormat f : {VideoFormat::Mp4, VideoFormat::Webm, VideoFormat::Gif}) {
        const std::vector<std::string> a = host::ffprobe_arguments(f, "/v/-x");
        EXPECT_EQ(a.back(), "file:/v/-x");
        // Counting packets makes ffprobe read the whole file. An MP4 states its number of frames
        // in its index, so it is spared that.
        EXPECT_EQ(std::count(a.begin(), a.end(), "-count_packets"), f == VideoFormat::Mp4 ? 0 : 1);
    }
}

class RecordChild : public ::testing::Test {
protected:
    // A write to a child that no longer reads raises SIGPIPE, whose default action would end the
    // whole test program. Ignored, it becomes an error that write_all can return as false. The
    // earlier handler is kept, so that TearDown restores it for the other tests.
    void SetUp() override { old_pipe_ = std::signal(SIGPIPE, SIG_IGN); }
    void TearDown() override { std::signal(SIGPIPE, old_pipe_); }

private:
    void (*old_pipe_)(int) = nullptr;
};

TEST_F(RecordChild, InputGoesInAndOutputComesBack) {
    host::ChildProcess cat;
    host::ChildProcess::Setup both;
    both.pipe_output = true;
    // start returns 0 or an errno value, not a bool.
    ASSERT_EQ(cat.start({"cat"}, both), 0);
    const std::string text = "frames go in, frames come out\n";
    // All of it is written before any is read back, which works because so short a text fits into
    // the pipes; a longer one could block both sides.
    ASSERT_TRUE(cat.write_all(text.data(), text.size()));
    // cat ends when its input ends. Without this close the loop below would wait for more output
    // without end.
    cat.close_input();
    std::string back;
    char buf[256];
    for (size_t n; (n = cat.read_some(buf, sizeof buf)) > 0;) back.append(buf, n);
    EXPECT_EQ(back, text);
    EXPECT_EQ(cat.wait(), 0);
}

// ffmpeg reads the frames and the sound as its encoders ask: a child that
// takes every frame before it reads any sound (and one that takes the
// sound first) still gets all of both, in order, and nothing waits forever.
TEST_F(RecordChild, FramesAndSoundGoInWhicheverTheChildReadsFirst) {
    TempDir dir;
    struct Case {
        const char* label;
        std::string script;
    } cases[] = {
        {"the frames first", "cat > '" + dir / "frames" + "'; cat <&4 > '" + dir / "sound" + "'"},
        {"the sound first", "cat <&4 > '" + dir / "sound" + "'; cat > '" + dir / "frames" + "'"},
    };
    // A whole show's sound (4909 frames) far outgrows any pipe.
    constexpr uint32_t kFrames = 4909;
    struct Counting final : host::FrameSound {
        // The vector arrives with its size already set for the frame; filling it with the frame's
        // number makes a lost, doubled or misplaced stretch of sound visible. 4909 still fits into
        // 16 bits.
        void samples(uint32_t frame, std::vector<int16_t>& stereo) override {
            for (int16_t& v : stereo) v = int16_t(frame);
        }
    } sound;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        host::ChildProcess sh;
        host::ChildProcess::Setup setup;
        setup.pipe_sound = true;
        ASSERT_EQ(sh.start({"sh", "-c", c.script}, setup), 0);
        host::FrameWriter writer(sh, &sound);
        const std::string frame(100, 'f');
        // While the child reads frames first, nobody empties the sound pipe. The writer therefore
        // must not block on the sound, and with the other script it must not block on the frames
        // while sound is still owed.
        for (uint32_t n = 1; n <= kFrames; ++n) ASSERT_TRUE(writer.write(reinterpret_cast<const uint8_t*>(frame.data()), frame.size()));
        sh.close_input();
        EXPECT_EQ(sh.wait(), 0) << sh.error_output();
        EXPECT_EQ(read_text(dir / "frames").size(), kFrames * frame.size());
        const std::string pcm = read_text(dir / "sound");
        // The first sample of the frame after the last equals the number of samples in all frames
        // before it. Each is a stereo pair of 16-bit values, 4 bytes.
        ASSERT_EQ(pcm.size(), host::first_sample_of_frame(kFrames + 1) * host::kChannels * sizeof(int16_t));
        // Frame n's samples follow frame n - 1's, none lost or doubled.
        const int16_t* v = reinterpret_cast<const int16_t*>(pcm.data());
        for (uint32_t n : {1u, 2u, 2500u, kFrames}) {
            // Counted in single values and not in pairs, hence the factor for the channels. The
            // checks below take the first and the last value of the frame.
            const size_t at = host::first_sample_of_frame(n) * host::kChannels;
            EXPECT_EQ(v[at], int16_t(n));
            EXPECT_EQ(v[at + host::samples_in_frame(n) * host::kChannels - 1], int16_t(n));
        }
    }
}

// The tune as a recording's sound: through the recorder's writer, each
// frame carries the samples the player gives that retrace in every other
// host, with the fade of the DACs handed over beside the frames, and the
// end of the fade is silent.
TEST_F(RecordChild, TheTuneGoesToFfmpegSampleForSampleAsThePlayerRendersIt) {
    TempDir dir;
    std::ifstream f(std::string(ZORVEX_SOURCE_DIR) + "/assets/tunes/evening-grid.mod", std::ios::binary);
    const std::vector<uint8_t> module{std::istreambuf_iterator<char>(f), {}};
    std::string error;
    // Two players are loaded from the same module, one driven by the recorder and one by the test.
    // A player moves on with each frame, so a shared one would be advanced twice.
    auto recorded = host::TunePlayer::load(module, error);
    auto reference = host::TunePlayer::load(module, error);
    ASSERT_TRUE(recorded && reference) << error;
    // The show's colours for 100 frames, a fade of 62 steps, then black.
    constexpr uint32_t kFrames = 170, kFadeFrom = 101;
    const auto dac_of = [](uint32_t n) {
        // The level is 63 up to frame 100, 62 at frame 101 and 1 at frame 162, where it stays
        // until the last frame, 170.
        const int level = n < kFadeFrom ? 63 : std::max(1, 63 - int(n - kFadeFrom + 1));
        return std::vector<uint8_t>(768, uint8_t(level));
    };
    host::TuneSound sound(*recorded);
    host::ChildProcess sh;
    host::ChildProcess::Setup setup;
    setup.pipe_sound = true;
    ASSERT_EQ(sh.start({"sh", "-c", "cat > /dev/null; cat <&4 > '" + dir / "sound" + "'"}, setup), 0);
    host::FrameWriter writer(sh, &sound);
    const std::string frame(100, 'f');
    std::string want;
    for (uint32_t n = 1; n <= kFrames; ++n) {
        const std::vector<uint8_t> dac = dac_of(n);
        // Has to come before the write of the same frame, because the writer asks for that frame's
        // samples then, and their volume follows the colours handed over here.
        sound.retrace(n, dac.data());
        ASSERT_TRUE(writer.write(reinterpret_cast<const uint8_t*>(frame.data()), frame.size()));
        const std::span<const int16_t> samples = reference->frame(n, dac.data());
        ASSERT_EQ(samples.size(), host::samples_in_frame(n) * host::kChannels) << "frame " << n;
        // The samples are copied before the reference player is asked for its next frame, so
        // nothing depends on how long the span stays valid.
        want.append(reinterpret_cast<const char*>(samples.data()), samples.size_bytes());
    }
    sh.close_input();
    EXPECT_EQ(sh.wait(), 0) << sh.error_output();
    const std::string pcm = read_text(dir / "sound");
    ASSERT_EQ(pcm.size(), host::first_sample_of_frame(kFrames + 1) * host::kChannels * sizeof(int16_t));
    // Compared as a bool, so that a failure does not print both recordings byte by byte.
    EXPECT_TRUE(pcm == want) << "the recorder's samples are not the player's";
    const auto* v = reinterpret_cast<const int16_t*>(pcm.data());
    // The index of the last frame's first value; everything from there to the end must be zero.
    const size_t last = host::first_sample_of_frame(kFrames) * host::kChannels;
    EXPECT_TRUE(std::all_of(v + last, v + pcm.size() / 2, [](int16_t x) { return x == 0; }))
        << "the fade did not end in silence";
    // Without this, a tune that was silent from the start would pass the check for silence at the
    // end.
    EXPECT_TRUE(std::any_of(v, v + last, [](int16_t x) { return x != 0; }));
}

TEST(RecordFfmpeg, SoundGoesInBesideTheFramesOfAVideo) {
    struct Case {
        VideoFormat format;
        std::string codec;  // -c:a; empty: no sound in this format
    } cases[] = {
        {VideoFormat::Mp4, "aac"}, {VideoFormat::Webm, "libopus"}, {VideoFormat::Gif, ""}, {VideoFormat::PngFolder, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(host::format_name(c.format));
        // The last argument asks for sound. A format that cannot hold any ignores the wish and
        // gets -an, as in a run without sound.
        const std::vector<std::string> a =
            host::ffmpeg_arguments(c.format, host::video_shape(c.format), host::RecordQuality::Fast, "/v/a", true);
        EXPECT_EQ(after(a, "-c:a"), c.codec);
        EXPECT_EQ(std::count(a.begin(), a.end(), "pipe:4"), c.codec.empty() ? 0 : 1);
        EXPECT_EQ(std::count(a.begin(), a.end(), "-an"), c.codec.empty() ? 1 : 0);
        if (!c.codec.empty()) {
            // The samples arrive raw, without a header, so ffmpeg has to be told their rate and
            // number of channels.
            EXPECT_EQ(after(a, "-sample_rate"), "48000");
            EXPECT_EQ(after(a, "-channels"), "2");
        }
    }
}

TEST_F(RecordChild, ExitStatusAndTheLastLinesOfItsErrorOutput) {
    struct Case {
        std::string script;
        int status;
        int lines;
        std::string tail;
    } cases[] = {
        {"echo first >&2; echo; echo second >&2; echo last >&2; exit 3", 3, 2, "second\nlast"},
        {"printf 'one\\r\\n\\n  \\ntwo' >&2", 0, 5, "one\ntwo"},
        {"kill -9 $$", 128 + 9, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        host::ChildProcess sh;
        host::ChildProcess::Setup no_input;
        no_input.pipe_input = false;
        ASSERT_EQ(sh.start({"sh", "-c", c.script}, no_input), 0);
        EXPECT_EQ(sh.wait(), c.status);
        EXPECT_EQ(sh.error_tail(c.lines), c.tail);
    }
}

TEST_F(RecordChild, AProgramThatIsNotThereAndOneThatStopsReading) {
    host::ChildProcess none;
    // The missing program is reported by start itself, and nothing is left running that would need
    // a wait.
    EXPECT_EQ(none.start({"zorvex-no-such-program"}, {}), ENOENT);
    EXPECT_FALSE(none.running());

    host::ChildProcess quits;
    ASSERT_EQ(quits.start({"true"}, {}), 0);
    // 4 MiB. A smaller block could vanish into the pipe's buffer and be taken as written although
    // the child never reads.
    const std::vector<uint8_t> frame(4 << 20, 7);  // more than any pipe holds
    EXPECT_FALSE(quits.write_all(frame.data(), frame.size()));
    // The failed write does not hide the child's own exit status.
    EXPECT_EQ(quits.wait(), 0);
}

// Whether a process has ended (gone, or a zombie nobody has reaped yet).
bool ended(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    // The second field of the line is the program's name in parentheses, which may itself hold
    // spaces or a ')'. Searching for the last one finds the real end, and the state letter stands
    // two characters behind it.
    const size_t paren = line.rfind(')');
    return paren != std::string::npos && paren + 2 < line.size() && line[paren + 2] == 'Z';
}

TEST_F(RecordChild, KillEndsTheChildAndWhatItStarted) {
    host::ChildProcess sh;
    host::ChildProcess::Setup setup;
    setup.pipe_output = true;
    // The shell prints the number of its background process and then waits, so both are alive when
    // the kill comes.
    ASSERT_EQ(sh.start({"sh", "-c", "sleep 30 & echo $!; wait"}, setup), 0);
    std::string line;
    // Read byte by byte up to the newline. The background sleep holds the output pipe open too, so
    // reading to the end would take its full 30 seconds.
    char c = 0;
    while (sh.read_some(&c, 1) == 1 && c != '\n') line += c;
    const pid_t background = pid_t(std::atoi(line.c_str()));
    // atoi gives 0 for text that is no number, and the checks below would then ask about no real
    // process.
    ASSERT_GT(background, 0) << line;
    EXPECT_FALSE(ended(background));
    sh.kill_now();
    EXPECT_EQ(sh.wait(), 128 + SIGKILL);
    // The background sleep was in the child's process group and went with it.
    for (int i = 0; i < 200 && !ended(background); ++i) ::usleep(10000);
    // The loop above allows up to 200 x 10 ms = 2 seconds, since the end of the background process
    // is not awaited by wait, which covers the shell alone.
    EXPECT_TRUE(ended(background));
}

TEST(RecordKeys, AScriptIsPlayedAsGiven) {
    host::Options o;
    o.keys_given = true;
    // Frame 9 stands behind frame 400 on purpose: the list is passed on as it is, without sorting.
    o.keys = {{400, ' ', 0x39, false}, {9, 0, 0, true}};
    const auto keys = host::recording_keys(o);
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0].frame, 400u);
    EXPECT_TRUE(keys[1].ctrl_break);
}

TEST(RecordKeys, WithoutAScriptTheKeyArrivesInTheLastStepOfTheFirstPass) {
    // The last frame of the 584th character step of the scroller.
    const auto keys = host::recording_keys(host::Options{});
    ASSERT_EQ(keys.size(), 1u);
    // Steps are 8 frames long, so the 584th starts at 174 + 8 x 583 = 4838 and its last frame is
    // 4845.
    EXPECT_EQ(keys[0].frame, 174u + 8u * 583u + 7u);
    EXPECT_EQ(keys[0].character, ' ');
    EXPECT_FALSE(keys[0].ctrl_break);

    // Played: any key of that step ends the scroller with it, a key one
    // frame later only a step after; then the fade and the end, the key
    // still waiting.
    auto run = [](uint32_t frame) {
        host::HeadlessOptions h;
        h.keys = {{frame, ' ', 0x39, false}};
        // An upper limit, so a key without effect ends in a wrong frame count and not in an
        // endless run.
        h.max_frames = 20000;
        // A stream without a buffer discards whatever is written to it.
        std::ostream quiet(nullptr);
        return host::run_headless(h, nullptr, quiet);
    };
    const host::HeadlessResult at_end = run(keys[0].frame);
    EXPECT_EQ(at_end.exit_code, 0);
    EXPECT_EQ(at_end.keys_waiting, 1);
    // 4845 + 64 = 4909, the length of a whole show that other tests here use.
    EXPECT_EQ(at_end.frames, keys[0].frame + 64);
    // Frame 4838 is the first of the same step, so the key ends the run at the same frame.
    EXPECT_EQ(run(keys[0].frame - 7).frames, at_end.frames);
    // Frame 4846 belongs to the next step, which runs 8 frames longer: 4917 in all.
    EXPECT_EQ(run(keys[0].frame + 1).frames, at_end.frames + 8);
}

TEST(RecordKeys, TheScriptDeliversEachFramesKeysInListOrder) {
    // The keyboard is state shared by the whole process, so keys left by an earlier test have to
    // go first.
    pc::reset();
    // The entries are out of order by frame, and two share frame 3. Those two must arrive as
    // listed, 'b' before 'c', even though the key for frame 2 stands between them.
    const host::KeyScript script({{3, 'b', 0x30, false}, {2, 'a', 0x1E, false}, {3, 'c', 0x2E, false}});
    script.deliver(1);
    EXPECT_EQ(pc::keys_waiting(), 0);
    script.deliver(2);
    script.deliver(3);
    ASSERT_EQ(pc::keys_waiting(), 3);
    EXPECT_EQ(pc::read_key(), 'a');
    EXPECT_EQ(pc::read_key(), 'b');
    EXPECT_EQ(pc::read_key(), 'c');
    // A Ctrl-Break sets the break at once.
    const host::KeyScript brk({{5, 0, 0, true}});
    brk.deliver(5);
    EXPECT_TRUE(pc::break_pending());
    // Clears the pending break, which would otherwise reach the next test that runs in this
    // process.
    pc::reset();
}

}  // namespace
