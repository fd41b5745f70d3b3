#include "content/tune.h"

#include <xmp.h>

#include <cstring>
#include <new>

namespace tune {
namespace {

bool at(Bytes module, size_t offset, const char* magic) {
    const size_t n = std::strlen(magic);
    return module.size() >= offset + n && std::memcmp(module.data() + offset, magic, n) == 0;
}

// libxmp's own lowest tempo (XMP_MIN_BPM in its sources).
constexpr int kLeastBpm = 20;

bool digit(uint8_t c) { return c >= '0' && c <= '9'; }

// The four-byte tags of 31-sample MOD files that libxmp's MOD loader
// takes: M.K. and its kin, nCHN and nnCH channel counts.
bool mod_tag(Bytes module) {
    if (module.size() < 1084) return false;
    const uint8_t* t = module.data() + 1080;
    for (const char* tag : {"M.K.", "M!K!", "M&K!", "N.T.", "CD61", "CD81", "TDZ4", "FA04", "FA06", "FA08", "NSMS"})
        if (std::memcmp(t, tag, 4) == 0) return true;
    if (digit(t[0]) && std::memcmp(t + 1, "CHN", 3) == 0) return true;
    return digit(t[0]) && digit(t[1]) && std::memcmp(t + 2, "CH", 2) == 0;
}

std::string printable(const char* text) {
    std::string out;
    for (const char* c = text; *c && out.size() < 64; ++c)
        out += (*c >= 0x20 && *c < 0x7f) ? *c : ' ';
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

const char* load_failure(int code) {
    switch (-code) {
    case XMP_ERROR_FORMAT: return "its format is not one the player reads";
    case XMP_ERROR_LOAD: return "it is damaged or cut short";
    case XMP_ERROR_SYSTEM: return "not enough memory";
    default: return "the player refused it";
    }
}

}  // namespace

std::string TuneFormat(Bytes module) {
    if (at(module, 0, "Extended Module: ")) return "XM";
    if (at(module, 0, "IMPM")) return "IT";
    if (at(module, 44, "SCRM")) return "S3M";
    if (mod_tag(module)) return "MOD";
    return "";
}

LoadedTune::~LoadedTune() {
    if (!context_) return;
    xmp_end_player(context_);
    xmp_release_module(context_);
    xmp_free_context(context_);
}

std::unique_ptr<LoadedTune> LoadedTune::Load(Bytes module, std::string& error) {
    if (module.empty()) {
        error = "the tune is empty";
        return nullptr;
    }
    if (module.size() > kTuneMaxBytes) {
        error = "the tune is " + std::to_string(module.size()) + " bytes, more than " +
                std::to_string(kTuneMaxBytes / 1024) + " KiB";
        return nullptr;
    }
    const std::string format = TuneFormat(module);
    if (format.empty()) {
        error = "the tune is not a MOD, S3M, XM or IT module";
        return nullptr;
    }
    std::unique_ptr<LoadedTune> tune(new (std::nothrow) LoadedTune);
    if (!tune || !(tune->context_ = xmp_create_context())) {
        error = "not enough memory for the tune";
        return nullptr;
    }
    const int loaded = xmp_load_module_from_memory(tune->context_, module.data(), long(module.size()));
    if (loaded != 0) {
        xmp_free_context(tune->context_);
        tune->context_ = nullptr;
        error = std::string("the tune cannot be played as ") + (format == "MOD" ? "a " : "an ") + format +
                " module: " + load_failure(loaded);
        return nullptr;
    }
    xmp_module_info info{};
    xmp_get_module_info(tune->context_, &info);
    // libxmp takes some loop points as a damaged file gives them (a loop
    // from -2^31 in an S3M, say), and its mixer would step outside the
    // sample from there: every loop must lie inside its sample.
    for (int i = 0; info.mod && i < info.mod->smp; ++i) {
        const xmp_sample& s = info.mod->xxs[i];
        const bool loop_inside = !(s.flg & XMP_SAMPLE_LOOP) || (s.lps >= 0 && s.lps <= s.lpe && s.lpe <= s.len);
        if (s.len < 0 || !loop_inside) {
            error = "the tune is damaged: sample " + std::to_string(i + 1) + " loops outside its sound";
            return nullptr;
        }
    }
    // The first sequence is the song; its duration is the time until it
    // comes back to a row it played (libxmp's scan follows every jump).
    const int duration_ms = info.num_sequences > 0 && info.seq_data ? info.seq_data[0].duration : 0;
    if (duration_ms <= 0) {
        error = "the tune plays for no time (its song has no rows)";
        return nullptr;
    }
    if (uint32_t(duration_ms) > kTuneMaxSeconds * 1000u) {
        error = "the tune's song does not come back within " + std::to_string(kTuneMaxSeconds / 60) + " minutes";
        return nullptr;
    }
    // The player starts at the song's first order; a damaged song may have
    // it start at a tempo of 0, whose ticks would have no length.
    if (xmp_start_player(tune->context_, kTuneRateHz, 0) != 0) {
        error = "not enough memory for the tune's player";
        return nullptr;
    }
    xmp_set_player(tune->context_, XMP_PLAYER_INTERP, XMP_INTERP_LINEAR);
    xmp_frame_info start{};
    xmp_get_frame_info(tune->context_, &start);
    if (start.bpm < kLeastBpm || start.speed <= 0) {
        error = "the tune is damaged: it starts at a tempo of " + std::to_string(start.bpm) + " and a speed of " +
                std::to_string(start.speed);
        return nullptr;
    }
    tune->info_.format = format;
    tune->info_.title = info.mod ? printable(info.mod->name) : "";
    tune->info_.length_ms = uint32_t(duration_ms);
    tune->info_.channels = info.mod ? info.mod->chn : 0;
    return tune;
}

std::optional<TuneInfo> CheckTune(Bytes module, std::string& error) {
    auto tune = LoadedTune::Load(module, error);
    if (!tune) return std::nullopt;
    return tune->info();
}

}  // namespace tune
