#include "host/web/video/export.h"

#include <string>
#include <vector>

#include "host/exit_codes.h"
#include "host/script_text.h"
#include "host/run.h"
#include "host/scaler.h"
#include "host/screen.h"
#include "host/script.h"
#include "host/scripted_run.h"
#include "host/whole_show.h"
#include "host/web/bridge.h"
#include "platform/host.h"
#include "platform/vga.h"

// The page side of the video is window.zorvexVideoHooks (video.js): whether
// it wants a video, the job it asked for, and the frames, the count and
// the end that go back to it; the calls are in host/web/bridge.h.

namespace host::video {
namespace {

// The video's frame: the recorder's crisp scale of the screen.
constexpr int kWidth = 960;
constexpr int kHeight = 600;
// The longest video the page makes unasked for a length: ten minutes.
constexpr uint32_t kLongestFrames = 42052;
// The counting run gives the page a turn this often, so that it stays
// responsive and can cancel.
constexpr uint32_t kCountingTurn = 500;
constexpr int kStopped = 1000;  // a stop code no program ends with

std::string job_keys() {
    std::string keys(size_t(web_video_keys_length()) + 1, '\0');
    web_video_keys_copy(keys.data(), int(keys.size()));
    keys.resize(keys.size() - 1);
    return keys;
}

// Runs the show for the video: the keys at their frames, the program
// stopped after `last` frames; each retrace's screen goes to the page when
// `capture` says so. A program that waits for a key ends the run, since
// only the script brings keys.
class VideoHost final : public ScriptedRun {
public:
    VideoHost(const std::vector<ScriptedKey>& keys, uint32_t last, bool capture)
        : ScriptedRun(keys, last), capture_(capture) {
        if (capture_) frame_.assign(size_t(kWidth) * kHeight, 0xFF000000u);
    }

    void wait_for_key() override {
        waited_ = true;
        throw pc::HostStop{kExitStopped};
    }

    bool limited() const { return stopped(); }
    bool waited() const { return waited_; }

protected:
    void take(uint32_t frame) override {
        if (!capture_) {
            if (frame % kCountingTurn == 0) web_video_breathe();
            return;
        }
        take_snapshot(frame, snapshot_);
        if (snapshot_.width != scaler_.source_width() || snapshot_.height != scaler_.source_height())
            scaler_.configure(snapshot_.width, snapshot_.height, kWidth, kHeight);
        scaler_.draw(snapshot_, frame_.data(), kWidth * 4, changed_);
        if (web_video_frame(reinterpret_cast<const uint8_t*>(frame_.data()), kWidth, kHeight, frame, pc::dac()) != 0)
            throw pc::HostStop{kStopped};
    }

private:
    const bool capture_;
    bool waited_ = false;
    Snapshot snapshot_;
    FrameScaler scaler_;
    std::vector<uint32_t> frame_;  // XRGB words: blue, green, red, 255 in memory
    std::vector<PixelRect> changed_;
};

}  // namespace

bool wanted() { return web_video_wanted() != 0; }

void run(const PageSettings& settings) {
    web_video_taken();
    std::string error;
    const std::string text = job_keys();
    std::vector<ScriptedKey> keys = settings.keys;
    if (!text.empty()) {
        const auto parsed = parse_key_script(text, error);
        if (!parsed) {
            web_video_end(0, -1, ("the video's key script cannot be read: " + error).c_str());
            return;
        }
        keys = *parsed;
    }
    keys = whole_show_keys(keys, !keys.empty());
    const uint32_t asked = web_video_frames();
    const uint32_t heap = settings.memory_kib * 1024;

    VideoHost count(keys, asked ? asked : kLongestFrames, false);
    int code = run_program(count, heap);
    if (count.limited() && !asked) {
        web_video_end(0, -1,
                      ("with these keys the show does not end within " + std::to_string(kLongestFrames) +
                       " frames (ten minutes): choose a length")
                          .c_str());
        return;
    }
    if (count.frames() == 0) {
        web_video_end(0, code, "the show ends before its first frame");
        return;
    }
    if (web_video_counted(count.frames(), code) != 0) {
        web_video_end(0, kStopped, "");
        return;
    }
    VideoHost video(keys, count.frames(), true);
    code = run_program(video, heap);
    web_video_end(video.frames(), code,
                  video.waited() ? "the program waited for a key that no scripted key brings" : "");
}

}  // namespace host::video
