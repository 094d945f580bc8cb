// The engine interface: loading, queries, FlashRun's commands, ticks and events, and teardown.
#include "flash.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core_fixture.h"
#include "corpus.h"
#include "displaylist.h"
#include "flashmovie.h"
#include "flashwindow.h"
#include "memscreen.h"
#include "program.h"
#include "swfwriter.h"
#include "windowbinding.h"

using namespace swftest;

namespace {

// Copies the bytes because FlashCreate is handed a malloc buffer, which passes to the handle on
// success. Free here happens just on refusal, so callers must end a non-null handle with
// FlashDestroy and must not look for the buffer themselves.
FlashHandle create(const Bytes &file) {
    unsigned char *buffer = mallocCopy(file);
    FlashHandle h = FlashCreate(buffer, static_cast<uint32_t>(file.size()));
    if (!h) std::free(buffer);  // a refused buffer stays ours
    return h;
}

// Three frames, each setting a background; the reader leaves its counters at frame 3.
Bytes threeFrames(uint16_t rate = 12 << 8) {
    MovieHeader h;
    h.frames = 3;
    // The rate is 8.8 fixed point, so the default 12 << 8 is 3072 and means 12 frames a second
    // with no fraction.
    h.rate = rate;
    return movie(h, {setBackgroundColor(1, 0, 0), showFrame(), setBackgroundColor(2, 0, 0),
                     showFrame(), setBackgroundColor(3, 0, 0), showFrame(), end()});
}

// Follows the handle and its movie without a null check, so h must be a live handle. The tests use
// it to read the timeline state that the public calls do not report.
Program *mainOf(FlashHandle h) {
    return h->movie->getMainProgram();
}

}  // namespace

TEST(FlashCreate, RefusesWhatIsNotAMovie) {
    MovieHeader h;
    // Just the signature departs from the default header, so the refusal below can be put down to
    // it.
    h.signature = "CWS";
    Bytes file = movie(h, {end()});
    unsigned char *buffer = mallocCopy(file);
    // Capturing has to start before the call, since the message goes out while FlashCreate runs.
    // The comparison is exact, trailing newline included.
    testing::internal::CaptureStderr();
    EXPECT_EQ(FlashCreate(buffer, static_cast<uint32_t>(file.size())), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Not a Flash File.\n");
    EXPECT_EQ(buffer[0], 'C');  // still the caller's, untouched
    std::free(buffer);
    // The null buffer is checked for its result alone. Capturing again keeps whatever is printed
    // out of the test log, and the text is dropped.
    testing::internal::CaptureStderr();
    EXPECT_EQ(FlashCreate(nullptr, 0), nullptr);
    testing::internal::GetCapturedStderr();
}

// The period is 1000 divided by the whole part of the rate, rounded down: 24 gives 41 and 255
// gives 3. The fraction is dropped first, so 12.5 gives 1000 / 12 = 83 and not 80. A rate of
// 0x0080 has a whole part of 0, which cannot be a divisor, and gets 1000.
TEST(FlashCreate, FramePeriodFromTheRate) {
    struct Case {
        uint16_t rate;  // 8.8 fixed point
        // frameRate is the whole part that FlashQueryInfo reports; period is in milliseconds.
        int32_t frameRate, period;
    } cases[] = {
        {24 << 8, 24, 41},  {12 << 8 | 0x80, 12, 83},
        {1 << 8, 1, 1000},  {0x0080, 0, 1000},  // a rate below 1 still plays, at one frame a second
        {255 << 8, 255, 3},
    };
    for (const Case &c : cases) {
        FlashHandle h = create(threeFrames(c.rate));
        ASSERT_NE(h, nullptr);
        MovieInfo info{};
        // The call answers with the pointer it was given, which the null handle test relies on as
        // its sign of success or failure.
        EXPECT_EQ(FlashQueryInfo(h, &info), &info);
        EXPECT_EQ(info.frameRate, c.frameRate);
        EXPECT_EQ(h->framePeriod, c.period);
        FlashDestroy(h);
    }
}

TEST(FlashCreate, QueryInfoAndStartState) {
    MovieHeader mh;
    mh.version = 4;
    // Width and height are plain differences of these bounds, here 11000 - 0 and 8000 - 0.
    mh.xmin = 0, mh.xmax = 11000, mh.ymin = 0, mh.ymax = 8000;
    mh.frames = 3;
    FlashHandle h = create(movie(mh, {showFrame(), showFrame(), showFrame(), end()}));
    ASSERT_NE(h, nullptr);
    MovieInfo info{};
    FlashQueryInfo(h, &info);
    EXPECT_EQ(info.frameRate, 12);
    EXPECT_EQ(info.frameCount, 3);
    EXPECT_EQ(info.width, 11000);
    EXPECT_EQ(info.height, 8000);
    EXPECT_EQ(info.version, 4);
    // Rewound, whatever frame the reader stopped at.
    EXPECT_EQ(mainOf(h)->getCurrentFrame(), 0);
    // Next equals current before the first tick, so the first advance shows frame 0 instead of
    // skipping to frame 1.
    EXPECT_EQ(mainOf(h)->getNextFrame(), 0);
    EXPECT_EQ(mainOf(h)->isPlaying(), 1);
    FlashDestroy(h);

    // A negative minimum widens the stage: 300 - (-200) = 500. The inverted vertical bounds give
    // 40 - 50 = -10, so the height is passed on signed, neither swapped nor clamped.
    mh.xmin = -200, mh.xmax = 300, mh.ymin = 50, mh.ymax = 40;
    h = create(movie(mh, {showFrame(), end()}));  // 22 bytes: long enough to be accepted
    ASSERT_NE(h, nullptr);
    FlashQueryInfo(h, &info);
    EXPECT_EQ(info.width, 500);
    EXPECT_EQ(info.height, -10);
    FlashDestroy(h);
}

// Runs each flag combination on a fresh handle, so no row depends on the one before. Combined
// flags show the order of work: pause, play or rewind takes effect first and the advance then acts
// on the new state. Rewind with advance therefore ends at current 0, next 1, where advance alone
// ends at 1 and 2.
TEST(FlashRun, CommandsAndTheirAnswers) {
    struct Case {
        const char *name;
        uint8_t flags;
        // Not the same as the playing flag: a lone rewind answers 0 although the movie goes on
        // playing, and a lone play answers 1 without a tick.
        int32_t result;
        // True in exactly the rows that contain RUN_ADVANCE, even the paused one whose timeline
        // stays put.
        bool wakeUpWritten;
        // current is the frame on show and next the one the following tick will show. Pausing
        // pulls next back to current, here from 1 to 0.
        int32_t current, next;
        uint8_t playing;
    } cases[] = {
        // Each case starts on a movie that has played frame 0 (current 0, next 1).
        {"nothing", 0x00, 0, false, 0, 1, 1},
        {"meaningless bits", 0x0C, 0, false, 0, 1, 1},
        {"no command value", 0x50, 0, false, 0, 1, 1},
        {"pause", RUN_PAUSE, 0, false, 0, 0, 0},
        {"play", RUN_PLAY, 1, false, 0, 1, 1},
        {"rewind", RUN_REWIND, 0, false, 0, 0, 1},
        {"step while playing does nothing", RUN_STEP, 0, false, 0, 1, 1},
        {"advance", RUN_ADVANCE, 1, true, 1, 2, 1},
        {"pause then advance: the tick does not move", RUN_PAUSE | RUN_ADVANCE, 0, true, 0, 0, 0},
        {"play and advance", RUN_PLAY | RUN_ADVANCE, 1, true, 1, 2, 1},
        {"rewind and advance: frame 0 again", RUN_REWIND | RUN_ADVANCE, 1, true, 0, 1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FlashHandle h = create(threeFrames());
        ASSERT_NE(h, nullptr);
        // A marker value: if it is still there after the call, the wake-up time was not written.
        uint32_t wakeUp = 0xDEADBEEF;
        // Brings the movie to the state the table assumes, current 0 and next 1.
        EXPECT_EQ(FlashRun(h, RUN_ADVANCE, nullptr, &wakeUp), 1);
        EXPECT_EQ(mainOf(h)->getCurrentFrame(), 0);
        EXPECT_EQ(mainOf(h)->getNextFrame(), 1);
        // The tick above has overwritten the marker, so it must be set again before the command
        // under test.
        wakeUp = 0xDEADBEEF;
        EXPECT_EQ(FlashRun(h, c.flags, nullptr, &wakeUp), c.result);
        EXPECT_EQ(wakeUp != 0xDEADBEEF, c.wakeUpWritten);
        EXPECT_EQ(mainOf(h)->getCurrentFrame(), c.current);
        EXPECT_EQ(mainOf(h)->getNextFrame(), c.next);
        EXPECT_EQ(mainOf(h)->isPlaying(), c.playing);
        FlashDestroy(h);
    }
}

// Traces current and next through the commands: 0 and 1 after the advance, 0 and 0 after the
// pause, 0 and 1 after one step, 1 and 2 after the second. Both steps answer 0 and leave the movie
// paused, so the answer does not tell whether the timeline moved.
TEST(FlashRun, StepMovesAPausedMovieWithoutRunningItsFrame) {
    FlashHandle h = create(threeFrames());
    FlashRun(h, RUN_ADVANCE, nullptr, nullptr);
    FlashRun(h, RUN_PAUSE, nullptr, nullptr);
    // Pausing made frame 0 the next frame again, so the first step shows frame 0 once more.
    EXPECT_EQ(FlashRun(h, RUN_STEP, nullptr, nullptr), 0);
    EXPECT_EQ(mainOf(h)->getCurrentFrame(), 0);
    EXPECT_EQ(mainOf(h)->getNextFrame(), 1);
    EXPECT_EQ(FlashRun(h, RUN_STEP, nullptr, nullptr), 0);
    EXPECT_EQ(mainOf(h)->getCurrentFrame(), 1);
    EXPECT_EQ(mainOf(h)->getNextFrame(), 2);
    EXPECT_EQ(mainOf(h)->isPlaying(), 0);
    FlashDestroy(h);
}

// Four ticks over three frames go one past the end. Without looping they show frames 0, 1, 2, 2
// and the answer drops to 0 on the third tick, when the last frame is reached. With looping they
// show 0, 1, 2, 0 and the answer stays 1.
TEST(FlashRun, AMovieStopsOnItsLastFrameUnlessLooping) {
    for (bool loop : {false, true}) {
        FlashHandle h = create(threeFrames());
        if (loop) FlashSetOptions(h, OPT_LOOP);
        // The braces turn the option into a uint32_t, so both arms of the conditional and the
        // getter compare as one type.
        EXPECT_EQ(mainOf(h)->getOptions(), loop ? uint32_t{OPT_LOOP} : 0u);
        std::vector<int32_t> answers;
        for (int i = 0; i < 4; ++i) answers.push_back(FlashRun(h, RUN_ADVANCE, nullptr, nullptr));
        // The parentheses around the vectors keep the commas inside their braces from being taken
        // as separators of macro arguments.
        EXPECT_EQ(answers,
                  loop ? (std::vector<int32_t>{1, 1, 1, 1}) : (std::vector<int32_t>{1, 1, 0, 0}));
        EXPECT_EQ(mainOf(h)->getCurrentFrame(), loop ? 0 : 2);
        if (!loop) {
            // Playing on from the last frame shows it again and stops there once more.
            EXPECT_EQ(FlashRun(h, RUN_PLAY | RUN_ADVANCE, nullptr, nullptr), 0);
            EXPECT_EQ(mainOf(h)->getCurrentFrame(), 2);
            // Rewound, it plays from the start.
            FlashRun(h, RUN_REWIND, nullptr, nullptr);
            // Frame 0 is not the last frame, so the answer is 1 again.
            EXPECT_EQ(FlashRun(h, RUN_PLAY | RUN_ADVANCE, nullptr, nullptr), 1);
            EXPECT_EQ(mainOf(h)->getCurrentFrame(), 0);
        }
        FlashDestroy(h);
    }
}

TEST(FlashRun, EventsWithoutAScreenAreIgnored) {
    FlashHandle h = create(threeFrames());
    // An arbitrary marker; events that are ignored must leave it at 7.
    uint32_t wakeUp = 7;
    // The last value stands for a message the engine does not know; without a screen it is
    // answered like the known ones.
    for (int32_t message : {HOST_PAINT, HOST_MOUSEMOVE, HOST_BUTTON1DOWN, HOST_BUTTON1UP, 0x999}) {
        HostInput in{message, 5, 5};
        EXPECT_EQ(FlashRun(h, RUN_EVENT, &in, &wakeUp), 0);
    }
    // RUN_EVENT with no input record is accepted too and answers 0.
    EXPECT_EQ(FlashRun(h, RUN_EVENT, nullptr, &wakeUp), 0);
    EXPECT_EQ(wakeUp, 7u);
    FlashDestroy(h);
}

TEST(FlashRun, UrlRequestsReachTheHandler) {
    struct Log {
        std::vector<std::string> urls;
    } log;
    // The lambda captures nothing, so it converts to a plain function pointer. The log reaches it
    // through the data argument instead.
    auto handler = [](const char *url, const char *target, void *data) -> int32_t {
        // Copies both strings at once, so the log does not depend on how long the engine keeps
        // them.
        static_cast<Log *>(data)->urls.push_back(std::string(url) + "|" + target);
        return 0;
    };
    MovieHeader mh;
    mh.frames = 1;
    FlashHandle h = create(
        movie(mh, {doAction(actionGetURL("http://example/", "_blank")), showFrame(), end()}));
    // Set before the first tick, because that tick runs frame 0's action and makes the request.
    // The log must outlive the handle's use of it.
    FlashSetUrlHandler(h, handler, &log);
    FlashRun(h, RUN_ADVANCE, nullptr, nullptr);
    EXPECT_EQ(log.urls, (std::vector<std::string>{"http://example/|_blank"}));
    FlashDestroy(h);
}

TEST(FlashInterface, NullHandlesDoNothing) {
    // Filled with distinct non-zero values, so a write to frameCount would show.
    MovieInfo info{1, 2, 3, 4, 5};
    EXPECT_EQ(FlashQueryInfo(nullptr, &info), nullptr);
    EXPECT_EQ(info.frameCount, 2);  // untouched
    FlashSetUrlHandler(nullptr, nullptr, nullptr);
    FlashSetOptions(nullptr, OPT_LOOP);
    // 0 here is for the missing handle: a live handle with a null window answers 1.
    EXPECT_EQ(FlashAttachWindow(nullptr, nullptr), 0);
    FlashAttachSound(nullptr, "sound.txt");
    uint32_t wakeUp = 3;
    EXPECT_EQ(FlashRun(nullptr, RUN_PLAY | RUN_ADVANCE, nullptr, &wakeUp), 0);
    EXPECT_EQ(wakeUp, 3u);
    FlashSetZoom(nullptr, 2);
    FlashSetPan(nullptr, 1, 1);
    EXPECT_EQ(FlashPixelFormat(nullptr), 0u);
    EXPECT_EQ(FlashBlitterHandle(nullptr), nullptr);
    FlashEnableBlit(nullptr);
    FlashDisableBlit(nullptr);
    FlashDestroy(nullptr);
}

TEST(FlashInterface, WithoutAWindowTheDeviceCallsDoNothing) {
    FlashHandle h = create(threeFrames());
    FlashSetZoom(h, 2);
    FlashSetPan(h, 1, 1);
    FlashEnableBlit(h);
    FlashDisableBlit(h);
    EXPECT_EQ(FlashPixelFormat(h), 0u);
    EXPECT_EQ(FlashBlitterHandle(h), nullptr);
    FlashAttachSound(h, "sound.txt");
    // Sound does not depend on a window: the mixer is created although there is no device.
    EXPECT_NE(h->mixer, nullptr);
    FlashDestroy(h);
}

TEST(FlashInterface, AttachingAWindowThatCannotBeServed) {
    // No screen: the device exists but is not usable, and ticks still move the timeline.
    FlashHandle h = create(threeFrames());
    // An answer of 1 does not promise a working screen. Callers have to ask the device's isValid,
    // as the fixture's open does.
    EXPECT_EQ(FlashAttachWindow(h, nullptr), 1);
    ASSERT_NE(h->device, nullptr);
    FlashAttachSound(h, "sound.txt");
    EXPECT_EQ(FlashRun(h, RUN_ADVANCE, nullptr, nullptr), 1);
    HostInput in{HOST_BUTTON1DOWN, 0, 0};
    // With a device that is not usable, a button press is dropped just as it is with no device.
    EXPECT_EQ(FlashRun(h, RUN_EVENT, &in, nullptr), 0);
    FlashDestroy(h);
}

// Plays whatever movies the corpus holds and checks that at least one loads. Refused files are
// passed over without failing the test, and an unreadable corpus skips it with the reason.
TEST(FlashCorpus, EveryMoviePlaysToItsEnd) {
    std::string why;
    Corpus corpus;
    if (!readCorpus(&corpus, &why)) GTEST_SKIP() << why;
    int played = 0;
    for (const CorpusEntry &entry : corpus.entries) {
        SCOPED_TRACE(entry.name);
        Bytes bytes;
        entry.readBytes(&bytes);
        // Googletest allows one capture per stream at a time, so both must be closed again before
        // the next entry, whether or not the movie loaded.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        FlashHandle h = create(bytes);
        if (h) {
            FlashAttachSound(h, "sound.txt");
            MovieInfo info{};
            // The frame count bounds the loop below. Its <= gives one tick more than there are
            // frames, so a movie of 3 gets 4 and goes past its end, while the cap of 2000 limits
            // long ones.
            FlashQueryInfo(h, &info);
            // Without a window: the timeline and every action still run.
            for (int32_t i = 0; i <= info.frameCount && i < 2000; ++i)
                FlashRun(h, RUN_ADVANCE, nullptr, nullptr);
            ++played;
            FlashDestroy(h);
        }
        testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
    }
    EXPECT_GT(played, 0);
}

// ---- With a window of the memory screen ----

namespace {

// A movie attached to a 32-bit memory window; skips the test when no screen can be served.
class FlashWindowTest : public testing::Test {
  protected:
    // The screen is configured before the window is created. A skip here keeps the test body from
    // running, but TearDown still follows, which is why it checks both pointers.
    void SetUp() override {
        MemScreenConfigure(32, 0);
        window = MemScreenCreateWindow(550, 400);
        if (!window) GTEST_SKIP() << "no memory screen";
    }
    // The handle goes before the window its device is attached to. The clock is reset last because
    // some tests set it by hand and later ones would inherit that.
    void TearDown() override {
        if (handle) FlashDestroy(handle);
        if (window) MemScreenDestroyWindow(window);
        MemScreenRealClock();
    }
    // Loads, attaches the window and the sound output; false when the device is not usable.
    bool open(const Bytes &file) {
        // Stored in the fixture even when open later returns false, so TearDown can release it. A
        // test that opens a second movie must destroy the first itself, or this line loses it.
        handle = create(file);
        if (!handle) return false;
        FlashAttachWindow(handle, window);
        FlashAttachSound(handle, "sound.txt");
        return handle->device && handle->device->isValid();
    }
    HWND window = nullptr;
    FlashHandle handle = nullptr;
};

}  // namespace

TEST_F(FlashWindowTest, WakeUpIsTheClockBeforeTheTickPlusThePeriod) {
    ASSERT_TRUE(open(threeFrames(12 << 8 | 0x80)));
    // Setting the clock by hand makes the sums exact: a rate of 12.5 has a period of 83, so 5000 +
    // 83 = 5083, and a tick at 5083 asks for 5166.
    MemScreenSetClock(5000);
    uint32_t wakeUp = 0;
    EXPECT_EQ(FlashRun(handle, RUN_ADVANCE, nullptr, &wakeUp), 1);
    EXPECT_EQ(wakeUp, 5083u);
    MemScreenAdvanceClock(83);
    FlashRun(handle, RUN_ADVANCE, nullptr, &wakeUp);
    EXPECT_EQ(wakeUp, 5166u);
}

TEST_F(FlashWindowTest, PixelFormatAndBlitter) {
    ASSERT_TRUE(open(threeFrames()));
    FOURCC encoding = 0;
    int w = 0, h = 0, rowBytes = 0;
    // The window's own encoding is the reference value; the sizes are fetched just because the
    // call returns them together.
    MemScreenPixels(window, &w, &h, &rowBytes, &encoding);
    EXPECT_EQ(FlashPixelFormat(handle), encoding);
    EXPECT_EQ(FlashBlitterHandle(handle), static_cast<void *>(diveInstanceOf(*handle->device)));
}

TEST_F(FlashWindowTest, PaintRecopiesTheFrameOnlyWhenBlittingIsOn) {
    ASSERT_TRUE(open(threeFrames()));
    FlashEnableBlit(handle);
    FlashRun(handle, RUN_ADVANCE, nullptr, nullptr);
    // Counted after the tick, so the frame's own drawing is left out and the paint alone must
    // account for the difference of 1.
    int before = MemScreenBlitCount(window);
    HostInput paint{HOST_PAINT, 0, 0};
    uint32_t wakeUp = 11;
    EXPECT_EQ(FlashRun(handle, RUN_EVENT, &paint, &wakeUp), 0);
    EXPECT_EQ(wakeUp, 11u);
    EXPECT_EQ(MemScreenBlitCount(window), before + 1);
    EXPECT_EQ(mainOf(handle)->getCurrentFrame(), 0);  // nothing advanced
    FlashDisableBlit(handle);
    FlashRun(handle, RUN_EVENT, &paint, &wakeUp);
    EXPECT_EQ(MemScreenBlitCount(window), before + 1);
}

TEST_F(FlashWindowTest, PointerEventsReachTheStage) {
    ASSERT_TRUE(open(threeFrames()));
    // A character that reacts to the pointer, placed on the main stage by hand.
    auto *button = static_cast<RecordingCharacter *>(
        handle->movie->addCharacter(std::make_unique<RecordingCharacter>(40, true, CharButton)));
    // The movie owns the button from here on; the raw pointer stays usable until the handle is
    // destroyed.
    mainOf(handle)->getDisplayList()->placeObject(button, 1, nullptr, nullptr);
    FlashRun(handle, RUN_ADVANCE, nullptr, nullptr);  // frame 0 clears the stage: place again
    mainOf(handle)->getDisplayList()->placeObject(button, 1, nullptr, nullptr);

    MemScreenSetClock(100);
    uint32_t wakeUp = 1;
    HostInput move{HOST_MOUSEMOVE, 12, 34};
    // The button has no reply set yet, so the move is delivered but no tick follows, and the
    // wake-up time keeps its marker 1.
    EXPECT_EQ(FlashRun(handle, RUN_EVENT, &move, &wakeUp), 0);  // nothing changed
    EXPECT_EQ(wakeUp, 1u);
    EXPECT_EQ(button->lastEvent, EventMouseMove);

    // The button changes its look: the movie runs a tick, which also moves it on one frame.
    ActionRecord redraw;
    redraw.code = ActionRedraw;
    // The button holds just the address, so redraw has to stay in scope while events are sent.
    button->reply = &redraw;
    HostInput down{HOST_BUTTON1DOWN, 0, 0};
    EXPECT_EQ(FlashRun(handle, RUN_EVENT, &down, &wakeUp), 1);
    // The bare clock value of 100, not 100 + 83: after a redraw the next tick is due at once.
    EXPECT_EQ(wakeUp, 100u);
    EXPECT_EQ(button->lastEvent, EventButtonDown);
    EXPECT_EQ(mainOf(handle)->getCurrentFrame(), 1);

    HostInput up{HOST_BUTTON1UP, 0, 0};
    FlashRun(handle, RUN_EVENT, &up, &wakeUp);
    EXPECT_EQ(button->lastEvent, EventButtonUp);
    // Compares the count and not lastEvent, because a second button-up would leave lastEvent the
    // same.
    int events = button->eventCount;
    HostInput other{0x999, 0, 0};
    FlashRun(handle, RUN_EVENT, &other, &wakeUp);
    EXPECT_EQ(button->eventCount, events);  // unknown messages are no event
}

TEST_F(FlashWindowTest, ZoomFactorsOutsideOneToFiveAreIgnored) {
    ASSERT_TRUE(open(threeFrames()));
    // Read from the device rather than assumed, so the test holds for any starting zoom.
    int32_t zoom = handle->device->getZoom();
    // 6 and 0 are the nearest values outside the accepted range, and 5 is its upper edge. getZoom
    // uses a scale of its own, where factor 5 reads back as 100.
    FlashSetZoom(handle, 6);
    FlashSetZoom(handle, 0);
    EXPECT_EQ(handle->device->getZoom(), zoom);
    FlashSetZoom(handle, 5);
    EXPECT_EQ(handle->device->getZoom(), 100);
}

TEST_F(FlashWindowTest, EveryCorpusMoviePlaysOnAScreen) {
    std::string why;
    Corpus corpus;
    if (!readCorpus(&corpus, &why)) GTEST_SKIP() << why;
    int played = 0;
    for (const CorpusEntry &entry : corpus.entries) {
        SCOPED_TRACE(entry.name);
        Bytes bytes;
        entry.readBytes(&bytes);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        if (open(bytes)) {
            FlashEnableBlit(handle);
            MovieInfo info{};
            FlashQueryInfo(handle, &info);
            HostInput move{HOST_MOUSEMOVE, 100, 100}, down{HOST_BUTTON1DOWN, 0, 0},
                up{HOST_BUTTON1UP, 0, 0};
            for (int32_t i = 0; i <= info.frameCount && i < 500; ++i) {
                FlashRun(handle, RUN_ADVANCE, nullptr, nullptr);
                // Pointer input goes in after ticks 1, 4, 7 and so on, so movies are driven both
                // with and without events between frames.
                if (i % 3 == 1) {
                    FlashRun(handle, RUN_EVENT, &move, nullptr);
                    FlashRun(handle, RUN_EVENT, &down, nullptr);
                    FlashRun(handle, RUN_EVENT, &up, nullptr);
                }
            }
            ++played;
        }
        // Outside the branch above because open can fail after the handle was created, when the
        // device is not usable.
        if (handle) {
            FlashDestroy(handle);
            // Cleared so that TearDown does not destroy the last movie a second time. All movies
            // share the one window, each released before the next attaches.
            handle = nullptr;
        }
        testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
    }
    EXPECT_GT(played, 0);
}
