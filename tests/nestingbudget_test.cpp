// Buttons and sprites that show one another several times over at each level: the work of one
// tick, hit-area pass or event stays within the frame budget instead of doubling with every
// level.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "button.h"
#include "graphic.h"
#include "memscreen.h"
#include "moviebudget.h"
#include "movielimits.h"
#include "probecharacter.h"
#include "program.h"
#include "script.h"
#include "shape.h"
#include "sound.h"
#include "sprite.h"
#include "swfwriter.h"
#include "tagcode.h"
#include "windowbinding.h"

using namespace swftest;

namespace {

// A probe that takes part in event delivery and counts the events it sees.
class EventProbe : public ProbeCharacter {
  public:
    explicit EventProbe(int32_t id) : ProbeCharacter(id) {}
    int32_t isInteractive() override { return 1; }
    ActionRecord *handleEvent(GraphicSurface *, MovieEvent *) override {
        ++events;
        return nullptr;
    }
    int events = 0;
};

class RenderBudgetFanOut : public ::testing::Test {
  protected:
    RenderBudgetFanOut()
        : window(MemScreenCreateWindow(64, 64)),
          device(makeWindowSurface(window)),
          mixer(""),
          parser(std::make_unique<ScriptParser>()) {
        device->setMovieSize(1280, 1280);
    }
    ~RenderBudgetFanOut() override {
        parser.reset();
        device.reset();
        MemScreenDestroyWindow(window);
    }

    // Sprite 100 places the probe (id 10) at depths 1 and 2; sprite 100 + i places sprite
    // 100 + i - 1 at depths 1 and 2; the one-frame main movie places the last sprite once. Each
    // draw of the top sprite thus reaches the probe 2^levels times. The leaf tag, when given,
    // defines character 10 in the file. With stagger, the copy at depth 2 of level i is moved one
    // twip right (even i) or left (odd i): every two copies drawn one after the other then sit a
    // twip or two apart, and all within a few twips of the origin.
    Program *loadFanOut(int levels, const Bytes &leafTag = {}, bool stagger = false) {
        std::vector<Bytes> tags;
        if (!leafTag.empty()) tags.push_back(leafTag);
        for (int i = 0; i < levels; ++i) {
            const int32_t inner = i == 0 ? 10 : 100 + i - 1;
            Writer body;
            body.u16(static_cast<uint16_t>(100 + i)).u16(1);  // sprite id, frame count 1
            body.bytes(placeObject2(1, inner));               // the inner one at depth 1
            body.bytes(placeObject2(2, inner, stagger ? (i % 2 ? -1 : 1) : 0));  // and at depth 2
            body.bytes(showFrame());
            body.bytes(end());
            tags.push_back(tag(TagDefineSprite, body, true));
        }
        tags.push_back(placeObject2(1, 100 + levels - 1));
        tags.push_back(showFrame());
        tags.push_back(end());
        MovieHeader header;
        header.xmax = 1280;
        header.ymax = 1280;
        header.frames = 1;
        Bytes file = movie(header, tags);
        unsigned char *buffer = mallocCopy(file);
        if (!parser->parseMovie(buffer, static_cast<uint32_t>(file.size()))) {
            std::free(buffer);
            ADD_FAILURE() << "header rejected";
            return nullptr;
        }
        Program *main = parser->getMainProgram();
        main->rewind();
        return main;
    }

    HWND window;
    std::unique_ptr<GraphicSurface> device;
    SoundOutput mixer;
    std::unique_ptr<ScriptParser> parser;
};

// A few levels draw every copy; twenty levels (a million copies) are cut at the frame budget,
// for drawing and for events alike.
TEST_F(RenderBudgetFanOut, SpritesShowingTheirInnerSpriteTwiceAreHeldToABudget) {
    auto *probe = static_cast<EventProbe *>(parser->addCharacter(std::make_unique<EventProbe>(10)));
    Program *main = loadFanOut(4);
    ASSERT_NE(main, nullptr);
    main->tick(device.get(), &mixer);
    EXPECT_EQ(probe->executes, 16);
    MovieEvent move{EventMouseMove, 5, 5};
    main->processEvent(device.get(), &mixer, &move);
    EXPECT_EQ(probe->events, 16);

    parser = std::make_unique<ScriptParser>();
    probe = static_cast<EventProbe *>(parser->addCharacter(std::make_unique<EventProbe>(10)));
    main = loadFanOut(20);
    ASSERT_NE(main, nullptr);
    main->tick(device.get(), &mixer);
    EXPECT_GT(probe->executes, 0);
    EXPECT_LE(probe->executes, limits::kMaxDrawsPerFrame);
    main->processEvent(device.get(), &mixer, &move);
    EXPECT_GT(probe->events, 0);
    EXPECT_LE(probe->events, limits::kMaxDrawsPerFrame);
}

// A shape that covers the whole canvas, reached 2^20 times: every copy would fill the canvas
// again, so past a few hundred canvases' worth of pixels in one tick the rest are left out. The
// copies sit at alternating offsets, so each draw the shape makes moves its points anew and the
// shape's transform count tells how many draws were made.
TEST_F(RenderBudgetFanOut, ShapesCoveringTheCanvasAreHeldToAWorkBudget) {
    Program *main = loadFanOut(20, defineRectShape(10, -40, -40, 1320, 1320, 200, 30, 30), true);
    ASSERT_NE(main, nullptr);
    auto *shape = static_cast<Shape *>(parser->getCharacter(10));
    ASSERT_NE(shape, nullptr);
    ASSERT_EQ(shape->getType(), CharShape);
    main->tick(device.get(), &mixer);
    const int64_t canvas = int64_t{device->getWidth()} * device->getHeight();
    const int64_t drawsInBudget =
        (limits::kMaxDrawWorkCanvasesPerFrame * canvas + limits::kMinDrawWork) / canvas;
    EXPECT_GT(shape->getTransformCount(), 0);
    EXPECT_LE(shape->getTransformCount(), drawsInBudget + 1);
}

// A sprite of two frames of 100 removals each, reached 2^20 times: every showing advances it and
// applies a frame, and each removal resets the probe it names. Past the tick's budget of
// controls the sprite stays where it is, so the resets stop near the budget.
TEST_F(RenderBudgetFanOut, SpritesShownManyTimesAreHeldToAControlBudget) {
    constexpr int kRemovals = 100;
    auto *probe =
        static_cast<ProbeCharacter *>(parser->addCharacter(std::make_unique<ProbeCharacter>(11)));
    Writer leaf;
    leaf.u16(10).u16(2);  // sprite id 10, two frames
    for (int frame = 0; frame < 2; ++frame) {
        for (int i = 0; i < kRemovals; ++i)
            leaf.bytes(tag(TagRemoveObject, Writer().u16(11).u16(1).data()));  // id 11, depth 1
        leaf.bytes(showFrame());
    }
    leaf.bytes(end());
    Program *main = loadFanOut(20, tag(TagDefineSprite, leaf, true));
    ASSERT_NE(main, nullptr);
    main->tick(device.get(), &mixer);
    EXPECT_GT(probe->resets, 0);
    EXPECT_LE(probe->resets, limits::kMaxControlsPerFrame + kRemovals);
}

// Buttons whose two records both show the button before them: drawing and hit areas reach the
// leaf 2^levels times at few levels and are cut at the budget for many (each pass under a budget
// of its own, as a tick has).
TEST_F(RenderBudgetFanOut, ButtonsShowingTheirInnerButtonTwiceAreHeldToABudget) {
    ProbeCharacter leaf(2);
    auto chain = [&](int levels) {
        std::vector<std::unique_ptr<Button>> buttons;
        Character *inner = &leaf;
        for (int i = 0; i < levels; ++i) {
            auto button = std::make_unique<Button>(100 + i);
            for (int copy = 0; copy < 2; ++copy) {
                auto r = std::make_unique<ButtonRecord>();
                r->states = StateUp | StateHitTest;
                r->character = inner;
                button->addButtonRecord(std::move(r));
            }
            inner = button.get();
            buttons.push_back(std::move(button));
        }
        leaf.executes = 0;
        leaf.hitDraws = 0;
        Matrix identity;
        {
            MovieBudget::Frame frame(device->getBudget());
            buttons.back()->execute(device.get(), &identity, nullptr);
        }
        {
            MovieBudget::Frame frame(device->getBudget());
            buttons.back()->drawHitArea(device.get(), &identity, 1);
        }
    };
    chain(4);
    EXPECT_EQ(leaf.executes, 16);
    EXPECT_EQ(leaf.hitDraws, 16);
    chain(22);
    EXPECT_GT(leaf.executes, 0);
    EXPECT_LE(leaf.executes, limits::kMaxDrawsPerFrame);
    EXPECT_GT(leaf.hitDraws, 0);
    EXPECT_LE(leaf.hitDraws, limits::kMaxDrawsPerFrame);
}

}  // namespace
