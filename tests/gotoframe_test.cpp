// A host moving the main timeline (FlashGotoFrame): the frame shown, what the pointer reaches
// there, and playing on from it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "flash.h"
#include "inspect.h"
#include "swfwriter.h"

using namespace swftest;

namespace {

// 20 x 20 pixels, 3 frames: a full-stage rectangle red, then green, then blue, each frame's
// actions asking for a URL that names the frame ("frame0" ...).
Bytes threeColours() {
    MovieHeader header;
    header.xmax = header.ymax = 400;
    header.frames = 3;
    const uint8_t rgb[3][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    std::vector<Bytes> tags;
    for (int i = 0; i < 3; ++i) {
        uint16_t id = static_cast<uint16_t>(i + 1);
        tags.push_back(defineRectShape(id, 0, 0, 400, 400, rgb[i][0], rgb[i][1], rgb[i][2]));
        if (i > 0) tags.push_back(removeObject2(1));
        tags.push_back(placeObject2(1, id));
        tags.push_back(doAction(actionGetURL("frame" + std::to_string(i), "")));
        tags.push_back(showFrame());
    }
    tags.push_back(end());
    return movie(header, tags);
}

struct Urls {
    std::vector<std::string> got;
    static int32_t record(const char *url, const char *, void *self) {
        static_cast<Urls *>(self)->got.push_back(url);
        return 0;
    }
};

// The colour at (10, 10) of an RGBX buffer, as 0xRRGGBB.
uint32_t centre(const std::vector<uint8_t> &pixels) {
    const uint8_t *p = pixels.data() + (10 * 20 + 10) * 4;
    return uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
}

}  // namespace

TEST(FlashGotoFrame, ShowsTheFrameStoppedWithoutItsActions) {
    Bytes file = threeColours();
    FlashHandle h = FlashCreate(mallocCopy(file), static_cast<uint32_t>(file.size()));
    ASSERT_NE(h, nullptr);
    Urls urls;
    FlashSetUrlHandler(h, &Urls::record, &urls);
    std::vector<uint8_t> pixels(20 * 20 * 4);
    FlashBuffer buffer{pixels.data(), 20, 20, 80, FLASH_FORMAT_RGBX};
    ASSERT_EQ(FlashSetBuffer(h, &buffer), 1);
    FlashRun(h, RUN_ADVANCE, nullptr, nullptr);
    EXPECT_EQ(centre(pixels), 0xFF0000u);

    // Forwards and backwards; each shown by the next tick and kept, as the movie is stopped.
    struct Case {
        int32_t frame;
        uint32_t colour;
    };
    for (Case c : {Case{2, 0x0000FF}, Case{1, 0x00FF00}, Case{0, 0xFF0000}, Case{2, 0x0000FF}}) {
        SCOPED_TRACE(c.frame);
        ASSERT_EQ(FlashGotoFrame(h, c.frame), 1);
        for (int tick = 0; tick < 3; ++tick) {
            FlashRun(h, RUN_ADVANCE, nullptr, nullptr);
            EXPECT_EQ(centre(pixels), c.colour);
        }
        TimelineInfo timeline{};
        FlashInspectTimeline(h, &timeline);
        EXPECT_EQ(timeline.currentFrame, c.frame);
        EXPECT_EQ(timeline.playing, 0);
    }
    EXPECT_EQ(urls.got, std::vector<std::string>{"frame0"});  // the first tick's only

    // Outside the timeline nothing changes.
    EXPECT_EQ(FlashGotoFrame(h, 3), 0);
    EXPECT_EQ(FlashGotoFrame(h, -1), 0);
    EXPECT_EQ(FlashGotoFrame(nullptr, 0), 0);
    FlashRun(h, RUN_ADVANCE, nullptr, nullptr);
    EXPECT_EQ(centre(pixels), 0x0000FFu);

    // Played on from frame 1, the movie shows frame 2 and runs its actions.
    ASSERT_EQ(FlashGotoFrame(h, 1), 1);
    FlashRun(h, RUN_PLAY, nullptr, nullptr);
    FlashRun(h, RUN_ADVANCE, nullptr, nullptr);
    FlashRun(h, RUN_ADVANCE, nullptr, nullptr);
    EXPECT_EQ(centre(pixels), 0x0000FFu);
    EXPECT_EQ(urls.got.back(), "frame2");
    FlashDestroy(h);
}
