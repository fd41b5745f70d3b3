// Arbitrary command lines (arguments separated by NUL bytes) through the
// option parser, and the whole input as a key script and a frame list.
// Every outcome is options or a one-line reason; accepted options keep
// their promises: frame ranges sorted and apart, memory a DOS machine
// could have, frames of keys in range, no option outside the front ends
// that take it, a recording's file of a kind it can write.
#include <cstdint>
#include <string>
#include <vector>

#include "host/options.h"
#include "host/script_text.h"

namespace {

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

void CheckReason(const std::string& error) { Check(!error.empty() && error.find('\n') == std::string::npos); }

void CheckFrames(const host::FrameSet& frames) {
    uint64_t last = 0;
    for (const auto& [first, end] : frames.ranges()) {
        Check(first >= 1 && first <= end && end <= host::kLastFrame);
        Check(last == 0 || uint64_t(first) > last + 1);  // apart, not touching
        Check(frames.contains(first) && frames.contains(end));
        Check(!frames.contains(first - 1) || first == 1);
        last = end;
    }
    Check(!frames.contains(0) && (last == UINT32_MAX || !frames.contains(uint32_t(last + 1))));
}

void CheckKeys(const std::vector<host::ScriptedKey>& keys) {
    for (const host::ScriptedKey& k : keys) Check(k.frame >= 1 && k.frame <= host::kLastFrame);
}

}  // namespace

// The parser builds its words and reasons in many short strings: a short
// allocation stack keeps each of them cheap (a finding is run again with
// ASAN_OPTIONS=malloc_context_size=30 for the whole stack).
extern "C" const char* __asan_default_options() { return "malloc_context_size=2"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1024) return -1;  // a command line, not a file (run with -max_len=1024)
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> args;
    size_t start = 0;
    for (size_t i = 0; i <= size; ++i) {
        if (i == size || data[i] == 0) {
            args.emplace_back(text, start, i - start);
            start = i + 1;
        }
    }
    std::string error;
    if (auto o = host::parse_options(args, error)) {
        Check(o->memory_kib <= host::kMostMemoryKib);
        CheckFrames(o->dump_frames);
        CheckKeys(o->keys);
        Check(o->dump_frames.empty() == o->dump_dir.empty() || o->mode == host::Mode::Help ||
              o->mode == host::Mode::Version);
        if (o->mode == host::Mode::Headless || o->mode == host::Mode::Record) Check(o->scale == 0 && !o->stats);
        if (o->mode == host::Mode::Window) Check(!o->keys_given && o->max_frames == 0 && o->trace_path.empty());
        if (o->mode == host::Mode::Record) Check(host::format_for_path(o->record_path) == o->record_format);
    } else {
        CheckReason(error);
    }
    error.clear();
    if (auto frames = host::parse_frame_list(text, error))
        CheckFrames(*frames);
    else
        CheckReason(error);
    error.clear();
    if (auto keys = host::parse_key_script(text, error))
        CheckKeys(*keys);
    else
        CheckReason(error);
    return 0;
}
