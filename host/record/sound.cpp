#include "host/record/sound.h"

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

}  // namespace host
