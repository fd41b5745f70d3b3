// Arbitrary bytes as the tune of an intro: loaded as every reader loads it
// (the packer's check, the hosts' player) and played for a few retraces,
// with the palette fading. A module is refused in one line or played;
// nothing it holds may crash the player, hang it or read past its bytes.
#include <cstdint>
#include <string>
#include <vector>

#include "host/tune.h"

namespace {

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

}  // namespace

// Every input starts a player, whose mixing buffers take some 150 KB; with
// AddressSanitizer's quarantine of 256 MB each input's come from fresh
// pages, which cost more than the input itself. 16 MB still holds many
// inputs' worth of freed memory, so a use after free within one is found.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=16"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string error;
    auto player = host::TunePlayer::load({data, size}, error);
    if (!player) {
        Check(!error.empty() && error.find('\n') == std::string::npos);
        return 0;
    }
    Check(error.empty() && player->info().length_ms > 0);
    // A retrace at full loudness and one of the fade: the first ticks of
    // the song, its effects and the mixer on its samples (the whole song's
    // flow, its jumps and loops, the load's scan has walked).
    std::vector<uint8_t> dac(768, 40);
    for (uint32_t frame = 1; frame <= 2; ++frame) {
        if (frame == 2)
            for (uint8_t& v : dac) --v;
        const auto samples = player->frame(frame, dac.data());
        Check(samples.size() == 2u * host::tune_samples_of_frame(frame));
    }
    return 0;
}
