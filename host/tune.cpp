/*
 * Turns a tracker module into the sound of each retrace, picks the module a run plays and hashes
 * the samples. TunePlayer::frame has render cut libxmp's ticks into frame-sized pieces, then
 * scales them by the loudness FadeFollower reads from the palette. The unused rest of a tick, the
 * last loudness and the last DAC carry over between calls, so frame has to be called once per
 * retrace, in order.
 */
#include "host/tune.h"

#include <xmp.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "files/input.h"
#include "host/crc32.h"
#include "host/tune_block.h"
#include "platform/dos_file.h"

namespace host {
namespace {

constexpr size_t kDacBytes = 768;
// A player tick that brings no samples brings nothing more after it; so
// many in a row end the tune, as a song that has stopped.
constexpr int kMostEmptyTicks = 16;

int brightest(const uint8_t* dac) { return *std::max_element(dac, dac + kDacBytes); }

}  // namespace

uint32_t FadeFollower::next(const uint8_t* dac) {
    // The first DAC has nothing to be compared with: it only becomes the base for the next call,
    // at full loudness.
    if (previous_.empty()) {
        previous_.assign(dac, dac + kDacBytes);
        return gain_;
    }
    bool same = true, stepped = true;
    for (size_t i = 0; i < kDacBytes; ++i) {
        const uint8_t was = previous_[i];
        if (dac[i] != was) same = false;
        // A component above 1 has to drop by exactly one and a lower one has to stay: 40 to 39 and
        // 1 to 1 fit, 40 to 38 does not. One misfit makes the whole change a new palette.
        if (dac[i] != (was > 1 ? was - 1 : was)) stepped = false;
    }
    // An unchanged DAC keeps both the gain and the fade's start, so a fade that pauses for some
    // frames goes on from where it was.
    if (!same) {
        if (stepped) {
            // Taken from the DAC before the first step, so that step already lowers the gain: from
            // a brightest of 63 down to 62 gives 61 * 65536 / 62 = 64478, and reaching 1 gives 0.
            if (!fade_from_) fade_from_ = brightest(previous_.data());
            const int now = brightest(dac);
            gain_ = fade_from_ > 1 ? uint32_t(uint64_t(now - 1) * kFull / uint32_t(fade_from_ - 1)) : 0;
        } else {
            fade_from_ = 0;
            gain_ = kFull;
        }
        previous_.assign(dac, dac + kDacBytes);
    }
    return gain_;
}

std::unique_ptr<TunePlayer> TunePlayer::load(std::span<const uint8_t> module, std::string& error) {
    auto loaded = tune::LoadedTune::Load(module, error);
    if (!loaded) return nullptr;
    return std::unique_ptr<TunePlayer>(new TunePlayer(std::move(loaded)));
}

void TunePlayer::render(int16_t* out, size_t samples) {
    size_t filled = 0;
    int empty_ticks = 0;
    while (filled < samples) {
        if (tick_left_ == 0) {
            if (ended_) break;
            xmp_frame_info fi{};
            if (xmp_play_frame(loaded_->context()) != 0) {
                ended_ = true;
                break;
            }
            xmp_get_frame_info(loaded_->context(), &fi);
            // buffer_size counts bytes; a stereo pair takes 4, so 3840 bytes are 960 samples per
            // channel.
            const size_t got = fi.buffer_size > 0 ? size_t(fi.buffer_size) / (kTuneChannels * sizeof(int16_t)) : 0;
            if (got == 0) {
                if (++empty_ticks >= kMostEmptyTicks) ended_ = true;
                // Back to the test of ended_ above, which leaves the loop after the last empty
                // tick allowed.
                continue;
            }
            empty_ticks = 0;
            // The samples stay in libxmp's own buffer, uncopied. That holds because the next
            // xmp_play_frame comes only when tick_left_ is back to 0.
            tick_ = static_cast<const int16_t*>(fi.buffer);
            tick_left_ = got;
        }
        const size_t take = std::min(samples - filled, tick_left_);
        std::memcpy(out + filled * kTuneChannels, tick_, take * kTuneChannels * sizeof(int16_t));
        tick_ += take * kTuneChannels;
        tick_left_ -= take;
        filled += take;
    }
    // Once the tune has ended the rest is silence, and as ended_ is never reset, later frames are
    // all zeros.
    std::fill(out + filled * kTuneChannels, out + samples * kTuneChannels, int16_t(0));
}

std::span<const int16_t> TunePlayer::frame(uint32_t frame, const uint8_t* dac) {
    const uint32_t samples = tune_samples_of_frame(frame);
    out_.resize(size_t(samples) * kTuneChannels);
    render(out_.data(), samples);
    // The loudness moves from the last retrace's to this one's across the
    // frame, so the fade's steps make no clicks.
    const int64_t from = gain_;
    const int64_t to = fade_.next(dac);
    gain_ = uint32_t(to);
    // At full loudness on both ends the samples pass through untouched.
    if (from != FadeFollower::kFull || to != FadeFollower::kFull) {
        for (uint32_t i = 0; i < samples; ++i) {
            // Signed arithmetic, as to - from is negative in a fade. The ramp lands on `to` at the
            // last sample: from 65536 to 0 over 684 samples, the first gets 65441 and the last 0.
            const int64_t gain = from + (to - from) * int64_t(i + 1) / samples;
            for (int c = 0; c < kTuneChannels; ++c) {
                int16_t& s = out_[size_t(i) * kTuneChannels + c];
                s = int16_t(int64_t(s) * gain / int64_t(FadeFollower::kFull));
            }
        }
    }
    return out_;
}

std::unique_ptr<TunePlayer> load_tune_file(const std::string& path, std::string& error) {
    auto bytes = files::read_bounded(path, tune::kTuneMaxBytes, "tune", error);
    if (!bytes) return nullptr;
    auto player = TunePlayer::load(*bytes, error);
    if (!player) error = "cannot play " + path + ": " + error;
    return player;
}

TuneChoice choose_tune(const std::string& tune_path, const std::string& program_path) {
    TuneChoice choice;
    // A file given decides alone: if it fails, the intro's own tune is not tried.
    if (!tune_path.empty()) {
        choice.player = load_tune_file(tune_path, choice.error);
        return choice;
    }
    // An intro that cannot be read is the show's to say (it looks for its
    // picture and text in the same file); one without a tune is silent.
    std::string why;
    const auto bytes = read_program_tune(program_path, why);
    if (!bytes || bytes->empty()) return choice;
    choice.player = TunePlayer::load(*bytes, why);
    if (!choice.player) choice.note = "the intro's tune cannot be played (" + why + "); the show plays on silent";
    return choice;
}

std::string show_program_path() {
    const std::string& folder = pc::files_folder();
    return folder.empty() ? "zorvex.exe" : folder + "/zorvex.exe";
}

void AudioHash::add(std::span<const int16_t> interleaved) {
    uint8_t bytes[2048];
    size_t n = 0;
    // Split by shifts, low byte first, so the hash does not depend on the machine's byte order: -2
    // becomes fe ff. The buffer's size is even, so it fills only between two samples.
    for (int16_t s : interleaved) {
        bytes[n++] = uint8_t(uint16_t(s) & 0xff);
        bytes[n++] = uint8_t(uint16_t(s) >> 8);
        if (n == sizeof bytes) {
            crc = crc32_update(crc, bytes, n);
            n = 0;
        }
    }
    // The rest of the buffer. The CRC runs on from call to call, so how the audio is divided into
    // calls does not change it.
    crc = crc32_update(crc, bytes, n);
    samples += interleaved.size() / kTuneChannels;
}

std::string AudioHash::line() const {
    char text[64];
    std::snprintf(text, sizeof text, "audio %llu %08x", static_cast<unsigned long long>(samples), crc);
    return text;
}

}  // namespace host
