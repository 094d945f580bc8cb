// A host's limits for one movie: each kind, lowered, takes effect on a small movie that the
// defaults (FlashCreate, or FlashCreateWithLimits with FlashDefaultLimits) play in full; values
// out of range are clamped; the play-time limits may change between ticks.
#include "movielimits.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "bitmap.h"
#include "flash.h"
#include "flashmovie.h"
#include "flashwindow.h"
#include "font_fixture.h"
#include "jpeg_fixture.h"
#include "memscreen.h"
#include "moviebudget.h"
#include "sound.h"
#include "swfwriter.h"
#include "tagcode.h"

using namespace swftest;

namespace {

// The movies are 1000 x 1000 twips: 50 x 50 pixels on the window.
constexpr int kSide = 50;

Bytes square(const std::vector<Bytes> &tags) {
    MovieHeader header;
    header.xmax = kSide * 20;
    header.ymax = kSide * 20;
    header.frames = 1;
    std::vector<Bytes> all{setBackgroundColor(255, 255, 255)};
    all.insert(all.end(), tags.begin(), tags.end());
    all.push_back(end());
    return movie(header, all);
}

// A red square over the centre of the movie, twips 400..600 each way.
Bytes redCentre(uint16_t id) {
    return defineRectShape(id, 400, 400, 600, 600, 255, 0, 0);
}

// The same square filled with a linear gradient whose two entries are both red, so that it
// shows red wherever it is drawn, but only once its ramp has been prepared.
Bytes gradientCentre(uint16_t id) {
    const Bytes solid = redCentre(id);
    // Short tag header (2 bytes), id (2), rectangle; then the style count, the solid type and
    // its colour (5 bytes), which the gradient style replaces.
    const size_t styles = 2 + 2 + Writer().rect(400, 600, 400, 600).data().size();
    Writer body;
    body.bytes(Bytes(solid.begin() + 2, solid.begin() + static_cast<std::ptrdiff_t>(styles)));
    body.u8(1).u8(0x10).matrixIdentity().u8(2);  // one style: linear, identity, two entries
    body.u8(0).rgb(255, 0, 0).u8(255).rgb(255, 0, 0);
    body.bytes(Bytes(solid.begin() + static_cast<std::ptrdiff_t>(styles) + 5, solid.end()));
    return tag(TagDefineShape, body);
}

Bytes defineSprite(uint16_t id, const std::vector<Bytes> &tags) {
    Writer body;
    body.u16(id).u16(1);  // one frame
    for (const Bytes &t : tags) body.bytes(t);
    body.bytes(showFrame()).bytes(end());
    return tag(TagDefineSprite, body, true);
}

// DefineBitsLossless, format 5 (32-bit pixels), 4 x 4 opaque red: 16 decoded bytes.
Bytes lossless(uint16_t id) {
    Bytes raw;
    for (int i = 0; i < 16; ++i) raw.insert(raw.end(), {0xFF, 0xFF, 0x00, 0x00});
    Writer w;
    w.u16(id).u8(5).u16(4).u16(4).bytes(deflateBytes(raw));
    return tag(TagDefineBitsLossless, w);
}

// DefineSound, raw 8-bit mono 5.5 kHz: 100 decoded bytes.
Bytes rawSound(uint16_t id) {
    Writer w;
    w.u16(id).u8(0x00).u32(100);
    for (int i = 0; i < 100; ++i) w.u8(static_cast<uint8_t>(i));
    return tag(TagDefineSound, w);
}

// Font 1 of one square glyph, and text 2 that shows it in red over the centre.
std::vector<Bytes> redText() {
    TextRecordFields record;
    record.flags = 0x8F;  // style: font, colour, x and y
    record.fontId = 1;
    record.r = 255;
    record.x = 300;
    record.y = 700;
    record.height = 1000;
    record.glyphs = {{0, 1000}};
    TextFields text;
    text.id = 2;
    text.records = {record};
    return {defineFont(1, {glyphRect(0, -400, 400, 0)}), defineText(text), placeObject2(1, 2)};
}

// Shape 1 in sprite 2 in sprite 3, which the main timeline shows.
std::vector<Bytes> nestedSprites() {
    return {redCentre(1), defineSprite(2, {placeObject2(1, 1)}),
            defineSprite(3, {placeObject2(1, 2)}), placeObject2(1, 3)};
}

// Each frame calls a URL and jumps to itself while paused: one call per jump of the chain.
Bytes jumpChain() {
    MovieHeader header;
    header.frames = 2;
    Bytes first = actionSimple(0x07);  // Stop
    const Bytes toSecond = actionGotoFrame(1);
    first.insert(first.end(), toSecond.begin(), toSecond.end());
    Bytes again = actionGetURL("again", "");
    again.insert(again.end(), toSecond.begin(), toSecond.end());
    return movie(header, {doAction(first), showFrame(), doAction(again), showFrame(), end()});
}

enum Observation {
    RedAtCentre,     // 1 when the centre pixel is red after a tick
    RedHalves,       // the red ones of two pixels, left and right of the centre
    UrlCalls,        // URL requests during a tick
    BitmapsDecoded,  // of bitmaps 5 and 6, those with pixels
    SoundBytesKept,  // sample bytes of sound 7
};

int32_t countUrl(const char *, const char *, void *calls) {
    ++*static_cast<int *>(calls);
    return 0;
}

bool redAt(const std::vector<uint8_t> &rgb, int x, int y) {
    const uint8_t *p = &rgb[(static_cast<size_t>(y) * kSide + x) * 3];
    return p[0] == 255 && p[1] == 0 && p[2] == 0;
}

// Loads the movie under limits (FlashCreate for null), plays one tick on a window and answers
// what was asked; -1 when the movie could not be loaded or shown.
int observe(const Bytes &file, const FlashLimits *limits, Observation what) {
    unsigned char *buffer = mallocCopy(file);
    const uint32_t length = static_cast<uint32_t>(file.size());
    FlashHandle h =
        limits ? FlashCreateWithLimits(buffer, length, limits) : FlashCreate(buffer, length);
    if (!h) {
        std::free(buffer);
        return -1;
    }
    int answer = -1;
    HWND window = nullptr;
    if (what == BitmapsDecoded) {
        answer = 0;
        for (int32_t id : {5, 6}) {
            auto *b = static_cast<Bitmap *>(h->movie->getCharacter(id));
            if (b && b->getType() == CharBitmap && b->hasPixels()) ++answer;
        }
    } else if (what == SoundBytesKept) {
        auto *s = static_cast<Sound *>(h->movie->getCharacter(7));
        answer = s && s->getType() == CharSound ? static_cast<int>(s->getBufferBytes()) : -1;
    } else {
        MemScreenConfigure(32, 0);
        window = MemScreenCreateWindow(kSide, kSide);
        int calls = 0;
        FlashSetUrlHandler(h, &countUrl, &calls);
        FlashAttachWindow(h, window);
        FlashEnableBlit(h);
        uint32_t wakeUp = 0;
        FlashRun(h, RUN_ADVANCE, nullptr, &wakeUp);
        std::vector<uint8_t> rgb(kSide * kSide * 3);
        if (window && MemScreenReadRGB(window, rgb.data())) {
            if (what == RedAtCentre) answer = redAt(rgb, kSide / 2, kSide / 2) ? 1 : 0;
            if (what == RedHalves) answer = redAt(rgb, 10, 25) + redAt(rgb, 40, 25);
            if (what == UrlCalls) answer = calls;
        }
    }
    FlashDestroy(h);
    if (window) MemScreenDestroyWindow(window);
    return answer;
}

// The messages saying a limit was reached while the movie loads and plays three ticks.
int limitMessages(const Bytes &file, const FlashLimits *limits) {
    std::string said;
    FlashCreateOptions options{};
    options.limits = limits;
    options.messageHandler = [](int32_t, const char *text, void *out) {
        *static_cast<std::string *>(out) += std::string(text) + "\n";
    };
    options.messageUserData = &said;
    FlashHandle h =
        FlashCreateEx(mallocCopy(file), static_cast<uint32_t>(file.size()), &options, nullptr);
    if (!h) return -1;
    MemScreenConfigure(32, 0);
    HWND window = MemScreenCreateWindow(kSide, kSide);
    FlashAttachWindow(h, window);
    FlashEnableBlit(h);
    uint32_t wakeUp = 0;
    for (int tick = 0; tick < 3; ++tick) FlashRun(h, RUN_ADVANCE, nullptr, &wakeUp);
    FlashDestroy(h);
    MemScreenDestroyWindow(window);
    int n = 0;
    for (size_t at = said.find("limit of"); at != std::string::npos;
         at = said.find("limit of", at + 1))
        ++n;
    return n;
}

TEST(MovieLimits, DefaultsAreTheNamedLimits) {
    FlashLimits d;
    FlashDefaultLimits(&d);
    EXPECT_EQ(d.decodedBytes, limits::kMaxMovieDecodedBytes);
    EXPECT_EQ(d.spriteNesting, limits::kMaxSpriteNesting);
    EXPECT_EQ(d.glyphReadUnitsPerTagByte, limits::kGlyphReadUnitsPerTagByte);
    EXPECT_EQ(d.preparedFillBytes, limits::kMaxPreparedFillBytes);
    EXPECT_EQ(d.drawsPerFrame, limits::kMaxDrawsPerFrame);
    EXPECT_EQ(d.drawWorkCanvasesPerFrame, limits::kMaxDrawWorkCanvasesPerFrame);
    EXPECT_EQ(d.minDrawWork, limits::kMinDrawWork);
    EXPECT_EQ(d.controlsPerFrame, limits::kMaxControlsPerFrame);
    EXPECT_EQ(d.textDrawRecords, limits::kMaxTextDrawRecords);
    EXPECT_EQ(d.renderNesting, limits::kMaxRenderNesting);
    EXPECT_EQ(d.jumpChain, limits::kMaxJumpChain);
    EXPECT_EQ(d.loadMemoryBytes, limits::kMaxLoadMemoryBytes);
    // The movie handle's budget starts from the same values.
    const Bytes file = square({});
    unsigned char *buffer = mallocCopy(file);
    FlashHandle h = FlashCreate(buffer, static_cast<uint32_t>(file.size()));
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->budget.getLimits(), MovieLimits{});
    FlashDestroy(h);
}

TEST(MovieLimits, EachLoweredLimitTakesEffect) {
    struct Case {
        const char *name;
        Bytes file;
        void (*lower)(FlashLimits &);
        Observation what;
        int full;     // under the defaults
        int limited;  // under the lowered limit
    };
    const Case cases[] = {
        // Bitmaps decode while the total is within the limit: the one that crosses it still does.
        {"decoded bitmap bytes", square({lossless(5), lossless(6)}),
         [](FlashLimits &l) { l.decodedBytes = 15; }, BitmapsDecoded, 2, 1},
        {"decoded sound bytes", square({rawSound(7)}), [](FlashLimits &l) { l.decodedBytes = 99; },
         SoundBytesKept, 100, 0},
        {"sprite definitions inside sprites",
         square({redCentre(1),
                 defineSprite(3, {defineSprite(2, {placeObject2(1, 1)}), placeObject2(1, 2)}),
                 placeObject2(1, 3)}),
         [](FlashLimits &l) { l.spriteNesting = 1; }, RedAtCentre, 1, 0},
        {"glyph outline reads", square(redText()),
         [](FlashLimits &l) { l.glyphReadUnitsPerTagByte = 0; }, RedAtCentre, 1, 0},
        {"prepared fills", square({gradientCentre(1), placeObject2(1, 1)}),
         [](FlashLimits &l) { l.preparedFillBytes = 0; }, RedAtCentre, 1, 0},
        // A display list entry and its shape take a draw each.
        {"draws",
         square({defineRectShape(1, 0, 0, 400, 1000, 255, 0, 0),
                 defineRectShape(2, 600, 0, 1000, 1000, 255, 0, 0), placeObject2(1, 1),
                 placeObject2(2, 2)}),
         [](FlashLimits &l) { l.drawsPerFrame = 2; }, RedHalves, 2, 1},
        // A blue shape over the whole canvas, then the red square: the first spends a canvas.
        {"draw work in canvases",
         square({defineRectShape(1, 0, 0, 1000, 1000, 0, 0, 255), redCentre(2), placeObject2(1, 1),
                 placeObject2(2, 2)}),
         [](FlashLimits &l) {
             l.drawWorkCanvasesPerFrame = 1;
             l.minDrawWork = 0;
         },
         RedAtCentre, 1, 0},
        {"least draw work",
         square({defineRectShape(1, 0, 0, 1000, 1000, 0, 0, 255), redCentre(2), placeObject2(1, 1),
                 placeObject2(2, 2)}),
         [](FlashLimits &l) {
             l.drawWorkCanvasesPerFrame = 0;
             l.minDrawWork = 100;
         },
         RedAtCentre, 1, 0},
        // The main timeline's placement is applied all the same and uses the budget up.
        {"frame controls", square(nestedSprites()), [](FlashLimits &l) { l.controlsPerFrame = 0; },
         RedAtCentre, 1, 0},
        {"render nesting", square(nestedSprites()), [](FlashLimits &l) { l.renderNesting = 1; },
         RedAtCentre, 1, 0},
        {"text draw records", square(redText()), [](FlashLimits &l) { l.textDrawRecords = 0; },
         RedAtCentre, 1, 0},
        {"jump chain", jumpChain(), [](FlashLimits &l) { l.jumpChain = 3; }, UrlCalls,
         static_cast<int>(limits::kMaxJumpChain), 3},
        // The shape's definition takes the memory there is: its placement is not read.
        {"load memory", square({redCentre(1), placeObject2(1, 1)}),
         [](FlashLimits &l) { l.loadMemoryBytes = 0; }, RedAtCentre, 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FlashLimits limits;
        FlashDefaultLimits(&limits);
        EXPECT_EQ(observe(c.file, nullptr, c.what), c.full);
        EXPECT_EQ(observe(c.file, &limits, c.what), c.full);
        // The jump chain's movie jumps for ever, so it reaches the default limit too.
        EXPECT_EQ(limitMessages(c.file, &limits), c.what == UrlCalls ? 1 : 0);
        c.lower(limits);
        EXPECT_EQ(observe(c.file, &limits, c.what), c.limited);
        // Reached, it says so once, however often it is reached.
        EXPECT_EQ(limitMessages(c.file, &limits), 1);
    }
}

TEST(MovieLimits, ValuesOutOfRangeAreClamped) {
    FlashLimits wanted;
    FlashDefaultLimits(&wanted);
    wanted.decodedBytes = -5;          // below 0: 0
    wanted.drawsPerFrame = INT64_MAX;  // above the default: the default
    wanted.renderNesting = 1000;       // likewise: the stack is sized for the default
    wanted.jumpChain = -1;
    wanted.textDrawRecords = 12;  // inside the range: kept
    const Bytes file = square({});
    unsigned char *buffer = mallocCopy(file);
    FlashHandle h = FlashCreateWithLimits(buffer, static_cast<uint32_t>(file.size()), &wanted);
    ASSERT_NE(h, nullptr);
    FlashLimits got;
    ASSERT_EQ(FlashQueryLimits(h, &got), &got);
    EXPECT_EQ(got.decodedBytes, 0);
    EXPECT_EQ(got.drawsPerFrame, limits::kMaxDrawsPerFrame);
    EXPECT_EQ(got.renderNesting, limits::kMaxRenderNesting);
    EXPECT_EQ(got.jumpChain, 0);
    EXPECT_EQ(got.textDrawRecords, 12);
    EXPECT_EQ(got.spriteNesting, limits::kMaxSpriteNesting);
    EXPECT_EQ(FlashQueryLimits(nullptr, &got), nullptr);
    EXPECT_EQ(FlashQueryLimits(h, nullptr), nullptr);
    FlashDestroy(h);
}

// Two movies played by one thread, one of them under a lowered limit: each keeps its own limits
// and counters, so the other one plays in full.
TEST(MovieLimits, EachMovieHasItsOwnBudget) {
    const Bytes file = square(nestedSprites());
    FlashLimits lowered;
    FlashDefaultLimits(&lowered);
    lowered.renderNesting = 1;
    MemScreenConfigure(32, 0);
    FlashHandle movies[2];
    HWND windows[2];
    for (int i = 0; i < 2; ++i) {
        unsigned char *buffer = mallocCopy(file);
        movies[i] = FlashCreateWithLimits(buffer, static_cast<uint32_t>(file.size()),
                                          i == 0 ? &lowered : nullptr);
        ASSERT_NE(movies[i], nullptr);
        windows[i] = MemScreenCreateWindow(kSide, kSide);
        ASSERT_NE(windows[i], nullptr);
        FlashAttachWindow(movies[i], windows[i]);
        FlashEnableBlit(movies[i]);
    }
    for (int tick = 0; tick < 2; ++tick) {
        for (int i = 0; i < 2; ++i) {
            FlashSetPan(movies[i], 0, 0);  // drawn at every tick
            FlashRun(movies[i], RUN_ADVANCE, nullptr, nullptr);
        }
        for (int i = 0; i < 2; ++i) {
            std::vector<uint8_t> rgb(kSide * kSide * 3);
            ASSERT_TRUE(MemScreenReadRGB(windows[i], rgb.data()));
            EXPECT_EQ(redAt(rgb, kSide / 2, kSide / 2), i == 1)
                << "movie " << i << " tick " << tick;
        }
    }
    for (int i = 0; i < 2; ++i) {
        FlashDestroy(movies[i]);
        MemScreenDestroyWindow(windows[i]);
    }
}

// Lowered between ticks, a play-time limit holds from the next drawing on; the loading limits
// stay what the movie was read with.
TEST(MovieLimits, PlayLimitsChangeBetweenTicks) {
    const Bytes file = square(nestedSprites());
    unsigned char *buffer = mallocCopy(file);
    FlashHandle h = FlashCreate(buffer, static_cast<uint32_t>(file.size()));
    ASSERT_NE(h, nullptr);
    MemScreenConfigure(32, 0);
    HWND window = MemScreenCreateWindow(kSide, kSide);
    ASSERT_NE(window, nullptr);
    FlashAttachWindow(h, window);
    FlashEnableBlit(h);
    std::vector<uint8_t> rgb(kSide * kSide * 3);
    FlashRun(h, RUN_ADVANCE, nullptr, nullptr);
    ASSERT_TRUE(MemScreenReadRGB(window, rgb.data()));
    EXPECT_TRUE(redAt(rgb, kSide / 2, kSide / 2));

    FlashLimits lowered;
    FlashDefaultLimits(&lowered);
    lowered.renderNesting = 0;
    lowered.decodedBytes = 1;
    lowered.spriteNesting = 1;
    FlashSetPlayLimits(h, &lowered);
    FlashSetPan(h, 0, 0);  // the stage is drawn again at the next tick
    FlashRun(h, RUN_ADVANCE, nullptr, nullptr);
    ASSERT_TRUE(MemScreenReadRGB(window, rgb.data()));
    EXPECT_FALSE(redAt(rgb, kSide / 2, kSide / 2));
    FlashLimits got;
    FlashQueryLimits(h, &got);
    EXPECT_EQ(got.renderNesting, 0);
    EXPECT_EQ(got.decodedBytes, limits::kMaxMovieDecodedBytes);
    EXPECT_EQ(got.spriteNesting, limits::kMaxSpriteNesting);
    FlashSetPlayLimits(nullptr, &lowered);
    FlashSetPlayLimits(h, nullptr);
    FlashDestroy(h);
    MemScreenDestroyWindow(window);
}

}  // namespace
