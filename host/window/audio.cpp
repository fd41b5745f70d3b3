#include "host/window/audio.h"

#include <dlfcn.h>

#include <cmath>
#include <vector>

#include "host/window/sdl.h"
#include "platform/vga.h"

namespace host {
namespace {

constexpr int kBytesPerSample = kTuneChannels * int(sizeof(int16_t));
// The device takes the queue in pieces of this many samples (10.7 ms),
// twice in some retraces; the queue keeps two pieces and a little more
// ahead, so the device never finds it empty between two retraces, and the
// tune is heard about 25 ms after its frame.
constexpr int kDeviceSamples = 512;
constexpr int kLeadSamples = 2 * kDeviceSamples + 176;

void say_nothing(const char*, int, const char*, int, const char*, ...) {}

// ALSA's library writes its own lines to standard error when it finds no
// device ("Unknown PCM default"); SDL loads the same library later and
// shares its handler, so our one line is the only one. Kept loaded: the
// handler is set in it.
void quiet_alsa() {
    void* alsa = ::dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!alsa) return;
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    using SetHandler = int (*)(Handler);
    if (auto set_handler = reinterpret_cast<SetHandler>(::dlsym(alsa, "snd_lib_error_set_handler")))
        set_handler(say_nothing);
}

}  // namespace

WindowAudio::WindowAudio(TunePlayer& tune, double frame_hz, std::ostream& err) : tune_(tune) {
    quiet_alsa();
    if (sdl.SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        err << "zorvex: no sound (" << sdl.SDL_GetError() << "); the show plays on silent\n";
        return;
    }
    SDL_AudioSpec want{};
    want.freq = int(std::lround(kTuneRateHz * frame_hz / pc::kFrameHz));
    want.format = AUDIO_S16SYS;
    want.channels = kTuneChannels;
    want.samples = kDeviceSamples;
    // SDL converts to whatever the device takes; the queue is ours.
    device_ = sdl.SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    if (device_ == 0) {
        err << "zorvex: no sound (" << sdl.SDL_GetError() << "); the show plays on silent\n";
        sdl.SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    lead_bytes_ = uint32_t(kLeadSamples * kBytesPerSample);
    most_queued_bytes_ = lead_bytes_ + uint32_t(8 * 685 * kBytesPerSample);
    const std::vector<uint8_t> lead(lead_bytes_, 0);
    sdl.SDL_QueueAudio(device_, lead.data(), lead_bytes_);
    sdl.SDL_PauseAudioDevice(device_, 0);
}

WindowAudio::~WindowAudio() {
    if (device_ == 0) return;
    // The tune stops with the show.
    sdl.SDL_CloseAudioDevice(device_);
    sdl.SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void WindowAudio::retrace(uint32_t frame) {
    const std::span<const int16_t> samples = tune_.frame(frame, pc::dac());
    if (device_ == 0) return;
    // A show that stood still (a window dragged, a machine asleep) would
    // leave the sound that far behind its picture: it starts anew instead.
    if (sdl.SDL_GetQueuedAudioSize(device_) > most_queued_bytes_) {
        sdl.SDL_ClearQueuedAudio(device_);
        const std::vector<uint8_t> lead(lead_bytes_, 0);
        sdl.SDL_QueueAudio(device_, lead.data(), lead_bytes_);
    }
    sdl.SDL_QueueAudio(device_, samples.data(), uint32_t(samples.size_bytes()));
}

}  // namespace host
