// The intro's tune played on the show's own clock: every retrace brings a
// fixed share of samples at 48,000 Hz, the fraction carried over exactly,
// so sample N falls in the same frame in every host (window, recorder,
// page, headless). The fade at the end fades the tune with the palette.
#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "content/tune.h"

namespace host {

constexpr uint32_t kTuneRateHz = tune::kTuneRateHz;
constexpr int kTuneChannels = 2;  // interleaved left, right; signed 16 bits
// Samples per retrace, 48000 / (25175000 / 359200) = 689664 / 1007 in
// lowest terms: 684 and 876/1007.
constexpr uint64_t kTuneSamplesPerFrameNum = 689664;
constexpr uint64_t kTuneSamplesPerFrameDen = 1007;

// The samples (per channel) of the frames before `frame` (frame 1 begins
// at sample 0).
constexpr uint64_t tune_samples_before(uint32_t frame) {
    return frame == 0 ? 0 : uint64_t(frame - 1) * kTuneSamplesPerFrameNum / kTuneSamplesPerFrameDen;
}
// The samples (per channel) that frame `frame` brings: 684 or 685.
constexpr uint32_t tune_samples_of_frame(uint32_t frame) {
    return uint32_t(tune_samples_before(frame + 1) - tune_samples_before(frame));
}

// The tune's loudness from the palette, in 1/65536: full while the show's
// colours stand, falling with the fade, which lowers every colour
// component above 1 by one step per frame until all are down to 1 (a
// fade from a brightest component B takes B - 1 frames). A frame whose
// DAC is exactly the frame before stepped down so is a fade step; the
// loudness is then (brightest now - 1) / (B - 1), silent when the picture
// is at its darkest. Any other change of the DAC is a new palette: full
// loudness again.
class FadeFollower {
public:
    static constexpr uint32_t kFull = 65536;
    // The DAC (768 bytes) at the start of the next retrace; the loudness.
    uint32_t next(const uint8_t* dac);

private:
    std::vector<uint8_t> previous_;
    int fade_from_ = 0;  // the brightest component when the fade began; 0: none
    uint32_t gain_ = kFull;
};

// Plays a loaded tune, one retrace at a time. Frames come in order from 1;
// a frame asked again or skipped is rendered as the next one.
class TunePlayer {
public:
    // Null with one line in `error` when the tune is refused (as
    // tune::LoadedTune::Load says).
    static std::unique_ptr<TunePlayer> load(std::span<const uint8_t> module, std::string& error);

    // The samples of the next retrace, interleaved stereo, with the DAC as
    // the retrace found it: tune_samples_of_frame(frame) pairs. The span
    // lives until the next call.
    std::span<const int16_t> frame(uint32_t frame, const uint8_t* dac);

    const tune::TuneInfo& info() const { return loaded_->info(); }
    // The loudness at the end of the last retrace, in 1/65536.
    uint32_t gain() const { return gain_; }

private:
    explicit TunePlayer(std::unique_ptr<tune::LoadedTune> loaded) : loaded_(std::move(loaded)) {}
    // Fills `out` from the player's frames (its ticks), carrying what a
    // tick left over to the next retrace.
    void render(int16_t* out, size_t samples);

    std::unique_ptr<tune::LoadedTune> loaded_;
    FadeFollower fade_;
    uint32_t gain_ = FadeFollower::kFull;  // at the end of the last retrace
    std::vector<int16_t> out_;
    const int16_t* tick_ = nullptr;  // the player's last tick, `tick_left_` samples of it unused
    size_t tick_left_ = 0;
    bool ended_ = false;
};

// The module in the file at `path` (read as every input a user names is,
// at most kTuneMaxBytes), ready to play; null and one line in `error`.
std::unique_ptr<TunePlayer> load_tune_file(const std::string& path, std::string& error);

// The tune a run plays: the module file `tune_path` when one is given,
// else the intro's own, from the container at `program_path` (the
// program's zorvex.exe). `player` is null for none. A file given that
// cannot be played sets `error` (the run ends, exit code 1); an intro's own
// tune that cannot be played sets `note`, one line, and the show plays on
// silent, as it plays on without a picture it cannot read.
struct TuneChoice {
    std::unique_ptr<TunePlayer> player;
    std::string error;
    std::string note;
};
TuneChoice choose_tune(const std::string& tune_path, const std::string& program_path);

// The tune a front end's run plays (none with `mute`), chosen as
// choose_tune chooses it from the show's own zorvex.exe, its line said on
// standard error: false when a file given cannot be played, and the run
// ends (exit code 1) before anything is written. (In a file of its own:
// the page's tune module builds this header's player without streams.)
bool take_run_tune(const std::string& tune_path, bool mute, TuneChoice& tune);

// zorvex.exe in the stand-in PC's current folder, where the show reads its
// blocks.
std::string show_program_path();

// A hash of a whole show's audio: CRC-32 over the samples as little-endian
// bytes, and their count per channel.
struct AudioHash {
    uint32_t crc = 0;
    uint64_t samples = 0;
    void add(std::span<const int16_t> interleaved);
    // "audio SAMPLES CRC" (CRC as 8 hex digits).
    std::string line() const;
};

}  // namespace host
