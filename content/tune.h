// The tune an intro may carry: a tracker module (MOD, S3M, XM or IT) that
// the hosts play with the show. Checked in memory, as the packer, the
// maker and every host take it; the show itself never reads it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "intro/container_format.h"

namespace tune {

using Bytes = std::span<const uint8_t>;

// A module over 256 KiB is refused (the container's own limit): far beyond
// a short tune's needs, and the page carries it whole.
constexpr size_t kTuneMaxBytes = ::kTuneMaxBytes;
// The longest song a tune may play before it repeats: longer than any
// show, short enough to tell a loop that never comes back.
constexpr uint32_t kTuneMaxSeconds = 30 * 60;

// What a tune is, as the packer's --info names it.
struct TuneInfo {
    std::string format;     // "XM", "MOD", "S3M" or "IT"
    std::string title;      // the module's own title, printable ASCII
    uint32_t length_ms = 0; // the song until it repeats
    int channels = 0;
};

// The format a module's header names, by its magic: empty for anything
// else. Debian's library reads dozens of formats, the WebAssembly build
// only these four (the formats of libxmp's core player): an intro must not
// sound natively where the page is silent.
std::string TuneFormat(Bytes module);

// Every host renders at 48,000 Hz.
constexpr int kTuneRateHz = 48000;

// A module loaded into a player (libxmp's context), its song scanned, the
// player started at kTuneRateHz (signed 16-bit stereo, linear
// interpolation: whole-number mixing); the host plays from it.
class LoadedTune {
public:
    ~LoadedTune();
    LoadedTune(const LoadedTune&) = delete;
    LoadedTune& operator=(const LoadedTune&) = delete;

    const TuneInfo& info() const { return info_; }
    // libxmp's xmp_context.
    char* context() const { return context_; }

    // Null with one line in `error` for a module over kTuneMaxBytes or
    // empty, one of no format the player reads, one it cannot load, one
    // with a sample looping outside itself, one whose song has no length
    // or does not come back within kTuneMaxSeconds, one that starts at no
    // tempo.
    static std::unique_ptr<LoadedTune> Load(Bytes module, std::string& error);

private:
    LoadedTune() = default;
    char* context_ = nullptr;
    TuneInfo info_;
};

// The same check, for the packer: the tune's info, or nullopt and the line.
std::optional<TuneInfo> CheckTune(Bytes module, std::string& error);

}  // namespace tune
