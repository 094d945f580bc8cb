// MP3 sound data: the first byte is the low half of DefineSound's format byte (rate, size,
// channels), the next two the sample count in units of 64 frames, the rest the data after the
// count (the seek count, then the frames). The sound is decoded at load, started on frame 0 and
// again on frame 2, and mixed at a rate the fourth byte picks.
#include "fuzzharness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace fuzzharness;
    if (size < 3) return 0;
    std::vector<uint8_t> sound;
    putU16(sound, 1);                                                // id
    sound.push_back(static_cast<uint8_t>(0x20 | (data[0] & 0x0F)));  // MP3
    putU32(sound, (uint32_t{data[1]} | uint32_t{data[2]} << 8) * 64);
    sound.insert(sound.end(), data + 3, data + size);
    const uint8_t start[] = {1, 0, 0};  // sound 1, no sound-info flags
    std::vector<uint8_t> tags;
    putTag(tags, 14, sound.data(), sound.size());
    putTag(tags, 15, start, sizeof start);
    putTag(tags, 1, nullptr, 0);
    putTag(tags, 1, nullptr, 0);
    putTag(tags, 15, start, sizeof start);
    putTag(tags, 1, nullptr, 0);
    putTag(tags, 0, nullptr, 0);
    std::vector<uint8_t> movie = wrapMovie(tags, 3);
    PlayConfig config;
    config.ticks = 6;
    config.mixFrames = 4096;
    static const uint32_t kRates[] = {44100, 48000, 8000, 96000};
    config.mixRate = kRates[size > 3 ? data[3] & 3 : 0];
    playMovie(movie.data(), movie.size(), config);
    return 0;
}
