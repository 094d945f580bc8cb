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
    bool commands = false;  // pause, step, play, rewind, zoom, pan and goto at fixed ticks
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

// Reads a fuzz input front to back; past its end every value reads as zero, so a target never
// runs out of choices.
class Input {
  public:
    Input(const uint8_t *data, size_t size) : at(data), end(data + size) {}
    uint8_t u8() { return at < end ? *at++ : 0; }
    uint16_t u16() { return static_cast<uint16_t>(u8() | u8() << 8); }
    uint32_t u32() { return u16() | uint32_t{u16()} << 16; }
    uint64_t u64() { return u32() | uint64_t{u32()} << 32; }
    size_t left() const { return static_cast<size_t>(end - at); }
    // Up to n bytes, borrowed; *got says how many there were.
    const uint8_t *take(size_t n, size_t *got) {
        const uint8_t *p = at;
        *got = n < left() ? n : left();
        at += *got;
        return p;
    }

  private:
    const uint8_t *at;
    const uint8_t *end;
};

}  // namespace fuzzharness

#endif
