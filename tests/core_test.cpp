// The window-free core: why a movie is refused, where its messages go, its clock, and drawing
// into a host's buffer (FlashSetBuffer, FlashDraw, the default stage colour).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "button.h"
#include "flash.h"
#include "flashwindow.h"
#include "inspect.h"
#include "memscreen.h"
#include "swfwriter.h"
#include "tagcode.h"

using namespace swftest;

namespace {

// What a message handler was given.
struct Messages {
    std::vector<std::pair<int32_t, std::string>> got;
    static void record(int32_t level, const char *text, void *self) {
        static_cast<Messages *>(self)->got.emplace_back(level, text);
    }
};

// FlashCreateEx over a malloc'd copy; a refused buffer is freed here, as it stays the caller's.
FlashHandle createEx(const Bytes &file, const FlashCreateOptions *options, FlashStatus *status) {
    unsigned char *buffer = file.empty() ? nullptr : mallocCopy(file);
    FlashHandle h = FlashCreateEx(buffer, static_cast<uint32_t>(file.size()), options, status);
    if (!h) std::free(buffer);
    return h;
}

FlashHandle create(const Bytes &file) {
    return createEx(file, nullptr, nullptr);
}

// A stage of w x h pixels with one red square from (400, 400) to (1200, 1200) twips on the
// background given (none when background is false).
Bytes squareMovie(int w = 100, int h = 100, bool background = true) {
    MovieHeader header;
    header.xmax = w * 20;
    header.ymax = h * 20;
    std::vector<Bytes> tags;
    if (background) tags.push_back(setBackgroundColor(255, 255, 255));
    tags.push_back(defineRectShape(1, 400, 400, 1200, 1200, 255, 0, 0));
    tags.push_back(placeObject2(1, 1));
    tags.push_back(showFrame());
    tags.push_back(end());
    return movie(header, tags);
}

// A host's frame buffer: rows of rowBytes, each past its pixels filled with a guard byte.
struct HostBuffer {
    static constexpr uint8_t kGuard = 0xA5;
    HostBuffer(int32_t w, int32_t h, int32_t format, int32_t padding = 0) {
        const int32_t size = format == FLASH_FORMAT_PALETTE332 ? 1
                             : format == FLASH_FORMAT_RGB565   ? 2
                                                               : 4;
        buffer.width = w;
        buffer.height = h;
        buffer.rowBytes = w * size + padding;
        buffer.format = format;
        words.assign((static_cast<size_t>(buffer.rowBytes) * h + 3) / 4, 0);
        std::memset(words.data(), kGuard, words.size() * 4);
        buffer.pixels = words.data();
    }
    uint8_t *bytes() { return static_cast<uint8_t *>(buffer.pixels); }
    // The 32-bit pixel at (x, y) of an RGBX or BGRX buffer.
    uint32_t at(int32_t x, int32_t y) {
        uint32_t v;
        std::memcpy(&v, bytes() + static_cast<size_t>(y) * buffer.rowBytes + x * 4, 4);
        return v;
    }
    // Whether every byte past the pixels of every row still holds the guard.
    bool paddingIntact() {
        const int32_t used = buffer.rowBytes - padding();
        for (int32_t y = 0; y < buffer.height; ++y)
            for (int32_t i = used; i < buffer.rowBytes; ++i)
                if (bytes()[static_cast<size_t>(y) * buffer.rowBytes + i] != kGuard) return false;
        return true;
    }
    int32_t padding() const {
        const int32_t size = buffer.format == FLASH_FORMAT_PALETTE332 ? 1
                             : buffer.format == FLASH_FORMAT_RGB565   ? 2
                                                                      : 4;
        return buffer.rowBytes - buffer.width * size;
    }
    std::vector<uint32_t> words;
    FlashBuffer buffer{};
};

// RGBX pixels as they sit in memory: bytes R, G, B, x.
uint32_t rgbx(uint8_t r, uint8_t g, uint8_t b) {
    return r | g << 8 | b << 16;
}

}  // namespace

// ---- Creation ----

TEST(FlashCreateEx, SaysWhyNoMovieWasMade) {
    MovieHeader compressed;
    compressed.signature = "CWS";
    MovieHeader zipped;
    zipped.signature = "ZWS";
    MovieHeader declaredShort;
    declaredShort.declaredLength = 12;
    const Bytes whole = movie(MovieHeader{}, {showFrame(), end()});
    struct Case {
        const char *what;
        Bytes file;
        int32_t code;
    } cases[] = {
        {"no bytes", {}, FLASH_ERR_ARGUMENT},
        {"two bytes of a signature", {'F', 'W'}, FLASH_ERR_TOO_SHORT},
        {"a signature and no more", {'F', 'W', 'S', 4, 30}, FLASH_ERR_TOO_SHORT},
        {"a header declaring 12 bytes", movie(declaredShort, {end()}), FLASH_ERR_TOO_SHORT},
        {"a picture file",
         {0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0, 0, 0},
         FLASH_ERR_NOT_A_MOVIE},
        {"one wrong byte", {'X'}, FLASH_ERR_NOT_A_MOVIE},
        {"a CWS movie", movie(compressed, {end()}), FLASH_ERR_COMPRESSED},
        {"a ZWS movie", movie(zipped, {end()}), FLASH_ERR_COMPRESSED},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Messages messages;
        FlashCreateOptions options{nullptr, Messages::record, &messages};
        FlashStatus status{};
        status.code = -1;
        EXPECT_EQ(createEx(c.file, &options, &status), nullptr);
        EXPECT_EQ(status.code, c.code);
        EXPECT_GT(std::strlen(status.message), 0u);
        EXPECT_EQ(std::strchr(status.message, '\n'), nullptr);
    }

    FlashStatus status{};
    status.code = -1;
    std::strcpy(status.message, "stale");
    FlashHandle h = createEx(whole, nullptr, &status);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(status.code, FLASH_OK);
    EXPECT_STREQ(status.message, "");
    FlashDestroy(h);
    // No status to fill is allowed.
    h = createEx(whole, nullptr, nullptr);
    EXPECT_NE(h, nullptr);
    FlashDestroy(h);
}

TEST(FlashCreateEx, TakesTheLimits) {
    FlashLimits limits;
    FlashDefaultLimits(&limits);
    limits.spriteNesting = 3;
    FlashCreateOptions options{&limits, nullptr, nullptr};
    FlashHandle h = createEx(squareMovie(), &options, nullptr);
    ASSERT_NE(h, nullptr);
    FlashLimits now{};
    FlashQueryLimits(h, &now);
    EXPECT_EQ(now.spriteNesting, 3);
    FlashDestroy(h);
}

// ---- Messages ----

TEST(FlashMessages, LoadingMessagesGoToTheOptionsHandler) {
    MovieHeader compressed;
    compressed.signature = "CWS";
    Messages messages;
    FlashCreateOptions options{nullptr, Messages::record, &messages};
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(createEx(movie(compressed, {end()}), &options, nullptr), nullptr);
    Writer lossless2;
    lossless2.u16(7);  // character id; the tag is not read further
    FlashHandle h =
        createEx(movie(MovieHeader{}, {tag(TagDefineBitsLossless2, lossless2), showFrame(), end()}),
                 &options, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ASSERT_NE(h, nullptr);
    using Got = std::vector<std::pair<int32_t, std::string>>;
    EXPECT_EQ(messages.got, (Got{{FLASH_MSG_WARNING, "Not a Flash File."},
                                 {FLASH_MSG_INFO, "tagDefineBitsLossless2 \ttagid 7    "}}));
    FlashDestroy(h);
}

TEST(FlashMessages, DefaultPrintsWhereTheEngineAlwaysDid) {
    MovieHeader compressed;
    compressed.signature = "CWS";
    Writer lossless2;
    lossless2.u16(7);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(create(movie(compressed, {end()})), nullptr);
    FlashHandle h =
        create(movie(MovieHeader{}, {tag(TagDefineBitsLossless2, lossless2), showFrame(), end()}));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Not a Flash File.\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "tagDefineBitsLossless2 \ttagid 7    \n");
    FlashDestroy(h);
}

// A placement that moves a depth holding nothing is reported while the movie plays: to the
// handler set after loading, and once the handler is taken away, printed again.
TEST(FlashMessages, PlayingMessagesFollowTheHandlerSetLater) {
    MovieHeader header;
    header.frames = 2;
    Bytes file = movie(header, {placeObject2(5, -1, 0, 0, true), showFrame(),
                                placeObject2(6, -1, 0, 0, true), showFrame(), end()});
    FlashHandle h = create(file);
    ASSERT_NE(h, nullptr);
    Messages messages;
    FlashSetMessageHandler(h, Messages::record, &messages);
    testing::internal::CaptureStdout();
    FlashRun(h, RUN_ADVANCE, nullptr, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    using Got = std::vector<std::pair<int32_t, std::string>>;
    EXPECT_EQ(messages.got,
              (Got{{FLASH_MSG_INFO, "PlaceObject cannot find character at depth 5"}}));

    FlashSetMessageHandler(h, nullptr, nullptr);
    testing::internal::CaptureStdout();
    FlashRun(h, RUN_ADVANCE, nullptr, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "PlaceObject cannot find character at depth 6\n");
    EXPECT_EQ(messages.got.size(), 1u);
    FlashDestroy(h);
    // A null handle is ignored.
    FlashSetMessageHandler(nullptr, Messages::record, &messages);
}

// ---- The clock ----

namespace {
uint32_t hostClock(void *now) {
    return *static_cast<uint32_t *>(now);
}
}  // namespace

TEST(FlashClock, TheHostsClockTimesTheTicks) {
    MovieHeader header;
    header.rate = 10 << 8;  // 100 ms a frame
    header.frames = 3;
    FlashHandle h = create(movie(header, {showFrame(), showFrame(), showFrame(), end()}));
    ASSERT_NE(h, nullptr);
    uint32_t now = 5000;
    FlashSetClock(h, hostClock, &now);
    uint32_t wakeUp = 0;
    FlashRun(h, RUN_ADVANCE, nullptr, &wakeUp);
    EXPECT_EQ(wakeUp, 5100u);
    now = 0xFFFFFFF0u;  // the millisecond count wraps
    FlashRun(h, RUN_ADVANCE, nullptr, &wakeUp);
    EXPECT_EQ(wakeUp, 0xFFFFFFF0u + 100u);

    // An attached window does not take the host's clock away.
    MemScreenSetClock(777);
    HWND window = MemScreenCreateWindow(40, 30);
    ASSERT_NE(window, nullptr);
    FlashAttachWindow(h, window);
    now = 9000;
    FlashRun(h, RUN_ADVANCE, nullptr, &wakeUp);
    EXPECT_EQ(wakeUp, 9100u);
    // Without the host's clock the window's serves.
    FlashSetClock(h, nullptr, nullptr);
    FlashRun(h, RUN_REWIND | RUN_ADVANCE, nullptr, &wakeUp);
    EXPECT_EQ(wakeUp, 877u);
    FlashDestroy(h);
    MemScreenDestroyWindow(window);
    MemScreenRealClock();
}

// ---- Drawing into a host's buffer ----

TEST(FlashSetBuffer, RefusesWhatCannotBeDrawnInto) {
    FlashHandle h = create(squareMovie());
    ASSERT_NE(h, nullptr);
    std::vector<uint32_t> store(64 * 64 + 1);
    auto *base = reinterpret_cast<uint8_t *>(store.data());
    struct Case {
        const char *what;
        FlashBuffer buffer;
    } cases[] = {
        {"no pixels", {nullptr, 8, 8, 32, FLASH_FORMAT_RGBX}},
        {"no width", {base, 0, 8, 32, FLASH_FORMAT_RGBX}},
        {"a negative height", {base, 8, -1, 32, FLASH_FORMAT_RGBX}},
        {"a side beyond the largest canvas", {base, 16385, 1, 16385 * 4, FLASH_FORMAT_RGBX}},
        {"rows shorter than the width", {base, 8, 8, 28, FLASH_FORMAT_RGBX}},
        {"rows of part of a pixel", {base, 8, 8, 34, FLASH_FORMAT_RGBX}},
        {"pixels off their alignment", {base + 2, 8, 8, 32, FLASH_FORMAT_BGRX}},
        {"16-bit pixels at an odd address", {base + 1, 8, 8, 16, FLASH_FORMAT_RGB565}},
        {"no format", {base, 8, 8, 32, 0}},
        {"an unknown format", {base, 8, 8, 32, 5}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FlashSetBuffer(h, &c.buffer), 0);
        EXPECT_EQ(FlashDraw(h), 0);  // nothing was bound
    }
    FlashBuffer good{base, 8, 8, 32, FLASH_FORMAT_RGBX};
    EXPECT_EQ(FlashSetBuffer(nullptr, &good), 0);
    EXPECT_EQ(FlashDraw(nullptr), 0);
    // A refused buffer leaves the one bound before.
    ASSERT_EQ(FlashSetBuffer(h, &good), 1);
    EXPECT_EQ(FlashSetBuffer(h, &cases[0].buffer), 0);
    EXPECT_EQ(FlashDraw(h), 1);
    FlashDestroy(h);
}

// The same movie drawn into a host's buffer and into a memory window of the matching screen
// gives the same picture in every format; rows longer than the pixels keep their padding.
TEST(FlashSetBuffer, DrawsWhatAWindowShows) {
    struct Case {
        int32_t format, depth;
        FOURCC encoding;
    } cases[] = {
        {FLASH_FORMAT_PALETTE332, 8, FOURCC_LUT8},
        {FLASH_FORMAT_RGB565, 16, FOURCC_R565},
        {FLASH_FORMAT_RGBX, 32, FOURCC_RGB4},
        {FLASH_FORMAT_BGRX, 32, FOURCC_BGR4},
    };
    const Bytes file = squareMovie(120, 90);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.format);
        ASSERT_EQ(MemScreenConfigure(c.depth, c.encoding), 1);
        HWND window = MemScreenCreateWindow(60, 45);
        ASSERT_NE(window, nullptr);
        FlashHandle shown = create(file);
        ASSERT_NE(shown, nullptr);
        FlashAttachWindow(shown, window);
        FlashEnableBlit(shown);
        FlashRun(shown, RUN_ADVANCE, nullptr, nullptr);

        HostBuffer host(60, 45, c.format, 4);
        FlashHandle drawn = create(file);
        ASSERT_NE(drawn, nullptr);
        ASSERT_EQ(FlashSetBuffer(drawn, &host.buffer), 1);
        EXPECT_EQ(FlashInspectFramesShown(drawn), 0u);
        FlashRun(drawn, RUN_ADVANCE, nullptr, nullptr);
        EXPECT_EQ(FlashInspectFramesShown(drawn), 1u);
        EXPECT_TRUE(host.paddingIntact());

        int w = 0, hgt = 0, rowBytes = 0;
        const BYTE *screen = MemScreenPixels(window, &w, &hgt, &rowBytes, nullptr);
        ASSERT_NE(screen, nullptr);
        const int32_t used = host.buffer.rowBytes - host.padding();
        ASSERT_EQ(used, rowBytes);
        for (int y = 0; y < hgt; ++y) {
            ASSERT_EQ(std::memcmp(screen + static_cast<size_t>(y) * rowBytes,
                                  host.bytes() + static_cast<size_t>(y) * host.buffer.rowBytes,
                                  static_cast<size_t>(used)),
                      0)
                << "row " << y;
        }
        FlashDestroy(shown);
        FlashDestroy(drawn);
        MemScreenDestroyWindow(window);
    }
    MemScreenReset();
}

// A movie of 100 x 100 pixels in a buffer of 50 x 50: fitted, its square covers pixels 10..29.
TEST(FlashSetBuffer, TheMovieIsFittedToTheBuffer) {
    FlashHandle h = create(squareMovie());
    ASSERT_NE(h, nullptr);
    HostBuffer host(50, 50, FLASH_FORMAT_RGBX);
    ASSERT_EQ(FlashSetBuffer(h, &host.buffer), 1);
    FlashRun(h, RUN_ADVANCE, nullptr, nullptr);
    EXPECT_EQ(host.at(9, 20) & 0xFFFFFF, rgbx(255, 255, 255));
    EXPECT_EQ(host.at(10, 10) & 0xFFFFFF, rgbx(255, 0, 0));
    EXPECT_EQ(host.at(29, 29) & 0xFFFFFF, rgbx(255, 0, 0));
    EXPECT_EQ(host.at(30, 29) & 0xFFFFFF, rgbx(255, 255, 255));
    FlashDestroy(h);
}

namespace {
int32_t recordUrl(const char *url, const char *, void *urls) {
    static_cast<std::vector<std::string> *>(urls)->push_back(url);
    return 0;
}
}  // namespace

// The pointer is in the buffer's pixels: the button's square, drawn at half size, answers at
// (20, 20) and not at (40, 40), where it would be on the movie's own stage.
TEST(FlashSetBuffer, PointerEventsAreInTheBuffersPixels) {
    Writer button;
    button.u16(3);                                                     // button id
    button.u8(StateUp | StateHitTest).u16(1).u16(1).matrixIdentity();  // red square: up, hit
    button.u8(0);                                                      // end of records
    button.bytes(actionGetURL("http://example.org/", "_self"));
    button.u8(0);  // end of actions
    MovieHeader header;
    header.xmax = 2000;  // 100 x 100 pixels
    header.ymax = 2000;
    FlashHandle h = create(
        movie(header, {defineRectShape(1, 400, 400, 1200, 1200, 255, 0, 0),
                       tag(TagDefineButton, button), placeObject2(1, 3), showFrame(), end()}));
    ASSERT_NE(h, nullptr);
    std::vector<std::string> urls;
    FlashSetUrlHandler(h, recordUrl, &urls);
    HostBuffer host(50, 50, FLASH_FORMAT_BGRX);
    ASSERT_EQ(FlashSetBuffer(h, &host.buffer), 1);
    FlashRun(h, RUN_ADVANCE, nullptr, nullptr);
    auto click = [&](int32_t x, int32_t y) {
        for (int32_t message : {HOST_MOUSEMOVE, HOST_BUTTON1DOWN, HOST_BUTTON1UP}) {
            HostInput input{message, x, y};
            FlashRun(h, RUN_EVENT, &input, nullptr);
        }
    };
    click(40, 40);
    EXPECT_TRUE(urls.empty());
    click(20, 20);
    EXPECT_EQ(urls, std::vector<std::string>{"http://example.org/"});
    FlashDestroy(h);
}

// FlashDraw paints the frame again without playing: a sprite cycling through two colours stays
// on the one it shows, and the frame shown counts.
TEST(FlashDraw, RedrawsTheFrameAsItStands) {
    Writer sprite;
    sprite.u16(9).u16(2);  // sprite id, frames
    sprite.bytes(placeObject2(1, 1)).bytes(showFrame());
    sprite.bytes(removeObject2(1)).bytes(placeObject2(1, 2)).bytes(showFrame()).bytes(end());
    MovieHeader header;
    header.xmax = header.ymax = 2000;
    FlashHandle h = create(movie(
        header, {defineRectShape(1, 0, 0, 2000, 2000, 255, 0, 0),
                 defineRectShape(2, 0, 0, 2000, 2000, 0, 0, 255),
                 tag(TagDefineSprite, sprite, true), placeObject2(1, 9), showFrame(), end()}));
    ASSERT_NE(h, nullptr);
    HostBuffer host(20, 20, FLASH_FORMAT_RGBX);
    EXPECT_EQ(FlashDraw(h), 0);  // no buffer yet
    ASSERT_EQ(FlashSetBuffer(h, &host.buffer), 1);
    FlashRun(h, RUN_ADVANCE, nullptr, nullptr);
    const uint32_t first = host.at(10, 10) & 0xFFFFFF;
    EXPECT_EQ(first, rgbx(255, 0, 0));
    std::memset(host.bytes(), 0, host.words.size() * 4);
    EXPECT_EQ(FlashDraw(h), 1);
    EXPECT_EQ(host.at(10, 10) & 0xFFFFFF, first);
    EXPECT_EQ(FlashDraw(h), 1);
    EXPECT_EQ(host.at(10, 10) & 0xFFFFFF, first);
    EXPECT_EQ(FlashInspectFramesShown(h), 3u);
    FlashRun(h, RUN_ADVANCE, nullptr, nullptr);  // the sprite moves on
    EXPECT_EQ(host.at(10, 10) & 0xFFFFFF, rgbx(0, 0, 255));

    // Unbound, nothing draws; the movie still plays.
    EXPECT_EQ(FlashSetBuffer(h, nullptr), 1);
    EXPECT_EQ(FlashDraw(h), 0);
    EXPECT_EQ(FlashInspectFramesShown(h), 0u);
    FlashRun(h, RUN_ADVANCE, nullptr, nullptr);
    FlashDestroy(h);
}

// A new buffer in place of one bound before gets the whole stage on the next tick, even when
// the movie has stopped.
TEST(FlashSetBuffer, AReplacedBufferIsDrawnOnTheNextTick) {
    FlashHandle h = create(squareMovie());
    ASSERT_NE(h, nullptr);
    HostBuffer first(100, 100, FLASH_FORMAT_RGBX), second(40, 40, FLASH_FORMAT_RGBX);
    ASSERT_EQ(FlashSetBuffer(h, &first.buffer), 1);
    FlashRun(h, RUN_ADVANCE, nullptr, nullptr);
    FlashRun(h, RUN_ADVANCE, nullptr, nullptr);  // stopped on its only frame
    ASSERT_EQ(FlashSetBuffer(h, &second.buffer), 1);
    FlashRun(h, RUN_ADVANCE, nullptr, nullptr);
    EXPECT_EQ(second.at(10, 10) & 0xFFFFFF, rgbx(255, 0, 0));
    EXPECT_EQ(second.at(2, 2) & 0xFFFFFF, rgbx(255, 255, 255));
    FlashDestroy(h);
}

// The host's stage colour shows where the movie sets none; the movie's own colour wins; the
// engine's own stays black.
TEST(FlashSetDefaultBackground, ColoursAStageWithoutItsOwn) {
    struct Case {
        const char *what;
        bool movieSetsOne;
        bool hostSetsOne;
        bool beforeBinding;
        uint32_t expected;
    } cases[] = {
        {"neither", false, false, true, rgbx(0, 0, 0)},
        {"the host's, set before the buffer", false, true, true, rgbx(0x12, 0x34, 0x56)},
        {"the host's, set after the buffer", false, true, false, rgbx(0x12, 0x34, 0x56)},
        {"the movie's", true, true, true, rgbx(255, 255, 255)},
        {"the movie's, the host's set after", true, true, false, rgbx(255, 255, 255)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FlashHandle h = create(squareMovie(100, 100, c.movieSetsOne));
        ASSERT_NE(h, nullptr);
        HostBuffer host(100, 100, FLASH_FORMAT_RGBX);
        if (c.hostSetsOne && c.beforeBinding) FlashSetDefaultBackground(h, 0xFF123456u);
        ASSERT_EQ(FlashSetBuffer(h, &host.buffer), 1);
        if (!c.beforeBinding) {
            FlashRun(h, RUN_ADVANCE, nullptr, nullptr);
            if (c.hostSetsOne) FlashSetDefaultBackground(h, 0x123456u);
            FlashDraw(h);
        } else {
            FlashRun(h, RUN_ADVANCE, nullptr, nullptr);
        }
        EXPECT_EQ(host.at(2, 2) & 0xFFFFFF, c.expected);
        FlashDestroy(h);
    }
}

// The tags the reading met, by code: the main timeline's and those inside a sprite, End tags
// included; a tag whose body runs past the file is not counted.
TEST(FlashInspectTagCounts, CountsEachCodeRead) {
    Writer sprite;
    sprite.u16(9).u16(1);  // sprite id, frames
    sprite.bytes(showFrame()).bytes(end());
    MovieHeader header;
    header.frames = 2;
    const Bytes file =
        movie(header, {setBackgroundColor(255, 255, 255),
                       defineRectShape(1, 0, 0, 200, 200, 255, 0, 0), tag(TagDefineSprite, sprite),
                       placeObject2(1, 1), showFrame(), placeObject2(2, 9), showFrame(), end()});
    FlashHandle h = create(file);
    ASSERT_NE(h, nullptr);
    std::vector<uint32_t> counts(1024, 7);
    ASSERT_EQ(FlashInspectTagCounts(h, counts.data(), 1024), 1024);
    std::vector<uint32_t> expected(1024, 0);
    expected[TagEnd] = 2;        // the sprite's and the movie's
    expected[TagShowFrame] = 3;  // one of them in the sprite
    expected[TagSetBackgroundColor] = 1;
    expected[TagDefineShape] = 1;
    expected[TagDefineSprite] = 1;
    expected[TagPlaceObject2] = 2;
    EXPECT_EQ(counts, expected);

    // Fewer codes asked for: only those are written. More: the 1024 there are.
    std::vector<uint32_t> some(4, 7);
    EXPECT_EQ(FlashInspectTagCounts(h, some.data(), 3), 3);
    EXPECT_EQ(some, (std::vector<uint32_t>{2, 3, 1, 7}));
    std::vector<uint32_t> more(2000, 7);
    EXPECT_EQ(FlashInspectTagCounts(h, more.data(), 2000), 1024);
    EXPECT_EQ(more[1023], 0u);
    EXPECT_EQ(more[1024], 7u);

    // Nothing to write into, or no movie: nothing is written.
    EXPECT_EQ(FlashInspectTagCounts(h, nullptr, 1024), 0);
    EXPECT_EQ(FlashInspectTagCounts(h, some.data(), 0), 0);
    EXPECT_EQ(FlashInspectTagCounts(h, some.data(), -1), 0);
    EXPECT_EQ(FlashInspectTagCounts(nullptr, counts.data(), 1024), 0);
    FlashDestroy(h);

    // The file ends inside the second ShowFrame's long-form length: it is not counted, nor the End
    // that never came.
    Bytes cut =
        movie(header, {setBackgroundColor(0, 0, 0), showFrame(), tag(TagShowFrame, {}, true)});
    cut.resize(cut.size() - 2);
    h = create(cut);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(FlashInspectTagCounts(h, counts.data(), 1024), 1024);
    EXPECT_EQ(counts[TagSetBackgroundColor], 1u);
    EXPECT_EQ(counts[TagShowFrame], 1u);
    EXPECT_EQ(counts[TagEnd], 0u);
    FlashDestroy(h);
}
