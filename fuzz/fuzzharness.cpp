/*
 * Builds small uncompressed movies in memory and plays them through the engine's host interface
 * with no real display. The put helpers append to one growing byte vector, and wrapMovie puts a
 * header in front of the finished tags. playMovie then creates the movie, attaches window, sound
 * and URL handler, and runs a fixed number of ticks. Each tick goes in the same order: advance, at
 * most one pointer event, then the sound pull.
 */
#include "fuzzharness.h"

#include <cstdlib>
#include <cstring>

#include "flash.h"
#include "flashwindow.h"
#include "memscreen.h"

namespace fuzzharness {

namespace {
int32_t ignoreUrl(const char *, const char *, void *) {
    return 0;
}
}  // namespace

// Bits above the low 16 are dropped, which is why putU32 masks or shifts before calling this.
void putU16(std::vector<uint8_t> &out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void putU32(std::vector<uint8_t> &out, uint32_t v) {
    putU16(out, v & 0xFFFF);
    putU16(out, v >> 16);
}

void putTag(std::vector<uint8_t> &out, int code, const uint8_t *body, size_t size) {
    // Code 14 gives 0x03BF, stored as BF 03; the low six bits hold 0x3F whatever the size, so a
    // 32-bit length must follow.
    putU16(out, (static_cast<uint32_t>(code) << 6) | 0x3F);  // always the long form
    putU32(out, static_cast<uint32_t>(size));
    if (size) out.insert(out.end(), body, body + size);
}

std::vector<uint8_t> wrapMovie(const std::vector<uint8_t> &tags, uint16_t frames) {
    // Frame rectangle 0..11000 x 0..8000 twips in 15-bit fields.
    static const uint8_t rect[] = {0x78, 0x00, 0x05, 0x5F, 0x00, 0x00, 0x0F, 0xA0, 0x00};
    std::vector<uint8_t> out = {'F', 'W', 'S', 4, 0, 0, 0, 0};
    out.insert(out.end(), rect, rect + sizeof rect);
    // The rate is 8.8 fixed point, so the bytes are 00 0C.
    putU16(out, 12 << 8);
    putU16(out, frames);
    out.insert(out.end(), tags.begin(), tags.end());
    uint32_t length = static_cast<uint32_t>(out.size());
    // The length counts the header too, so it can be filled in only after the last tag is
    // appended.
    for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<uint8_t>(length >> (8 * i));
    return out;
}

void playMovie(const uint8_t *data, size_t size, const PlayConfig &config) {
    // One byte is allocated for an empty input, since malloc(0) may return null.
    auto *buffer = static_cast<unsigned char *>(std::malloc(size ? size : 1));
    if (size) std::memcpy(buffer, data, size);
    FlashHandle movie = FlashCreate(buffer, static_cast<uint32_t>(size));
    if (!movie) {
        // The buffer is freed here only when creation fails; after success the movie keeps using
        // it.
        std::free(buffer);
        return;
    }
    MovieInfo info;
    FlashQueryInfo(movie, &info);
    MemScreenConfigure(config.depth, 0);
    HWND window = MemScreenCreateWindow(config.width, config.height);
    FlashAttachWindow(movie, window);
    FlashAttachSound(movie, "sound.txt");
    FlashSetUrlHandler(movie, ignoreUrl, nullptr);
    if (config.loop) FlashSetOptions(movie, OPT_LOOP);
    FlashEnableBlit(movie);
    static const int32_t kMessages[] = {HOST_MOUSEMOVE, HOST_BUTTON1DOWN, HOST_BUTTON1UP};
    uint32_t wakeUp = 0;
    size_t nextEvent = 0;
    // Two samples a frame; widening first keeps the product from wrapping at 32 bits.
    std::vector<int16_t> sound(size_t{config.mixFrames} * 2);
    for (int t = 1; t <= config.ticks; ++t) {
        uint8_t flags = RUN_ADVANCE;
        if (config.commands) {
            switch (t) {
                case 6:
                    flags |= RUN_PAUSE;
                    break;
                case 8:
                    // Assigned, not or-ed: this tick steps without RUN_ADVANCE.
                    flags = RUN_STEP;
                    break;
                case 10:
                    flags |= RUN_PLAY;
                    break;
                case 14:
                    flags |= RUN_REWIND;
                    break;
                case 16:
                    FlashSetZoom(movie, 2);
                    break;
                case 18:
                    FlashSetPan(movie, 3, -2);
                    break;
                case 20:
                    FlashSetZoom(movie, 1);
                    break;
                case 22:
                    // With 3 frames this asks for frame 2, and tick 24 for frame 1.
                    FlashGotoFrame(movie, info.frameCount - 1);
                    break;
                case 24:
                    FlashGotoFrame(movie, info.frameCount / 2);
                    flags |= RUN_PLAY;
                    break;
                default:
                    break;
            }
        }
        FlashRun(movie, flags, nullptr, &wakeUp);
        if (nextEvent < config.events.size()) {
            const PlayConfig::Event &e = config.events[nextEvent++];
            // The modulo keeps the index in the table for any kind byte: 5 gives a release.
            HostInput input{kMessages[e.kind % 3], e.x, e.y};
            FlashRun(movie, RUN_EVENT, &input, &wakeUp);
        }
        if (t == 12) {
            HostInput paint{HOST_PAINT, 0, 0};
            FlashRun(movie, RUN_EVENT, &paint, &wakeUp);
        }
        if (config.mixFrames) FlashMixAudio(movie, sound.data(), config.mixFrames, config.mixRate);
    }
    // The movie goes first because it is still attached to the window.
    FlashDestroy(movie);
    if (window) MemScreenDestroyWindow(window);
}

}  // namespace fuzzharness
