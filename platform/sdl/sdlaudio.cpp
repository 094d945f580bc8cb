// The desktop back end of the audio output: one SDL audio device for the process, opened with the
// first stream. SDL calls the device's callback on its own thread with the device locked; the
// callback pulls every stream and mixes them. Opening and closing a stream change the list with
// the device locked too, so a closed stream is never pulled again once AudioCloseStream returns.
// Muting is a flag the callback reads, so it never waits.
#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <vector>

#include "audio.h"
#include "audiostreams.h"

namespace {

constexpr int kWantedRate = 44100;
constexpr Uint16 kDeviceFrames = 1024;

struct Device {
    std::mutex mutex;  // guards the fields below against callers on several threads
    bool tried = false;
    bool subsystem = false;
    SDL_AudioDeviceID id = 0;
    std::atomic<uint32_t> rate{0};
    // Read by the callback with the device locked; changed with the device locked.
    std::vector<AudioStream *> streams;
    audiostreams::UnderrunCounter underruns;  // told by the callback
};

Device &device() {
    static Device d;
    return d;
}

void SDLCALL callback(void *userData, Uint8 *bytes, int length) {
    auto *d = static_cast<Device *>(userData);
    uint64_t now = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                             std::chrono::steady_clock::now().time_since_epoch())
                                             .count());
    d->underruns.request(now, static_cast<uint32_t>(length) / 4,
                         d->rate.load(std::memory_order_relaxed));
    audiostreams::mix(d->streams.data(), d->streams.size(), reinterpret_cast<int16_t *>(bytes),
                      static_cast<uint32_t>(length) / 4, d->rate.load(std::memory_order_relaxed));
}

// Sound libraries that SDL loads print their own diagnostics on standard error while they look
// for a device (a machine without a sound card gets a screenful of them); our one line says what
// matters. Standard error is pointed at the null device while the device is opened.
class QuietStderr {
  public:
    QuietStderr() {
        std::fflush(stderr);
        saved_ = dup(STDERR_FILENO);
        int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_ >= 0 && null >= 0) dup2(null, STDERR_FILENO);
        if (null >= 0) close(null);
    }
    ~QuietStderr() {
        std::fflush(stderr);
        if (saved_ >= 0) {
            dup2(saved_, STDERR_FILENO);
            close(saved_);
        }
    }
    QuietStderr(const QuietStderr &) = delete;
    QuietStderr &operator=(const QuietStderr &) = delete;

  private:
    int saved_ = -1;
};

// With the mutex held. Opens the device once, paused until its first stream is there; without
// one, says so once and stays silent.
void openDevice(Device &d) {
    if (d.tried) return;
    d.tried = true;
    bool initialised;
    {
        QuietStderr quiet;
        initialised = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    }
    if (!initialised) {
        std::fprintf(stderr, "audio: no audio device (%s): playing without sound\n",
                     SDL_GetError());
        return;
    }
    d.subsystem = true;
    SDL_AudioSpec want{}, have{};
    want.freq = kWantedRate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = kDeviceFrames;
    want.callback = callback;
    want.userdata = &d;
    {
        QuietStderr quiet;
        d.id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    }
    if (d.id == 0) {
        std::fprintf(stderr, "audio: no audio device (%s): playing without sound\n",
                     SDL_GetError());
        return;
    }
    d.rate.store(static_cast<uint32_t>(have.freq));
}

}  // namespace

extern "C" {

HAUDIO AudioOpenStream(AudioPullFn pull, void *userData) {
    AudioStream *stream = audiostreams::newStream(pull, userData);
    if (!stream) return nullptr;
    Device &d = device();
    std::lock_guard lock(d.mutex);
    openDevice(d);
    if (d.id) SDL_LockAudioDevice(d.id);
    d.streams.push_back(stream);
    if (d.id) SDL_UnlockAudioDevice(d.id);
    if (d.id) SDL_PauseAudioDevice(d.id, 0);
    return stream;
}

void AudioCloseStream(HAUDIO stream) {
    if (!stream) return;
    Device &d = device();
    {
        std::lock_guard lock(d.mutex);
        if (d.id) SDL_LockAudioDevice(d.id);
        d.streams.erase(std::remove(d.streams.begin(), d.streams.end(), stream), d.streams.end());
        if (d.id) SDL_UnlockAudioDevice(d.id);
    }
    delete stream;
}

uint32_t AudioUnderruns(void) {
    return device().underruns.getCount();
}

uint32_t AudioOutputRate(void) {
    return device().rate.load();
}

void AudioShutdown(void) {
    audiostreams::outputMuted.store(0);
    Device &d = device();
    std::lock_guard lock(d.mutex);
    if (d.id) SDL_CloseAudioDevice(d.id);  // waits for the callback to return
    d.id = 0;
    for (AudioStream *s : d.streams) delete s;
    d.streams.clear();
    if (d.subsystem) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    d.subsystem = false;
    d.tried = false;
    d.rate.store(0);
    d.underruns.reset();
}
}
