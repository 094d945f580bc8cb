// The player thread on real movies, on the manual clock: the waits it makes, the frames the engine
// plays, and what pans, zooms, play, pause, rewind and pointer messages do to the picture.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "bsedos.h"
#include "memscreen.h"
#include "playerrig.h"

using namespace swftest;

namespace {

constexpr uint32_t kRed = 0xFF0000;
constexpr uint32_t kGreen = 0x00FF00;

// Width of the red run on row y.
int redWidth(const PlayerRig &rig, int y) {
    int n = 0;
    for (int x = 0; x < 100; ++x) n += rig.pixel(x, y) == kRed;
    return n;
}

}  // namespace

// 12.5 frames a second is a period of 83 ms. The first wait is 20 ms; after that the wait is the
// period less the tick's own time, and 20 ms after a tick that overran its period.
TEST(PlayerThread, WaitsThePeriodLessTheTick) {
    struct Case {
        ULONG tickCost;
        ULONG wait;     // every wait after the first
        ULONG spacing;  // between the starts of two ticks
    } cases[] = {{0, 83, 83}, {30, 53, 83}, {83, 20, 103}, {100, 20, 120}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tickCost);
        PlayerRig rig(framedMovie(20, 0x0C80), 100, 100);
        ASSERT_TRUE(rig.loaded());
        rig.tickCost = c.tickCost;
        rig.onWait = [&](int i) {
            if (i == 6) rig.post(REQ_QUIT);
        };
        rig.run();
        ASSERT_EQ(rig.waits.size(), 7u);
        EXPECT_EQ(rig.waits[0].timeout, 20u);
        for (size_t i = 1; i < 6; ++i) EXPECT_EQ(rig.waits[i].timeout, c.wait) << "wait " << i;
        ASSERT_EQ(rig.frames(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
        for (size_t i = 2; i < rig.urls.size(); ++i)
            EXPECT_EQ(rig.urls[i].clock - rig.urls[i - 1].clock, c.spacing) << "tick " << i;
    }
}

// A request that ends a wait early is handled at once; the wait that follows aims at the same
// wake-up time, so the next tick starts where it would have without the request.
TEST(PlayerThread, RequestsDoNotShiftTheFrameSchedule) {
    PlayerRig rig(framedMovie(20, 0x0C80), 100, 100);
    rig.tickCost = 30;
    rig.onWait = [&](int i) {
        if (i == 3) {
            MemScreenAdvanceClock(20);  // the request arrives 20 ms into a 53 ms wait
            rig.post(REQ_PAN_HORIZONTAL, 1);
        }
        if (i == 8) rig.post(REQ_QUIT);
    };
    rig.run();
    ASSERT_GE(rig.waits.size(), 6u);
    EXPECT_EQ(rig.waits[3].timeout, 53u);
    EXPECT_EQ(rig.waits[4].timeout, 33u);
    EXPECT_EQ(rig.waits[5].timeout, 53u);
    for (size_t i = 2; i < rig.urls.size(); ++i)
        EXPECT_EQ(rig.urls[i].clock - rig.urls[i - 1].clock, 83u) << "tick " << i;
}

// Scrolling is held within the zoomed stage. At zoom 2 the square drawn at (40, 40) is at
// (80, 80), and a step of 10 moves the view by 20 pixels: right twice gives (60, 80), (40, 80);
// down from the top edge goes nowhere; up gives (40, 60); far to the right stops where the
// stage's right edge meets the window's (a scroll of 50, the square then starting at -20).
// Zoomed out again, the view is the whole stage.
TEST(PlayerThread, ScrollingStaysWithinTheZoomedStage) {
    PlayerRig rig(framedMovie(60), 100, 100);
    std::vector<std::pair<int, int>> seen;
    rig.onWait = [&](int i) {
        // A request is taken on the pass after its post, the next pass ticks and draws.
        if (i == 1) rig.post(REQ_PAN_HORIZONTAL, 10);  // at zoom 1: nowhere to go
        if (i == 3) seen.push_back(rig.find(kRed));
        if (i == 3) rig.post(REQ_ZOOM, 1);
        if (i == 5) seen.push_back(rig.find(kRed));
        if (i == 5) rig.post(REQ_PAN_HORIZONTAL, 10);
        if (i == 7) seen.push_back(rig.find(kRed));
        if (i == 7) rig.post(REQ_PAN_HORIZONTAL, 10);
        if (i == 9) seen.push_back(rig.find(kRed));
        if (i == 9) rig.post(REQ_PAN_VERTICAL, -10);
        if (i == 11) seen.push_back(rig.find(kRed));
        if (i == 11) rig.post(REQ_PAN_VERTICAL, 10);
        if (i == 13) seen.push_back(rig.find(kRed));
        if (i == 13)
            for (int k = 0; k < 10; ++k) rig.post(REQ_PAN_HORIZONTAL, 10);
        if (i == 15) seen.push_back(rig.find(kRed));
        if (i == 15) rig.post(REQ_ZOOM, -1);
        if (i == 17) seen.push_back(rig.find(kRed));
        if (i == 17) rig.post(REQ_QUIT);
    };
    rig.run();
    using P = std::pair<int, int>;
    EXPECT_EQ(seen, (std::vector<P>{P(40, 40), P(80, 80), P(60, 80), P(40, 80), P(40, 80),
                                    P(40, 60), P(0, 60), P(40, 40)}));
}

// "+" and "-" step the zoom factor by one, held to the factors 1 to 5 the engine takes.
TEST(PlayerThread, ZoomStepsStayWithinTheEnginesFactors) {
    struct Case {
        std::vector<int32_t> steps;
        int factor;
    } cases[] = {{{+1}, 2},
                 {{+1, +1}, 3},
                 {{-1}, 1},
                 {{+1, +1, +1, +1, +1, +1}, 5},
                 {{+1, +1, +1, +1, +1, +1, -1}, 4},
                 {{-1, -1, +1}, 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.factor);
        // The square at the origin, so zooming keeps it in view.
        PlayerRig rig(framedMovie(60, 12 << 8, 0, 0, 100, 100, 10), 100, 100);
        int before = -1, after = -1;
        size_t n = c.steps.size();
        rig.onWait = [&](int i) {
            if (i == 2) before = redWidth(rig, 1);
            if (i >= 2 && i < 2 + static_cast<int>(n)) rig.post(REQ_ZOOM, c.steps[i - 2]);
            if (i == 3 + static_cast<int>(n)) {
                after = redWidth(rig, 1);
                rig.post(REQ_QUIT);
            }
        };
        rig.run();
        EXPECT_EQ(before, 10);
        EXPECT_EQ(after, 10 * c.factor);
    }
}

// "r" while paused at frame 7: back to frame 0, shown and still paused there until play; while
// playing, "r" plays on from frame 0.
TEST(PlayerThread, RewindKeepsAPausedMoviePaused) {
    PlayerRig rig(framedMovie(20), 100, 100);
    int pausedAt = -1;
    size_t rewound = 0;
    bool again = false;
    rig.onWait = [&](int i) {
        if (pausedAt < 0 && rig.lastFrame() == 7) {
            pausedAt = i;
            rig.post(REQ_PAUSE);
        }
        if (pausedAt >= 0 && i == pausedAt + 10) rig.post(REQ_REWIND);
        if (pausedAt >= 0 && i == pausedAt + 20) {
            rewound = rig.frames().size();
            rig.post(REQ_PLAY);
        }
        if (rig.frames().size() == 11 && !again) {
            again = true;
            rig.post(REQ_REWIND);
        }
        if (rig.frames().size() == 13) rig.post(REQ_QUIT);
    };
    rig.run();
    EXPECT_EQ(rewound, 9u);  // frame 0 shown, nothing after it while paused
    EXPECT_EQ(rig.frames(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 0, 1}));
}

// Stepping: "." shows the next frame and pauses there, "," the one before (played again from the
// first); space pauses a playing movie and plays a paused one.
TEST(PlayerThread, StepsAndToggle) {
    PlayerRig rig(framedMovie(20), 100, 100);
    int pausedAt = -1;
    std::vector<int> at;
    rig.onWait = [&](int i) {
        if (pausedAt < 0 && rig.lastFrame() == 4) {
            pausedAt = i;
            rig.post(REQ_TOGGLE_PLAY);
        }
        if (pausedAt < 0) return;
        int k = i - pausedAt;
        if (k == 5) rig.post(REQ_STEP, 1);
        if (k == 10) rig.post(REQ_STEP, 1);
        if (k == 15) rig.post(REQ_STEP, -1);
        if (k == 5 || k == 10 || k == 15 || k == 20) at.push_back(rig.lastFrame());
        if (k == 25) rig.post(REQ_TOGGLE_PLAY);
        if (k > 25 && rig.lastFrame() == 9) rig.post(REQ_QUIT);
    };
    rig.run();
    EXPECT_EQ(at, (std::vector<int>{4, 5, 6, 5}));
    std::vector<int> f = rig.frames();
    ASSERT_GE(f.size(), 4u);
    EXPECT_EQ(std::vector<int>(f.end() - 4, f.end()), (std::vector<int>{6, 7, 8, 9}));
}

// A pointer move carries x in the low and y in the high 16 bits of its first parameter: 50 and
// 100 reach the engine as (50, 100), which lies on the button and turns it to its over state.
TEST(PlayerThread, PointerMoveSplitsItsFirstParameter) {
    MovieHeader header;
    header.xmax = 200 * 20;
    header.ymax = 200 * 20;
    Writer button;
    button.u16(3);                                   // button id
    button.u8(0x01).u16(1).u16(1).matrixIdentity();  // up: the red square
    button.u8(0x02).u16(2).u16(1).matrixIdentity();  // over: the green one
    button.u8(0x08).u16(1).u16(1).matrixIdentity();  // hit area: the red square's
    button.u8(0);                                    // end of records
    button.u8(0);                                    // no actions
    Bytes file =
        movie(header, {setBackgroundColor(255, 255, 255),
                       defineRectShape(1, 45 * 20, 95 * 20, 55 * 20, 105 * 20, 255, 0, 0),
                       defineRectShape(2, 45 * 20, 95 * 20, 55 * 20, 105 * 20, 0, 255, 0),
                       tag(TagDefineButton, button), placeObject2(1, 3), showFrame(), end()});
    struct Case {
        uint32_t param1;
        uint32_t shown;
    } cases[] = {{50u | 100u << 16, kGreen}, {100u | 50u << 16, kRed}};
    for (const Case &c : cases) {
        PlayerRig rig(file, 200, 200);
        uint32_t before = 0, after = 0;
        rig.onWait = [&](int i) {
            if (i == 2) {
                before = rig.pixel(50, 100);
                rig.post(REQ_WINDOW_MESSAGE, static_cast<int32_t>(c.param1), HOST_MOUSEMOVE);
            }
            if (i == 3) {
                after = rig.pixel(50, 100);
                rig.post(REQ_QUIT);
            }
        };
        rig.run();
        EXPECT_EQ(before, kRed);
        EXPECT_EQ(after, c.shown) << std::hex << c.param1;
    }
}

// A movie stopped at its last frame answers idle. It is asked again on the frame schedule, not in
// a loop that never waits: three seconds paused are some forty waits, none of them immediate.
TEST(PlayerThread, IdleMovieWaitsBetweenPasses) {
    PlayerRig rig(framedMovie(3), 100, 100);
    ULONG start = 0;
    int firstIdle = -1;
    rig.onWait = [&](int i) {
        if (firstIdle < 0 && rig.lastFrame() == 2) {
            firstIdle = i;
            start = WinGetCurrentTime(nullptr);
        }
        if (firstIdle >= 0 && WinGetCurrentTime(nullptr) - start >= 3000) rig.post(REQ_QUIT);
    };
    rig.run();
    ASSERT_GE(firstIdle, 0);
    size_t idleWaits = rig.waits.size() - static_cast<size_t>(firstIdle);
    EXPECT_LE(idleWaits, 3000u / 83 + 2);
    for (size_t i = static_cast<size_t>(firstIdle); i < rig.waits.size(); ++i)
        EXPECT_EQ(rig.waits[i].timeout, 83u) << "wait " << i;
    EXPECT_EQ(rig.frames(), (std::vector<int>{0, 1, 2}));
}

// "p" holds the movie at its frame through twenty passes; "c" plays on from there (the engine
// shows the frame it paused on once more).
TEST(PlayerThread, PauseHoldsTheFrameUntilPlay) {
    PlayerRig rig(framedMovie(10), 100, 100);
    int pausedAt = -1;
    rig.onWait = [&](int i) {
        if (pausedAt < 0 && rig.lastFrame() == 3) {
            pausedAt = i;
            rig.post(REQ_PAUSE);
        }
        if (pausedAt >= 0 && i == pausedAt + 20) rig.post(REQ_PLAY);
        if (rig.lastFrame() == 5) rig.post(REQ_QUIT);
    };
    rig.run();
    EXPECT_EQ(rig.frames(), (std::vector<int>{0, 1, 2, 3, 3, 4, 5}));
}

// Two requests written before the thread takes either are both carried out, in order, as if they
// had come one pass apart (a button release right after its press must not be lost). A request
// posted while the thread is inside a tick is kept for the next pass.
TEST(PlayerThread, RequestsWaitingTogetherAreAllCarriedOutAndLateOnesKept) {
    auto panned = [](bool together) {
        PlayerRig rig(framedMovie(30), 100, 100);
        std::pair<int, int> seen;
        rig.onWait = [&](int i) {
            if (i == 2) rig.post(REQ_PAN_HORIZONTAL, 10);
            if (i == (together ? 2 : 3)) rig.post(REQ_PAN_VERTICAL, -10);
            if (i == 6) {
                seen = rig.find(kRed);
                rig.post(REQ_QUIT);
            }
        };
        rig.run();
        return seen;
    };
    std::pair<int, int> apart = panned(false);
    EXPECT_EQ(panned(true), apart);
    EXPECT_NE(apart, std::make_pair(40, 50));  // not the vertical pan alone

    PlayerRig late(framedMovie(30), 100, 100);
    late.onFrame = [&](int frame) {
        if (frame == 3) late.post(REQ_PAUSE);
    };
    int idle = 0;
    late.onWait = [&](int) {
        if (late.lastFrame() >= 3 && ++idle == 10) late.post(REQ_QUIT);
    };
    late.run();
    EXPECT_EQ(late.frames(), (std::vector<int>{0, 1, 2, 3}));
}

// Quit ends the thread; stopping the player afterwards (as destroying the instance does) returns
// at once, however often.
TEST(PlayerThread, StopAfterQuitReturnsAtOnce) {
    PlayerRig rig(framedMovie(5), 100, 100);
    rig.onWait = [&](int i) {
        if (i == 1) rig.post(REQ_QUIT);
    };
    rig.run();
    TID id = rig.inst.playerThreadId;
    EXPECT_EQ(DosWaitThread(&id, DCWW_NOWAIT), NO_ERROR);
    playerStop(&rig.inst);
    playerStop(&rig.inst);
    EXPECT_EQ(DosWaitThread(&id, DCWW_WAIT), NO_ERROR);
}

// The trace of a short scripted run, line by line.
TEST(PlayerThread, TraceOfAScriptedRun) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() /
                   ("swf-player-trace-" + std::to_string(static_cast<long>(getpid())));
    fs::remove_all(dir);
    fs::create_directories(dir);
    setenv("SWF_PLAYER_TRACE", "on", 1);
    setenv("SWF_PLAYER_TRACE_DIR", dir.c_str(), 1);
    {
        PlayerRig rig(framedMovie(30), 100, 100);
        rig.onWait = [&](int i) {
            switch (i) {
                case 2:
                    rig.post(REQ_PAN_HORIZONTAL, 10);
                    break;
                case 3:
                    rig.post(REQ_PAN_VERTICAL, -10);
                    break;
                case 4:
                    rig.post(REQ_ZOOM, 1);
                    break;
                case 5:
                    rig.post(REQ_PAUSE);
                    break;
                case 6:
                    rig.post(REQ_PLAY);
                    break;
                case 7:
                    rig.post(REQ_REWIND);
                    break;
                case 8:
                    rig.post(REQ_WINDOW_MESSAGE, 5 | 6 << 16, HOST_MOUSEMOVE);
                    break;
                case 9:
                    rig.post(REQ_WINDOW_MESSAGE, 5, HOST_BUTTON1DOWN, 6);
                    break;
                case 10:
                    rig.post(REQ_WINDOW_MESSAGE, 0, HOST_PAINT);
                    break;
                case 11:
                    rig.post(99);
                    break;
                case 12:
                    rig.post(REQ_QUIT);
                    break;
                default:
                    break;
            }
        };
        rig.run();
    }
    unsetenv("SWF_PLAYER_TRACE_DIR");
    setenv("SWF_PLAYER_TRACE", "off", 1);
    std::ifstream in(dir / "player.txt");
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(),
              "Event 1\nLEFT/RIGHT 10\n"
              "Event 0\nUP/DOWN -10\n"
              "Event 2\nZOOM\n"
              "Event 5\nPAUSE\n"
              "Event 4\nPLAY\n"
              "Event 6\nREWIND\n"
              "Event 7\nInside ?!\n"
              "Event 7\n"
              "Event 7\n"
              "Event 99\n"
              "Event 3\nQUIT\n");
    fs::remove_all(dir);
}

// A movie stopped at its only frame still shows a pan at the next pass: the view is drawn again.
TEST(PlayerThread, PanOnAStoppedMovieIsDrawn) {
    PlayerRig rig(framedMovie(1), 100, 100);
    std::vector<std::pair<int, int>> seen;
    rig.onWait = [&](int i) {
        if (i == 1) rig.post(REQ_ZOOM, 1);
        if (i == 3) seen.push_back(rig.find(kRed));
        if (i == 3) rig.post(REQ_PAN_HORIZONTAL, 10);
        if (i == 6) {
            seen.push_back(rig.find(kRed));
            rig.post(REQ_QUIT);
        }
    };
    rig.run();
    using P = std::pair<int, int>;
    EXPECT_EQ(seen, (std::vector<P>{P(80, 80), P(60, 80)}));
}

namespace {

// The requests waiting in the queue, oldest first, as "kind:param1" or the message for window
// messages ("move", "down", "up", "paint").
std::vector<std::string> waiting(const PlayerInstance &inst) {
    std::vector<std::string> out;
    for (int i = 0; i < inst.queuedCount; ++i) {
        const PlayerRequest &r =
            inst.queued[(inst.queuedFirst + i) % PlayerInstance::kRequestQueue];
        if (r.kind != REQ_WINDOW_MESSAGE) {
            out.push_back(std::to_string(r.kind) + ":" + std::to_string(r.param1));
            continue;
        }
        out.push_back(r.message == HOST_MOUSEMOVE     ? "move"
                      : r.message == HOST_BUTTON1DOWN ? "down"
                      : r.message == HOST_BUTTON1UP   ? "up"
                                                      : "paint");
    }
    return out;
}

PlayerRequest request(uint8_t kind, int32_t param1 = 0, uint32_t message = 0) {
    PlayerRequest r;
    r.kind = kind;
    r.param1 = param1;
    r.message = message;
    return r;
}

}  // namespace

// What waits for the player thread when requests come faster than it takes them (no thread takes
// any here): a burst of arrow releases adds up into one pan, moves and repaints keep their latest,
// and no press or release is lost, however full the queue. Before the thread starts, nothing is
// kept at all.
TEST(PlayerQueue, BurstsKeepEveryPressAndRelease) {
    PlayerInstance inst;
    playerPost(&inst, request(REQ_QUIT));
    EXPECT_TRUE(waiting(inst).empty());  // no thread yet: dropped

    inst.acceptingRequests = true;
    for (int i = 0; i < 18; ++i) playerPost(&inst, request(REQ_PAN_HORIZONTAL, 10));
    playerPost(&inst, request(REQ_WINDOW_MESSAGE, 1, HOST_MOUSEMOVE));
    playerPost(&inst, request(REQ_WINDOW_MESSAGE, 2, HOST_MOUSEMOVE));
    playerPost(&inst, request(REQ_WINDOW_MESSAGE, 0, HOST_BUTTON1DOWN));
    playerPost(&inst, request(REQ_WINDOW_MESSAGE, 0, HOST_BUTTON1UP));
    playerPost(&inst, request(REQ_ZOOM, 1));
    playerPost(&inst, request(REQ_ZOOM, 1));
    playerPost(&inst, request(REQ_ZOOM, -1));
    EXPECT_EQ(waiting(inst),
              (std::vector<std::string>{"1:180", "move", "down", "up", "2:2", "2:-1"}));
    EXPECT_EQ(inst.queued[1].param1, 2);  // the latest position

    // Filled with presses and releases between moves, the moves give way, oldest first.
    inst.queuedCount = 0;
    for (int i = 0; i < 100; ++i) {
        playerPost(&inst, request(REQ_WINDOW_MESSAGE, i, HOST_MOUSEMOVE));
        playerPost(&inst,
                   request(REQ_WINDOW_MESSAGE, i, i % 2 ? HOST_BUTTON1UP : HOST_BUTTON1DOWN));
    }
    std::vector<std::string> w = waiting(inst);
    ASSERT_EQ(w.size(), size_t{PlayerInstance::kRequestQueue});
    int presses = 0;
    for (const std::string &s : w) presses += s != "move";
    EXPECT_EQ(presses, PlayerInstance::kRequestQueue);  // only the moves were dropped
    EXPECT_EQ(w.back(), "up");
}
