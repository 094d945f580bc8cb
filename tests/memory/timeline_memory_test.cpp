// What loading a movie costs in memory, counted by replacing the global allocation functions in
// this binary: every engine allocation goes through them, so the peak of bytes live while a
// movie is read is exact. Kept apart from the other tests so their allocations stay untouched.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

#include "movielimits.h"
#include "program.h"
#include "script.h"
#include "sprite.h"
#include "swfwriter.h"
#include "tagcode.h"

namespace {

// Bytes in use through operator new, and their peak since the last reset. Counted without
// atomics: the tests here allocate on one thread only.
struct AllocationCount {
    int64_t live = 0;
    int64_t peak = 0;
};
AllocationCount counted;

// Each block carries its size in a header of the strictest fundamental alignment.
constexpr size_t kHeader = alignof(std::max_align_t);

void *countedAlloc(size_t size) noexcept {
    void *block = std::malloc(size + kHeader);
    if (!block) return nullptr;
    *static_cast<size_t *>(block) = size;
    counted.live += static_cast<int64_t>(size);
    if (counted.live > counted.peak) counted.peak = counted.live;
    return static_cast<unsigned char *>(block) + kHeader;
}

void countedFree(void *p) noexcept {
    if (!p) return;
    void *block = static_cast<unsigned char *>(p) - kHeader;
    counted.live -= static_cast<int64_t>(*static_cast<size_t *>(block));
    std::free(block);
}

}  // namespace

// The engine is built without exceptions; a failed allocation ends the test run.
void *operator new(size_t size) {
    void *p = countedAlloc(size);
    if (!p) std::abort();
    return p;
}
void *operator new[](size_t size) {
    return operator new(size);
}
void *operator new(size_t size, const std::nothrow_t &) noexcept {
    return countedAlloc(size);
}
void *operator new[](size_t size, const std::nothrow_t &) noexcept {
    return countedAlloc(size);
}
void operator delete(void *p) noexcept {
    countedFree(p);
}
void operator delete[](void *p) noexcept {
    countedFree(p);
}
void operator delete(void *p, size_t) noexcept {
    countedFree(p);
}
void operator delete[](void *p, size_t) noexcept {
    countedFree(p);
}
void operator delete(void *p, const std::nothrow_t &) noexcept {
    countedFree(p);
}
void operator delete[](void *p, const std::nothrow_t &) noexcept {
    countedFree(p);
}

using namespace swftest;

namespace {

constexpr int kSprites = 1000;

// A movie declaring `frames` frames on its main timeline and in each of 1,000 sprites; each
// sprite places one shape in its frame 0 and has no other ShowFrame.
Bytes spritesMovie(uint16_t frames) {
    std::vector<Bytes> tags;
    tags.push_back(defineRectShape(1, 0, 0, 200, 200, 255, 0, 0));
    for (int i = 0; i < kSprites; ++i) {
        Writer w;
        w.u16(static_cast<uint32_t>(10 + i)).u16(frames);  // id, frame count
        w.bytes(placeObject2(1, 1)).bytes(showFrame()).bytes(end());
        tags.push_back(tag(TagDefineSprite, w));
    }
    tags.push_back(placeObject2(1, 10));
    tags.push_back(showFrame());
    tags.push_back(end());
    MovieHeader header;
    header.frames = frames;
    return movie(header, tags);
}

struct Loaded {
    int64_t peakBytes = 0;  // above what was live before the movie was read
    size_t fileBytes = 0;
    bool ok = true;
};

// Reads the movie, checks that every timeline kept its declared count, and gives the peak.
Loaded load(uint16_t frames) {
    Loaded result;
    Bytes file = spritesMovie(frames);
    result.fileBytes = file.size();
    unsigned char *buffer = mallocCopy(file);  // malloc'd, not counted: it is the file itself
    counted.peak = counted.live;
    const int64_t before = counted.live;
    {
        ScriptParser parser;
        if (!parser.parseMovie(buffer, static_cast<uint32_t>(file.size()))) {
            std::free(buffer);
            ADD_FAILURE() << "header rejected";
            result.ok = false;
            return result;
        }
        result.peakBytes = counted.peak - before;
        EXPECT_EQ(parser.getMainProgram()->getFrameCount(), frames);
        for (int i = 0; i < kSprites; ++i) {
            Character *c = parser.getCharacter(10 + i);
            if (!c || c->getType() != CharSprite) {
                ADD_FAILURE() << "sprite " << 10 + i << " missing";
                result.ok = false;
                break;
            }
            EXPECT_EQ(static_cast<Sprite *>(c)->getProgram()->getFrameCount(), frames);
        }
    }
    EXPECT_EQ(counted.live, before) << "the movie gave back what it took";
    return result;
}

}  // namespace

// A thousand sprites declaring 65535 frames each (and a main timeline of 65535) cost no more
// than the same movie declaring one frame everywhere: the declared frames take no storage.
TEST(TimelineMemory, ThousandSpritesOfMaximalFrameCountsLoadWithinTheMovieBound) {
    const Loaded oneFrame = load(1);
    const Loaded maximal = load(limits::kMaxFrames);
    ASSERT_TRUE(oneFrame.ok && maximal.ok);
    std::printf(
        "file %zu bytes; peak while reading: %lld bytes declaring 1 frame, %lld bytes "
        "declaring %d frames (ratio %.3f)\n",
        maximal.fileBytes, static_cast<long long>(oneFrame.peakBytes),
        static_cast<long long>(maximal.peakBytes), limits::kMaxFrames,
        static_cast<double>(maximal.peakBytes) / static_cast<double>(oneFrame.peakBytes));
    EXPECT_LT(maximal.peakBytes, limits::kMaxMovieDecodedBytes);
    EXPECT_LE(maximal.peakBytes, oneFrame.peakBytes + oneFrame.peakBytes / 10);
}
