// What the fuzz targets share: wrapping tag bodies into movies and playing a movie headless
// through the engine interface, as a host would.
#ifndef SWF_FUZZ_FUZZHARNESS_H
#define SWF_FUZZ_FUZZHARNESS_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fuzzharness {

struct PlayConfig {
    int depth = 32;  // 8, 16, 24 or 32
    int width = 64;  // window pixels
    int height = 48;
    int ticks = 24;         // timer ticks
    bool loop = false;      // OPT_LOOP
    bool commands = false;  // pause, step, play, rewind, zoom and pan at fixed ticks
    // Pointer events, one after each tick in turn: kind 0 move, 1 press, 2 release.
    struct Event {
        uint8_t kind;
        int32_t x;
        int32_t y;
    };
    std::vector<Event> events;
    // Sound pulled after each tick, as an audio thread would: frames of stereo at mixRate.
    uint32_t mixFrames = 0;
    uint32_t mixRate = 44100;
};

// Creates the movie from a copy of the bytes, plays it and destroys it.
void playMovie(const uint8_t *data, size_t size, const PlayConfig &config);

// Little-endian helpers and a movie around the given tags (550 x 400, 12 fps).
void putU16(std::vector<uint8_t> &out, uint32_t v);
void putU32(std::vector<uint8_t> &out, uint32_t v);
void putTag(std::vector<uint8_t> &out, int code, const uint8_t *body, size_t size);
std::vector<uint8_t> wrapMovie(const std::vector<uint8_t> &tags, uint16_t frames);

}  // namespace fuzzharness

#endif
