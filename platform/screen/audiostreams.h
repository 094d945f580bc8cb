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

// A stream record for a back end to register, or NULL without a pull function.
AudioStream *newStream(AudioPullFn pull, void *userData);

// Pulls frames from each stream and writes the saturated sum of the unmuted ones to out (silence
// when the whole output is muted). Uses only the stack.
void mix(AudioStream *const *streams, size_t count, int16_t *out, uint32_t frames, uint32_t rate);

// The whole output's muting, shared by every back end.
extern std::atomic<int> outputMuted;

// Counts the times a device ran dry: told when each of its requests for frames comes, it keeps
// the time at which the frames delivered so far have all been played. A request that comes more
// than two buffers' length after that time (one the device itself may still hold, one of
// leeway) found the device starved, and the count goes up; playing time starts again from then.
// The first request starts the clock.
class UnderrunCounter {
  public:
    void request(uint64_t nowMicros, uint32_t frames, uint32_t rate) {
        if (rate == 0) return;
        uint64_t length = uint64_t{frames} * 1000000 / rate;
        if (!started) {
            started = true;
            playedUntil = nowMicros;
        } else if (nowMicros > playedUntil + 2 * length) {
            count.fetch_add(1, std::memory_order_relaxed);
            playedUntil = nowMicros;
        }
        playedUntil += length;
    }
    uint32_t getCount() const { return count.load(std::memory_order_relaxed); }
    void reset() {
        started = false;
        playedUntil = 0;
        count.store(0);
    }

  private:
    bool started = false;
    uint64_t playedUntil = 0;  // microseconds
    std::atomic<uint32_t> count{0};
};

}  // namespace audiostreams

#endif
