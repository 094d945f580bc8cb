// Whole movies: load, query, play a few dozen ticks with pointer events and commands, mixing their
// sound, destroy.
// The last byte of the input chooses the pixel depth, looping, commands and how many of the
// bytes before it are an event script (three bytes an event: kind, x, y); the rest is the movie.
#include "fuzzharness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzzharness::PlayConfig config;
    if (size == 0) return 0;
    uint8_t c = data[size - 1];
    --size;
    static const int kDepths[] = {8, 16, 24, 32};
    config.depth = kDepths[c & 3];
    config.loop = (c & 0x04) != 0;
    config.commands = (c & 0x08) != 0;
    config.mixFrames = 1024;  // about a tick's worth of sound, so started sounds are read
    size_t events = c >> 4;
    while (events > 0 && size >= 3) {
        const uint8_t *e = data + size - 3;
        config.events.insert(config.events.begin(),
                             {static_cast<uint8_t>(e[0] % 3), e[1] % 72 - 4, e[2] % 56 - 4});
        size -= 3;
        --events;
    }
    fuzzharness::playMovie(data, size, config);
    return 0;
}
