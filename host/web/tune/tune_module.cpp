// The tune's own WebAssembly, apart from the program's: the player every
// host plays an intro's tune with (host/tune.h over libxmp, compiled from
// the same Debian source as the node build's), for the page's script. The
// page loads it only after the show's first frame and only for an intro
// with a tune, so that neither the start nor a silent intro carries its
// cost. Each player renders the samples of one retrace at a time, with the
// DAC the program had at that retrace: the program's clock, not the
// browser's, says when each sample falls.
#include <emscripten.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "host/tune.h"

namespace {

constexpr int kMostPlayers = 8;  // a run's, a video's and the maker's checks

std::unique_ptr<host::TunePlayer> g_players[kMostPlayers];
std::string g_error;
std::string g_text;
uint8_t g_dac[768];

host::TunePlayer* Player(int handle) {
    return handle >= 1 && handle <= kMostPlayers ? g_players[handle - 1].get() : nullptr;
}

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE void* zorvex_tune_alloc(int size) { return std::malloc(size_t(size > 0 ? size : 1)); }
EMSCRIPTEN_KEEPALIVE void zorvex_tune_free(void* p) { std::free(p); }
EMSCRIPTEN_KEEPALIVE const char* zorvex_tune_error() { return g_error.c_str(); }

// Where the script puts the DAC (768 bytes) of the retrace it asks for.
EMSCRIPTEN_KEEPALIVE uint8_t* zorvex_tune_dac() { return g_dac; }

// A player of the module's `size` bytes at `module`: its handle (1 to
// kMostPlayers), or 0 with the one line every host says at
// zorvex_tune_error().
EMSCRIPTEN_KEEPALIVE int zorvex_tune_open(const uint8_t* module, int size) {
    int free_slot = 0;
    while (free_slot < kMostPlayers && g_players[free_slot]) ++free_slot;
    if (free_slot == kMostPlayers) {
        g_error = "too many tunes at once";
        return 0;
    }
    auto player = host::TunePlayer::load({module, size_t(size > 0 ? size : 0)}, g_error);
    if (!player) return 0;
    g_players[free_slot] = std::move(player);
    return free_slot + 1;
}

EMSCRIPTEN_KEEPALIVE void zorvex_tune_close(int handle) {
    if (Player(handle)) g_players[handle - 1].reset();
}

// The samples per channel that retrace `frame` brings (684 or 685).
EMSCRIPTEN_KEEPALIVE int zorvex_tune_samples(uint32_t frame) { return int(host::tune_samples_of_frame(frame)); }

// The samples of the player's next retrace, `frame`, interleaved stereo
// (zorvex_tune_samples(frame) pairs), with the DAC at zorvex_tune_dac();
// null for no player. Good until the next call.
EMSCRIPTEN_KEEPALIVE const int16_t* zorvex_tune_frame(int handle, uint32_t frame) {
    host::TunePlayer* player = Player(handle);
    return player ? player->frame(frame, g_dac).data() : nullptr;
}

// What the tune is, in a few words, as the packer's --info says it:
// "XM 'star drift', 6 channels, 48.0 s".
EMSCRIPTEN_KEEPALIVE const char* zorvex_tune_describe(int handle) {
    host::TunePlayer* player = Player(handle);
    g_text.clear();
    if (!player) return g_text.c_str();
    const tune::TuneInfo& info = player->info();
    char length[32];
    std::snprintf(length, sizeof length, "%.1f s", info.length_ms / 1000.0);
    g_text = info.format + (info.title.empty() ? "" : " '" + info.title + "'") + ", " +
             std::to_string(info.channels) + (info.channels == 1 ? " channel, " : " channels, ") + length;
    return g_text.c_str();
}

}  // extern "C"
