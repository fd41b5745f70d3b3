// zorvex.exe --record from the outside: what ffprobe and ffmpeg find in the
// files it writes, compared with the headless run's trace and frame dumps,
// and how it fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <future>
#include <map>
#include <span>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "file_tree.h"
#include "host/record/record.h"
#include "host/record/ffmpeg.h"
#include "host/record/pipeline.h"
#include "host/record/sound.h"
#include "host/scaler.h"
#include "host/tune.h"
#include "reference_scaler.h"

extern char** environ;

namespace {

const std::string kZorvex = std::string(ZORVEX_BINARY_DIR) + "/zorvex.exe";

// The size of a format's frames, as a decoded RGB picture.
struct Size {
    int w = 0;
    int h = 0;
    size_t bytes() const { return size_t(w) * size_t(h) * 3; }
};
Size size_of(host::VideoFormat format) {
    const host::VideoShape s = host::video_shape(format);
    return {s.width, s.height};
}
const Size kVideo = size_of(host::VideoFormat::Mp4);      // 960 x 600, pixels 5:6
const Size kSquare = size_of(host::VideoFormat::PngFolder);  // 960 x 720

std::vector<std::string> list(const std::string& dir) { return testing_support::list_names(dir); }
void remove_all(const std::string& p) { testing_support::remove_tree(p); }

bool exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const std::string& path, const std::string& text, mode_t mode = 0644) {
    std::ofstream(path, std::ios::binary) << text;
    ::chmod(path.c_str(), mode);
}

// Our environment with PATH replaced.
std::vector<std::string> environment_with_path(const std::string& path) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("PATH=", 0) != 0) env.push_back(*e);
    env.push_back("PATH=" + path);
    return env;
}

std::string find_on_path(const std::string& program) {
    std::istringstream dirs(std::getenv("PATH") ? std::getenv("PATH") : "");
    for (std::string d; std::getline(dirs, d, ':');)
        if (!d.empty() && ::access((d + "/" + program).c_str(), X_OK) == 0) return d + "/" + program;
    return "";
}

struct Result {
    int code = -1;
    std::string out;
    std::string err;
};

// Runs a program to its end, its output collected.
Result run(const std::vector<std::string>& args, std::vector<std::string> env = {}) {
    host::ChildProcess p;
    Result r;
    host::ChildProcess::Setup setup;
    setup.pipe_input = false;
    setup.pipe_output = true;
    setup.environment = std::move(env);
    const int e = p.start(args, setup);
    if (e != 0) {
        r.err = "cannot start " + args[0] + ": " + std::strerror(e);
        return r;
    }
    char buf[1 << 16];
    for (size_t n; (n = p.read_some(buf, sizeof buf)) > 0;) r.out.append(buf, n);
    r.code = p.wait();
    r.err = p.error_output();
    return r;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// ffprobe's key=value lines for the streams of a file.
std::map<std::string, std::string> probe(const std::string& file) {
    Result r = run({"ffprobe", "-v", "error", "-count_frames", "-show_entries",
                    "stream=codec_type,codec_name,pix_fmt,width,height,sample_aspect_ratio,display_aspect_ratio,"
                    "color_space,r_frame_rate,nb_read_frames",
                    "-of",
                    "default=noprint_wrappers=1", "file:" + file});
    std::map<std::string, std::string> v;
    int streams = 0;
    for (const std::string& l : lines(r.out)) {
        const size_t eq = l.find('=');
        if (eq == std::string::npos) continue;
        if (l.compare(0, eq, "codec_type") == 0) ++streams;
        v[l.substr(0, eq)] = l.substr(eq + 1);
    }
    v["streams"] = std::to_string(streams);
    return v;
}

// Decodes the given video frames (0-based) of a file to RGB, in order.
std::vector<std::vector<uint8_t>> decode_frames(const std::string& file, const std::vector<int>& indices,
                                                Size size) {
    std::string select;
    for (int i : indices) {
        if (!select.empty()) select += '+';
        select += "eq(n\\,";
        select += std::to_string(i);
        select += ')';
    }
    Result r = run({"ffmpeg", "-v", "error", "-nostdin", "-i", "file:" + file, "-vf", "select=" + select,
                    "-fps_mode", "passthrough", "-f", "rawvideo", "-pix_fmt", "rgb24", "pipe:1"});
    std::vector<std::vector<uint8_t>> frames;
    for (size_t at = 0; at + size.bytes() <= r.out.size(); at += size.bytes())
        frames.emplace_back(r.out.begin() + long(at), r.out.begin() + long(at + size.bytes()));
    return frames;
}

// A frame dump (or any picture ffmpeg reads) as RGB at its own size.
std::vector<uint8_t> decode_picture(const std::string& file) {
    Result r = run({"ffmpeg", "-v", "error", "-nostdin", "-i", "file:" + file, "-f", "rawvideo", "-pix_fmt",
                    "rgb24", "pipe:1"});
    return std::vector<uint8_t>(r.out.begin(), r.out.end());
}

// A dump scaled as the recorder scales the screen to `size`.
std::vector<uint8_t> dump_as_video_frame(const std::string& file, Size size) {
    const std::vector<uint8_t> rgb = decode_picture(file);
    int w = 0, h = 0;
    if (rgb.size() == size_t(320) * 200 * 3) {
        w = 320;
        h = 200;
    } else if (rgb.size() == size_t(host::kTextPixelWidth) * host::kTextPixelHeight * 3) {
        w = host::kTextPixelWidth;
        h = host::kTextPixelHeight;
    } else {
        return {};
    }
    std::vector<uint8_t> out(size.bytes());
    reference::scale_rgb(rgb.data(), w, h, out.data(), size.w, size.h);
    return out;
}

// A video frame averaged over 2 x 2 blocks: the blocks over which yuv420p
// shares its colour, so what is left of a difference is the encoder's error.
std::vector<double> blocks(const std::vector<uint8_t>& f, Size size) {
    const int w = size.w, h = size.h;
    std::vector<double> out(size_t(w / 2) * (h / 2) * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                out[(size_t(y / 2) * (w / 2) + size_t(x / 2)) * 3 + size_t(c)] +=
                    f[(size_t(y) * w + size_t(x)) * 3 + size_t(c)] / 4.0;
    return out;
}

// Peak signal-to-noise ratio of two video frames, compared block by block.
double psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, Size size) {
    if (a.size() != size.bytes() || b.size() != size.bytes()) return 0;
    const std::vector<double> ba = blocks(a, size), bb = blocks(b, size);
    double sum = 0;
    for (size_t i = 0; i < ba.size(); ++i) sum += (ba[i] - bb[i]) * (ba[i] - bb[i]);
    const double mse = sum / double(ba.size());
    return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

// The given frames (0-based) of a 4:2:0 video of `size` as they lie in
// the file: planar Y, Cb, Cr, nothing converted.
std::vector<std::string> decode_yuv420(const std::string& file, const std::vector<int>& indices, Size size) {
    std::string select;
    for (int i : indices) {
        if (!select.empty()) select += '+';
        select += "eq(n\\,";
        select += std::to_string(i);
        select += ')';
    }
    Result r = run({"ffmpeg", "-v", "error", "-nostdin", "-i", "file:" + file, "-vf", "select=" + select,
                    "-fps_mode", "passthrough", "-f", "rawvideo", "-pix_fmt", "yuv420p", "pipe:1"});
    const size_t bytes = size_t(size.w) * size.h * 3 / 2;
    std::vector<std::string> frames;
    for (size_t at = 0; at + bytes <= r.out.size(); at += bytes) frames.push_back(r.out.substr(at, bytes));
    return frames;
}

// The brightness PSNR of a video frame's Y plane against a dump of mode
// 13h, each pixel 3 x 3, its BT.709 luma in limited range: what the
// encoder lost, since the recorder's own conversion is exact to rounding
// (and 4:2:0 colour leaves luma alone).
double luma_psnr(const std::string& yuv, const std::string& dump, Size size) {
    const std::vector<uint8_t> rgb = decode_picture(dump);
    if (rgb.size() != size_t(320) * 200 * 3 || yuv.size() < size_t(size.w) * size.h) return 0;
    const int scale = size.w / 320;
    double sum = 0;
    for (int y = 0; y < size.h; ++y)
        for (int x = 0; x < size.w; ++x) {
            const uint8_t* p = &rgb[(size_t(y / scale) * 320 + size_t(x / scale)) * 3];
            const double want = 16 + 219.0 / 255 * (0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2]);
            const double d = want - uint8_t(yuv[size_t(y) * size.w + size_t(x)]);
            sum += d * d;
        }
    const double mse = sum / (double(size.w) * size.h);
    return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

std::string dump_name(int frame) {
    char b[32];
    std::snprintf(b, sizeof b, "frame-%06d.png", frame);
    return b;
}

class Recording : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/zorvex-record-e2e-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        ASSERT_FALSE(find_on_path("ffmpeg").empty()) << "ffmpeg is needed (setup.sh installs it)";
    }
    void TearDown() override { remove_all(dir_); }

    std::string path(const std::string& name) const { return dir_ + "/" + name; }

    // The headless run with the same keys: its trace, and dumps of `frames`.
    std::vector<std::string> headless(const std::string& keys, const std::string& frames) {
        Result r = run({kZorvex, "--headless", "--keys", keys, "--trace", path("trace.txt"), "--dump-frames",
                        path("dumps"), "--frames", frames});
        EXPECT_EQ(r.code, 0) << r.err;
        std::vector<std::string> t = lines(read_file(path("trace.txt")));
        if (!t.empty()) t.pop_back();  // the exit line
        return t;
    }

    // A folder on PATH with a stand-in for ffmpeg: a shell script.
    std::vector<std::string> fake_ffmpeg(const std::string& script) {
        const std::string bin = path("bin");
        ::mkdir(bin.c_str(), 0755);
        write_file(bin + "/ffmpeg", "#!/bin/sh\n" + script + "\n", 0755);
        return environment_with_path(bin + ":/usr/bin:/bin");
    }

    std::string dir_;
};

// The end of a stand-in that does ffmpeg's work: it reports `frames`
// frames encoded on the progress descriptor and leaves something in its
// output file (the last argument, after "file:").
std::string reports_done(int frames) {
    return "printf 'frame=" + std::to_string(frames) +
           "\\nprogress=end\\n' >&3\nfor a; do out=$a; done\necho video > \"${out#file:}\"";
}

TEST_F(Recording, Mp4HoldsEveryFrameOfTheRunAtTheVgaRate) {
    const std::vector<int> checked = {1, 200, 380};
    const std::vector<std::string> trace = headless("400:space", "1-2,199-201,379-381");
    ASSERT_GT(trace.size(), 381u) << "the show should run past frame 381 with a key at frame 400";

    const std::string video = path("show.mp4");
    Result r = run({kZorvex, "--record", video, "--keys", "400:space"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("recorded " + std::to_string(trace.size()) + " frames"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\r'), std::string::npos) << "no in-place updates when standard error is no terminal";
    // Nothing else is left beside the video.
    EXPECT_EQ(list(dir_), (std::vector<std::string>{"dumps", "show.mp4", "trace.txt"}));

    auto p = probe(video);
    EXPECT_EQ(p["streams"], "1");  // no audio
    EXPECT_EQ(p["codec_name"], "h264");
    EXPECT_EQ(p["pix_fmt"], "yuv420p");
    EXPECT_EQ(p["color_space"], "bt709");
    EXPECT_EQ(p["nb_read_frames"], std::to_string(trace.size()));
    // 320 x 200 three times over, each pixel 5:6, shown at 4:3.
    EXPECT_EQ(p["width"], "960");
    EXPECT_EQ(p["height"], "600");
    EXPECT_EQ(p["sample_aspect_ratio"], "5:6");
    EXPECT_EQ(p["display_aspect_ratio"], "4:3");
    const std::string rate = p["r_frame_rate"];
    const double num = std::atof(rate.c_str()), den = std::atof(rate.substr(rate.find('/') + 1).c_str());
    EXPECT_NEAR(num / den, 70.0863, 0.00005) << rate;
    EXPECT_EQ(num * 359200.0, den * 25175000.0) << rate << " is not 25175000/359200";

    // Video frame n - 1 shows trace frame n: it is close to that frame's
    // dump and further from the frames beside it (where those differ).
    std::vector<int> indices;
    for (int n : checked) indices.push_back(n - 1);
    const auto frames = decode_frames(video, indices, kVideo);
    ASSERT_EQ(frames.size(), checked.size());
    for (size_t i = 0; i < checked.size(); ++i) {
        const int n = checked[i];
        SCOPED_TRACE("frame " + std::to_string(n));
        const auto own = dump_as_video_frame(path("dumps/" + dump_name(n)), kVideo);
        ASSERT_EQ(own.size(), kVideo.bytes());
        const double own_psnr = psnr(frames[i], own, kVideo);
        EXPECT_GT(own_psnr, 36.0);
        for (int other : {n - 1, n + 1}) {
            if (other < 1) continue;
            const auto near = dump_as_video_frame(path("dumps/" + dump_name(other)), kVideo);
            if (near == own) continue;
            EXPECT_GT(own_psnr, psnr(frames[i], near, kVideo)) << "closer to frame " << other;
        }
    }
}

TEST_F(Recording, TheEncoderGetsTheDumpsAsEvenThreeByThreePixels) {
    // A stand-in ffmpeg keeps what comes through the pipe: 4:2:0 frames of
    // 960 x 600, each exactly the frame's dump scaled and converted, and in
    // mode 13h every pixel 3 x 3 of one value.
    const std::vector<std::string> trace = headless("400:space", "1,60");
    const std::string raw = path("frames.yuv");
    Result r = run({kZorvex, "--record", path("show.mp4"), "--keys", "400:space", "--max-frames", "60"},
                   fake_ffmpeg("tee '" + raw + "' | '" + find_on_path("ffmpeg") + "' \"$@\""));
    ASSERT_EQ(r.code, 3) << r.err;
    const std::string frames = read_file(raw);
    const host::VideoShape shape = host::video_shape(host::VideoFormat::Mp4);
    const size_t frame = host::frame_bytes(shape);
    ASSERT_EQ(frames.size(), 60 * frame);
    for (int n : {1, 60}) {
        SCOPED_TRACE("frame " + std::to_string(n));
        const std::vector<uint8_t> rgb = decode_picture(path("dumps/" + dump_name(n)));
        const int w = n == 1 ? host::kTextPixelWidth : 320, h = n == 1 ? host::kTextPixelHeight : 200;
        ASSERT_EQ(rgb.size(), size_t(w) * h * 3);
        std::vector<uint32_t> words(size_t(w) * h), scaled(size_t(shape.width) * shape.height);
        for (size_t i = 0; i < words.size(); ++i)
            words[i] = 0xFF000000u | uint32_t(rgb[i * 3]) << 16 | uint32_t(rgb[i * 3 + 1]) << 8 | rgb[i * 3 + 2];
        host::scale_xrgb(words.data(), w, h, scaled.data(), shape.width, shape.height);
        std::vector<uint8_t> want(frame);
        host::xrgb_to_yuv420(scaled.data(), shape.width, shape.height, want.data());
        const std::string got = frames.substr(size_t(n - 1) * frame, frame);
        size_t diff = 0, first = 0;
        for (size_t i = 0; i < frame; ++i)
            if (want[i] != uint8_t(got[i]) && diff++ == 0) first = i;
        EXPECT_EQ(diff, 0u) << "first at " << first << ": " << int(want[first]) << " vs " << int(uint8_t(got[first]));
    }
    const uint8_t* luma = reinterpret_cast<const uint8_t*>(frames.data()) + 59 * frame;
    int uneven = 0;
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 960; ++x)
            if (luma[size_t(y) * 960 + x] != luma[size_t(y / 3 * 3) * 960 + x / 3 * 3]) ++uneven;
    EXPECT_EQ(uneven, 0);
}

// --record-quality small makes the whole show a video for chats: at most
// 8 MB at 33 dB or more. The MP4 is the whole show (about 17 s here); VP9
// takes four times as long, so the WebM is its first 350 frames (the
// wipe, the reveal, the scroller with its stars) at the same rate, 8 MB
// for 4909 frames, and the benchmark records the whole show
// (bench/record_bench.cpp).
TEST_F(Recording, SmallIsAVideoForChats) {
    constexpr int kShowFrames = 4909;
    constexpr double kShowBytes = 8e6;
    struct Case {
        std::string name;
        int frames;  // 0: the whole show
    } cases[] = {{"small.mp4", 0}, {"small.webm", 350}};
    // Mode 13h's frames, every 50th from the reveal to the fade's end.
    std::vector<int> checked;
    std::string dumps;
    for (int n = 20; n <= kShowFrames; n += n < 400 || n > 4800 ? 15 : 150) {
        checked.push_back(n);
        if (!dumps.empty()) dumps += ',';
        dumps += std::to_string(n);
    }
    headless("4840:space", dumps);  // the key --record presses: the whole show
    // Both at once: the test takes as long as the MP4.
    std::vector<std::future<Result>> runs;
    for (const Case& c : cases) {
        std::vector<std::string> args = {kZorvex, "--record", path(c.name), "--record-quality", "small"};
        if (c.frames) {
            args.push_back("--max-frames");
            args.push_back(std::to_string(c.frames));
        }
        runs.push_back(std::async(std::launch::async, [args] { return run(args); }));
    }
    for (size_t k = 0; k < std::size(cases); ++k) {
        const Case& c = cases[k];
        SCOPED_TRACE(c.name);
        const std::string video = path(c.name);
        Result r = runs[k].get();
        ASSERT_EQ(r.code, c.frames ? 3 : 0) << r.err;
        const int frames = c.frames ? c.frames : kShowFrames;
        EXPECT_EQ(probe(video)["nb_read_frames"], std::to_string(frames));
        struct stat st {};
        ASSERT_EQ(::stat(video.c_str(), &st), 0);
        EXPECT_LE(double(st.st_size), kShowBytes * frames / kShowFrames) << st.st_size << " bytes";
        std::vector<int> indices, shown;
        for (int n : checked) {
            if (n > frames) break;
            indices.push_back(n - 1);
            shown.push_back(n);
        }
        const std::vector<std::string> yuv = decode_yuv420(video, indices, kVideo);
        ASSERT_EQ(yuv.size(), shown.size());
        for (size_t i = 0; i < shown.size(); ++i)
            EXPECT_GE(luma_psnr(yuv[i], path("dumps/" + dump_name(shown[i])), kVideo), 33.0) << "frame " << shown[i];
    }
}

// The sound beside the frames: a click of 1 ms at the first sample of a
// known frame, in a quiet 440 Hz tone, through the recorder's own writer
// into ffmpeg. Decoded from the file, the click starts at that frame's time
// and the sound lasts as long as the frames.
class ClickAtFrame final : public host::FrameSound {
public:
    explicit ClickAtFrame(uint32_t at) : at_(at) {}
    void samples(uint32_t frame, std::vector<int16_t>& stereo) override {
        const uint64_t first = host::first_sample_of_frame(frame);
        for (size_t i = 0; i < stereo.size() / 2; ++i) {
            const double t = double(first + i) / host::kSampleRate;
            int16_t v = int16_t(1000 * std::sin(2 * M_PI * 440 * t));
            if (frame == at_ && i < 48) v = (i / 6) % 2 ? -30000 : 30000;
            stereo[2 * i] = stereo[2 * i + 1] = v;
        }
    }

private:
    uint32_t at_;
};

TEST_F(Recording, TheSoundOfAFrameIsHeardWithIt) {
    constexpr int kFrames = 140, kClick = 71;
    // Samples per frame: 684 or 685, none lost over any run.
    EXPECT_EQ(host::first_sample_of_frame(1), 0u);
    // 125875 frames last exactly 1796 s (the rate is 125875/1796).
    EXPECT_EQ(host::first_sample_of_frame(125876), 1796u * 48000);
    EXPECT_EQ(host::first_sample_of_frame(2), 684u);  // 684.87 samples a frame, the fraction carried on
    for (uint64_t n : {1u, 2u, 100u, 4909u, 1000000u})
        EXPECT_TRUE(host::samples_in_frame(n) == 684 || host::samples_in_frame(n) == 685) << n;
    const host::VideoShape shape = host::video_shape(host::VideoFormat::Mp4);
    struct Case {
        std::string name;
        host::VideoFormat format;
        std::string codec;
        double off_s;  // how far the file may put the frame from its sound
    } cases[] = {
        {"sound.mp4", host::VideoFormat::Mp4, "aac", 0.001},
        // ffmpeg's WebM puts every frame 7 ms after its sound: Opus's 6.5 ms
        // of lead-in, rounded to the file's milliseconds, half a frame.
        {"sound.webm", host::VideoFormat::Webm, "opus", 0.008},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string video = path(c.name);
        host::ChildProcess ffmpeg;
        host::ChildProcess::Setup setup;
        setup.pipe_sound = true;
        setup.progress_file = true;  // as the recorder runs it: ffmpeg writes its progress there
        ASSERT_EQ(ffmpeg.start(host::ffmpeg_arguments(c.format, shape, host::RecordQuality::Fast, video, true), setup),
                  0);
        ClickAtFrame click(kClick);
        host::FrameWriter writer(ffmpeg, &click);
        std::vector<uint8_t> frame(host::frame_bytes(shape), 128);
        for (int n = 1; n <= kFrames; ++n) {
            std::fill(frame.begin(), frame.begin() + shape.width * shape.height, uint8_t(16 + n));
            ASSERT_TRUE(writer.write(frame.data(), frame.size())) << ffmpeg.error_output();
        }
        ffmpeg.close_input();
        ASSERT_EQ(ffmpeg.wait(), 0) << ffmpeg.error_output();

        Result r = run({"ffprobe", "-v", "error", "-show_entries",
                        "stream=codec_type,codec_name,sample_rate,channels,duration", "-of", "compact",
                        "file:" + video});
        EXPECT_NE(r.out.find("codec_name=" + c.codec + "|codec_type=audio|sample_rate=48000|channels=2"),
                  std::string::npos)
            << r.out;
        // The frames' times as the file holds them: frame n - 1 at (n - 1) / 70.0863 s.
        r = run({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", "packet=pts_time", "-of",
                 "csv=p=0", "file:" + video});
        std::vector<double> times;
        for (const std::string& l : lines(r.out)) times.push_back(std::atof(l.c_str()));
        std::sort(times.begin(), times.end());
        ASSERT_EQ(times.size(), size_t(kFrames));
        const double frame_time = times[kClick - 1];
        EXPECT_NEAR(frame_time, (kClick - 1) / 70.0863, c.off_s);
        // The sound, decoded from its first sample's time in the file: where
        // the click begins (the first sample at half its height: the
        // encoder's ringing before it stays lower).
        r = run({"ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries", "frame=pts_time", "-of",
                 "csv=p=0", "-read_intervals", "%+#1", "file:" + video});
        const double sound_start = std::atof(r.out.c_str());
        r = run({"ffmpeg", "-v", "error", "-nostdin", "-i", "file:" + video, "-map", "0:a", "-f", "s16le", "-ac", "1",
                 "pipe:1"});
        const size_t samples = r.out.size() / 2;
        const int16_t* pcm = reinterpret_cast<const int16_t*>(r.out.data());
        size_t onset = 0;
        while (onset < samples && std::abs(pcm[onset]) < 15000) ++onset;
        ASSERT_LT(onset, samples) << "no click heard: " << r.err;
        EXPECT_NEAR(sound_start + double(onset) / host::kSampleRate, frame_time, c.off_s)
            << "the click is heard off its frame";
        // As long as the frames, give or take one block of the encoder.
        const double frames_seconds = kFrames / 70.0863;
        EXPECT_NEAR(double(samples) / host::kSampleRate, frames_seconds, 1024.0 / host::kSampleRate);
    }
}

// ---- The tune as a recording's sound

// A Protracker module of the test's own: a quiet tone held from the first
// row (a looped square of 32 samples) and, on row `click_row`, a click (one
// loud square cycle of 64 samples, 3.9 ms at C-3) on a channel of its own.
// At the default speed 6 and 125 beats a minute a row is 6 ticks of 960
// samples at 48 kHz, so the click begins at sample 5760 x click_row of the
// show's sound.
std::string click_module(int click_row) {
    std::string m(1084, '\0');
    m.replace(0, 10, "click test");
    const auto sample = [&](int i, int words, int volume, int loop_words) {
        const size_t at = size_t(20 + 30 * i);
        m[at + 22] = char(words >> 8), m[at + 23] = char(words & 0xff);
        m[at + 25] = char(volume);
        m[at + 28] = char(loop_words >> 8), m[at + 29] = char(loop_words & 0xff);
    };
    sample(0, 16, 16, 16);  // the tone: 32 bytes, looped whole, volume 16 of 64
    sample(1, 32, 64, 1);   // the click: 64 bytes, not looped, full volume
    for (int i = 2; i < 31; ++i) sample(i, 0, 0, 1);
    m[950] = 1;  // the song: pattern 0 once
    m[951] = 127;
    m.replace(1080, 4, "M.K.");
    std::string pattern(64 * 4 * 4, '\0');
    const auto note = [&](int row, int channel, int sample_number) {
        constexpr int kPeriodC3 = 214;
        char* cell = &pattern[size_t((row * 4 + channel) * 4)];
        cell[0] = char((sample_number & 0xf0) | (kPeriodC3 >> 8));
        cell[1] = char(kPeriodC3 & 0xff);
        cell[2] = char((sample_number & 0x0f) << 4);
    };
    note(0, 0, 1);
    note(click_row, 1, 2);
    m += pattern;
    for (int i = 0; i < 32; ++i) m += char(i < 16 ? 0x60 : 0xa0);
    for (int i = 0; i < 64; ++i) m += char(i < 32 ? 0x7f : 0x80);
    return m;
}

// A recording's sound decoded to mono, and where its first sample lies on
// the file's clock.
struct DecodedSound {
    double start_s = 0;
    std::vector<int16_t> mono;
    // The root mean square of `count` samples from the file's time `at_s`.
    double level(double at_s, size_t count) const {
        const long first = std::lround((at_s - start_s) * host::kSampleRate);
        double sum = 0;
        for (size_t i = 0; i < count; ++i) {
            const long k = first + long(i);
            const double v = k >= 0 && size_t(k) < mono.size() ? mono[size_t(k)] : 0;
            sum += v * v;
        }
        return std::sqrt(sum / double(count));
    }
};
DecodedSound decode_sound(const std::string& file) {
    DecodedSound d;
    Result r = run({"ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries", "frame=pts_time", "-of",
                    "csv=p=0", "-read_intervals", "%+#1", "file:" + file});
    d.start_s = std::atof(r.out.c_str());
    r = run({"ffmpeg", "-v", "error", "-nostdin", "-i", "file:" + file, "-map", "0:a", "-f", "s16le", "-ac", "1",
             "pipe:1"});
    d.mono.resize(r.out.size() / 2);
    std::memcpy(d.mono.data(), r.out.data(), d.mono.size() * 2);
    return d;
}

// The video frames' times as the file holds them, in order.
std::vector<double> frame_times(const std::string& file) {
    Result r = run({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", "packet=pts_time", "-of",
                    "csv=p=0", "file:" + file});
    std::vector<double> times;
    for (const std::string& l : lines(r.out)) times.push_back(std::atof(l.c_str()));
    std::sort(times.begin(), times.end());
    return times;
}

// The retrace whose samples hold sample `sample` of the show's sound.
uint32_t frame_of_sample(uint64_t sample) {
    uint32_t n = 1;
    while (host::first_sample_of_frame(n + 1) <= sample) ++n;
    return n;
}

// The tune of a recording, from the file: as long as its frames, a click
// heard at its frame's time and the fade of the picture's end in the sound.
// Where a click begins in a mono sound: the first sample at half the
// loudest one's height (the tone stays far lower, an encoder's ringing
// before the click lower too).
size_t onset_of_click(const std::vector<int16_t>& mono) {
    int peak = 0;
    for (int16_t v : mono) peak = std::max(peak, std::abs(int(v)));
    size_t onset = 0;
    while (onset < mono.size() && std::abs(int(mono[onset])) * 2 < peak) ++onset;
    return onset;
}

// The show's sound as the player renders it for every host, the first
// `frames` retraces under a palette that stays, mixed to mono as ffmpeg
// mixes it.
std::vector<int16_t> played_mono(const std::string& module, uint32_t frames) {
    std::string error;
    auto player = host::TunePlayer::load(std::span(reinterpret_cast<const uint8_t*>(module.data()), module.size()),
                                         error);
    EXPECT_TRUE(player) << error;
    std::vector<int16_t> mono;
    if (!player) return mono;
    const std::vector<uint8_t> dac(768, 42);
    for (uint32_t n = 1; n <= frames; ++n)
        for (std::span<const int16_t> s = player->frame(n, dac.data()); s.size() >= 2; s = s.subspan(2))
            mono.push_back(int16_t((int(s[0]) + int(s[1])) / 2));
    return mono;
}

TEST_F(Recording, TheTuneIsHeardInStepWithTheFramesAndFadesWithThePicture) {
    constexpr int kClickRow = 30;
    constexpr uint64_t kClickSample = 5760 * kClickRow;  // 3.6 s in, within retrace 253
    const std::string tune = path("click.mod");
    write_file(tune, click_module(kClickRow));
    // The player brings a note in over a millisecond or so: the click
    // reaches half its height a little after its row begins, in the
    // frame that row falls in.
    const uint64_t click_sample = onset_of_click(played_mono(click_module(kClickRow), 260));
    const uint32_t click_frame = frame_of_sample(click_sample);
    ASSERT_EQ(click_frame, frame_of_sample(kClickSample)) << "at sample " << click_sample;
    // The fade's retraces, where the palette steps down frame by frame
    // after the key: from the trace's palette column.
    Result r = run({kZorvex, "--headless", "--keys", "400:space", "--trace", path("trace.txt")});
    ASSERT_EQ(r.code, 0) << r.err;
    std::vector<std::string> trace = lines(read_file(path("trace.txt")));
    trace.pop_back();  // the exit line
    const uint32_t frames = uint32_t(trace.size());
    const auto palette = [&](uint32_t n) { return trace[n - 1].substr(trace[n - 1].rfind(' ') + 1); };
    uint32_t fade_first = 0, fade_last = 0;
    for (uint32_t n = 401; n <= frames; ++n)
        if (palette(n) != palette(n - 1)) {
            if (!fade_first) fade_first = n;
            fade_last = n;
        }
    ASSERT_GT(fade_last, fade_first + 30) << "no fade found in the trace";
    ASSERT_LT(click_frame + 100, fade_first);

    struct Case {
        std::string name;
        std::string codec;
        double off_s;      // how far the file may put a frame from its sound
        size_t block;      // the encoder's block of samples
    } cases[] = {
        {"tune.mp4", "aac", 0.001, 1024},
        // ffmpeg's WebM puts every frame 7 ms after its sound (Opus's
        // lead-in, rounded to the file's milliseconds).
        {"tune.webm", "opus", 0.008, 960},
    };
    std::vector<std::future<Result>> runs;
    for (const Case& c : cases)
        runs.push_back(std::async(std::launch::async, [&, c] {
            return run({kZorvex, "--record", path(c.name), "--keys", "400:space", "--tune", tune});
        }));
    for (size_t k = 0; k < std::size(cases); ++k) {
        const Case& c = cases[k];
        SCOPED_TRACE(c.name);
        const std::string video = path(c.name);
        r = runs[k].get();
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_NE(r.err.find("recorded " + std::to_string(frames) + " frames (6.69 s at 70.0863 Hz, with the tune)"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(probe(video)["streams"], "2");
        Result a = run({"ffprobe", "-v", "error", "-select_streams", "a", "-show_entries",
                        "stream=codec_name,sample_rate,channels", "-of", "compact", "file:" + video});
        EXPECT_EQ(a.out, "stream|codec_name=" + c.codec + "|sample_rate=48000|channels=2\n");
        const std::vector<double> times = frame_times(video);
        ASSERT_EQ(times.size(), size_t(frames));
        const DecodedSound sound = decode_sound(video);

        // As long as the frames, within one block of the encoder, on the
        // file's clock too.
        EXPECT_NEAR(double(sound.mono.size()), double(host::first_sample_of_frame(frames + 1)), double(c.block));
        EXPECT_NEAR(sound.start_s + double(sound.mono.size()) / host::kSampleRate, times.back() + 1 / 70.0863,
                    double(c.block) / host::kSampleRate);

        // The click heard where the player put it, on the frame's time.
        const size_t onset = onset_of_click(sound.mono);
        ASSERT_LT(onset, sound.mono.size());
        const double heard_s = sound.start_s + double(onset) / host::kSampleRate;
        const double due_s = times[click_frame - 1] +
                             double(click_sample - host::first_sample_of_frame(click_frame)) / host::kSampleRate;
        EXPECT_NEAR(heard_s, due_s, c.off_s) << "the click is heard off its frame " << click_frame;
        EXPECT_GT(heard_s, times[click_frame - 1] - c.off_s);
        EXPECT_LT(heard_s, times[click_frame] + c.off_s);

        // The fade: the tone at its full level up to the fade, half as loud
        // halfway through, falling all the way, silent at the end.
        const auto level = [&](uint32_t n) { return sound.level(times[n - 1], host::samples_in_frame(n)); };
        double full = 0;
        for (uint32_t n = fade_first - 100; n < fade_first; ++n) full += level(n) / 100;
        ASSERT_GT(full, 300) << "no tone heard";
        EXPECT_NEAR(level(fade_first - 1), full, full * 0.1);
        const uint32_t quarter = (fade_last - fade_first) / 4;
        const double l1 = level(fade_first + quarter), l2 = level(fade_first + 2 * quarter),
                     l3 = level(fade_first + 3 * quarter);
        EXPECT_GT(l1, l2);
        EXPECT_GT(l2, l3);
        EXPECT_NEAR(l2 / full, 0.5, 0.15) << "halfway through the fade";
        EXPECT_LT(level(frames), full * 0.02) << "the last frame is not silent";
    }
}

// Which tune a recording carries: the intro's own, none when muted, none in
// a GIF; a tune file that cannot be played is refused before anything is
// written.
TEST_F(Recording, ARecordingCarriesTheIntrosTuneUnlessMutedOrAGif) {
    const std::string tune = path("click.mod");
    write_file(tune, click_module(30));
    write_file(path("notes.txt"), "no module");
    // An intro of its own with the tune packed in.
    ::mkdir(path("intro").c_str(), 0755);
    Result r = run({std::string(ZORVEX_BINARY_DIR) + "/zorvex-pack", "--picture",
                    std::string(ZORVEX_SOURCE_DIR) + "/assets/picture.gif", "--text",
                    std::string(ZORVEX_SOURCE_DIR) + "/assets/scroll.txt", "--tune", tune, "--out",
                    path("intro/zorvex.exe")});
    ASSERT_EQ(r.code, 0) << r.err;
    struct Case {
        std::string name;
        std::string program;
        std::vector<std::string> more;
        int code;
        std::string audio;  // the sound stream's codec; empty: none
        std::string said;   // in the run's lines
    } cases[] = {
        {"own.mp4", path("intro/zorvex.exe"), {}, 3, "aac", "with the tune"},
        {"own.webm", path("intro/zorvex.exe"), {}, 3, "opus", "with the tune"},
        {"muted.mp4", path("intro/zorvex.exe"), {"--mute"}, 3, "", "stopped after frame 40"},
        {"muted-file.mp4", kZorvex, {"--tune", tune, "--mute"}, 3, "", "stopped after frame 40"},
        {"none.mp4", kZorvex, {}, 3, "", "stopped after frame 40"},
        {"tune.gif", kZorvex, {"--tune", tune}, 3, "", "every second frame kept in the GIF"},
        {"bad.mp4", kZorvex, {"--tune", path("notes.txt")}, 1, "",
         "zorvex: cannot play " + path("notes.txt") + ": the tune is not a MOD, S3M, XM or IT module\n"},
    };
    std::vector<std::future<Result>> runs;
    for (const Case& c : cases) {
        std::vector<std::string> args = {c.program, "--record", path(c.name), "--max-frames", "40"};
        args.insert(args.end(), c.more.begin(), c.more.end());
        runs.push_back(std::async(std::launch::async, [args] { return run(args); }));
    }
    for (size_t k = 0; k < std::size(cases); ++k) {
        const Case& c = cases[k];
        SCOPED_TRACE(c.name);
        r = runs[k].get();
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
        if (c.code == 1) {
            EXPECT_EQ(r.err, c.said);
            EXPECT_FALSE(exists(path(c.name)));
            continue;
        }
        EXPECT_EQ(r.err.find("with the tune") != std::string::npos, !c.audio.empty()) << r.err;
        EXPECT_EQ(probe(path(c.name))["streams"], c.audio.empty() ? "1" : "2");
        if (c.audio.empty()) continue;
        Result a = run({"ffprobe", "-v", "error", "-select_streams", "a", "-show_entries", "stream=codec_name", "-of",
                        "csv=p=0", "file:" + path(c.name)});
        EXPECT_EQ(a.out, c.audio + "\n");
        // The intro's own tune, in the sound: the tone, not silence.
        const DecodedSound sound = decode_sound(path(c.name));
        EXPECT_GT(sound.level(0.2, 4800), 300);
    }
}

TEST_F(Recording, OtherFormats) {
    // A short run: the first 40 frames (the limit ends it with exit code 3).
    const std::vector<std::string> trace = headless("400:space", "1-40");
    struct Case {
        std::string name;
        std::string codec;
        int frames;  // in the file
        Size size;
        std::string sample_aspect;
    } cases[] = {
        {"show.webm", "vp9", 40, kVideo, "5:6"},
        {"show.gif", "gif", 20, kSquare, "1:1"},  // every second frame
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Result r = run({kZorvex, "--record", path(c.name), "--keys", "400:space", "--max-frames", "40"});
        EXPECT_EQ(r.code, 3) << r.err;
        EXPECT_NE(r.err.find("stopped after frame 40"), std::string::npos) << r.err;
        auto p = probe(path(c.name));
        EXPECT_EQ(p["codec_name"], c.codec);
        EXPECT_EQ(p["streams"], "1");
        EXPECT_EQ(p["nb_read_frames"], std::to_string(c.frames));
        EXPECT_EQ(p["width"], std::to_string(c.size.w));
        EXPECT_EQ(p["height"], std::to_string(c.size.h));
        if (c.sample_aspect != "1:1") {
            EXPECT_EQ(p["sample_aspect_ratio"], c.sample_aspect);
            EXPECT_EQ(p["display_aspect_ratio"], "4:3");
        }
    }
    // The GIF's delays: 2 or 3 hundredths each, together the run's length.
    const std::string gif = read_file(path("show.gif"));
    std::vector<int> delays;
    for (size_t at = gif.find("\x21\xF9\x04"); at != std::string::npos; at = gif.find("\x21\xF9\x04", at + 1))
        delays.push_back(uint8_t(gif[at + 4]) | uint8_t(gif[at + 5]) << 8);
    ASSERT_EQ(delays.size(), 20u);
    int total = 0;
    for (int d : delays) {
        EXPECT_TRUE(d == 2 || d == 3) << d;
        total += d;
    }
    EXPECT_NEAR(total, 40 / 70.0863 * 100, 1.5);
}

TEST_F(Recording, PngFolderHoldsTheScaledFramesNamedAsTheDumps) {
    const std::vector<std::string> trace = headless("400:space", "1-30");
    Result r = run({kZorvex, "--record", path("frames.png"), "--keys", "400:space", "--max-frames", "30"});
    ASSERT_EQ(r.code, 3) << r.err;
    std::vector<std::string> expected;
    for (int n = 1; n <= 30; ++n) expected.push_back(dump_name(n));
    EXPECT_EQ(list(path("frames.png")), expected);
    // Lossless: each file is exactly the scaled dump of the same frame.
    for (int n : {1, 13, 14, 30}) {
        SCOPED_TRACE(n);
        const auto frame = decode_picture(path("frames.png/" + dump_name(n)));
        EXPECT_EQ(frame.size(), kSquare.bytes());
        EXPECT_TRUE(frame == dump_as_video_frame(path("dumps/" + dump_name(n)), kSquare));
    }
}

TEST_F(Recording, NamesThatLookLikeOptionsProtocolsOrPatterns) {
    for (const std::string name : {"-y.mp4", "pipe:1.mp4", "100%d.mp4", "two words.mp4"}) {
        SCOPED_TRACE(name);
        Result r = run({kZorvex, "--record", path(name), "--max-frames", "5"});
        EXPECT_EQ(r.code, 3) << r.err;
        EXPECT_EQ(probe(path(name))["nb_read_frames"], "5");
    }
    EXPECT_EQ(list(dir_), (std::vector<std::string>{"-y.mp4", "100%d.mp4", "pipe:1.mp4", "two words.mp4"}));
}

TEST_F(Recording, FailuresLeaveNothingUnderTheFilesName) {
    // An earlier recording under FILE's name stays as it was.
    struct Case {
        std::string label;
        std::string script;  // the stand-in ffmpeg; empty: no ffmpeg on PATH
        std::string says;
    } cases[] = {
        {"ffmpeg missing", "", "package 'ffmpeg'"},
        {"ffmpeg refuses", "echo \"Unknown encoder 'libx264'\" >&2; exit 1",
         "ffmpeg failed (exit status 1): Unknown encoder 'libx264'; nothing written to"},
        {"ffmpeg fails midway", "head -c 5000000 >/dev/null; echo 'Conversion failed!' >&2; exit 1",
         "ffmpeg failed (exit status 1): Conversion failed!"},
        {"ffmpeg killed", "kill -9 $$", "ffmpeg failed (ended by signal 9)"},
        {"ffmpeg reads all, then fails", "cat >/dev/null; echo 'No space left on device' >&2; exit 1",
         "ffmpeg failed (exit status 1): No space left on device"},
        // ffmpeg's words on a full disk: the system's reason, not the echoes.
        {"the disk fills", "cat > \"$0.taken\"\nfor a; do out=$a; done\n"
                           "echo 'av_interleaved_write_frame(): No space left on device' >&2\n"
                           "echo '    Last message repeated 35 times' >&2\n"
                           "echo \"Error writing trailer of $out: No space left on device\" >&2\n"
                           "echo \"Error closing file $out: No space left on device\" >&2\nexit 1",
         "zorvex: ffmpeg failed (exit status 1): No space left on device; nothing written to " + path("show.mp4")},
        {"ffmpeg's address is cut", "echo '[libx264 @ 0x55d0c4a2c300] broken preset' >&2; exit 1",
         "ffmpeg failed (exit status 1): libx264: broken preset;"},
        // Success is what ffmpeg reports, in a file that holds something.
        {"ffmpeg takes all, says nothing, exits 0", "cat > \"$0.taken\"",
         "ffmpeg ended (exit status 0) without saying that it had encoded the frames; nothing written to"},
        {"ffmpeg encodes fewer frames", "cat > \"$0.taken\"\n" + reports_done(12),
         "ffmpeg encoded 12 of the 30 frames it was given; nothing written to"},
        {"ffmpeg reports the frames, writes nothing",
         "cat > \"$0.taken\"\nprintf 'frame=30\\nprogress=end\\n' >&3",
         "ffmpeg said it encoded the frames but wrote nothing; nothing written to"},
        // A clean-up of the folder took the temporary from under ffmpeg:
        // said as such, not in ffmpeg's words, which would name FILE.
        {"the temporary removed, ffmpeg content",
         "cat > \"$0.taken\"\nfor a; do out=$a; done\nrm \"${out#file:}\"\nprintf 'frame=30\\nprogress=end\\n' >&3",
         "was removed while ffmpeg wrote it; nothing written to " + path("show.mp4")},
        {"the temporary removed, ffmpeg failing",
         "cat > \"$0.taken\"\nfor a; do out=$a; done\nrm \"${out#file:}\"\n"
         "echo \"Unable to re-open $out output file for shifting data\" >&2\nexit 1",
         "was removed while ffmpeg wrote it; nothing written to " + path("show.mp4")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        remove_all(path("bin"));
        const std::string video = path("show.mp4");
        write_file(video, "earlier recording");
        std::vector<std::string> env =
            c.script.empty() ? environment_with_path(path("no-ffmpeg-here")) : fake_ffmpeg(c.script);
        Result r = run({kZorvex, "--record", video, "--max-frames", "30"}, env);
        EXPECT_EQ(r.code, 1) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(lines(r.err).size(), 1u) << r.err;
        EXPECT_EQ(read_file(video), "earlier recording");
        std::vector<std::string> left = list(dir_);
        left.erase(std::remove(left.begin(), left.end(), "bin"), left.end());
        EXPECT_EQ(left, std::vector<std::string>{"show.mp4"});
    }
}

// ffmpeg 5 exits 0 when the end of its file cannot be written (the moov
// atom of an MP4, moved to the front): the recording must fail, not keep a
// file no player opens. A file size limit one byte short of the finished
// recording's makes that end fail and nothing else (the encoder makes the
// same bytes each time).
TEST_F(Recording, AFileFfmpegCouldNotFinishIsNotKept) {
    const std::string whole = path("whole.mp4");
    Result r = run({kZorvex, "--record", whole, "--max-frames", "30"});
    ASSERT_EQ(r.code, 3) << r.err;
    struct stat st {};
    ASSERT_EQ(::stat(whole.c_str(), &st), 0);
    ASSERT_GT(st.st_size, 1);

    struct rlimit size {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &size), 0);
    struct rlimit short_of_it = size;
    short_of_it.rlim_cur = rlim_t(st.st_size - 1);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &short_of_it), 0);
    const std::string video = path("short.mp4");
    r = run({kZorvex, "--record", video, "--max-frames", "30"});
    ::setrlimit(RLIMIT_FSIZE, &size);
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_NE(r.err.find("ffmpeg failed (exit status 1): File too large; nothing written to " + video),
              std::string::npos)
        << r.err;
    EXPECT_EQ(list(dir_), std::vector<std::string>{"whole.mp4"});
}

// ffmpeg's word is not enough: what it wrote is read back (ffprobe, or a
// PNG frame's header) before FILE's name is given to it.
TEST_F(Recording, WhatFfmpegWroteIsReadBackBeforeItIsKept) {
    const std::string real = find_on_path("ffmpeg");
    // Takes every frame and reports all 30 encoded, as ffmpeg would.
    auto takes_all = [](int encoded) {
        return "cat > \"$0.taken\"\nfor a; do out=${a#file:}; done\nprintf 'frame=" + std::to_string(encoded) +
               "\\nprogress=end\\n' >&3\n";
    };
    // The real ffmpeg on the frames, with `more` before its output.
    auto real_with = [&](const std::string& more) {
        return "cat > \"$0.taken\"\nfor a; do out=$a; done\nn=$#\ni=0\nfor a; do i=$((i+1)); [ $i -lt $n ] && "
               "set -- \"$@\" \"$a\"; done\nshift $n\n'" + real + "' \"$@\" " + more + " -y \"$out\" < \"$0.taken\" || exit 1\n"
               "printf 'frame=30\\nprogress=end\\n' >&3";
    };
    struct Case {
        std::string label;
        std::string name;    // FILE
        std::string script;  // the stand-in ffmpeg
        std::string says;
    } cases[] = {
        // Random bytes are refused for whatever ffprobe takes them for
        // (mostly nothing; now and then an MP3 or a lyrics file): no reason
        // is pinned.
        {"1000 random bytes as an MP4", "show.mp4", takes_all(30) + "head -c 1000 /dev/urandom > \"$out\"", ""},
        {"1000 random bytes as a WebM", "show.webm", takes_all(30) + "head -c 1000 /dev/urandom > \"$out\"", ""},
        {"1000 random bytes as a GIF", "show.gif", takes_all(15) + "head -c 1000 /dev/urandom > \"$out\"", ""},
        {"a WebM under an MP4's name", "show.mp4", takes_all(30) + "'" + real + "' -v error -f rawvideo -pixel_format yuv420p -video_size 960x600 "
                                        "-i \"$0.taken\" -c:v libvpx-vp9 -deadline realtime -cpu-used 8 -f webm -y \"$out\"",
         "it is not an MP4 file (ffprobe reads it as matroska,webm)"},
        {"an MP4 of a third of the frames", "show.mp4", real_with("-frames:v 10"),
         "it holds 10 of the 30 frames given"},
        {"a WebM of a third of the frames", "show.webm", real_with("-frames:v 10"),
         "it holds 10 of the 30 frames given"},
        {"an MP4 of other frames' size", "show.mp4", real_with("-s 320x200"), "its frames are 320x200, not 960x600"},
        {"PNG frames that are no PNG files", "frames.png",
         takes_all(30) + "for i in $(seq 1 30); do head -c 1000 /dev/urandom > \"$(printf '%s/frame-%06d.png' "
                     "\"${out%/frame-%06d.png}\" $i)\"; done",
         "frame-000001.png: not a PNG file"},
        {"PNG frames, one short", "frames.png", real_with("-frames:v 29"), "it holds 29 of the 30 frames given"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        remove_all(path("bin"));
        remove_all(path(c.name));
        Result r = run({kZorvex, "--record", path(c.name), "--max-frames", "30"}, fake_ffmpeg(c.script));
        EXPECT_EQ(r.code, 1) << r.err;
        const std::string refused = "zorvex: ffmpeg said it encoded the frames, but what it wrote is no recording of them: ";
        EXPECT_EQ(r.err.rfind(refused + c.says, 0), 0u) << r.err;
        EXPECT_NE(r.err.find("; nothing written to " + path(c.name) + "\n"), std::string::npos) << r.err;
        EXPECT_EQ(lines(r.err).size(), 1u) << r.err;
        EXPECT_EQ(list(dir_), std::vector<std::string>{"bin"});
    }
    // Without ffprobe (it comes with ffmpeg) nothing can be checked, so
    // nothing is kept.
    remove_all(path("bin"));
    std::vector<std::string> env = fake_ffmpeg("exec '" + real + "' \"$@\"");
    for (std::string& e : env)
        if (e.rfind("PATH=", 0) == 0) e = "PATH=" + path("bin");
    Result r = run({kZorvex, "--record", path("show.mp4"), "--max-frames", "30"}, env);
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_NE(r.err.find("cannot check the recording: ffprobe was not found on PATH"), std::string::npos) << r.err;
    EXPECT_EQ(list(dir_), std::vector<std::string>{"bin"});
}

TEST_F(Recording, TheLastLineCountsTheFramesInWords) {
    struct Case {
        const char* frames;
        std::string says;
    } cases[] = {
        {"1", "zorvex: recorded 1 frame (0.01 s at 70.0863 Hz) to "},
        {"2", "zorvex: recorded 2 frames (0.03 s at 70.0863 Hz) to "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frames);
        Result r = run({kZorvex, "--record", path("show.mp4"), "--max-frames", c.frames});
        EXPECT_EQ(r.code, 3) << r.err;
        EXPECT_EQ(r.err.rfind(c.says, 0), 0u) << r.err;
        EXPECT_EQ(probe(path("show.mp4"))["nb_read_frames"], c.frames);
    }
}

TEST_F(Recording, OutputsThatCannotBeWritten) {
    write_file(path("a-file"), "x");
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string says;
    } cases[] = {
        {{"--record", path("missing/show.mp4")}, 1, "cannot record to " + path("missing/show.mp4")},
        {{"--record", path("a-file/show.mp4")}, 1, "Not a directory"},
        {{"--record", "/proc/zorvex-show.mp4"}, 1, "cannot record to /proc/zorvex-show.mp4"},
        {{"--record", path("show.avi")}, 2, "wants a file ending in .mp4, .webm, .gif or .png"},
        {{"--record", path("show.mp4"), "--trace", path("t.txt")}, 2, "--trace and --dump-frames go with --headless"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {kZorvex};
        args.insert(args.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(c.args[1]);
        Result r = run(args);
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
    EXPECT_EQ(list(dir_), std::vector<std::string>{"a-file"});
}

TEST_F(Recording, UnderAMemoryLimitItRecordsOrSaysSoInOneLine) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer reserves more address space than any of these limits";
#endif
    // ffmpeg runs under the limit too and needs more than the recorder.
    for (const char* kib : {"16000", "64000", "200000"}) {
        SCOPED_TRACE(std::string("ulimit -v ") + kib);
        const std::string video = path("show.mp4");
        Result r = run({"sh", "-c", std::string("ulimit -v ") + kib + " && exec \"$0\" \"$@\"", kZorvex,
                        "--record", video, "--max-frames", "30"});
        const std::vector<std::string> said = lines(r.err);
        if (r.code == 3) {
            EXPECT_EQ(probe(video)["nb_read_frames"], "30");
        } else {
            EXPECT_EQ(r.code, 1) << r.err;
            ASSERT_EQ(said.size(), 1u) << r.err;
            EXPECT_NE(said[0].find("not enough memory to "), std::string::npos) << r.err;
            EXPECT_FALSE(exists(video));
        }
        remove_all(video);
        EXPECT_TRUE(list(dir_).empty()) << "a temporary was left";
    }
}

class Interrupted : public Recording {
protected:
    // ffmpeg behind a throttle: the first dozen MiB pass at once (then a
    // marker file appears), the rest at 5 MiB a second until a file named
    // "release" appears.
    std::vector<std::string> slow_ffmpeg() {
        const std::string real = find_on_path("ffmpeg");
        return fake_ffmpeg("log=$(mktemp)\nn=0\n{\n"
                           "  while dd bs=1048576 count=1 iflag=fullblock 2>\"$log\"; do\n"
                           "    grep -q '^0+0 records in' \"$log\" && break\n"
                           "    n=$((n+1))\n"
                           "    [ $n -eq 12 ] && : > '" + path("started") + "'\n"
                           "    [ $n -gt 12 ] && [ ! -e '" + path("release") + "' ] && sleep 0.2\n"
                           "  done\n  rm -f \"$log\"\n} | '" + real + "' \"$@\"");
    }

    // Starts a recording with `ffmpeg` as the encoder's environment, waits
    // until it has frames (the marker file "started"), sends `signals`
    // signals 100 ms apart (the last releases the throttle, so a second
    // signal always finds ffmpeg still busy with the frames), and waits for
    // the end; `took` is the time from the first signal to the end.
    Result interrupt(const std::string& video, int signals, int signo, std::vector<std::string> ffmpeg,
                     std::chrono::milliseconds* took = nullptr) {
        return interrupt(video, std::vector<int>(size_t(signals), signo), std::move(ffmpeg), took);
    }

    Result interrupt(const std::string& video, const std::vector<int>& sent, std::vector<std::string> ffmpeg,
                     std::chrono::milliseconds* took = nullptr) {
        const int signals = int(sent.size());
        host::ChildProcess p;
        Result r;
        host::ChildProcess::Setup setup;
        setup.pipe_input = false;
        setup.environment = std::move(ffmpeg);
        const int e = p.start({kZorvex, "--record", video}, setup);
        if (e != 0) return r;
        for (int i = 0; i < 600 && !exists(path("started")); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_TRUE(exists(path("started"))) << "the recording did not start";
        const auto first = std::chrono::steady_clock::now();
        for (int i = 0; i < signals; ++i) {
            ::kill(p.pid(), sent[size_t(i)]);
            if (i + 1 == signals) write_file(path("release"), "");
            if (i + 1 < signals) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        r.code = p.wait();
        if (took)
            *took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - first);
        r.err = p.error_output();
        return r;
    }

    void clear() {
        for (const std::string& n : list(dir_)) remove_all(path(n));
    }
};

TEST_F(Interrupted, SigintOrSigtermEndsTheRecordingWithAPlayableFile) {
    for (int signo : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signo == SIGINT ? "SIGINT" : "SIGTERM");
        clear();
        const std::string video = path("show.mp4");
        Result r = interrupt(video, 1, signo, slow_ffmpeg());
        EXPECT_EQ(r.code, 255) << r.err;
        EXPECT_NE(r.err.find("interrupted after frame"), std::string::npos) << r.err;
        auto p = probe(video);
        EXPECT_EQ(p["codec_name"], "h264");
        const int frames = std::atoi(p["nb_read_frames"].c_str());
        EXPECT_GE(frames, 5);
        EXPECT_LT(frames, 1000);  // far from the whole show
        EXPECT_NE(r.err.find("recorded " + std::to_string(frames) + " frames"), std::string::npos) << r.err;
        EXPECT_EQ(list(dir_), (std::vector<std::string>{"bin", "release", "show.mp4", "started"}));
    }
}

TEST_F(Interrupted, TheSignalTable) {
    // What each signal does to a recording under way: the stop signals end
    // it with the frames so far, SIGPIPE is ignored (the SIGTERM after it
    // ends the run), SIGQUIT asks for a core dump and gets one (none is
    // written here: the core size limit is 0).
    rlimit core{}, no_core{};
    ASSERT_EQ(::getrlimit(RLIMIT_CORE, &core), 0);
    no_core = core;
    no_core.rlim_cur = 0;
    ASSERT_EQ(::setrlimit(RLIMIT_CORE, &no_core), 0);
    struct Case {
        std::vector<int> sent;
        int code;
        bool kept;  // "interrupted after frame", and FILE holds the frames so far
    } cases[] = {
        {{SIGINT}, 255, true},  {{SIGTERM}, 255, true},         {{SIGHUP}, 255, true},
        {{SIGUSR1}, 255, true}, {{SIGUSR2}, 255, true},         {{SIGPIPE, SIGTERM}, 255, true},
        {{SIGQUIT}, 128 + SIGQUIT, false},
    };
    for (const Case& c : cases) {
        std::string label;
        for (int signo : c.sent) label += std::string(strsignal(signo)) + "; ";
        SCOPED_TRACE(label);
        clear();
        const std::string video = path("show.mp4");
        Result r = interrupt(video, c.sent, slow_ffmpeg());
        EXPECT_EQ(r.code, c.code) << r.err;
        if (c.kept) {
            EXPECT_NE(r.err.find("interrupted after frame"), std::string::npos) << r.err;
            EXPECT_EQ(probe(video)["codec_name"], "h264");
        } else {
            EXPECT_EQ(r.err.find("zorvex:"), std::string::npos) << r.err;
            EXPECT_FALSE(exists(video));
        }
    }
    ::setrlimit(RLIMIT_CORE, &core);
}

TEST_F(Interrupted, ASecondSigintAbandonsIt) {
    const std::string video = path("show.mp4");
    Result r = interrupt(video, 2, SIGINT, slow_ffmpeg());
    EXPECT_EQ(r.code, 255) << r.err;
    EXPECT_NE(r.err.find("recording abandoned; nothing written to " + video), std::string::npos) << r.err;
    EXPECT_EQ(list(dir_), (std::vector<std::string>{"bin", "release", "started"}));
}

TEST_F(Interrupted, AnEncoderThatNeverReadsIsStoppedWithinASecond) {
    // The stand-in reads nothing: the pipe fills and the show waits for a
    // free slot. A signal still ends the recording: ffmpeg is stopped, the
    // temporary removed, and an earlier recording keeps its name.
    for (int signo : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signo == SIGINT ? "SIGINT" : "SIGTERM");
        clear();
        const std::string video = path("show.mp4");
        write_file(video, "earlier recording");
        const auto never_reads = fake_ffmpeg(": > '" + path("started") + "'; sleep 60");
        std::chrono::milliseconds took{};
        Result r = interrupt(video, 1, signo, never_reads, &took);
        EXPECT_EQ(r.code, 255) << r.err;
        EXPECT_LT(took.count(), 1000);
        EXPECT_NE(r.err.find("ffmpeg had not finished the frames"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("nothing written to " + video), std::string::npos) << r.err;
        EXPECT_EQ(read_file(video), "earlier recording");
        EXPECT_EQ(list(dir_), (std::vector<std::string>{"bin", "release", "show.mp4", "started"}));
    }
}

TEST_F(Interrupted, ASignalWhileFfmpegFinishesTheFileIsOurs) {
    // Every frame has gone to the stand-in, which then takes its time to
    // finish (the marker "started" says it has read all): a signal then
    // is an interruption, not ffmpeg's failure. Finished within the
    // wind-down, the file is kept whole.
    const std::string real = find_on_path("ffmpeg");
    struct Case {
        const char* label;
        int signo;
        std::string script;
        bool kept;
        std::string says;
    } cases[] = {
        {"SIGINT, ffmpeg asleep", SIGINT, "cat >/dev/null; : > '" + path("started") + "'; sleep 30", false,
         "zorvex: interrupted while ffmpeg finished the file; nothing written to " + path("show.mp4")},
        {"SIGTERM, ffmpeg asleep", SIGTERM, "cat >/dev/null; : > '" + path("started") + "'; sleep 30", false,
         "zorvex: interrupted while ffmpeg finished the file; nothing written to " + path("show.mp4")},
        {"SIGINT, ffmpeg done in time", SIGINT,
         "'" + real + "' \"$@\"; st=$?; : > '" + path("started") + "'; sleep 0.2; exit $st", true,
         "zorvex: interrupted while ffmpeg finished the file, which it did in time; " + path("show.mp4") +
             " holds every frame"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        clear();
        const std::string video = path("show.mp4");
        write_file(video, "earlier recording");
        host::ChildProcess p;
        host::ChildProcess::Setup setup;
        setup.pipe_input = false;
        setup.environment = fake_ffmpeg(c.script);
        ASSERT_EQ(p.start({kZorvex, "--record", video, "--max-frames", "30"}, setup), 0);
        for (int i = 0; i < 600 && !exists(path("started")); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_TRUE(exists(path("started")));
        const auto sent = std::chrono::steady_clock::now();
        ::kill(p.pid(), c.signo);
        const int code = p.wait();
        const auto took = std::chrono::steady_clock::now() - sent;
        const std::string err = p.error_output();
        EXPECT_EQ(code, 255) << err;
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
        EXPECT_EQ(err.find("ffmpeg failed"), std::string::npos) << err;
        EXPECT_LT(took, std::chrono::milliseconds(1500));
        if (c.kept)
            EXPECT_EQ(probe(video)["nb_read_frames"], "30");
        else
            EXPECT_EQ(read_file(video), "earlier recording");
        EXPECT_EQ(list(dir_), (std::vector<std::string>{"bin", "show.mp4", "started"}));
    }
}

}  // namespace
