// The sound of a recording: 16-bit stereo samples at 48 kHz, handed to
// ffmpeg beside the frames on a pipe of their own, frame by frame, so that
// the sound of a retrace is heard while its frame is shown. MP4 carries it
// as AAC, WebM as Opus; GIF and PNG frames have none.
#pragma once
#include <cstddef>
#include <array>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "host/record/ffmpeg.h"
#include "host/tune.h"

namespace host {

constexpr int kSampleRate = int(kTuneRateHz);
constexpr int kChannels = kTuneChannels;

// The first sample of retrace `frame` (1 first) and how many it has (684
// or 685): the tune's own share of each retrace, so that the recording
// hears the samples every other host plays at that frame, none lost or
// doubled over any run.
constexpr uint64_t first_sample_of_frame(uint64_t frame) { return tune_samples_before(uint32_t(frame)); }
constexpr size_t samples_in_frame(uint64_t frame) { return tune_samples_of_frame(uint32_t(frame)); }

// Where a recording's samples come from. Called once for each frame, in
// order, on the thread that hands the frames to ffmpeg.
class FrameSound {
public:
    virtual ~FrameSound() = default;
    // Fills `stereo` with samples_in_frame(frame) pairs of left and right
    // (it arrives sized so), in the machine's byte order.
    virtual void samples(uint32_t frame, std::vector<int16_t>& stereo) = 0;
};

// The frames of a recording and their sound to ffmpeg, in step: before
// each frame, that frame's samples. Without a sound, only the frames.
class FrameWriter {
public:
    FrameWriter(ChildProcess& ffmpeg, FrameSound* sound) : ffmpeg_(ffmpeg), sound_(sound) {}
    // The next frame's bytes; false when ffmpeg no longer reads them.
    bool write(const uint8_t* frame, size_t bytes);

private:
    ChildProcess& ffmpeg_;
    FrameSound* sound_;
    uint32_t frame_ = 0;
    std::vector<int16_t> stereo_;
};

// The tune as a recording's sound, the samples every other host plays. Its
// loudness follows the palette, so each retrace's DAC is handed over on
// the show's thread as its frame is taken; the thread that writes the
// frames renders the frame's samples from it, so the player lives on that
// one thread and the show never waits for it. The DACs wait only as long
// as their frames do in the pipeline.
class TuneSound final : public FrameSound {
public:
    explicit TuneSound(TunePlayer& player) : player_(player) {}
    // The DAC (768 bytes) at the start of retrace `frame`, before the
    // frame goes into the pipeline.
    void retrace(uint32_t frame, const uint8_t* dac);
    void samples(uint32_t frame, std::vector<int16_t>& stereo) override;

private:
    using Dac = std::array<uint8_t, 768>;
    TunePlayer& player_;
    std::mutex mutex_;
    std::deque<std::pair<uint32_t, Dac>> dacs_;
    Dac last_{};  // a frame handed over without its DAC keeps the last one
};

}  // namespace host
