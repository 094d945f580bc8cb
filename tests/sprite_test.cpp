// Sprites playing inside a movie: their own timelines, one frame per draw, events forwarded to
// their buttons, and the bounds on sprites that show themselves.
#include "sprite.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "button.h"
#include "corpus.h"
#include "displaylist.h"
#include "golden.h"
#include "graphic.h"
#include "memscreen.h"
#include "moviebudget.h"
#include "movielimits.h"
#include "probecharacter.h"
#include "program.h"
#include "script.h"
#include "sound.h"
#include "swfwriter.h"
#include "tagcode.h"
#include "windowbinding.h"

using namespace swftest;

namespace {

// A movie of 200 x 200 pixels (4000 twips a side) shown in a window of the same size, so
// that device pixels are movie pixels. Probe characters are put in the dictionary before the
// file is read, so the file's placements and button records find them by id.
class SpritePlayback : public ::testing::Test {
  protected:
    SpritePlayback()
        : window(MemScreenCreateWindow(200, 200)),
          device(makeWindowSurface(window)),
          mixer(""),
          parser(std::make_unique<ScriptParser>()) {
        device->setMovieSize(4000, 4000);
    }
    ~SpritePlayback() override {
        parser.reset();
        device.reset();
        MemScreenDestroyWindow(window);
    }

    ProbeCharacter *probe(int32_t id, int x0 = 0, int y0 = 0, int x1 = 0, int y1 = 0) {
        return static_cast<ProbeCharacter *>(
            parser->addCharacter(std::make_unique<ProbeCharacter>(id, x0, y0, x1, y1)));
    }

    // Reads the movie and rewinds its timeline, as loading does.
    Program *load(const std::vector<Bytes> &tags, uint16_t frames) {
        MovieHeader header;
        header.xmax = 4000;
        header.ymax = 4000;
        header.frames = frames;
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

    Sprite *sprite(int32_t id) { return static_cast<Sprite *>(parser->getCharacter(id)); }
    // The clip a sprite placed at that depth of the main timeline shows: an instance of the
    // sprite's timeline, made when it is first placed.
    Program *clipAt(int32_t depth) {
        const DisplayItem *item = parser->getMainProgram()->getDisplayList()->itemAt(depth);
        return item ? item->clip.get() : nullptr;
    }

    int32_t tick() { return parser->getMainProgram()->tick(device.get(), &mixer); }
    int32_t event(MovieEvent e) {
        return parser->getMainProgram()->processEvent(device.get(), &mixer, &e);
    }

    HWND window;
    std::unique_ptr<GraphicSurface> device;
    SoundOutput mixer;
    std::unique_ptr<ScriptParser> parser;
};

// A DefineSprite tag: id, frame count, then its own tags.
Bytes defineSprite(uint16_t id, uint16_t frames, const std::vector<Bytes> &tags) {
    Writer w;
    w.u16(id).u16(frames);
    for (const Bytes &t : tags) w.bytes(t);
    return tag(TagDefineSprite, w, true);
}

// The sprite places probe 10, 11 and 12 in turn at one depth; the one-frame main movie has
// paused after its first frame, and still the sprite cycles, one frame per tick.
TEST_F(SpritePlayback, ThreeFrameSpriteCyclesWhileParentIsPaused) {
    ProbeCharacter *frameProbes[] = {probe(10), probe(11), probe(12)};
    Program *main = load({defineSprite(2, 3,
                                       {placeObject2(1, 10), showFrame(),  // frame 0
                                        placeObject2(1, 11), showFrame(),  // frame 1
                                        placeObject2(1, 12), showFrame(),  // frame 2
                                        end()}),
                          placeObject2(1, 2), showFrame(), end()},
                         1);
    ASSERT_NE(main, nullptr);
    for (int t = 0; t < 7; ++t) {
        int before[3];
        for (int i = 0; i < 3; ++i) before[i] = frameProbes[i]->executes;
        EXPECT_EQ(tick(), 1) << "tick " << t;
        Program *own = clipAt(1);
        ASSERT_NE(own, nullptr);
        EXPECT_EQ(main->isPlaying(), 0) << "tick " << t;
        EXPECT_EQ(own->getCurrentFrame(), t % 3) << "tick " << t;
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(frameProbes[i]->executes - before[i], i == t % 3 ? 1 : 0)
                << "tick " << t << " probe " << i;
    }
}

// A sprite declaring 100 frames whose tags end after the first ShowFrame: its trailing frames
// are empty but there, so frame 0 (its placement and its actions) comes round every 100 ticks.
TEST_F(SpritePlayback, TrailingFramesWithoutShowFrameKeepTheDeclaredLength) {
    ProbeCharacter *child = probe(10);
    Program *main = load({defineSprite(2, 100,
                                       {placeObject2(1, 10), doAction(actionGetURL("frame0", "")),
                                        showFrame(), end()}),
                          placeObject2(1, 2), showFrame(), end()},
                         1);
    ASSERT_NE(main, nullptr);
    ASSERT_EQ(sprite(2)->getProgram()->getFrameCount(), 100);
    std::vector<int> frameZeroTicks;
    struct Log {
        std::vector<int> *ticks;
        int tick = 0;
    } log{&frameZeroTicks};
    // The sprite's requests reach the host's handler on the main timeline.
    main->setUrlHandler(
        [](const char *, const char *, void *data) {
            auto *l = static_cast<Log *>(data);
            l->ticks->push_back(l->tick);
            return 0;
        },
        &log);
    for (int t = 0; t < 250; ++t) {
        log.tick = t;
        EXPECT_EQ(tick(), 1) << "tick " << t;
        ASSERT_NE(clipAt(1), nullptr);
        ASSERT_EQ(clipAt(1)->getCurrentFrame(), t % 100) << "tick " << t;
    }
    EXPECT_EQ(frameZeroTicks, (std::vector<int>{0, 100, 200}));
    EXPECT_EQ(child->executes, 250);  // on stage throughout, placed again at each wrap
}

// A one-frame sprite shows its frame and stops; from then on it asks for refreshes only while
// its own children do.
TEST_F(SpritePlayback, OneFrameSpriteStops) {
    ProbeCharacter *still = probe(10);
    ProbeCharacter *animated = probe(11);
    Program *main = load({defineSprite(2, 1, {placeObject2(1, 10), showFrame(), end()}),
                          defineSprite(3, 1, {placeObject2(1, 11), showFrame(), end()}),
                          placeObject2(1, 2), showFrame(), end()},
                         1);
    ASSERT_NE(main, nullptr);
    tick();
    EXPECT_EQ(still->executes, 1);
    ASSERT_NE(clipAt(1), nullptr);
    EXPECT_EQ(clipAt(1)->isPlaying(), 0);
    EXPECT_EQ(clipAt(1)->getCurrentFrame(), 0);
    EXPECT_EQ(tick(), 0);  // nothing plays or animates: no more redraws
    EXPECT_EQ(still->executes, 1);

    animated->animating = 1;
    Matrix identity;
    EXPECT_EQ(sprite(3)->execute(device.get(), &identity, nullptr), 1);
    EXPECT_EQ(sprite(3)->getProgram()->isPlaying(), 0);
    EXPECT_EQ(sprite(3)->execute(device.get(), &identity, nullptr), 1);
    animated->animating = 0;
    EXPECT_EQ(sprite(3)->execute(device.get(), &identity, nullptr), 0);
}

// A click on a button inside a sprite: its ActionStop runs on the sprite's timeline alone; the
// main one plays on.
TEST_F(SpritePlayback, ButtonInsideSpriteStopsItsOwnTimeline) {
    probe(10, 10, 10, 30, 30);  // the button's hit area: pixels 10..29
    Writer button;
    button.u16(3);                                            // button id
    button.u8(StateHitTest).u16(10).u16(1).matrixIdentity();  // hit record: probe 10
    button.u8(0);                                             // end of records
    button.bytes(actionSimple(ActionStop));
    button.u8(0);  // end of actions
    Program *main = load(
        {tag(TagDefineButton, button),
         defineSprite(2, 3, {placeObject2(1, 3), showFrame(), showFrame(), showFrame(), end()}),
         placeObject2(1, 2), showFrame(), showFrame(), showFrame(), showFrame(), showFrame(),
         showFrame(), end()},
        6);
    ASSERT_NE(main, nullptr);
    tick();  // frame 0 of both: the button's hit area is drawn
    Program *own = clipAt(1);
    ASSERT_NE(own, nullptr);
    ASSERT_EQ(device->hitTest(3, 20, 20), 1);

    EXPECT_EQ(event(MovieEvent{EventMouseMove, 20, 20}), 1);
    EXPECT_EQ(event(MovieEvent{EventButtonDown, 0, 0}), 1);
    EXPECT_EQ(main->isPlaying(), 1);
    EXPECT_EQ(own->isPlaying(), 1);
    event(MovieEvent{EventButtonUp, 0, 0});
    EXPECT_EQ(main->isPlaying(), 1);
    EXPECT_EQ(own->isPlaying(), 0);

    const int32_t mainFrame = main->getCurrentFrame(), ownFrame = own->getCurrentFrame();
    tick();
    tick();
    EXPECT_EQ(main->getCurrentFrame(), mainFrame + 2);
    EXPECT_EQ(own->getCurrentFrame(), ownFrame);
}

// The sprite's colour transform is not handed to its children.
TEST_F(SpritePlayback, ChildrenKeepTheirOwnColours) {
    ProbeCharacter *child = probe(10);
    Writer place;
    place.u8(0x02 | 0x04 | 0x08).u16(1).u16(2);  // character, matrix, cxform; depth 1; sprite 2
    place.matrixIdentity().cxform(true, true, {0, 0, 0, 256}, false, {});
    Program *main = load({defineSprite(2, 1, {placeObject2(1, 10), showFrame(), end()}),
                          tag(TagPlaceObject2, place), showFrame(), end()},
                         1);
    ASSERT_NE(main, nullptr);
    tick();
    EXPECT_EQ(child->executes, 1);
    EXPECT_EQ(child->lastCxform, nullptr);
}

// A sprite that places itself is drawn once per draw of its parent, and events reaching it do
// not come back to it.
TEST_F(SpritePlayback, SpriteThatShowsItselfIsNotReentered) {
    ProbeCharacter *child = probe(10);
    Program *main =
        load({defineSprite(
                  2, 2, {placeObject2(1, 2), placeObject2(2, 10), showFrame(), showFrame(), end()}),
              placeObject2(1, 2), showFrame(), end()},
             1);
    ASSERT_NE(main, nullptr);
    for (int t = 1; t <= 3; ++t) {
        tick();
        EXPECT_EQ(child->executes, t);
    }
    EXPECT_EQ(event(MovieEvent{EventMouseMove, 5, 5}), 0);
    EXPECT_EQ(event(MovieEvent{EventButtonDown, 0, 0}), 0);
}

// A chain of sprites each placing the one defined before it is drawn to a fixed depth only.
TEST_F(SpritePlayback, LongChainsOfSpritesAreCut) {
    ProbeCharacter *leaf = probe(10);
    auto chainMovie = [](int length) {
        std::vector<Bytes> tags;
        tags.push_back(defineSprite(100, 1, {placeObject2(1, 10), showFrame(), end()}));
        for (int i = 1; i < length; ++i)
            tags.push_back(defineSprite(static_cast<uint16_t>(100 + i), 1,
                                        {placeObject2(1, 100 + i - 1), showFrame(), end()}));
        tags.push_back(placeObject2(1, 100 + length - 1));
        tags.push_back(showFrame());
        tags.push_back(end());
        return tags;
    };
    ASSERT_NE(load(chainMovie(limits::kMaxRenderNesting), 1), nullptr);
    tick();
    EXPECT_EQ(leaf->executes, 1);

    parser = std::make_unique<ScriptParser>();
    leaf = probe(10);
    ASSERT_NE(load(chainMovie(limits::kMaxRenderNesting + 1), 1), nullptr);
    tick();
    EXPECT_EQ(leaf->executes, 0);
}

// Reset rewinds the counters only: the timeline keeps playing or stays stopped.
TEST(Sprite, ResetRewindsItsTimeline) {
    MovieBudget budget;
    Sprite sprite(2, 3, budget);
    Program *own = sprite.getProgram();
    own->advance();
    own->advance();
    own->pause();
    ASSERT_EQ(own->getCurrentFrame(), 1);
    sprite.reset();
    EXPECT_EQ(own->getCurrentFrame(), 0);
    EXPECT_EQ(own->getNextFrame(), 0);
    EXPECT_EQ(own->isPlaying(), 0);
    EXPECT_EQ(sprite.isInteractive(), 1);
    EXPECT_EQ(sprite.getType(), CharSprite);
}

}  // namespace

// Real movies with buttons or sprites play a few frames and take a click at every quarter of
// the stage without crashing (the sanitizer build makes this a memory check too).
TEST(SpriteCorpus, FilesWithButtonsAndSpritesPlayAndTakeClicks) {
    std::string why;
    Corpus corpus;
    if (!readCorpus(&corpus, &why)) GTEST_SKIP() << why;
    HWND window = MemScreenCreateWindow(80, 60);
    int played = 0;
    for (const CorpusEntry &entry : corpus.entries) {
        // DefineButton, DefineButton2, DefineSprite.
        if (!entry.complete || entry.signature() != "FWS" ||
            !(entry.hasTag(7) || entry.hasTag(34) || entry.hasTag(39)))
            continue;
        Bytes file;
        if (!entry.readBytes(&file)) continue;
        if (file.size() < 8) continue;
        auto parser = std::make_unique<ScriptParser>();
        unsigned char *buffer = mallocCopy(file);
        if (!parser->parseMovie(buffer, static_cast<uint32_t>(file.size()))) {
            std::free(buffer);
            continue;
        }
        auto deviceOwner = makeWindowSurface(window);
        GraphicSurface &device = *deviceOwner;
        const Rect &frame = parser->getFrameRect();
        device.setMovieSize(frame.xmax - frame.xmin, frame.ymax - frame.ymin);
        SoundOutput mixer("");
        Program *main = parser->getMainProgram();
        main->rewind();
        for (int t = 0; t < 8; ++t) {
            main->tick(&device, &mixer);
            MovieEvent events[] = {{EventMouseMove, 20 + 40 * (t & 1), 15 + 30 * (t >> 1 & 1)},
                                   {EventButtonDown, 0, 0},
                                   {EventButtonUp, 0, 0}};
            for (MovieEvent &e : events) main->processEvent(&device, &mixer, &e);
        }
        ++played;
    }
    MemScreenDestroyWindow(window);
    EXPECT_GT(played, 0);
}
