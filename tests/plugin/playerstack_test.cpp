// How deep the engine's stack goes on the player thread: ticks and pointer events on every
// movie of the real-file corpus and on movies built to the engine's nesting limits, run on a
// thread whose stack is painted beforehand, so the deepest byte written shows the peak.
#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "corpus.h"
#include "flash.h"
#include "flashwindow.h"
#include "memscreen.h"
#include "movielimits.h"
#include "playerthread.h"
#include "swfwriter.h"

using namespace swftest;

namespace {

constexpr size_t kPaintedStack = 4 << 20;
constexpr unsigned char kPaint = 0xA5;

struct Job {
    FlashHandle movie;
    int ticks;
};

// What a player thread does to a movie: ticks, with the pointer swept across the window and
// button 1 pressed and released on the way.
void *drive(void *arg) {
    auto *job = static_cast<Job *>(arg);
    uint32_t wakeUp = 0;
    for (int t = 0; t < job->ticks; ++t) {
        FlashRun(job->movie, RUN_ADVANCE, nullptr, &wakeUp);
        HostInput move{HOST_MOUSEMOVE, (t * 37) % 320, (t * 23) % 240};
        FlashRun(job->movie, RUN_EVENT, &move, &wakeUp);
        HostInput press{t % 2 ? HOST_BUTTON1UP : HOST_BUTTON1DOWN, 0, 0};
        FlashRun(job->movie, RUN_EVENT, &press, &wakeUp);
    }
    HostInput paint{HOST_PAINT, 0, 0};
    FlashRun(job->movie, RUN_EVENT, &paint, &wakeUp);
    return nullptr;
}

// Bytes of stack the driving of the movie used at most.
size_t stackPeak(FlashHandle movie, int ticks) {
    std::vector<unsigned char> stack(kPaintedStack, kPaint);
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstack(&attr, stack.data(), stack.size());
    Job job{movie, ticks};
    pthread_t thread;
    if (pthread_create(&thread, &attr, drive, &job) != 0) return 0;
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    // Page by page with memcmp first: a byte loop is slow in a sanitizer build.
    static const std::vector<unsigned char> page(4096, kPaint);
    size_t untouched = 0;
    while (untouched + page.size() <= stack.size() &&
           std::memcmp(&stack[untouched], page.data(), page.size()) == 0)
        untouched += page.size();
    while (untouched < stack.size() && stack[untouched] == kPaint) ++untouched;
    return stack.size() - untouched;
}

// Bytes of stack a thread needs before the engine runs at all (the thread's start; a sanitizer's
// runtime takes much of it).
size_t baselinePeak() {
    return stackPeak(nullptr, 1);
}

size_t peakOf(const Bytes &file, int ticks, HWND window) {
    unsigned char *buffer = mallocCopy(file);
    FlashHandle movie = FlashCreate(buffer, static_cast<uint32_t>(file.size()));
    if (!movie) {
        std::free(buffer);
        return 0;
    }
    FlashAttachWindow(movie, window);
    FlashAttachSound(movie, "sound.txt");
    FlashEnableBlit(movie);
    size_t peak = stackPeak(movie, ticks);
    FlashDestroy(movie);
    return peak;
}

// Sprites that each show the one before, deeper than the engine draws; the innermost shows a
// curved shape and a button. Every level also holds a button, so events walk the whole chain.
// Beside them a chain of buttons and sprites that show each other.
Bytes nestedMovie(int levels) {
    MovieHeader header;
    header.xmax = 320 * 20;
    header.ymax = 240 * 20;
    header.frames = 2;
    ShapeBuilder round;
    int fill = round.solidFill(0, 0, 255);
    int line = round.lineStyle(40, 0, 0, 0);
    round.moveTo(0, 1000, fill, 0, line)
        .curveTo(0, 0, 1000, 0)
        .curveTo(2000, 0, 2000, 1000)
        .curveTo(2000, 2000, 1000, 2000)
        .curveTo(0, 2000, 0, 1000);
    std::vector<Bytes> tags = {setBackgroundColor(255, 255, 255),
                               round.define(1, 0, 2000, 0, 2000)};
    Writer button;
    button.u16(2);
    button.u8(0x0F).u16(1).u16(1).matrixIdentity();
    button.u8(0);
    button.bytes(actionSimple(0x06));  // ActionPlay on release
    button.u8(0);
    tags.push_back(tag(TagDefineButton, button));
    for (int level = 0; level < levels; ++level) {
        Writer sprite;
        sprite.u16(static_cast<uint32_t>(100 + level)).u16(2);
        sprite.bytes(placeObject2(1, level == 0 ? 1 : 100 + level - 1, 20, 20));
        sprite.bytes(placeObject2(2, 2, 40, 40));
        sprite.bytes(showFrame());
        sprite.bytes(placeObject2(1, -1, 40, 20, true));
        sprite.bytes(showFrame());
        sprite.bytes(end());
        tags.push_back(tag(TagDefineSprite, sprite));
    }
    // Buttons whose up state shows a sprite that shows the button before: the other way one
    // character draws inside another.
    for (int level = 0; level < levels; ++level) {
        Writer outer;
        outer.u16(static_cast<uint32_t>(300 + level));
        outer.u8(0x0F).u16(static_cast<uint32_t>(level == 0 ? 1 : 200 + level - 1)).u16(1);
        outer.matrix(1, 0, 0, 1, 20, 20);
        outer.u8(0);
        outer.u8(0);
        tags.push_back(tag(TagDefineButton, outer));
        Writer sprite;
        sprite.u16(static_cast<uint32_t>(200 + level)).u16(1);
        sprite.bytes(placeObject2(1, 300 + level, 10, 10));
        sprite.bytes(showFrame());
        sprite.bytes(end());
        tags.push_back(tag(TagDefineSprite, sprite));
    }
    tags.push_back(placeObject2(1, 100 + levels - 1));
    tags.push_back(placeObject2(2, 200 + levels - 1));
    tags.push_back(showFrame());
    tags.push_back(placeObject2(1, -1, 20, 0, true));
    tags.push_back(showFrame());
    tags.push_back(end());
    return movie(header, tags);
}

}  // namespace

TEST(PlayerStack, DeepestTickFitsThePlayerThreadsStack) {
    MemScreenConfigure(32, 0);
    HWND window = MemScreenCreateWindow(320, 240);
    ASSERT_NE(window, nullptr);
    size_t peak = 0;
    std::string deepest;
    auto note = [&](size_t p, const std::string &what) {
        if (p > peak) {
            peak = p;
            deepest = what;
        }
    };
    const int levels = limits::kMaxRenderNesting + 8;
    note(peakOf(nestedMovie(levels), 8, window),
         "sprites nested " + std::to_string(levels) + " deep");

    Corpus corpus;
    std::string why;
    int played = 0;
    size_t corpusPeak = 0;
    if (readCorpus(&corpus, &why)) {
        for (const CorpusEntry &e : corpus.entries) {
            if (e.signature() != "FWS") continue;
            Bytes file;
            if (!e.readBytes(&file)) continue;
            size_t p = peakOf(file, 24, window);
            corpusPeak = std::max(corpusPeak, p);
            note(p, e.name);
            ++played;
        }
    }
    MemScreenDestroyWindow(window);
    size_t base = baselinePeak();
    std::printf(
        "deepest stack of a tick: %zu bytes (%s); %zu bytes at most over %d corpus movies; "
        "%zu bytes of it a thread that does nothing uses; player stack %u bytes\n",
        peak, deepest.c_str(), corpusPeak, played, base, kPlayerStackBytes);
    RecordProperty("deepest_stack_bytes", static_cast<int>(peak));
    ASSERT_GT(peak, base);
    // Twice the engine's part of the deepest seen: a movie unlike any measured still has room.
    EXPECT_LE(base + 2 * (peak - base), kPlayerStackBytes) << deepest;
}
