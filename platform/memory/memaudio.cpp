// The memory back end of the audio output: the open streams under one mutex, which a pull holds
// while it runs, so that closing a stream waits for a pull in progress.
#include "memaudio.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

#include "audiostreams.h"

namespace {

struct Output {
    std::mutex mutex;
    std::vector<AudioStream *> streams;
    std::atomic<uint32_t> rate{44100};  // read without the mutex, so a pull may ask for it
};

Output &output() {
    static Output o;
    return o;
}

}  // namespace

extern "C" {

HAUDIO AudioOpenStream(AudioPullFn pull, void *userData) {
    AudioStream *stream = audiostreams::newStream(pull, userData);
    if (!stream) return nullptr;
    Output &o = output();
    std::lock_guard lock(o.mutex);
    o.streams.push_back(stream);
    return stream;
}

void AudioCloseStream(HAUDIO stream) {
    if (!stream) return;
    Output &o = output();
    {
        std::lock_guard lock(o.mutex);
        o.streams.erase(std::remove(o.streams.begin(), o.streams.end(), stream), o.streams.end());
    }
    delete stream;
}

// Nothing plays in time here, so nothing runs dry.
uint32_t AudioUnderruns(void) {
    return 0;
}

uint32_t AudioOutputRate(void) {
    return output().rate.load();
}

void AudioShutdown(void) {
    audiostreams::outputMuted.store(0);
    Output &o = output();
    std::lock_guard lock(o.mutex);
    for (AudioStream *s : o.streams) delete s;
    o.streams.clear();
    o.rate = 44100;
}

int MemAudioPull(int16_t *out, uint32_t frames) {
    if (!out) return 0;
    Output &o = output();
    std::lock_guard lock(o.mutex);
    if (o.rate == 0 || o.streams.empty()) {
        std::memset(out, 0, static_cast<size_t>(frames) * 2 * sizeof(int16_t));
        return 0;
    }
    audiostreams::mix(o.streams.data(), o.streams.size(), out, frames, o.rate);
    return static_cast<int>(o.streams.size());
}

void MemAudioSetRate(uint32_t rate) {
    output().rate.store(rate);
}
}
