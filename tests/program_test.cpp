// The timeline: filling by the reader, ticks, frame application, jumps, actions and events.
#include "program.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core_fixture.h"
#include "displaylist.h"
#include "graphic.h"
#include "moviebudget.h"
#include "movielimits.h"
#include "sound.h"
#include "swfwriter.h"

using namespace swftest;

namespace {

// A movie of the given frames (each a list of tags, ShowFrame added) with recording characters
// 1, 2, 3 and the interactive character 10 in its dictionary.
LoadedMovie framesMovie(std::vector<std::vector<Bytes>> frames, int32_t headerFrames = -1) {
    std::vector<Bytes> tags;
    for (auto &f : frames) {
        for (Bytes &t : f) tags.push_back(std::move(t));
        tags.push_back(showFrame());
    }
    tags.push_back(end());
    MovieHeader h;
    h.frames = static_cast<uint16_t>(headerFrames >= 0 ? headerFrames : frames.size());
    return loadMovie(movie(h, tags), {1, 2, 3}, {10});
}

Bytes actions(std::initializer_list<Bytes> list) {
    Bytes all;
    for (const Bytes &a : list) all.insert(all.end(), a.begin(), a.end());
    return doAction(all);
}

Bytes stop() {
    return actionSimple(ActionStop);
}
Bytes play() {
    return actionSimple(ActionPlay);
}

// Depth -> character id of the main display list.
std::vector<std::pair<int32_t, int32_t>> stage(const Program *p) {
    std::vector<std::pair<int32_t, int32_t>> out;
    for (const DisplayItem &item : p->getDisplayList()->getItems())
        out.emplace_back(item.depth, item.character->getId());
    return out;
}

using Stage = std::vector<std::pair<int32_t, int32_t>>;

struct UrlLog {
    std::vector<std::pair<std::string, std::string>> calls;
    static int32_t handler(const char *url, const char *target, void *data) {
        static_cast<UrlLog *>(data)->calls.emplace_back(url, target);
        return 7;
    }
};

}  // namespace

// ---- Filling ----

TEST(ProgramFill, ControlsGoToTheFrameBeingFilled) {
    MovieBudget budget;
    Program p(3, budget);
    auto control = [](int32_t depth) {
        auto c = std::make_unique<Control>();
        c->depth = depth;
        return c;
    };
    p.appendControl(control(1));
    p.setFrame(2);
    p.appendControl(control(2));
    p.appendControl(control(3));
    p.setFrameLabel("two");
    p.setFrame(3);  // the frame after the last: what would land there is dropped
    p.appendControl(control(4));
    p.setFrameLabel("lost");
    ASSERT_EQ(p.getFrame(0)->controls.size(), 1u);
    EXPECT_TRUE(p.getFrame(1)->controls.empty());
    ASSERT_EQ(p.getFrame(2)->controls.size(), 2u);
    EXPECT_EQ(p.getFrame(2)->controls[0]->depth, 2);
    EXPECT_EQ(p.getFrame(2)->controls[1]->depth, 3);
    EXPECT_EQ(p.getDroppedControls(), 1);
    EXPECT_EQ(p.getFrame(3), nullptr);
    EXPECT_EQ(p.getFrame(-1), nullptr);
    EXPECT_EQ(p.findLabel("lost"), 0);
    EXPECT_EQ(p.findLabel("two"), 2);

    p.pause();
    p.rewind();
    EXPECT_EQ(p.getCurrentFrame(), 0);
    EXPECT_EQ(p.getNextFrame(), 0);
    EXPECT_EQ(p.isPlaying(), 0);  // rewind keeps the playing state
}

TEST(ProgramFill, FindLabel) {
    MovieBudget budget;
    Program p(4, budget);
    p.setFrame(1);
    p.setFrameLabel("Intro");
    p.setFrame(2);
    p.setFrameLabel("intro");
    p.setFrame(3);
    p.setFrameLabel("intro");
    struct Case {
        const char *label;
        int32_t frame;
    } cases[] = {{"Intro", 1}, {"intro", 2}, {"INTRO", 0}, {"missing", 0}, {"", 0}};
    for (const Case &c : cases) EXPECT_EQ(p.findLabel(c.label), c.frame) << c.label;
    EXPECT_EQ(p.findLabel(nullptr), 0);
}

// A timeline declaring more frames than its file fills: the frames without controls or a label
// are there (empty) and take no storage; playing, jumps and labels treat them as any frame.
TEST(ProgramFill, DeclaredFramesBeyondTheFilledOnesAreEmptyFrames) {
    LoadedMovie m = framesMovie(
        {{frameLabel("a"), placeObject2(1, 1)}, {}, {frameLabel("x"), placeObject2(2, 2)}}, 1000);
    Program *p = m.program();
    EXPECT_EQ(p->getFrameCount(), 1000);
    EXPECT_EQ(p->getFilledFrameCount(), 2);
    for (int32_t i : {1, 3, 999}) {
        ASSERT_NE(p->getFrame(i), nullptr) << i;
        EXPECT_TRUE(p->getFrame(i)->controls.empty()) << i;
        EXPECT_STREQ(p->getFrame(i)->label, "") << i;
    }
    EXPECT_EQ(p->getFrame(1000), nullptr);
    EXPECT_EQ(p->findLabel("x"), 2);
    EXPECT_EQ(p->findLabel(""), 1);  // the first frame without a label of its own

    p->replayTo(1);
    EXPECT_EQ(stage(p), (Stage{{1, 1}}));
    p->replayTo(600);
    EXPECT_EQ(stage(p), (Stage{{1, 1}, {2, 2}}));
    p->replayTo(0);

    // Played through: the movie pauses on its last declared frame, not on its last filled one.
    GraphicSurface device;
    for (int32_t t = 1; t <= 1000; ++t) {
        p->tick(&device, nullptr);
        ASSERT_EQ(p->getCurrentFrame(), t - 1);
        ASSERT_EQ(p->isPlaying(), t < 1000 ? 1 : 0) << t;
    }
    EXPECT_EQ(stage(p), (Stage{{1, 1}, {2, 2}}));
}

// ---- Ticks ----

TEST(ProgramTick, ThreeFramesTickedFourTimes) {
    struct Step {
        int32_t current, next, playing, result;
        Stage stage;
    };
    struct Case {
        bool loop;
        std::vector<Step> steps;
    } cases[] = {
        {false,
         {{0, 1, 1, 1, {{1, 1}}},
          {1, 2, 1, 1, {{1, 1}, {2, 2}}},
          {2, 2, 0, 0, {{1, 1}, {2, 2}, {3, 3}}},
          {2, 2, 0, 0, {{1, 1}, {2, 2}, {3, 3}}}}},
        {true,
         {{0, 1, 1, 1, {{1, 1}}},
          {1, 2, 1, 1, {{1, 1}, {2, 2}}},
          {2, 3, 1, 1, {{1, 1}, {2, 2}, {3, 3}}},
          {0, 1, 1, 1, {{1, 1}}}}},  // wrapped: the stage was cleared and frame 0 ran again
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.loop ? "loop" : "no loop");
        LoadedMovie m =
            framesMovie({{placeObject2(1, 1)}, {placeObject2(2, 2)}, {placeObject2(3, 3)}});
        Program *p = m.program();
        if (c.loop) p->setOptions(ProgramLoop);
        GraphicSurface device;
        SoundOutput mixer("sound.txt");
        for (size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE(i + 1);
            const Step &s = c.steps[i];
            EXPECT_EQ(p->tick(&device, &mixer), s.result);
            EXPECT_EQ(p->getCurrentFrame(), s.current);
            EXPECT_EQ(p->getNextFrame(), s.next);
            EXPECT_EQ(p->isPlaying(), s.playing);
            EXPECT_EQ(stage(p), s.stage);
        }
        // Drawn once per tick that changed something: three ticks, plus the wrap with looping.
        EXPECT_EQ(m.character(1)->executeCount, c.loop ? 4 : 3);
    }
}

TEST(ProgramTick, OneFrameMoviePausesUnlessLooping) {
    for (bool loop : {false, true}) {
        LoadedMovie m = framesMovie({{placeObject2(1, 1)}});
        if (loop) m.program()->setOptions(ProgramLoop);
        GraphicSurface device;
        EXPECT_EQ(m.program()->tick(&device, nullptr), loop ? 1 : 0);
        EXPECT_EQ(m.program()->isPlaying(), loop ? 1 : 0);
    }
}

TEST(ProgramTick, NoFramesIsSafe) {
    LoadedMovie m = framesMovie({}, 0);
    GraphicSurface device;
    EXPECT_EQ(m.program()->tick(&device, nullptr), 0);
    EXPECT_EQ(m.program()->tick(&device, nullptr), 0);
    m.program()->play();
    m.program()->advance();
    EXPECT_EQ(
        m.program()->applyFrame(&device, nullptr, m.program()->getCurrentFrame(), ApplyWithActions),
        0);
    EXPECT_EQ(m.program()->getCurrentFrame(), 0);
}

TEST(ProgramTick, AnimatingCharacterKeepsAPausedMovieRedrawing) {
    LoadedMovie m = framesMovie({{placeObject2(1, 1)}});
    m.character(1)->animating = 1;
    GraphicSurface device;
    EXPECT_EQ(m.program()->tick(&device, nullptr), 1);
    EXPECT_EQ(m.program()->isPlaying(), 0);
    EXPECT_EQ(m.program()->tick(&device, nullptr), 1);
    EXPECT_EQ(m.character(1)->executeCount, 2);
    m.character(1)->animating = 0;
    EXPECT_EQ(m.program()->tick(&device, nullptr), 0);
    EXPECT_EQ(m.program()->tick(&device, nullptr), 0);
    EXPECT_EQ(m.character(1)->executeCount, 3);  // nothing changed, nothing drawn
}

TEST(ProgramTick, WithoutADeviceTheTimelineMovesButNothingIsDrawn) {
    LoadedMovie m = framesMovie({{placeObject2(1, 1)}, {}});
    EXPECT_EQ(m.program()->tick(nullptr, nullptr), 1);
    EXPECT_EQ(m.character(1)->executeCount, 0);
    EXPECT_EQ(m.program()->isDirty(), 1);
    GraphicSurface device;
    m.program()->tick(&device, nullptr);
    EXPECT_EQ(m.character(1)->executeCount, 1);
}

TEST(ProgramTick, BackgroundReachesTheDevice) {
    LoadedMovie m = framesMovie({{setBackgroundColor(10, 20, 30)}, {}});
    GraphicSurface device;
    m.program()->tick(&device, nullptr);
    EXPECT_EQ(device.getBackgroundColor().red, 10);
    EXPECT_EQ(device.getBackgroundColor().blue, 30);
    EXPECT_EQ(m.program()->getDisplayList()->getBackground(), nullptr);  // consumed by render
}

TEST(ProgramTick, NestedTimelines) {
    // Two frames loop for ever; one frame stops after it was drawn once.
    MovieBudget budget;
    Program two(2, budget), one(1, budget);
    GraphicSurface device;
    for (int i = 0; i < 5; ++i) EXPECT_EQ(two.tickNested(&device, nullptr, nullptr), 1);
    EXPECT_EQ(two.getCurrentFrame(), 0);
    EXPECT_EQ(one.tickNested(&device, nullptr, nullptr), 0);
    EXPECT_EQ(one.isPlaying(), 0);
}

// ---- Frame application ----

TEST(ProgramApply, ControlKinds) {
    Writer clipped;  // PlaceObject2 with a clip depth: not shown
    clipped.u8(0x46).u16(4).u16(2).matrixIdentity().u16(9);
    Writer removeUnknown;  // RemoveObject of an id that is not defined
    removeUnknown.u16(77).u16(1);
    LoadedMovie m =
        framesMovie({{placeObject2(1, 1), tag(TagPlaceObject2, clipped), placeObject2(5, 3)},
                     {tag(TagRemoveObject, removeUnknown)},
                     {removeObject2(5), removeObject2(6)}});
    Program *p = m.program();
    EXPECT_EQ(p->applyFrame(nullptr, nullptr, 0, ApplyWithActions), 1);
    EXPECT_EQ(stage(p), (Stage{{1, 1}, {5, 3}}));
    EXPECT_EQ(p->applyFrame(nullptr, nullptr, 1, ApplyWithActions),
              0);  // nothing to remove: no change
    EXPECT_EQ(stage(p), (Stage{{1, 1}, {5, 3}}));
    EXPECT_EQ(p->applyFrame(nullptr, nullptr, 2, ApplyWithActions), 1);
    EXPECT_EQ(stage(p), (Stage{{1, 1}}));
    EXPECT_EQ(m.character(3)->resetCount, 1);
    EXPECT_EQ(p->applyFrame(nullptr, nullptr, 3, ApplyWithActions), 0);  // outside the frames
    EXPECT_EQ(p->applyFrame(nullptr, nullptr, -1, ApplyWithActions), 0);
}

TEST(ProgramApply, RemovalsResetOnlyWhenPlaying) {
    Writer remove;
    remove.u16(10).u16(2);  // RemoveObject id 10 at depth 2
    LoadedMovie m = framesMovie({{placeObject2(2, 10)}, {tag(TagRemoveObject, remove)}});
    Program *p = m.program();
    p->replayTo(1);  // without actions
    EXPECT_TRUE(stage(p).empty());
    EXPECT_EQ(m.character(10)->resetCount, 0);
    p->applyFrame(nullptr, nullptr, 0, ApplyWithActions);
    p->applyFrame(nullptr, nullptr, 1, ApplyWithActions);
    EXPECT_EQ(m.character(10)->resetCount, 1);
}

TEST(ProgramApply, SoundControlsNeedActionsAndAMixer) {
    Writer sound;
    sound.u16(20).u8(0x00).u32(0);  // DefineSound id 20, 5.5 kHz 8-bit mono, no samples
    Writer start;
    start.u16(20).u8(0);
    LoadedMovie m =
        framesMovie({{tag(TagDefineSound, sound), tag(TagStartSound, start), tag(TagStopSounds)}});
    Program *p = m.program();
    SoundOutput mixer("sound.txt");
    p->applyFrame(nullptr, &mixer, 0, ApplyPlacements);
    p->applyFrame(nullptr, nullptr, 0, ApplyWithActions);
    EXPECT_EQ(mixer.getStartCount(), 0);
    p->applyFrame(nullptr, &mixer, 0, ApplyWithActions);
    EXPECT_EQ(mixer.getStartCount(), 1);
    EXPECT_EQ(mixer.getStopCount(), 1);
}

TEST(ProgramApply, TheLastActionListOfAFrameDecides) {
    // Frame 0: a jump to 2, then a list with only ActionPlay. The second list's status (refresh)
    // wins, so the stage is not rebuilt, but nextFrame keeps the jump.
    for (bool secondList : {true, false}) {
        SCOPED_TRACE(secondList ? "goto then play" : "goto alone");
        std::vector<Bytes> first = {placeObject2(1, 1), actions({actionGotoFrame(2)})};
        if (secondList) first.push_back(actions({play()}));
        LoadedMovie m = framesMovie({first, {placeObject2(2, 2)}, {placeObject2(3, 3)}});
        Program *p = m.program();
        GraphicSurface device;
        p->tick(&device, nullptr);
        EXPECT_EQ(p->getNextFrame(), 2);
        if (secondList)
            EXPECT_EQ(stage(p), (Stage{{1, 1}}));
        else
            EXPECT_EQ(stage(p), (Stage{{1, 1}, {2, 2}, {3, 3}}));  // replayed up to frame 2
        p->tick(&device, nullptr);
        EXPECT_EQ(p->getCurrentFrame(), 2);
    }
}

TEST(ProgramApply, StopThenGotoRunsTheTargetAtOnce) {
    UrlLog log;
    LoadedMovie m = framesMovie({{placeObject2(1, 1), actions({stop(), actionGotoFrame(5)})},
                                 {placeObject2(2, 2)},
                                 {},
                                 {},
                                 {},
                                 {placeObject2(3, 3), actions({actionGetURL("five", "_self")})}});
    Program *p = m.program();
    p->setUrlHandler(&UrlLog::handler, &log);
    GraphicSurface device;
    p->tick(&device, nullptr);
    EXPECT_EQ(p->isPlaying(), 0);
    EXPECT_EQ(p->getCurrentFrame(), 0);
    EXPECT_EQ(p->getNextFrame(), 5);
    EXPECT_EQ(stage(p), (Stage{{1, 1}, {2, 2}, {3, 3}}));
    ASSERT_EQ(log.calls.size(), 1u);  // frame 5's actions ran once, in the jump
    EXPECT_EQ(log.calls[0], (std::pair<std::string, std::string>{"five", "_self"}));
}

TEST(ProgramApply, JumpChainsWhilePausedAreBounded) {
    // Frame 1 jumps to itself while paused: each jump runs its actions again.
    UrlLog log;
    LoadedMovie m = framesMovie({{actions({stop(), actionGotoFrame(1)})},
                                 {actions({actionGetURL("again", ""), actionGotoFrame(1)})}});
    m.program()->setUrlHandler(&UrlLog::handler, &log);
    GraphicSurface device;
    m.program()->tick(&device, nullptr);
    EXPECT_EQ(static_cast<int>(log.calls.size()), limits::kMaxJumpChain);
    EXPECT_EQ(m.program()->getNextFrame(), 1);
}

// The same chain through a frame of 50000 removals: each step replays the timeline and applies
// the frame again, so the chain ends once the tick has applied its budget of controls, long
// before the jump-chain limit, and the stage is still rebuilt.
TEST(ProgramApply, JumpChainsOverALongFrameEndAtTheControlBudget) {
    constexpr int kRemovals = 50000;
    UrlLog log;
    std::vector<Bytes> second;
    Writer remove;
    remove.u16(10).u16(2);  // RemoveObject id 10 at depth 2
    for (int i = 0; i < kRemovals; ++i) second.push_back(tag(TagRemoveObject, remove.data()));
    second.push_back(placeObject2(1, 1));
    second.push_back(actions({actionGetURL("again", ""), actionGotoFrame(1)}));
    LoadedMovie m = framesMovie({{actions({stop(), actionGotoFrame(1)})}, second});
    m.program()->setUrlHandler(&UrlLog::handler, &log);
    GraphicSurface device;
    m.program()->tick(&device, nullptr);
    EXPECT_GE(log.calls.size(), 1u);
    EXPECT_LE(static_cast<int64_t>(log.calls.size()), limits::kMaxControlsPerFrame / kRemovals + 1);
    EXPECT_EQ(m.program()->getNextFrame(), 1);
    EXPECT_EQ(stage(m.program()), (Stage{{1, 1}}));
}

// ---- Actions ----

TEST(ProgramActions, StatusAndCounters) {
    struct Case {
        const char *name;
        int32_t current, next;
        uint8_t playing;
        std::vector<ActionWithOperands> records;
        uint32_t status;
        int32_t wantNext;
        uint8_t wantPlaying;
    };
    auto rec = [](uint8_t code, int32_t frame = 0, const char *label = nullptr) {
        ActionWithOperands r(code);
        r.record.frame = frame;
        r.operands.label = label;
        return r;
    };
    std::vector<Case> cases = {
        {"redraw", 1, 2, 1, {rec(ActionRedraw)}, STATUS_REDRAW, 2, 1},
        {"start sound", 1, 2, 1, {rec(ActionStartSound)}, STATUS_REFRESH, 2, 1},
        {"next frame", 1, 1, 0, {rec(ActionNextFrame)}, STATUS_REFRESH, 2, 0},
        {"previous frame", 2, 2, 0, {rec(ActionPreviousFrame)}, 0x03, 1, 0},
        {"previous frame on frame 0 stays", 0, 0, 0, {rec(ActionPreviousFrame)}, 0x03, 0, 0},
        {"play while paused advances", 1, 1, 0, {rec(ActionPlay)}, STATUS_REFRESH, 2, 1},
        {"play while playing keeps counters", 1, 2, 1, {rec(ActionPlay)}, STATUS_REFRESH, 2, 1},
        {"stop", 1, 2, 1, {rec(ActionStop)}, 0, 1, 0},
        {"goto frame", 0, 1, 1, {rec(ActionGotoFrame, 3)}, 0x03, 3, 1},
        {"goto beyond the last frame goes to the last",
         0,
         1,
         1,
         {rec(ActionGotoFrame, 99)},
         0x03,
         4,
         1},
        {"goto label", 0, 1, 1, {rec(ActionGoToLabel, 0, "end")}, 0x03, 4, 1},
        {"goto unknown label goes to 0", 3, 4, 1, {rec(ActionGoToLabel, 0, "nope")}, 0x03, 0, 1},
        {"ignored codes",
         1,
         2,
         1,
         {rec(ActionToggleQuality), rec(ActionWaitForFrame, 9), rec(ActionSetTarget), rec(0x96),
          rec(ActionGetURL)},
         0,
         2,
         1},
        {"redraw does not end the list",
         1,
         1,
         1,
         {rec(ActionRedraw), rec(ActionGotoFrame, 2)},
         0x07,
         2,
         1},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.name);
        MovieBudget budget;
        Program p(5, budget);
        p.setFrame(4);
        p.setFrameLabel("end");
        p.setFrame(c.current);
        p.replayTo(0);
        // setFrame puts both counters at current; advance from there gives next = current + 1.
        if (c.next != c.current) p.advance();
        if (!c.playing) p.pause();
        ASSERT_EQ(p.getCurrentFrame(), c.current);
        ASSERT_EQ(p.getNextFrame(), c.next);
        ActionArena arena;
        ActionList list;
        for (ActionWithOperands &r : c.records) list.append(arena, r.record);
        EXPECT_EQ(p.runActions(list.head(), nullptr), c.status);
        EXPECT_EQ(p.getNextFrame(), c.wantNext);
        EXPECT_EQ(p.isPlaying(), c.wantPlaying);
    }
}

TEST(ProgramActions, GetUrlCallsTheHandlerWhenOneIsSet) {
    ActionArena arena;
    ActionList list;
    ActionWithOperands r(ActionGetURL);
    r.operands.url = "http://a/";
    r.operands.target = "_top";
    list.append(arena, r.record);
    MovieBudget budget;
    Program p(1, budget);
    EXPECT_EQ(p.runActions(list.head(), nullptr), 0u);  // no handler: nothing
    UrlLog log;
    p.setUrlHandler(&UrlLog::handler, &log);
    EXPECT_EQ(p.runActions(list.head(), nullptr), 0u);
    ASSERT_EQ(log.calls.size(), 1u);
    EXPECT_EQ(log.calls[0].first, "http://a/");
    EXPECT_EQ(log.calls[0].second, "_top");
}

TEST(ProgramActions, SoundActionsReachTheMixer) {
    Sound sound(3);
    ActionArena arena;
    ActionList list;
    ActionWithOperands start(ActionStartSound);
    start.operands.sound = &sound;
    list.append(arena, start.record);
    ActionRecord stopAll;
    stopAll.code = ActionStopSounds;
    list.append(arena, stopAll);
    MovieBudget budget;
    Program p(1, budget);
    SoundOutput mixer("sound.txt");
    p.runActions(list.head(), &mixer);
    p.runActions(list.head(), nullptr);
    EXPECT_EQ(mixer.getStartCount(), 1);
    EXPECT_EQ(mixer.getStopCount(), 1);
}

// ---- Commands ----

TEST(ProgramCommands, PausePlayStep) {
    MovieBudget budget;
    Program p(3, budget);
    p.advance();  // frame 0, next 1
    p.pause();
    EXPECT_EQ(p.getNextFrame(), 0);
    p.step();
    EXPECT_EQ(p.getCurrentFrame(), 0);
    EXPECT_EQ(p.getNextFrame(), 1);
    p.step();
    p.step();
    EXPECT_EQ(p.getCurrentFrame(), 2);
    p.step();  // past the last frame: back to 0
    EXPECT_EQ(p.getCurrentFrame(), 0);
    p.play();
    p.step();  // playing: step does nothing
    EXPECT_EQ(p.getCurrentFrame(), 0);
    EXPECT_EQ(p.isPlaying(), 1);
}

// ---- Events ----

TEST(ProgramEvents, EventsReachInteractiveCharacters) {
    LoadedMovie movie2 = framesMovie(
        {{placeObject2(1, 1), placeObject2(2, 10), actions({stop()})}, {placeObject2(3, 2)}, {}});
    Program *p = movie2.program();
    GraphicSurface device;
    EXPECT_EQ(p->tick(&device, nullptr), 0);  // stopped on frame 0
    RecordingCharacter *button = movie2.character(10);
    int drawn = button->executeCount;

    MovieEvent none;
    EXPECT_EQ(p->processEvent(&device, nullptr, nullptr), 0);
    EXPECT_EQ(p->processEvent(&device, nullptr, &none), 0);
    MovieEvent refresh;
    refresh.kind = EventRefresh;
    EXPECT_EQ(p->processEvent(&device, nullptr, &refresh), 0);
    EXPECT_EQ(button->eventCount, 0);

    // A move that changes nothing.
    MovieEvent move;
    move.kind = EventMouseMove;
    move.x = 5;
    EXPECT_EQ(p->processEvent(&device, nullptr, &move), 0);
    EXPECT_EQ(button->eventCount, 1);
    EXPECT_EQ(button->lastEvent, EventMouseMove);
    EXPECT_EQ(movie2.character(1)->eventCount, 0);  // not interactive: never asked

    // The button changes its look: a tick redraws it; the paused movie answers 0.
    ActionRecord redraw;
    redraw.code = ActionRedraw;
    button->reply = &redraw;
    EXPECT_EQ(p->processEvent(&device, nullptr, &move), 0);
    EXPECT_EQ(button->executeCount, drawn + 1);

    // The button jumps to frame 1 while paused: the stage is rebuilt for frame 1.
    ActionRecord jump;
    jump.code = ActionGotoFrame;
    jump.frame = 1;
    button->reply = &jump;
    MovieEvent down;
    down.kind = EventButtonDown;
    EXPECT_EQ(p->processEvent(&device, nullptr, &down), 0);
    EXPECT_EQ(stage(p), (Stage{{1, 1}, {2, 10}, {3, 2}}));
    EXPECT_EQ(p->getNextFrame(), 1);

    // The button plays the movie: the tick moves on to the jump's target and goes on playing.
    ActionRecord go;
    go.code = ActionPlay;
    button->reply = &go;
    EXPECT_EQ(p->processEvent(&device, nullptr, &down), 1);
    EXPECT_EQ(p->getCurrentFrame(), 1);
    EXPECT_EQ(p->isPlaying(), 1);
}

TEST(ProgramApply, RemovingAnInteractiveCharacterGivesBackItsHitSlot) {
    LoadedMovie m = framesMovie({{placeObject2(2, 10)}, {removeObject2(2)}, {placeObject2(2, 10)}});
    GraphicSurface device;
    Program *p = m.program();
    RecordingCharacter *button = m.character(10);
    p->tick(&device, nullptr);
    EXPECT_EQ(button->hitAreaCount, 1);
    p->tick(&device, nullptr);  // removed: its slot is free again
    EXPECT_EQ(button->resetCount, 1);
    p->tick(&device, nullptr);  // placed again: the area is drawn again
    EXPECT_EQ(button->hitAreaCount, 2);
}

TEST(ProgramActions, ListsKeepTheirRecordsInPlaceAndInOrder) {
    // Enough records to fill several blocks: every record made stays where it was made, the
    // links follow the order of appending, and a moved list takes them all along.
    ActionArena arena;
    ActionList list;
    std::vector<ActionRecord *> made;
    for (int32_t i = 0; i < 3000; i++) {
        ActionRecord *r = list.append(arena, ActionGotoFrame);
        r->frame = i;
        made.push_back(r);
    }
    ActionWithOperands copied(ActionGetURL);
    copied.operands.url = "a URL";
    copied.operands.target = "_top";
    made.push_back(list.append(arena, copied.record));
    ActionList moved = std::move(list);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(list.head(), nullptr);
    ASSERT_EQ(moved.size(), made.size());
    size_t n = 0;
    for (ActionRecord *r = moved.head(); r; r = r->next, n++) {
        ASSERT_LT(n, made.size());
        ASSERT_EQ(r, made[n]) << "record " << n;
        if (n < 3000) {
            ASSERT_EQ(r->frame, static_cast<int32_t>(n));
        }
    }
    EXPECT_EQ(n, made.size());
    const ActionRecord *url = made.back();
    EXPECT_STREQ(url->url(), "a URL");
    EXPECT_STREQ(url->target(), "_top");
}
