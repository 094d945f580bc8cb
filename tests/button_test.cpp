// The button state machine, its transition table, its sounds and its drawing, driven through a
// real surface whose hit map a probe character paints.
#include "button.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "flash.h"
#include "flashwindow.h"
#include "graphic.h"
#include "memscreen.h"
#include "movielimits.h"
#include "probecharacter.h"
#include "program.h"
#include "sound.h"
#include "swfwriter.h"
#include "windowbinding.h"

namespace {

constexpr int kWindowSide = 64;
constexpr int32_t kButtonId = 7;

using Probe = swftest::ProbeCharacter;

std::unique_ptr<ButtonRecord> record(uint8_t states, Character *character, int32_t tx = 0) {
    auto r = std::make_unique<ButtonRecord>();
    r->states = states;
    r->character = character;
    r->matrix.tx = tx;
    return r;
}

ActionRecord gotoFrame(int32_t frame) {
    ActionRecord a;
    a.code = ActionGotoFrame;
    a.frame = frame;
    return a;
}

MovieEvent move(int32_t x, int32_t y) {
    return MovieEvent{EventMouseMove, x, y};
}
MovieEvent down() {
    return MovieEvent{EventButtonDown, 0, 0};
}
MovieEvent up() {
    return MovieEvent{EventButtonUp, 0, 0};
}

// Inside the probe's square, and outside it.
constexpr int32_t kInX = 20, kInY = 20, kOutX = 50, kOutY = 50;

class ButtonTest : public ::testing::Test {
  protected:
    ButtonTest()
        : window(MemScreenCreateWindow(kWindowSide, kWindowSide)),
          device(makeWindowSurface(window)),
          hit(1, 10, 10, 30, 30),
          button(kButtonId) {
        button.addButtonRecord(record(StateHitTest, &hit));
    }
    ~ButtonTest() override {
        device.reset();
        MemScreenDestroyWindow(window);
    }

    // Reserves the button's slot and paints its hit area, as the display list does.
    void paintHitArea() {
        ASSERT_TRUE(device->isValid());
        int32_t slot = device->registerHitId(kButtonId);
        ASSERT_NE(slot, 0);
        Matrix identity;
        button.drawHitArea(device.get(), &identity, static_cast<unsigned char>(slot));
    }

    ActionRecord *send(MovieEvent event) { return button.handleEvent(device.get(), &event); }

    // The frames of the GotoFrame actions behind the redraw record (and the sound record).
    static std::vector<int32_t> framesAfterRedraw(ActionRecord *list) {
        std::vector<int32_t> frames;
        if (list && list->code == ActionStartSound) list = list->next;
        if (!list || list->code != ActionRedraw) return {-1};
        for (ActionRecord *a = list->next; a; a = a->next) frames.push_back(a->frame);
        return frames;
    }

    HWND window;
    std::unique_ptr<GraphicSurface> device;
    Probe hit;
    ActionArena arena;  // holds the actions the tests give the buttons; outlives them
    Button button;
};

// Every one of the 16 (old, new) pairs: the index is built from the state bits as the button
// builds it, and names the published condition of that move.
TEST(ButtonTransitionTable, MapsEachStatePairToItsCondition) {
    constexpr uint8_t idle = 0, outDown = StateDown, overUp = StateOver,
                      overDown = StateOver | StateDown;
    struct Row {
        uint8_t from, to;
        uint32_t condition;
    };
    const Row rows[] = {
        {idle, idle, 0},
        {idle, outDown, 0},
        {idle, overUp, CondIdleToOverUp},
        {idle, overDown, CondIdleToOverDown},
        {outDown, idle, CondOutDownToIdle},
        {outDown, outDown, 0},
        {outDown, overUp, 0},
        {outDown, overDown, CondOutDownToOverDown},
        {overUp, idle, CondOverUpToIdle},
        {overUp, outDown, 0},
        {overUp, overUp, 0},
        {overUp, overDown, CondOverUpToOverDown},
        {overDown, idle, CondOverDownToIdle},
        {overDown, outDown, CondOverDownToOutDown},
        {overDown, overUp, CondOverDownToOverUp},
        {overDown, overDown, 0},
    };
    for (const Row &row : rows) {
        int32_t index = ((row.to & StateDown) ? 1 : 0) + ((row.to & StateOver) ? 2 : 0) +
                        ((row.from & StateDown) ? 4 : 0) + ((row.from & StateOver) ? 8 : 0);
        EXPECT_EQ(Button::transitionMask(index), row.condition)
            << "from " << int(row.from) << " to " << int(row.to);
    }
    EXPECT_EQ(Button::transitionMask(16), 0u);
    EXPECT_EQ(Button::transitionMask(-1), 0u);
}

// The moves the pointer can make, each answered by the condition of exactly that move; one
// condition per bit, its action a GotoFrame numbering the bit.
TEST_F(ButtonTest, EventSequencesRunTheConditionOfEachTransition) {
    const uint32_t bits[] = {CondIdleToOverUp,     CondOverUpToIdle,      CondOverUpToOverDown,
                             CondOverDownToOverUp, CondOverDownToOutDown, CondOutDownToOverDown,
                             CondOutDownToIdle,    CondIdleToOverDown,    CondOverDownToIdle};
    for (uint32_t bit : bits) {
        button.addActionRecord(arena, gotoFrame(static_cast<int32_t>(bit)));
        button.addCondition(bit);
    }
    paintHitArea();
    struct Step {
        const char *what;
        MovieEvent event;
        bool returnsList;
        std::vector<int32_t> frames;
        uint8_t state, drawn;
    };
    const Step steps[] = {
        {"move onto", move(kInX, kInY), true, {CondIdleToOverUp}, 3, StateOver},
        {"move within", move(kInX + 1, kInY), false, {}, 3, StateOver},
        {"press", down(), true, {CondOverUpToOverDown}, 6, StateDown},
        {"move within pressed", move(kInX, kInY + 1), false, {}, 6, StateOver},
        {"release", up(), true, {CondOverDownToOverUp}, 3, StateOver},
        {"move off", move(kOutX, kOutY), true, {CondOverUpToIdle}, 1, StateUp},
        {"release outside", up(), false, {}, 1, StateUp},
        {"move back", move(kInX, kInY), true, {CondIdleToOverUp}, 3, StateOver},
        {"press again", down(), true, {CondOverUpToOverDown}, 6, StateDown},
        {"leave pressed", move(kOutX, kOutY), true, {CondOverDownToIdle}, 1, StateUp},
        {"release after leaving", up(), false, {}, 1, StateUp},
        {"press outside", down(), false, {}, 1, StateUp},
    };
    for (const Step &step : steps) {
        ActionRecord *list = send(step.event);
        EXPECT_EQ(list != nullptr, step.returnsList) << step.what;
        if (list) {
            EXPECT_EQ(framesAfterRedraw(list), step.frames) << step.what;
        }
        EXPECT_EQ(button.getState(), step.state) << step.what;
        EXPECT_EQ(button.getDrawnState(), step.drawn) << step.what;
    }
}

// A button without conditions runs its actions on a release over it, and only then.
TEST_F(ButtonTest, PlainButtonRunsItsActionsOnReleaseOnly) {
    button.addActionRecord(arena, gotoFrame(4));
    button.addActionRecord(arena, gotoFrame(5));
    paintHitArea();

    ActionRecord *list = send(move(kInX, kInY));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->code, ActionRedraw);
    EXPECT_EQ(list->next, nullptr);
    EXPECT_EQ(windowBindingOf(*device)->isPointerShown(), 1);

    list = send(down());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(framesAfterRedraw(list), std::vector<int32_t>{});

    list = send(up());
    EXPECT_EQ(framesAfterRedraw(list), (std::vector<int32_t>{4, 5}));

    // Release without a press while over: nothing, and the state stays over.
    EXPECT_EQ(send(up()), nullptr);
    EXPECT_EQ(button.getState(), 3);

    // Press, leave: the press is dropped with the arrow back, and a release does nothing.
    send(down());
    list = send(move(kOutX, kOutY));
    EXPECT_EQ(framesAfterRedraw(list), std::vector<int32_t>{});
    EXPECT_EQ(windowBindingOf(*device)->isPointerShown(), 0);
    EXPECT_EQ(button.getState(), StateUp);
    EXPECT_EQ(send(up()), nullptr);
}

TEST_F(ButtonTest, LastAddedMatchingConditionWins) {
    button.addActionRecord(arena, gotoFrame(1));
    button.addCondition(CondOverUpToIdle | CondOverDownToOverUp);  // answers leave and release
    button.addActionRecord(arena, gotoFrame(2));
    button.addCondition(CondOverDownToOverUp);
    paintHitArea();

    send(move(kInX, kInY));
    send(down());
    EXPECT_EQ(framesAfterRedraw(send(up())), std::vector<int32_t>{2});
    EXPECT_EQ(framesAfterRedraw(send(move(kOutX, kOutY))), std::vector<int32_t>{1});
    // A move without a matching condition still asks for a redraw.
    EXPECT_EQ(framesAfterRedraw(send(move(kInX, kInY))), std::vector<int32_t>{});
}

// Each transition with a sound slot puts a start-sound record in front of the redraw record. The
// slots are numbered in the order the button sound tag stores its four sounds: 0 over-up to
// idle, 1 idle to over-up, 2 over-up to over-down, 3 over-down to over-up; any other numbering
// plays a file's sounds at the wrong transitions.
TEST_F(ButtonTest, EachTransitionStartsTheSoundOfItsSlot) {
    Sound overUpToIdle(21), idleToOverUp(22), overUpToOverDown(23), overDownToOverUp(24);
    button.setButtonSound(&overUpToIdle, SoundOverUpToIdle);
    button.setButtonSound(&idleToOverUp, SoundIdleToOverUp);
    button.setButtonSound(&overUpToOverDown, SoundOverUpToOverDown);
    button.setButtonSound(&overDownToOverUp, SoundOverDownToOverUp);
    button.setButtonSound(&overUpToIdle, 4);  // out of range: ignored
    paintHitArea();

    struct Step {
        const char *what;
        MovieEvent event;
        Sound *sound;  // null: the redraw record comes first
    };
    const Step steps[] = {
        {"move onto", move(kInX, kInY), &idleToOverUp},
        {"press", down(), &overUpToOverDown},
        {"release", up(), &overDownToOverUp},
        {"move off", move(kOutX, kOutY), &overUpToIdle},
        {"move onto again", move(kInX, kInY), &idleToOverUp},
        {"press again", down(), &overUpToOverDown},
        {"leave pressed", move(kOutX, kOutY), nullptr},
    };
    for (const Step &step : steps) {
        ActionRecord *list = send(step.event);
        ASSERT_NE(list, nullptr) << step.what;
        if (step.sound) {
            EXPECT_EQ(list->code, ActionStartSound) << step.what;
            EXPECT_EQ(list->sound(), step.sound) << step.what;
            ASSERT_NE(list->next, nullptr) << step.what;
            EXPECT_EQ(list->next->code, ActionRedraw) << step.what;
        } else {
            EXPECT_EQ(list->code, ActionRedraw) << step.what;
        }
    }
}

// The lists handed back live in each button, so one button's event leaves another's list whole.
TEST_F(ButtonTest, EachButtonHandsBackItsOwnRecords) {
    Button other(kButtonId);
    other.addButtonRecord(record(StateHitTest, &hit));
    other.addActionRecord(arena, gotoFrame(9));
    button.addActionRecord(arena, gotoFrame(3));
    paintHitArea();

    MovieEvent on = move(kInX, kInY), press = down(), release = up();
    button.handleEvent(device.get(), &on);
    other.handleEvent(device.get(), &on);
    button.handleEvent(device.get(), &press);
    other.handleEvent(device.get(), &press);
    ActionRecord *mine = button.handleEvent(device.get(), &release);
    ActionRecord *theirs = other.handleEvent(device.get(), &release);
    EXPECT_NE(mine, theirs);
    EXPECT_EQ(framesAfterRedraw(mine), std::vector<int32_t>{3});
    EXPECT_EQ(framesAfterRedraw(theirs), std::vector<int32_t>{9});
}

TEST_F(ButtonTest, OtherEventsAndResetLeaveTheButtonIdle) {
    paintHitArea();
    MovieEvent refresh{EventRefresh, 0, 0}, none{EventNone, 0, 0};
    EXPECT_EQ(button.handleEvent(device.get(), &refresh), nullptr);
    EXPECT_EQ(button.handleEvent(device.get(), &none), nullptr);
    EXPECT_EQ(button.handleEvent(device.get(), nullptr), nullptr);
    send(move(kInX, kInY));
    send(down());
    button.reset();
    EXPECT_EQ(button.getState(), StateUp);
    EXPECT_EQ(button.getDrawnState(), StateUp);
    EXPECT_EQ(button.getPreviousState(), StateUp);
}

// Drawing shows the records of the drawn state only, each inside the button's transform, and the
// hit area is drawn from the hit-test records only.
TEST_F(ButtonTest, DrawsTheRecordsOfTheDrawnState) {
    Probe upShape(2), overShape(3), downShape(4), everyState(5);
    button.addButtonRecord(record(StateUp, &upShape, 100));
    button.addButtonRecord(record(StateOver, &overShape));
    button.addButtonRecord(record(StateDown, &downShape));
    button.addButtonRecord(record(StateUp | StateOver | StateDown | 0xF0, &everyState));
    button.addButtonRecord(record(StateUp | StateOver, nullptr));  // unknown id: skipped
    paintHitArea();
    EXPECT_EQ(hit.hitDraws, 1);

    Matrix parent;
    parent.tx = 1000;
    parent.ty = 40;
    button.execute(device.get(), &parent, nullptr);
    EXPECT_EQ(upShape.executes, 1);
    EXPECT_EQ(upShape.lastMatrix.tx, 1100);  // the record's translation applied first
    EXPECT_EQ(upShape.lastMatrix.ty, 40);
    EXPECT_EQ(overShape.executes + downShape.executes + hit.executes, 0);
    EXPECT_EQ(everyState.executes, 1);

    send(move(kInX, kInY));
    button.execute(device.get(), &parent, nullptr);
    EXPECT_EQ(overShape.executes, 1);
    send(down());
    button.execute(device.get(), &parent, nullptr);
    EXPECT_EQ(downShape.executes, 1);
    EXPECT_EQ(upShape.executes, 1);
    EXPECT_EQ(everyState.executes, 3);
}

// A record's own colour transform wins; a record without one takes the caller's, or keeps the
// one used before it when the caller has none.
TEST_F(ButtonTest, ColourTransformsOfRecordsAndCaller) {
    Probe first(2), second(3);
    auto withCxform = record(StateUp, &first);
    withCxform->cxform = std::make_unique<Cxform>();
    Cxform *own = withCxform->cxform.get();
    button.addButtonRecord(std::move(withCxform));
    button.addButtonRecord(record(StateUp, &second));

    Matrix identity;
    button.execute(device.get(), &identity, nullptr);
    EXPECT_EQ(first.lastCxform, own);
    EXPECT_EQ(second.lastCxform, own);

    Cxform caller;
    button.execute(device.get(), &identity, &caller);
    EXPECT_EQ(first.lastCxform, own);
    EXPECT_EQ(second.lastCxform, &caller);
}

// While the state has just changed, an animated child starts over each time it is drawn.
TEST_F(ButtonTest, AnimatedChildRestartsAfterAStateChange) {
    Probe animated(2);
    animated.animating = 1;
    button.addButtonRecord(record(StateUp | StateOver, &animated));
    paintHitArea();
    Matrix identity;

    EXPECT_EQ(button.execute(device.get(), &identity, nullptr), 1);
    EXPECT_EQ(animated.resets, 0);
    send(move(kInX, kInY));
    button.execute(device.get(), &identity, nullptr);
    button.execute(device.get(), &identity, nullptr);
    EXPECT_EQ(animated.resets, 2);
    send(move(kInX + 1, kInY));  // no change
    button.execute(device.get(), &identity, nullptr);
    EXPECT_EQ(animated.resets, 2);
}

// A transform set for the records goes to those present then, each its own copy, and the
// latest one set wins; a record added afterwards keeps its own.
TEST_F(ButtonTest, RecordsTransformGoesToTheRecordsPresentWhenSet) {
    Probe shown(2);
    button.addButtonRecord(record(StateUp, &shown));
    Cxform first, second;
    first.redAdd = 10;
    second.redAdd = 20;
    button.setRecordsCxform(first);
    button.setRecordsCxform(second);
    button.addButtonRecord(record(StateUp, &shown));
    ButtonRecord *r = button.getButtonRecords();
    ASSERT_NE(r, nullptr);
    ASSERT_NE(r->cxform, nullptr);
    EXPECT_EQ(r->cxform->redAdd, 20);
    ASSERT_NE(r->next, nullptr);
    ASSERT_NE(r->next->cxform, nullptr);
    EXPECT_EQ(r->next->cxform->redAdd, 20);
    EXPECT_NE(r->cxform.get(), r->next->cxform.get());
    ASSERT_NE(r->next->next, nullptr);
    EXPECT_EQ(r->next->next->cxform, nullptr);

    Matrix identity;
    button.execute(device.get(), &identity, nullptr);
    // The last record drawn has no transform of its own and keeps the one drawn before it.
    EXPECT_EQ(shown.lastCxform, r->next->cxform.get());
}

// A button that shows itself, directly or through a long chain of buttons, is drawn a bounded
// number of times.
TEST_F(ButtonTest, SelfContainingAndDeeplyNestedButtonsAreBounded) {
    Probe leaf(2, 0, 0, 1, 1);
    button.addButtonRecord(record(StateUp | StateHitTest, &button));
    button.addButtonRecord(record(StateUp, &leaf));
    Matrix identity;
    EXPECT_EQ(button.execute(device.get(), &identity, nullptr), 0);
    EXPECT_EQ(leaf.executes, 1);
    button.drawHitArea(device.get(), &identity, 1);
    EXPECT_EQ(leaf.hitDraws, 0);  // the leaf has no hit-test state

    auto chain = [&](int length) {
        std::vector<std::unique_ptr<Button>> buttons;
        Character *inner = &leaf;
        for (int i = 0; i < length; ++i) {
            buttons.push_back(std::make_unique<Button>(100 + i));
            buttons.back()->addButtonRecord(record(StateUp, inner));
            inner = buttons.back().get();
        }
        leaf.executes = 0;
        buttons.back()->execute(device.get(), &identity, nullptr);
        return leaf.executes;
    };
    EXPECT_EQ(chain(limits::kMaxRenderNesting), 1);
    EXPECT_EQ(chain(limits::kMaxRenderNesting + 1), 0);
    EXPECT_EQ(chain(10000), 0);
}

}  // namespace

namespace {

using namespace swftest;

int32_t recordUrl(const char *url, const char *, void *data) {
    static_cast<std::vector<std::string> *>(data)->push_back(url);
    return 0;
}

// A whole movie through the engine interface: a button of three coloured squares (up red, over
// green, down blue) whose hit area is the red square, and whose release asks for a URL.
TEST(ButtonMovie, LightsUpPressesAndRunsItsActions) {
    Writer button;
    button.u16(3);                                                     // button id
    button.u8(StateUp | StateHitTest).u16(1).u16(1).matrixIdentity();  // red square: up, hit
    button.u8(StateOver).u16(2).u16(2).matrixIdentity();               // green square: over
    button.u8(StateDown).u16(4).u16(3).matrixIdentity();               // blue square: down
    button.u8(0);                                                      // end of records
    button.bytes(actionGetURL("http://example.org/", "_self"));
    button.u8(0);  // end of actions
    MovieHeader header;
    header.xmax = 2000;  // 100 x 100 pixels
    header.ymax = 2000;
    Bytes file =
        movie(header, {setBackgroundColor(255, 255, 255),
                       defineRectShape(1, 400, 400, 1200, 1200, 255, 0, 0),
                       defineRectShape(2, 400, 400, 1200, 1200, 0, 255, 0),
                       defineRectShape(4, 400, 400, 1200, 1200, 0, 0, 255),
                       tag(TagDefineButton, button), placeObject2(1, 3), showFrame(), end()});
    unsigned char *buffer = mallocCopy(file);
    FlashHandle movie = FlashCreate(buffer, static_cast<uint32_t>(file.size()));
    ASSERT_NE(movie, nullptr);
    std::vector<std::string> urls;
    FlashSetUrlHandler(movie, recordUrl, &urls);
    HWND window = MemScreenCreateWindow(100, 100);
    ASSERT_TRUE(FlashAttachWindow(movie, window));
    FlashEnableBlit(movie);
    uint32_t wake = 0;
    auto centre = [&]() {
        std::vector<BYTE> rgb(100 * 100 * 3);
        MemScreenReadRGB(window, rgb.data());
        const BYTE *p = &rgb[(40 * 100 + 40) * 3];
        return std::vector<int>{p[0], p[1], p[2]};
    };
    auto send = [&](int32_t message, int32_t x, int32_t y) {
        HostInput input{message, x, y};
        FlashRun(movie, RUN_EVENT, &input, &wake);
    };
    const std::vector<int> red{255, 0, 0}, green{0, 255, 0}, blue{0, 0, 255};

    FlashRun(movie, RUN_ADVANCE, nullptr, &wake);
    EXPECT_EQ(centre(), red);
    send(HOST_MOUSEMOVE, 40, 40);
    EXPECT_EQ(centre(), green);
    send(HOST_BUTTON1DOWN, 40, 40);
    EXPECT_EQ(centre(), blue);
    EXPECT_TRUE(urls.empty());
    send(HOST_BUTTON1UP, 40, 40);
    EXPECT_EQ(centre(), green);
    EXPECT_EQ(urls, std::vector<std::string>{"http://example.org/"});
    send(HOST_MOUSEMOVE, 90, 90);  // off the square
    EXPECT_EQ(centre(), red);

    FlashDestroy(movie);
    MemScreenDestroyWindow(window);
}

}  // namespace

namespace {

using namespace swftest;

// A button whose up and hit state is shape `up` and whose over state is shape `over`; its release
// asks for `url`.
Bytes urlButton(uint16_t id, uint16_t up, uint16_t over, const std::string &url) {
    Writer button;
    button.u16(id);
    button.u8(StateUp | StateHitTest).u16(up).u16(1).matrixIdentity();
    button.u8(StateOver | StateDown).u16(over).u16(2).matrixIdentity();
    button.u8(0);
    button.bytes(actionGetURL(url, "_self"));
    button.u8(0);
    return tag(TagDefineButton, button);
}

// Two buttons side by side with no gap between them (left 10..50, right 50..90 pixels, red when
// idle, green under the pointer): the pointer goes straight from one onto the other, and the
// press that follows belongs to the one it is on, in either direction.
TEST(ButtonMovie, MoveStraightOntoATouchingButtonReachesIt) {
    MovieHeader header;
    header.xmax = 2000;  // 100 x 100 pixels
    header.ymax = 2000;
    Bytes file = movie(
        header,
        {setBackgroundColor(255, 255, 255), defineRectShape(1, 200, 400, 1000, 1200, 255, 0, 0),
         defineRectShape(2, 200, 400, 1000, 1200, 0, 255, 0),
         defineRectShape(3, 1000, 400, 1800, 1200, 255, 0, 0),
         defineRectShape(4, 1000, 400, 1800, 1200, 0, 255, 0), urlButton(5, 1, 2, "left"),
         urlButton(6, 3, 4, "right"), placeObject2(1, 5), placeObject2(2, 6), showFrame(), end()});
    struct Case {
        int32_t fromX, toX;
        const char *url;
    };
    for (Case c : {Case{30, 70, "right"}, Case{70, 30, "left"}}) {
        SCOPED_TRACE(c.url);
        unsigned char *buffer = mallocCopy(file);
        FlashHandle m = FlashCreate(buffer, static_cast<uint32_t>(file.size()));
        ASSERT_NE(m, nullptr);
        std::vector<std::string> urls;
        FlashSetUrlHandler(m, recordUrl, &urls);
        HWND window = MemScreenCreateWindow(100, 100);
        ASSERT_TRUE(FlashAttachWindow(m, window));
        FlashEnableBlit(m);
        uint32_t wake = 0;
        auto send = [&](int32_t message, int32_t x, int32_t y) {
            HostInput input{message, x, y};
            FlashRun(m, RUN_EVENT, &input, &wake);
        };
        auto green = [&](int x) {
            std::vector<BYTE> rgb(100 * 100 * 3);
            MemScreenReadRGB(window, rgb.data());
            const BYTE *p = &rgb[(40 * 100 + x) * 3];
            return p[0] == 0 && p[1] == 255 && p[2] == 0;
        };
        FlashRun(m, RUN_ADVANCE, nullptr, &wake);
        send(HOST_MOUSEMOVE, c.fromX, 40);
        EXPECT_TRUE(green(c.fromX));
        send(HOST_MOUSEMOVE, c.toX, 40);
        EXPECT_TRUE(green(c.toX));
        EXPECT_FALSE(green(c.fromX));
        send(HOST_BUTTON1DOWN, c.toX, 40);
        send(HOST_BUTTON1UP, c.toX, 40);
        EXPECT_EQ(urls, std::vector<std::string>{c.url});
        FlashDestroy(m);
        MemScreenDestroyWindow(window);
    }
}

}  // namespace
