// Hostile movies played as a host plays them: each is a small fixture with its fields commented,
// loaded at every pixel depth and played for a number of ticks with clicks, and must neither
// crash, hang nor leak. These are inputs that once broke the engine or that the fuzzers reach;
// each is also kept as a file in tests/crashers/fuzz_movie/ (or its tag's target).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "flash.h"
#include "swfwriter.h"

using namespace swftest;

namespace {

bool engineLoadsMovies() {
    Bytes b = movie(MovieHeader{}, {showFrame(), end()});
    FlashHandle h = FlashCreate(mallocCopy(b), static_cast<uint32_t>(b.size()));
    if (!h) return false;
    FlashDestroy(h);
    return true;
}

int32_t ignoreUrl(const char *, const char *, void *) {
    return 0;
}

// Loads the bytes and plays them for a number of ticks with a click after every third one, at
// each depth. Returns whether the movie loaded.
bool loadAndPlay(const Bytes &bytes, int ticks = 20) {
    bool loaded = false;
    struct Format {
        int32_t format, pixelBytes;
    } formats[] = {{FLASH_FORMAT_PALETTE332, 1},
                   {FLASH_FORMAT_RGB565, 2},
                   {FLASH_FORMAT_RGBX, 4},
                   {FLASH_FORMAT_BGRX, 4}};
    for (const Format &f : formats) {
        unsigned char *buffer = mallocCopy(bytes);
        FlashHandle movie = FlashCreate(buffer, static_cast<uint32_t>(bytes.size()));
        if (!movie) {
            std::free(buffer);
            continue;
        }
        loaded = true;
        // Drawn into a buffer of the host's, in each pixel format.
        std::vector<uint32_t> pixels(48 * 32);
        FlashBuffer frame{pixels.data(), 48, 32, 48 * f.pixelBytes, f.format};
        FlashSetBuffer(movie, &frame);
        FlashAttachSound(movie, "sound.txt");
        FlashSetUrlHandler(movie, ignoreUrl, nullptr);
        uint32_t wakeUp = 0;
        for (int t = 1; t <= ticks; ++t) {
            FlashRun(movie, RUN_ADVANCE, nullptr, &wakeUp);
            if (t % 3 == 0) {
                HostInput in[] = {
                    {HOST_MOUSEMOVE, 10, 10}, {HOST_BUTTON1DOWN, 10, 10}, {HOST_BUTTON1UP, 10, 10}};
                for (HostInput &e : in) FlashRun(movie, RUN_EVENT, &e, &wakeUp);
            }
        }
        FlashDestroy(movie);
    }
    return loaded;
}

struct Case {
    const char *name;
    Bytes bytes;
    bool loads;
};

// A zlib stream holding the bytes in one stored (uncompressed) deflate block.
Bytes storedZlib(const Bytes &data) {
    Writer w;
    w.u8(0x78).u8(0x01);  // CMF: deflate, 32K window; FLG: check bits, no dictionary
    w.u8(0x01);           // BFINAL 1, BTYPE 00 (stored)
    w.u16(static_cast<uint32_t>(data.size())).u16(~static_cast<uint32_t>(data.size()) & 0xFFFF);
    w.bytes(data);
    uint32_t a = 1, b = 0;  // Adler-32, written big-endian
    for (uint8_t byte : data) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    uint32_t adler = (b << 16) | a;
    w.u8(adler >> 24).u8((adler >> 16) & 0xFF).u8((adler >> 8) & 0xFF).u8(adler & 0xFF);
    return w.data();
}

// A DefineShape (id 2) of a 1000-twip square filled with bitmap 1 (clipped, fill type 0x41),
// placed at depth 1, so that the bitmap's pixels are drawn.
std::vector<Bytes> squareOfBitmap() {
    Writer w;
    w.u16(2).rect(0, 1000, 0, 1000);
    w.u8(1).u8(0x41).u16(1).matrix(20, 0, 0, 20);  // one clipped bitmap fill, 20 twips a pixel
    w.u8(0);                                       // no line styles
    w.bytes(ShapeBuilder()
                .moveTo(0, 0, 1)
                .lineTo(1000, 0)
                .lineTo(1000, 1000)
                .lineTo(0, 1000)
                .lineTo(0, 0)
                .records(1, 0));
    return {tag(TagDefineShape, w), placeObject2(1, 2)};
}

Bytes longTagHeader(int code, uint32_t length) {
    Writer w;
    w.u16((static_cast<uint32_t>(code) << 6) | 0x3F).u32(length);
    return w.data();
}

}  // namespace

TEST(HostileMovies, NeitherCrashNorHang) {
    ASSERT_TRUE(engineLoadsMovies()) << "the engine refuses the smallest movie (ShowFrame, End)";
    std::vector<Case> cases;

    // A long-form DefineShape header declaring 4 GiB - 1 bytes: the tag loop stops there.
    cases.push_back({"huge tag length",
                     movie(MovieHeader{}, {showFrame(), longTagHeader(2, 0xFFFFFFFF)}), true});

    // Frame rate 0.0 (8.8 bytes 0x00 0x00) and frame count 0.
    cases.push_back({"rate and count 0",
                     movie(MovieHeader{.rate = 0, .frames = 0}, {showFrame(), end()}), true});

    // Five ShowFrames for a header that counts two, with placements in the extra frames.
    cases.push_back(
        {"more frames than counted",
         movie(MovieHeader{.frames = 2}, {defineRectShape(1, 0, 0, 100, 100, 1, 2, 3), showFrame(),
                                          showFrame(), placeObject2(1, 1), showFrame(),
                                          placeObject2(2, 1), showFrame(), showFrame(), end()}),
         true});

    // A DefineSprite (code 39) whose tag list has no End: id 5, 2 frames, one PlaceObject2 and a
    // ShowFrame; the main timeline's ShowFrame and End follow outside the sprite's tag.
    {
        Writer sprite;
        sprite.u16(5).u16(2).bytes(placeObject2(1, 1)).bytes(showFrame());
        cases.push_back({"sprite without End",
                         movie(MovieHeader{}, {defineRectShape(1, 0, 0, 100, 100, 1, 2, 3),
                                               tag(TagDefineSprite, sprite), placeObject2(1, 5),
                                               showFrame(), end()}),
                         true});
    }

    // Sprites nested 200 deep, each the only tag of its parent.
    {
        Bytes inner =
            tag(TagDefineSprite, Writer().u16(1000).u16(1).bytes(showFrame()).bytes(end()).data());
        for (int i = 1; i < 200; ++i) {
            Writer w;
            w.u16(1000 + i).u16(1).bytes(inner).bytes(showFrame()).bytes(end());
            inner = tag(TagDefineSprite, w);
        }
        cases.push_back({"sprites nested 200 deep",
                         movie(MovieHeader{}, {inner, placeObject2(1, 1199), showFrame(), end()}),
                         true});
    }

    // A sprite that places itself: id 7 places character 7 at depth 1 of its own timeline.
    {
        Writer sprite;
        sprite.u16(7).u16(1).bytes(placeObject2(1, 7)).bytes(showFrame()).bytes(end());
        cases.push_back({"sprite placing itself",
                         movie(MovieHeader{}, {tag(TagDefineSprite, sprite), placeObject2(1, 7),
                                               showFrame(), end()}),
                         true});
    }

    // A DoAction whose action list lacks its end byte and whose last record's length runs past
    // the tag: ActionGotoFrame (0x81) declaring 200 operand bytes.
    cases.push_back({"action list without end",
                     movie(MovieHeader{},
                           {tag(TagDoAction, Bytes{0x81, 0xC8, 0x00, 0x01}), showFrame(), end()}),
                     true});

    // Jumps outside the frame array: GotoFrame 60000, PreviousFrame on frame 0, a label jump
    // to a frame whose own action jumps back while paused.
    {
        Bytes stopThenJump = actionSimple(0x07);
        Bytes go = actionGoToLabel("loop");
        stopThenJump.insert(stopThenJump.end(), go.begin(), go.end());
        cases.push_back(
            {"jumps out of range and jump loops",
             movie(MovieHeader{.frames = 3},
                   {doAction(actionSimple(0x05)), showFrame(), doAction(actionGotoFrame(60000)),
                    showFrame(), frameLabel("loop"), doAction(stopThenJump), showFrame(), end()}),
             true});
    }

    // A DefineShape whose style indices point past its tables: fill style 7 of 1, line style 3
    // of none; fillBits 3, lineBits 2.
    {
        Writer w;
        w.u16(1).rect(0, 1000, 0, 1000);
        w.u8(1).u8(0x00).rgb(1, 2, 3);  // one solid fill
        w.u8(0);                        // no line styles
        w.bits(3, 4).bits(2, 4);
        // Style change: line, fill1, fill0 and move; move to (0, 0), fill0 7, fill1 6, line 3.
        w.bits(0, 1).bits(0, 1).bits(1, 1).bits(1, 1).bits(1, 1).bits(1, 1);
        w.bits(1, 5).sbits(0, 1).sbits(0, 1).bits(7, 3).bits(6, 3).bits(3, 2);
        // Straight edges (NumBits 12): (1000, 0), (0, 1000), (-1000, -1000); end record.
        w.bits(1, 1).bits(1, 1).bits(10, 4).bits(1, 1).sbits(1000, 12).sbits(0, 12);
        w.bits(1, 1).bits(1, 1).bits(10, 4).bits(1, 1).sbits(0, 12).sbits(1000, 12);
        w.bits(1, 1).bits(1, 1).bits(10, 4).bits(1, 1).sbits(-1000, 12).sbits(-1000, 12);
        w.bits(0, 6);
        cases.push_back(
            {"style indices past their tables",
             movie(MovieHeader{}, {tag(TagDefineShape, w), placeObject2(1, 1), showFrame(), end()}),
             true});
    }

    // Coordinates at the ends of the 32-bit range in a placement matrix.
    cases.push_back(
        {"extreme translation",
         movie(MovieHeader{},
               {defineRectShape(1, -0x3FFFFFFF, -0x3FFFFFFF, 0x3FFFFFFF, 0x3FFFFFFF, 9, 9, 9),
                placeObject2(1, 1, 0x7FFFFFF0, -0x7FFFFFF0), showFrame(), end()}),
         true});

    // fuzz_bitmap finding: a colour-mapped DefineBitsLossless (code 20) of width 0 copied its
    // (empty, null) pixel data with memcpy.
    {
        Writer w;
        w.u16(1).u8(3);                               // id 1, format 3 (colour-mapped)
        w.u16(0).u16(2);                              // width 0, height 2
        w.u8(1);                                      // colour table of 2 entries
        w.bytes(storedZlib({255, 0, 0, 0, 0, 255}));  // the two RGB entries; no pixel rows
        std::vector<Bytes> tags = {tag(TagDefineBitsLossless, w)};
        for (Bytes &t : squareOfBitmap()) tags.push_back(t);
        tags.push_back(showFrame());
        tags.push_back(end());
        cases.push_back({"lossless bitmap of width 0", movie(MovieHeader{}, tags), true});
    }

    // A few hundred bytes asking the renderer to fill the stage a quarter of a million times a
    // tick: sprite 100 places a stage-sized rectangle (id 1) at depths 1 to 8, and sprite 100 + i
    // places sprite 99 + i at depths 1 to 8, six levels deep, so one placement of the top sprite
    // reaches the rectangle 8^6 times. The tick is cut at its drawing work, not only at its draws.
    {
        std::vector<Bytes> tags = {defineRectShape(1, 0, 0, 11000, 8000, 200, 30, 30)};
        for (int level = 0; level < 6; ++level) {
            Writer sprite;
            sprite.u16(static_cast<uint16_t>(100 + level)).u16(1);  // id, one frame
            for (uint16_t depth = 1; depth <= 8; ++depth)
                sprite.bytes(placeObject2(depth, level == 0 ? 1 : 99 + level));
            sprite.bytes(showFrame()).bytes(end());
            tags.push_back(tag(TagDefineSprite, sprite));
        }
        tags.push_back(placeObject2(1, 105));
        tags.push_back(showFrame());
        tags.push_back(end());
        cases.push_back({"stage filled 8^6 times a tick", movie(MovieHeader{}, tags), true});
    }

    // The same through a text: a DefineFont (id 1) whose one glyph is the 1000-unit square, and
    // a DefineText (id 2, glyphBits 0, advanceBits 1) of 800 records, each of font 1, white, y
    // offset 30000, height 60000 (the glyph then covers the stage) and 127 glyphs of one bit:
    // glyph 0, advance -1, so that no glyph repeats the one before it in place. 17 KB ask for
    // a hundred thousand stage fills.
    {
        ShapeBuilder square;
        square.moveTo(0, -1000, 1)
            .lineTo(1000, -1000)
            .lineTo(1000, 0)
            .lineTo(0, 0)
            .lineTo(0, -1000);
        Writer font;
        font.u16(1).u16(2).bytes(square.records(1, 0));  // id, one offset, the glyph
        Writer text;
        text.u16(2).rect(0, 11000, 0, 8000).matrixIdentity();
        text.u8(0).u8(1);  // glyphBits, advanceBits
        for (int r = 0; r < 800; ++r) {
            text.u8(0x8E).u16(1).rgb(255, 255, 255).u16(30000).u16(60000);  // font, colour, y,
                                                                            // height
            text.u8(127);
            for (int b = 0; b < 16; ++b) text.u8(0xFF);  // 127 advances of -1, then padding
        }
        text.u8(0);  // end of records
        cases.push_back(
            {"text of stage-sized glyphs",
             movie(MovieHeader{}, {tag(TagDefineFont, font), tag(TagDefineText, text, true),
                                   placeObject2(1, 2), showFrame(), end()}),
             true});
    }

    // Every depth placed in descending order, then removed in ascending order, 460 KB in all: a
    // display list kept as a sorted array shifted the whole list for each of them, 2^31 entry
    // moves for each pass over the frame.
    {
        std::vector<Bytes> tags = {defineRectShape(1, 0, 0, 100, 100, 1, 2, 3)};
        for (int32_t depth = 65535; depth >= 1; --depth)
            tags.push_back(placeObject2(static_cast<uint16_t>(depth), 1));
        tags.push_back(showFrame());
        for (int32_t depth = 1; depth <= 65535; ++depth)
            tags.push_back(removeObject2(static_cast<uint16_t>(depth)));
        tags.push_back(showFrame());
        tags.push_back(end());
        cases.push_back(
            {"every depth placed backwards", movie(MovieHeader{.frames = 2}, tags), true});
    }

    // 5000 labelled frames and, in the first, a Stop and 5000 jumps to a label no frame has:
    // each jump searched every label, 2.5 * 10^7 comparisons for one run of the action list, which
    // a paused jump chain runs 64 times.
    {
        Bytes actions = actionSimple(0x07);
        const Bytes jump = actionGoToLabel("none");
        for (int i = 0; i < 5000; ++i) actions.insert(actions.end(), jump.begin(), jump.end());
        std::vector<Bytes> tags = {doAction(actions)};
        for (int i = 0; i < 5000; ++i) {
            tags.push_back(frameLabel("frame" + std::to_string(i)));
            tags.push_back(showFrame());
        }
        tags.push_back(end());
        cases.push_back(
            {"jumps to labels among many", movie(MovieHeader{.frames = 5000}, tags), true});
    }

    // A header only: signature, version 4, declared length 21, and nothing after the 8 bytes.
    cases.push_back({"header cut after 8 bytes", Bytes{'F', 'W', 'S', 4, 21, 0, 0, 0}, true});
    // Declared length 20 (below the smallest movie): refused.
    cases.push_back(
        {"declared length 20", movie(MovieHeader{.declaredLength = 20}, {end()}), false});
    // Fewer than 8 bytes.
    cases.push_back({"three bytes", Bytes{'F', 'W', 'S'}, false});

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        bool loaded = loadAndPlay(c.bytes);
        ::testing::internal::GetCapturedStderr();
        ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(loaded, c.loads);
    }
}
