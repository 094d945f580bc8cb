// Streamed sound: the first byte is a stream head's format byte, the second picks where the
// soundtrack plays (bit 0: in a sprite) and a frame whose actions jump back (bits 4-7, 0: none);
// the rest is cut into blocks, one a frame, each led by its length byte. The movie is played with
// its sound pulled after each tick, late calls included (the clock is not driven here).
#include "fuzzharness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace fuzzharness;
    if (size < 2) return 0;
    const uint8_t format = data[0];
    const bool inSprite = data[1] & 1;
    const int jumpAt = data[1] >> 4;
    std::vector<uint8_t> timeline;
    const uint8_t head[] = {static_cast<uint8_t>(format & 0x0F), format, 0x00, 0x02, 0x00, 0x00};
    putTag(timeline, 18, head, (format >> 4) == 2 ? 6 : 4);
    int frames = 0;
    for (size_t at = 2; at < size && frames < 64;) {
        size_t length = data[at++];
        if (length > size - at) length = size - at;
        putTag(timeline, 19, data + at, length);
        at += length;
        if (frames + 1 == jumpAt) {
            const uint8_t jump[] = {0x81, 0x02, 0x00, 0x00, 0x00, 0x00};  // to frame 0, end
            putTag(timeline, 12, jump, sizeof jump);
        }
        putTag(timeline, 1, nullptr, 0);
        ++frames;
    }
    putTag(timeline, 0, nullptr, 0);
    std::vector<uint8_t> tags;
    if (inSprite) {
        std::vector<uint8_t> sprite;
        putU16(sprite, 5);
        putU16(sprite, static_cast<uint16_t>(frames > 0 ? frames : 1));
        sprite.insert(sprite.end(), timeline.begin(), timeline.end());
        putTag(tags, 39, sprite.data(), sprite.size());
        const uint8_t place[] = {0x02, 0x01, 0x00, 0x05, 0x00};  // PlaceObject2 of 5 at depth 1
        putTag(tags, 26, place, sizeof place);
        putTag(tags, 1, nullptr, 0);
        putTag(tags, 0, nullptr, 0);
        frames = 1;
    } else {
        tags = timeline;
    }
    std::vector<uint8_t> movie = wrapMovie(tags, static_cast<uint16_t>(frames > 0 ? frames : 1));
    PlayConfig config;
    config.ticks = 80;
    config.loop = true;
    config.mixFrames = 3675;
    playMovie(movie.data(), movie.size(), config);
    return 0;
}
