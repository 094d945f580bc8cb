// The memory a movie's records take, held to the load-memory limit: three times the file and a
// megabyte at most, whatever the host allows. A movie of tiny tags that would take more is read
// up to the tag that reaches the bound, says so once, and plays what was read.
#include <gtest/gtest.h>

#include <string>

#include "flash.h"
#include "flashmovie.h"
#include "movielimits.h"
#include "program.h"
#include "swfwriter.h"
#include "tagcode.h"

using namespace swftest;

namespace {

struct Loaded {
    FlashHandle handle = nullptr;
    std::string out;
    int64_t controls = 0;
    ~Loaded() { FlashDestroy(handle); }
};

// Loads the movie (under the limit, when given) and counts the main timeline's controls.
void load(const Bytes &file, Loaded &l, int64_t limit = -1) {
    FlashLimits limits;
    FlashDefaultLimits(&limits);
    if (limit >= 0) limits.loadMemoryBytes = limit;
    FlashCreateOptions options{};
    options.limits = &limits;
    options.messageHandler = [](int32_t, const char *text, void *out) {
        *static_cast<std::string *>(out) += std::string(text) + "\n";
    };
    options.messageUserData = &l.out;
    l.handle =
        FlashCreateEx(mallocCopy(file), static_cast<uint32_t>(file.size()), &options, nullptr);
    ASSERT_NE(l.handle, nullptr);
    Program *p = l.handle->movie->getMainProgram();
    for (int32_t f = 0; f < p->getFrameCount(); ++f) {
        const Frame *frame = p->getFrame(f);
        if (frame) l.controls += static_cast<int64_t>(frame->controls.size());
    }
}

int count(const std::string &text, const std::string &what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// A movie of one frame: a red square, then `tags` copies of the tag.
Bytes manyTags(const Bytes &tagBytes, int tags) {
    std::vector<Bytes> all = {defineRectShape(1, 0, 0, 400, 400, 255, 0, 0)};
    for (int i = 0; i < tags; ++i) all.push_back(tagBytes);
    all.push_back(showFrame());
    all.push_back(end());
    return movie(MovieHeader{.frames = 1}, all);
}

}  // namespace

TEST(LoadMemory, TinyTagsAreReadUpToTheBoundWithOneMessage) {
    struct Case {
        const char *name;
        Bytes tagBytes;  // 4 to 8 bytes of file
    } cases[] = {
        {"one-action DoAction", doAction(actionSimple(ActionStop))},
        {"RemoveObject2", removeObject2(1)},
        {"PlaceObject2", placeObject2(1, 1, 0, 0, true)},
    };
    constexpr int kTags = 400000;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes file = manyTags(c.tagBytes, kTags);
        Loaded l;
        load(file, l);
        const int64_t bound = 3 * static_cast<int64_t>(file.size()) + limits::kLoadMemoryAllowance;
        MovieBudget &budget = l.handle->budget;
        EXPECT_EQ(budget.memoryBound(), bound);
        // Read up to the tag that passed the bound, by less than one tag's records.
        EXPECT_GT(budget.getMemoryBytes(), bound);
        EXPECT_LT(budget.getMemoryBytes(), bound + 1024);
        EXPECT_GT(l.controls, 0);
        EXPECT_LT(l.controls, kTags);
        EXPECT_EQ(count(l.out, "needs more memory than its limit"), 1) << l.out;
        // It plays.
        uint32_t wake = 0;
        EXPECT_GE(FlashRun(l.handle, RUN_ADVANCE, nullptr, &wake), 0);
    }
}

TEST(LoadMemory, TheHostsLimitIsHeldAndTheFilesBoundWins) {
    const Bytes file = manyTags(doAction(actionSimple(ActionStop)), 2000);
    {
        // Within the bound: every tag read, nothing said.
        Loaded l;
        load(file, l);
        EXPECT_EQ(l.controls, 2000);
        EXPECT_EQ(l.out.find("memory"), std::string::npos) << l.out;
    }
    {
        // A host's lower limit cuts the movie sooner.
        Loaded l;
        load(file, l, 20000);
        EXPECT_EQ(l.handle->budget.memoryBound(), 20000);
        EXPECT_LT(l.controls, 200);
        EXPECT_GT(l.controls, 0);
        EXPECT_EQ(count(l.out, "needs more memory than its limit of 20000 bytes"), 1) << l.out;
    }
    {
        // A higher one than the file's bound changes nothing.
        Loaded l;
        load(file, l, INT64_MAX);
        EXPECT_EQ(l.handle->budget.memoryBound(),
                  3 * static_cast<int64_t>(file.size()) + limits::kLoadMemoryAllowance);
        FlashLimits got;
        FlashQueryLimits(l.handle, &got);
        EXPECT_EQ(got.loadMemoryBytes, limits::kMaxLoadMemoryBytes);
    }
}
