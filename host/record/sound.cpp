#include "host/record/sound.h"

#include <algorithm>

namespace host {

bool FrameWriter::write(const uint8_t* frame, size_t bytes) {
    ++frame_;
    if (sound_) {
        stereo_.assign(samples_in_frame(frame_) * kChannels, 0);
        sound_->samples(frame_, stereo_);
        // A sound that answers with other than its frame's samples would
        // take the sound out of step for the rest of the run.
        stereo_.resize(samples_in_frame(frame_) * kChannels);
        if (!ffmpeg_.write_sound(stereo_.data(), stereo_.size() * sizeof stereo_[0])) return false;
    }
    return ffmpeg_.write_all(frame, bytes);
}

void TuneSound::retrace(uint32_t frame, const uint8_t* dac) {
    std::lock_guard lock(mutex_);
    dacs_.emplace_back(frame, Dac{});
    std::copy_n(dac, last_.size(), dacs_.back().second.begin());
}

void TuneSound::samples(uint32_t frame, std::vector<int16_t>& stereo) {
    {
        std::lock_guard lock(mutex_);
        // Frames come in order, each after its DAC.
        while (!dacs_.empty() && dacs_.front().first <= frame) {
            last_ = dacs_.front().second;
            dacs_.pop_front();
        }
    }
    const std::span<const int16_t> got = player_.frame(frame, last_.data());
    std::copy_n(got.begin(), std::min(got.size(), stereo.size()), stereo.begin());
}

}  // namespace host
