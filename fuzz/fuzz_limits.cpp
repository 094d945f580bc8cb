// A movie created under fuzzed limits and played with fuzzed play-time limits, zoom and pan over
// their whole range. The input: the limits of creation (every field, raw), then operations, one
// byte each with its arguments: tick, event, new play limits, zoom, pan, command. With the first
// byte's low bit set the movie is the bytes after the operations (which end at a 0xFF byte);
// otherwise it is a fixed movie of shapes, a sprite, a button, a sound and frame actions, so
// that every limit has something to bite on.
#include <cstdlib>
#include <cstring>

#include "flash.h"
#include "flashwindow.h"
#include "fuzzharness.h"
#include "memscreen.h"
#include "swfwriter.h"

using namespace swftest;

namespace {

// Builds a four-frame movie of 200 x 150 pixels at 20 twips each. Characters 1 to 5 are the star,
// a rectangle, the sprite, the button and the sound; they are all defined before the first frame,
// since the placements refer to them by id.
Bytes fixedMovie() {
    MovieHeader header;
    header.xmax = 200 * 20;
    header.ymax = 150 * 20;
    header.frames = 4;
    ShapeBuilder star(3);
    int fill = star.solidFill(200, 40, 40, 180);
    int line = star.lineStyle(60, 0, 0, 0);
    star.moveTo(0, -1500, -1, fill, line);
    // Scatters 40 points by modular steps, odd ones within 600 twips of the centre and even ones
    // within 1500, so the edges cross a lot yet stay inside the 1600 bounds given to define. For i
    // = 1, x is (37 - 20) * 600 / 20 = 510 and y is 0.
    for (int i = 1; i <= 40; ++i) {
        int r = i % 2 ? 600 : 1500;
        int x = (i * 37 % 40 - 20) * r / 20, y = ((i * 13 + 7) % 40 - 20) * r / 20;
        if (i % 3)
            star.lineTo(x, y);
        else
            star.curveTo(x / 2, y, x, y / 2);
    }
    star.lineTo(0, -1500);
    Writer spriteBody;
    spriteBody.u16(3).u16(2);
    spriteBody.bytes(placeObject2(1, 1, 100, 100)).bytes(showFrame());
    spriteBody.bytes(placeObject2(1, -1, 900, 300, true)).bytes(showFrame()).bytes(end());
    ButtonBuilder button(4);
    button.record(0x0F, 1, 1).record(0x06, 3, 2, 200, 200);
    button.onTransitions(0x0008, actionGotoFrame(2));
    Bytes samples(2000);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<uint8_t>(i * 7);
    std::vector<Bytes> tags = {setBackgroundColor(250, 250, 240),
                               star.define(1, -1600, 1600, -1600, 1600),
                               defineRectShape(2, 0, 0, 800, 600, 20, 120, 220),
                               tag(TagDefineSprite, spriteBody),
                               button.define(),
                               defineSound(5, 0x0E, 1000, samples)};
    for (int f = 0; f < 4; ++f) {
        // Each frame adds six objects at depths of its own (1 to 6, then 7 to 12, up to 24), so
        // nothing is replaced and the display list grows from frame to frame. The character cycles
        // through 2, 3, 1.
        for (int d = 1; d <= 6; ++d)
            tags.push_back(placeObject2(static_cast<uint16_t>(d + f * 6), 1 + (d % 3),
                                        (d * 500 + f * 300) % 4000, (d * 700) % 3000));
        if (f == 1) tags.push_back(placeObject2(40, 4, 1000, 1000));
        if (f == 2) tags.push_back(startSound(5));
        // The last frame jumps back to the first, so the timeline keeps going however many ticks
        // are run.
        if (f == 3) tags.push_back(doAction(actionGotoFrame(0)));
        tags.push_back(showFrame());
    }
    tags.push_back(end());
    return movie(header, tags);
}

// Takes every field raw, so negative and huge values reach the library, which has to clamp them
// itself. The order of the reads is the input format: moving one changes what existing inputs
// mean. It serves both the creation limits and the play limits.
void readLimits(fuzzharness::Input &in, FlashLimits &l) {
    l.decodedBytes = static_cast<int64_t>(in.u64());
    l.spriteNesting = static_cast<int32_t>(in.u32());
    l.glyphReadUnitsPerTagByte = static_cast<int32_t>(in.u32());
    l.preparedFillBytes = static_cast<int64_t>(in.u64());
    l.drawsPerFrame = static_cast<int64_t>(in.u64());
    l.drawWorkCanvasesPerFrame = static_cast<int64_t>(in.u64());
    l.minDrawWork = static_cast<int64_t>(in.u64());
    l.controlsPerFrame = static_cast<int64_t>(in.u64());
    l.textDrawRecords = static_cast<int64_t>(in.u64());
    l.renderNesting = static_cast<int32_t>(in.u32());
    l.jumpChain = static_cast<int32_t>(in.u32());
    l.loadMemoryBytes = static_cast<int64_t>(in.u64());
}

// A limit read back is always within its range: never below 0, never above the default.
void checkClamped(FlashHandle movie) {
    FlashLimits now, top;
    FlashDefaultLimits(&top);
    if (!FlashQueryLimits(movie, &now)) __builtin_trap();
// A field added to FlashLimits needs a line here and a read in readLimits, or it is neither fuzzed
// nor checked.
#define SWF_CHECK_FIELD(f) \
    if (now.f < 0 || now.f > top.f) __builtin_trap();
    SWF_CHECK_FIELD(decodedBytes)
    SWF_CHECK_FIELD(spriteNesting)
    SWF_CHECK_FIELD(glyphReadUnitsPerTagByte)
    SWF_CHECK_FIELD(preparedFillBytes)
    SWF_CHECK_FIELD(drawsPerFrame)
    SWF_CHECK_FIELD(drawWorkCanvasesPerFrame)
    SWF_CHECK_FIELD(minDrawWork)
    SWF_CHECK_FIELD(controlsPerFrame)
    SWF_CHECK_FIELD(textDrawRecords)
    SWF_CHECK_FIELD(renderNesting)
    SWF_CHECK_FIELD(jumpChain)
    SWF_CHECK_FIELD(loadMemoryBytes)
#undef SWF_CHECK_FIELD
}

int32_t ignoreUrl(const char *, const char *, void *) {
    return 0;
}

}  // namespace

// The first byte is used twice: its low bit is read through the Input, and its other bits are
// tested later through data[0]. Bits 2 and 4 together choose null limits, 8 picks 16-bit depth and
// 16 turns on looping.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) return 0;
    static const Bytes kFixed = fixedMovie();
    fuzzharness::Input in(data, size);
    bool ownMovie = in.u8() & 1;
    FlashLimits limits;
    FlashDefaultLimits(&limits);
    readLimits(in, limits);
    // The operations run up to a 0xFF byte (or the end of the input); at most 64 of them.
    const uint8_t *ops = data + (size - in.left());
    // The scan does not parse the operations, so a 0xFF inside an argument ends the list as well.
    size_t opsSize = 0;
    while (opsSize < in.left() && ops[opsSize] != 0xFF) ++opsSize;
    fuzzharness::Input script(ops, opsSize);
    size_t skipped;
    // The extra byte is the 0xFF itself, which belongs neither to the operations nor to the movie.
    in.take(opsSize + 1, &skipped);
    size_t movieSize = ownMovie ? in.left() : kFixed.size();
    const uint8_t *movieBytes = ownMovie ? in.take(in.left(), &movieSize) : kFixed.data();
    // The movie is handed a heap copy because kFixed is shared by all runs. Asking for at least
    // one byte avoids malloc(0), which may return null.
    auto *buffer = static_cast<unsigned char *>(std::malloc(movieSize ? movieSize : 1));
    if (movieSize) std::memcpy(buffer, movieBytes, movieSize);
    // Null limits now and then: the defaults.
    bool defaults = (data[0] & 6) == 6;
    FlashHandle movie = FlashCreateWithLimits(buffer, static_cast<uint32_t>(movieSize),
                                              defaults ? nullptr : &limits);
    // The buffer is freed here only when creation fails; after a success this function leaves it
    // to the movie.
    if (!movie) {
        std::free(buffer);
        return 0;
    }
    checkClamped(movie);
    MemScreenConfigure(data[0] & 8 ? 16 : 32, 0);
    HWND window = MemScreenCreateWindow(80, 60);
    FlashAttachWindow(movie, window);
    FlashAttachSound(movie, "sound.txt");
    FlashSetUrlHandler(movie, ignoreUrl, nullptr);
    FlashEnableBlit(movie);
    if (data[0] & 16) FlashSetOptions(movie, OPT_LOOP);
    uint32_t wakeUp = 0;
    // Two samples for each of the 256 frames asked of FlashMixAudio; the two numbers must change
    // together.
    int16_t mix[2 * 256];
    static const int32_t kMessages[] = {HOST_MOUSEMOVE, HOST_BUTTON1DOWN, HOST_BUTTON1UP,
                                        HOST_PAINT};
    static const uint8_t kCommands[] = {RUN_PAUSE, RUN_PLAY, RUN_REWIND, RUN_STEP};
    // Stops after 64 operations or when the script runs out. Cases 0 and 1 share a body, so a tick
    // comes up twice as often as any other operation; a byte of 9 gives 9 % 7 = 2, an event.
    for (int n = 0; n < 64 && script.left(); ++n) {
        switch (script.u8() % 7) {
            case 0:
            case 1:
                FlashRun(movie, RUN_ADVANCE, nullptr, &wakeUp);
                FlashMixAudio(movie, mix, 256, 44100);
                break;
            case 2: {
                // The braces fix the order of the reads: message, then the two coordinates. The
                // mask with 3 matches the four entries of kMessages.
                HostInput e{kMessages[script.u8() & 3], static_cast<int32_t>(script.u32()),
                            static_cast<int32_t>(script.u32())};
                FlashRun(movie, RUN_EVENT, &e, &wakeUp);
                break;
            }
            case 3: {
                FlashLimits play;
                // Gives every field a value before readLimits overwrites those it knows.
                FlashDefaultLimits(&play);
                readLimits(script, play);
                FlashSetPlayLimits(movie, &play);
                checkClamped(movie);
                break;
            }
            case 4:
                FlashSetZoom(movie, static_cast<int32_t>(script.u32()));
                break;
            case 5:
                FlashSetPan(movie, static_cast<int32_t>(script.u32()),
                            static_cast<int32_t>(script.u32()));
                break;
            case 6:
                // The command is combined with RUN_ADVANCE, so it and a tick go through the same
                // call.
                FlashRun(movie, static_cast<uint8_t>(kCommands[script.u8() & 3] | RUN_ADVANCE),
                         nullptr, &wakeUp);
                break;
        }
    }
    // One more tick, so that a zoom, pan or limit set by the last operation is still played under.
    FlashRun(movie, RUN_ADVANCE, nullptr, &wakeUp);
    FlashDestroy(movie);
    // The window goes after the movie that is attached to it.
    if (window) MemScreenDestroyWindow(window);
    return 0;
}
