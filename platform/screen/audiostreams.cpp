/*
 * Mixes audio streams pulled from callbacks into one interleaved two-channel 16-bit output and
 * keeps the mute switches. A back end gets its stream records from newStream and passes them to
 * mix, which reads each record's muted flag and the shared outputMuted. Those flags are atomic, so
 * the AudioMute functions can set them while mix runs.
 */
#include "audiostreams.h"

#include <algorithm>
#include <cstring>

namespace audiostreams {

namespace {
constexpr uint32_t kChunkFrames = 512;
}

std::atomic<int> outputMuted{0};

void mix(AudioStream *const *streams, size_t count, int16_t *out, uint32_t frames, uint32_t rate) {
    int16_t pulled[kChunkFrames * 2];
    int32_t sum[kChunkFrames * 2];
    for (uint32_t done = 0; done < frames;) {
        uint32_t n = std::min(kChunkFrames, frames - done);
        std::memset(sum, 0, sizeof(int32_t) * 2 * n);
        for (size_t s = 0; s < count; ++s) {
            AudioStream *stream = streams[s];
            std::memset(pulled, 0, sizeof(int16_t) * 2 * n);
            // A muted stream is pulled all the same, so its source keeps moving on and is in step
            // when it is unmuted.
            stream->pull(pulled, n, rate, stream->userData);
            if (stream->muted.load(std::memory_order_relaxed) ||
                outputMuted.load(std::memory_order_relaxed))
                continue;
            for (uint32_t i = 0; i < 2 * n; ++i) sum[i] += pulled[i];
        }
        int16_t *o = out + static_cast<size_t>(done) * 2;
        // Saturates rather than wraps: 30000 + 10000 gives 32767.
        for (uint32_t i = 0; i < 2 * n; ++i)
            o[i] = static_cast<int16_t>(std::clamp(sum[i], -32768, 32767));
        done += n;
    }
}

AudioStream *newStream(AudioPullFn pull, void *userData) {
    if (!pull) return nullptr;
    auto *stream = new AudioStream;
    stream->pull = pull;
    stream->userData = userData;
    return stream;
}

}  // namespace audiostreams

extern "C" {

void AudioMuteStream(HAUDIO stream, int muted) {
    if (stream) stream->muted.store(muted ? 1 : 0);
}

int AudioStreamMuted(HAUDIO stream) {
    return stream ? stream->muted.load() : 0;
}

void AudioMuteOutput(int muted) {
    audiostreams::outputMuted.store(muted ? 1 : 0);
}

int AudioOutputMuted(void) {
    return audiostreams::outputMuted.load();
}
}
