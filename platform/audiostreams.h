// What the audio back ends share: the stream record and the mixing of streams into one output.
#ifndef SWF_PLATFORM_AUDIOSTREAMS_H
#define SWF_PLATFORM_AUDIOSTREAMS_H

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "audio.h"

struct AudioStream {
    AudioPullFn pull = nullptr;
    void *userData = nullptr;
    std::atomic<int> muted{0};
};

namespace audiostreams {

// Pulls frames from each stream and writes the saturated sum of the unmuted ones to out (silence
// when the whole output is muted). Uses only the stack.
void mix(AudioStream *const *streams, size_t count, int16_t *out, uint32_t frames, uint32_t rate);

// The whole output's muting, shared by every back end.
extern std::atomic<int> outputMuted;

}  // namespace audiostreams

#endif
