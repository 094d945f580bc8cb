/*
 * Builds small numbered movies and plays them on a real player thread against a memory screen and
 * a manual clock. The constructor prepares window, movie and handlers, run() starts the thread and
 * blocks until it ends, and the destructor takes it all down. Meanwhile the wait hook and the URL
 * handler, both given the rig as their data pointer, record each step and call the test's script
 * on the player thread. The records have no lock, so a test reads them from the script or after
 * run() returns.
 */
#include "playerrig.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "pmwin.h"

namespace swftest {

// Sizes come in pixels and are written in twips, 20 to the pixel: a width of 100 becomes 2000 and
// a square of 20 becomes 400.
Bytes framedMovie(int frames, uint16_t rate, int32_t squareX, int32_t squareY, int32_t widthPx,
                  int32_t heightPx, int32_t squareSide) {
    MovieHeader header;
    header.xmax = widthPx * 20;
    header.ymax = heightPx * 20;
    header.rate = rate;
    header.frames = static_cast<uint16_t>(frames);
    std::vector<Bytes> tags = {
        setBackgroundColor(255, 255, 255),
        defineRectShape(1, 0, 0, squareSide * 20, squareSide * 20, 255, 0, 0)};
    for (int f = 0; f < frames; ++f) {
        // Frame 0 places character 1 at depth 1; later frames pass -1 for no character and set the
        // move flag, so they act on the object already there.
        tags.push_back(placeObject2(1, f == 0 ? 1 : -1, squareX * 20, squareY * 20, f != 0));
        tags.push_back(doAction(actionGetURL("frame:" + std::to_string(f), "")));
        tags.push_back(showFrame());
    }
    tags.push_back(end());
    return movie(header, tags);
}

PlayerRig::PlayerRig(const Bytes &movie, int windowWidth, int windowHeight, ULONG start) {
    MemScreenConfigure(32, 0);
    MemScreenSetClock(start);
    window = MemScreenCreateWindow(windowWidth, windowHeight);
    unsigned char *buffer = mallocCopy(movie);
    inst.movie = FlashCreate(buffer, static_cast<uint32_t>(movie.size()));
    if (!inst.movie) {
        // A failed load leaves the buffer with the rig. After a successful one the rig does not
        // free it again.
        std::free(buffer);
        return;
    }
    inst.hwnd = window;
    FlashQueryInfo(inst.movie, &inst.info);
    FlashAttachWindow(inst.movie, window);
    FlashAttachSound(inst.movie, "sound.txt");
    FlashSetUrlHandler(inst.movie, onUrl, this);
    FlashEnableBlit(inst.movie);
}

PlayerRig::~PlayerRig() {
    // The hook points at this rig, so it goes before anything it could touch.
    DosSetWaitHook(nullptr, nullptr);
    FlashDestroy(inst.movie);
    if (inst.event) DosCloseEventSem(inst.event);
    MemScreenDestroyWindow(window);
    MemScreenRealClock();
}

void PlayerRig::run(int limit) {
    maxWaits = limit;
    // Installed before the thread starts, so that the first wait is recorded too.
    DosSetWaitHook(hook, this);
    ASSERT_TRUE(playerStart(&inst));
    TID id = inst.playerThreadId;
    EXPECT_EQ(DosWaitThread(&id, DCWW_WAIT), NO_ERROR);
    DosSetWaitHook(nullptr, nullptr);
    EXPECT_FALSE(hitLimit) << "the script did not end the thread";
}

void PlayerRig::hook(HEV event, ULONG timeout, void *data) {
    auto *rig = static_cast<PlayerRig *>(data);
    // The hook sees waits on other semaphores as well; only the player's own event counts.
    if (event != rig->inst.event) return;
    int index = static_cast<int>(rig->waits.size());
    rig->waits.push_back({timeout, WinGetCurrentTime(nullptr)});
    // With a limit of 3 the script sees waits 0, 1 and 2; the fourth is recorded and answered with
    // a quit.
    if (index >= rig->maxWaits) {
        rig->hitLimit = true;
        rig->post(REQ_QUIT);
        return;
    }
    if (rig->onWait) rig->onWait(index);
}

int32_t PlayerRig::onUrl(const char *url, const char *, void *data) {
    auto *rig = static_cast<PlayerRig *>(data);
    rig->urls.push_back({url, WinGetCurrentTime(nullptr)});
    // The request is stamped before the clock moves, while onFrame already sees the later time.
    if (rig->tickCost) MemScreenAdvanceClock(rig->tickCost);
    if (rig->onFrame && std::string(url).rfind("frame:", 0) == 0) rig->onFrame(std::atoi(url + 6));
    return 0;
}

void PlayerRig::post(uint8_t kind, int32_t param1, uint32_t message, uint32_t param2) {
    PlayerRequest r;
    r.kind = kind;
    r.param1 = param1;
    r.message = message;
    r.param2 = param2;
    playerPost(&inst, r);
}

std::vector<int> PlayerRig::frames() const {
    std::vector<int> out;
    for (const Url &u : urls)
        if (u.url.rfind("frame:", 0) == 0) out.push_back(std::atoi(u.url.c_str() + 6));
    return out;
}

int PlayerRig::lastFrame() const {
    std::vector<int> f = frames();
    return f.empty() ? -1 : f.back();
}

uint32_t PlayerRig::pixel(int x, int y) const {
    int w = 0, h = 0;
    MemScreenPixels(window, &w, &h, nullptr, nullptr);
    // Outside the window the result has its top byte set, so it equals no 0xRRGGBB colour.
    if (x < 0 || y < 0 || x >= w || y >= h) return 0xFFFFFFFFu;
    std::vector<BYTE> rgb(static_cast<size_t>(w) * h * 3);
    MemScreenReadRGB(window, rgb.data());
    const BYTE *p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
    return uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
}

// Gives the corner of the box around all matching pixels: matches at (5, 2) and (3, 4) yield (3,
// 2), which need not have the colour itself.
std::pair<int, int> PlayerRig::find(uint32_t color) const {
    int w = 0, h = 0;
    MemScreenPixels(window, &w, &h, nullptr, nullptr);
    std::vector<BYTE> rgb(static_cast<size_t>(w) * h * 3);
    MemScreenReadRGB(window, rgb.data());
    int left = -1, top = -1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const BYTE *p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
            uint32_t c = uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
            if (c != color) continue;
            if (top < 0) top = y;
            if (left < 0 || x < left) left = x;
        }
    return {left, top};
}

}  // namespace swftest
