// Sprites that each place the one before many times: a few hundred bytes whose drawing would
// multiply to billions of shape renders a frame.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "flash.h"
#include "flashwindow.h"
#include "memscreen.h"
#include "swfwriter.h"

using namespace swftest;

namespace {

// DefineSprite `id` of one frame that places character `child` at depths 1..copies.
Bytes fanOutSprite(uint16_t id, uint16_t child, int copies) {
    Writer w;
    w.u16(id).u16(1);  // sprite id, frame count
    for (int d = 1; d <= copies; ++d) w.bytes(placeObject2(static_cast<uint16_t>(d), child, d, d));
    w.bytes(showFrame()).bytes(end());
    return tag(TagDefineSprite, w);
}

}  // namespace

TEST(RenderBudget, AFanOutOfNestedSpritesStillDrawsAFrame) {
    std::vector<Bytes> tags = {defineRectShape(1, 0, 0, 400, 400, 255, 0, 0)};
    // Ten levels of ten copies: 10^10 rectangles if every one were drawn.
    for (uint16_t level = 0; level < 10; ++level)
        tags.push_back(
            fanOutSprite(static_cast<uint16_t>(2 + level), static_cast<uint16_t>(1 + level), 10));
    tags.push_back(placeObject2(1, 11));
    tags.push_back(showFrame());
    tags.push_back(end());
    MovieHeader h;
    h.frames = 1;
    h.xmax = 64 * 20;  // the window's size: one twip of the movie is one device twip
    h.ymax = 48 * 20;
    Bytes file = movie(h, tags);
    unsigned char *buffer = mallocCopy(file);
    FlashHandle movie = FlashCreate(buffer, static_cast<uint32_t>(file.size()));
    ASSERT_NE(movie, nullptr);
    HWND window = MemScreenCreateWindow(64, 48);
    FlashAttachWindow(movie, window);
    FlashAttachSound(movie, "sound.txt");
    FlashEnableBlit(movie);
    uint32_t wakeUp = 0;
    for (int tick = 0; tick < 3; ++tick) FlashRun(movie, RUN_ADVANCE, nullptr, &wakeUp);
    EXPECT_GE(MemScreenBlitCount(window), 1);
    // The draws within the budget were made: inside the rectangles it is red.
    std::vector<BYTE> rgb(64 * 48 * 3);
    ASSERT_TRUE(MemScreenReadRGB(window, rgb.data()));
    size_t at = (10 * 64 + 10) * 3;
    EXPECT_EQ(rgb[at], 255);
    EXPECT_EQ(rgb[at + 1], 0);
    EXPECT_EQ(rgb[at + 2], 0);
    FlashDestroy(movie);
    MemScreenDestroyWindow(window);
}
