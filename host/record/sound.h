// The sound of a recording: 16-bit stereo samples at 48 kHz, handed to
// ffmpeg beside the frames on a pipe of their own, frame by frame, so that
// the sound of a retrace is heard while its frame is shown. MP4 carries it
// as AAC, WebM as Opus; GIF and PNG frames have none.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/record/ffmpeg.h"

namespace host {

constexpr int kSampleRate = 48000;
constexpr int kChannels = 2;

// The first sample of retrace `frame` (1 first): the sample at or after
// the frame's start, (frame - 1) / 70.0863 s, in exact arithmetic.
constexpr uint64_t first_sample_of_frame(uint64_t frame) {
    // 25175000 / 359200 frames a second: frame - 1 starts at
    // (frame - 1) * 359200 / 25175000 s.
    const uint64_t num = (frame - 1) * uint64_t(kSampleRate) * 359200u;
    return (num + 25175000u - 1) / 25175000u;
}

// How many samples (each a left and a right value) retrace `frame` has:
// 684 or 685, so that no sample is lost or doubled over any run.
constexpr size_t samples_in_frame(uint64_t frame) {
    return size_t(first_sample_of_frame(frame + 1) - first_sample_of_frame(frame));
}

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

}  // namespace host
