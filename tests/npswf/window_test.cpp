// The plug-in's window: keys, paint, the pointer reaching buttons where they are drawn, the
// blitter following the visible region, quit, and two instances at once.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "browserhost.h"
#include "playerinstance.h"

using namespace swftest;

namespace {

PlayerInstance *recordOf(NPP np) {
    return static_cast<PlayerInstance *>(np->pdata);
}

bool hasText(const std::string &trace, const std::string &text) {
    return trace.find(text) != std::string::npos;
}

// The trace without the player thread's frame requests, which may fall between any two messages
// of the window thread. A request is two writes, so each half is taken out on its own: the window
// thread may write between them.
// (Plain string scans: std::regex trips a maybe-uninitialized warning in optimised sanitizer
// builds.)
std::string windowLines(const std::string &trace) {
    const std::string request = "GetURL : frame:";
    std::string t;
    for (size_t i = 0; i < trace.size();) {
        if (trace.compare(i, request.size(), request) == 0) {
            size_t end = i + request.size();
            while (end < trace.size() && trace[end] >= '0' && trace[end] <= '9') ++end;
            if (end > i + request.size()) {
                i = end;
                continue;
            }
        }
        t += trace[i++];
    }
    const std::string rest = " , \n";
    std::string out;
    size_t from = 0;
    for (size_t at; (at = t.find(rest, from)) != std::string::npos; from = at + rest.size())
        out.append(t, from, at - from);
    out.append(t, from, std::string::npos);
    return out;
}

// Waits until the player thread has taken the request waiting for it.
bool requestTaken(NPP np) {
    return BrowserHost::waitFor([&] {
        PlayerInstance *inst = recordOf(np);
        std::lock_guard lock(inst->requestLock);
        return !inst->requestPending;
    });
}

uint32_t pixelAt(HWND w, int x, int y) {
    int width = 0, height = 0;
    MemScreenPixels(w, &width, &height, nullptr, nullptr);
    std::vector<BYTE> rgb(static_cast<size_t>(width) * height * 3);
    MemScreenReadRGB(w, rgb.data());
    const BYTE *p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
    return uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
}

// A playing instance in `window`, its movie loaded from `file`.
NPP playing(BrowserHost &host, HWND window, const Bytes &file) {
    NPP np = host.newInstance();
    host.setWindow(np, window);
    host.stream(np, file);
    return np;
}

// 100 x 100 pixels at 50 frames a second, white, frame N asking for "frame:N": a blue square 20
// pixels wide at (10, 70) (bottom left) until frame `moveAt`, then at (70, 10) (top right).
Bytes movingSquare(int frames, int moveAt) {
    MovieHeader header;
    header.xmax = 100 * 20;
    header.ymax = 100 * 20;
    header.rate = 50 << 8;
    header.frames = static_cast<uint16_t>(frames);
    std::vector<Bytes> tags = {setBackgroundColor(255, 255, 255),
                               defineRectShape(1, 0, 0, 400, 400, 0, 0, 255)};
    for (int f = 0; f < frames; ++f) {
        int32_t x = f < moveAt ? 10 : 70, y = f < moveAt ? 70 : 10;
        tags.push_back(placeObject2(1, f == 0 ? 1 : -1, x * 20, y * 20, f != 0));
        tags.push_back(doAction(actionGetURL("frame:" + std::to_string(f), "")));
        tags.push_back(showFrame());
    }
    tags.push_back(end());
    return movie(header, tags);
}

int framesSeen(const BrowserHost &host, NPP np) {
    int n = 0;
    for (const auto &u : host.urls()) n += u.instance == np && u.url.rfind("frame:", 0) == 0;
    return n;
}

// Pixels of colour rgb inside [x0, x1) x [row0, row1) of the window's store.
int countColour(HWND w, uint32_t rgbWanted, int x0, int x1, int row0, int row1) {
    int width = 0, height = 0;
    MemScreenPixels(w, &width, &height, nullptr, nullptr);
    std::vector<BYTE> rgb(static_cast<size_t>(width) * height * 3);
    MemScreenReadRGB(w, rgb.data());
    int n = 0;
    for (int row = row0; row < row1; ++row)
        for (int x = x0; x < x1; ++x) {
            const BYTE *p = &rgb[(static_cast<size_t>(row) * width + x) * 3];
            n += (uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2]) == rgbWanted;
        }
    return n;
}

MRESULT sendKey(HWND w, USHORT flags, USHORT character, USHORT virtualKey) {
    return WinSendMsg(w, WM_CHAR, MPFROMSH2CH(flags, 1, 0), MPFROM2SHORT(character, virtualKey));
}

}  // namespace

// Keys: every key reaches the movie (a request of the window message kind, "Event 7") unless Ctrl
// is held; arrows act when released, the player's character keys on every press; what each
// answers and traces.
TEST(NpswfWindow, KeysBecomeRequests) {
    BrowserHost host;
    ASSERT_TRUE(host.start());
    HWND window = MemScreenCreateWindow(100, 100);
    NPP np = playing(host, window, colouredMovie(200, 50, 100, 100, 255, 0, 0));
    ASSERT_NE(recordOf(np)->movie, nullptr);
    struct Case {
        const char *name;
        USHORT flags;
        USHORT character;
        USHORT virtualKey;
        ULONG result;
        bool toMovie;        // "Event 7" for the movie's key event
        const char *traced;  // the player's own lines; "" for none
        const char *window;  // the window thread's line; "" for none
    } cases[] = {
        {"right released", KC_VIRTUALKEY | KC_KEYUP, 0, VK_RIGHT, 1, true,
         "Event 1\nLEFT/RIGHT 10\n", ""},
        {"right pressed", KC_VIRTUALKEY, 0, VK_RIGHT, 0, true, "", ""},
        {"left released", KC_VIRTUALKEY | KC_KEYUP, 0, VK_LEFT, 1, true,
         "Event 1\nLEFT/RIGHT -10\n", ""},
        {"up released", KC_VIRTUALKEY | KC_KEYUP, 0, VK_UP, 1, true, "Event 0\nUP/DOWN 10\n", ""},
        {"down released", KC_VIRTUALKEY | KC_KEYUP, 0, VK_DOWN, 1, true, "Event 0\nUP/DOWN -10\n",
         ""},
        {"+", KC_CHAR, '+', 0, 1, true, "Event 2\nZOOM\n", ""},
        {"-", KC_CHAR, '-', 0, 1, true, "Event 2\nZOOM\n", ""},
        {"p", KC_CHAR, 'p', 0, 1, true, "Event 5\nPAUSE\n", ">PAUSE = 5\n"},
        {"C", KC_CHAR, 'C', 0, 1, true, "Event 4\nPLAY\n", ">PLAY = 4\n"},
        {"r", KC_CHAR, 'r', 0, 1, true, "Event 6\nREWIND\n", ">REWIND = 6\n"},
        {"space", KC_CHAR, ' ', 0, 1, true, "Event 8\nPLAY/PAUSE\n", ""},
        {".", KC_CHAR, '.', 0, 1, true, "Event 9\nSTEP 1\n", ""},
        {",", KC_CHAR, ',', 0, 1, true, "Event 9\nSTEP -1\n", ""},
        {"0", KC_CHAR, '0', 0, 1, true, "Event 10\nRESET VIEW\n", ""},
        {"l", KC_CHAR, 'l', 0, 1, true, "Event 11\nLOOP 1\n", ""},
        {"ctrl+p: the player's alone", KC_CHAR | KC_CTRL, 'p', 0, 1, false, "Event 5\nPAUSE\n",
         ">PAUSE = 5\n"},
        {"ctrl+x", KC_CTRL, 'x', 0, 0, false, "", ""},
        {"W", KC_CHAR, 'W', 0, 1, true, "", ""},
        {"x", KC_CHAR, 'x', 0, 0, true, "", ""},
        {"x released", KC_KEYUP, 'x', 0, 0, true, "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        size_t before = host.trace().size();
        EXPECT_EQ(LONGFROMMR(sendKey(window, c.flags, c.character, c.virtualKey)), c.result);
        ASSERT_TRUE(requestTaken(np));
        std::string expected = std::string(c.toMovie ? "Event 7\n" : "") + c.traced + c.window;
        ASSERT_TRUE(host.waitFor([&] {
            return windowLines(host.trace().substr(before)).size() >= expected.size();
        })) << host.trace().substr(before);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::string seen = windowLines(host.trace().substr(before));
        EXPECT_EQ(seen.size(), expected.size()) << seen;
        // The window thread's line may fall anywhere between the player thread's.
        std::string player = seen;
        if (*c.window) {
            size_t at = player.find(c.window);
            ASSERT_NE(at, std::string::npos) << seen;
            player.erase(at, std::strlen(c.window));
        }
        EXPECT_EQ(player, std::string(c.toMovie ? "Event 7\n" : "") + c.traced);
    }
}

// Paint fills the update area pale grey at once; the player thread then copies the movie again.
TEST(NpswfWindow, PaintIsGreyUntilThePlayerThreadCopies) {
    BrowserHost host;
    ASSERT_TRUE(host.start());
    HWND window = MemScreenCreateWindow(100, 100);
    NPP np = playing(host, window, colouredMovie(1, 50, 100, 100, 255, 0, 0));
    ASSERT_TRUE(host.waitFor([&] { return pixelAt(window, 15, 15) == 0xFF0000; }));
    // Held on the window thread by a key that waits for nothing: the request can not be taken
    // before the paint was seen.
    std::lock_guard hold(recordOf(np)->engineLock);
    WinInvalidateRect(window, nullptr, FALSE);
    host.pump();
    EXPECT_EQ(pixelAt(window, 15, 15), 0xCCCCCC);
    EXPECT_EQ(pixelAt(window, 90, 90), 0xCCCCCC);
    EXPECT_TRUE(hasText(host.trace(), "WMPAINT\n"));
}

TEST(NpswfWindow, PaintedPictureReturns) {
    BrowserHost host;
    ASSERT_TRUE(host.start());
    HWND window = MemScreenCreateWindow(100, 100);
    playing(host, window, colouredMovie(1, 50, 100, 100, 255, 0, 0));
    ASSERT_TRUE(host.waitFor([&] { return pixelAt(window, 15, 15) == 0xFF0000; }));
    WinInvalidateRect(window, nullptr, FALSE);
    host.pump();
    EXPECT_TRUE(host.waitFor([&] { return pixelAt(window, 15, 15) == 0xFF0000; }));
    EXPECT_EQ(pixelAt(window, 90, 90), 0xFFFFFF);
}

// A movie of 550 x 400 pixels gets a blitter source and destination of 550 x 400 whatever the
// window's size.
TEST(NpswfWindow, BlitterTakesTheMovieSize) {
    BrowserHost host;
    ASSERT_TRUE(host.start());
    HWND window = MemScreenCreateWindow(600, 450);
    NPP np = playing(host, window, colouredMovie(1, 12, 550, 400, 255, 0, 0));
    const SETUP_BLITTER &b = recordOf(np)->blitterSetup;
    EXPECT_EQ(b.ulSrcWidth, 550u);
    EXPECT_EQ(b.ulSrcHeight, 400u);
    EXPECT_EQ(b.ulDstWidth, 550u);
    EXPECT_EQ(b.ulDstHeight, 400u);
    EXPECT_EQ(b.ulStructLen, offsetof(SETUP_BLITTER, pVisDstRects) + sizeof(RECTL *));
    EXPECT_EQ(b.ulNumDstRects, DIVE_FULLY_VISIBLE);
}

// A window at (30, 40) in its page, partly covered by another: the blitter gets the visible
// rectangles moved to the window's origin, once, also when the setup runs again on the stored
// rectangles; frames land only inside them.
TEST(NpswfWindow, BlitterFollowsTheVisibleRegion) {
    BrowserHost host;
    ASSERT_TRUE(host.start());
    HWND page = MemScreenCreateWindow(300, 300);
    HWND plugin = MemScreenCreateChildWindow(page, 30, 40, 100, 100);
    NPP np = playing(host, plugin, movingSquare(400, 30));
    PlayerInstance *inst = recordOf(np);
    ASSERT_NE(inst->movie, nullptr);
    size_t before = host.trace().size();
    // Another window over the top right quarter of the plug-in: two visible rectangles.
    HWND cover = MemScreenCreateChildWindow(page, 200, 200, 10, 10);
    WinSetWindowPos(cover, HWND_TOP, 80, 90, 100, 100, SWP_MOVE | SWP_SIZE);
    std::string t = windowLines(host.trace().substr(before));
    EXPECT_TRUE(hasText(t,
                        "WM_VRNDISABLED \nWM_VRNENABLED \nNum Rects = 2\nWM_VRNENABLED2\n"
                        "SetupBlitter \nSBWindowPos2 (30,40)\n"))
        << t;
    EXPECT_TRUE(hasText(t, "Setup Blitter 2 Rects")) << t;
    ASSERT_EQ(inst->visibleRectCount, 2u);
    auto expectMovedOnce = [&] {
        const SETUP_BLITTER &b = inst->blitterSetup;
        ASSERT_EQ(b.ulNumDstRects, 2u);
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(b.pVisDstRects[i].xLeft, inst->visibleRects[i].xLeft - 30);
            EXPECT_EQ(b.pVisDstRects[i].yBottom, inst->visibleRects[i].yBottom - 40);
            EXPECT_EQ(b.pVisDstRects[i].xRight, inst->visibleRects[i].xRight - 30);
            EXPECT_EQ(b.pVisDstRects[i].yTop, inst->visibleRects[i].yTop - 40);
        }
        // In the window's own coordinates: the left half, and the bottom half of the rest.
        EXPECT_EQ(b.pVisDstRects[0].xLeft, 0);
        EXPECT_EQ(b.pVisDstRects[0].yTop, 100);
    };
    expectMovedOnce();
    // "No Region!": the setup runs again on the stored rectangles.
    MemScreenSimulateFailure(MEMSCREEN_FAIL_CREATEREGION, 1);
    before = host.trace().size();
    WinSetWindowPos(cover, HWND_TOP, 81, 90, 0, 0, SWP_MOVE);
    EXPECT_TRUE(hasText(windowLines(host.trace().substr(before)), "No Region! \nWM_VRNENABLED2\n"));
    expectMovedOnce();

    // The square moves into the covered quarter after the cover came: it never shows there,
    // while the rest of the window keeps receiving frames.
    ASSERT_TRUE(host.waitFor([&] { return framesSeen(host, np) >= 60; }));
    EXPECT_EQ(countColour(plugin, 0x0000FF, 50, 100, 0, 50), 0);
    EXPECT_EQ(countColour(plugin, 0xFFFFFF, 0, 50, 0, 100), 50 * 100);
}

// One rectangle that does not cover the window is not "fully visible": the covered part is not
// drawn.
TEST(NpswfWindow, OneRectangleIsFullyVisibleOnlyWhenItCoversTheWindow) {
    BrowserHost host;
    ASSERT_TRUE(host.start());
    HWND page = MemScreenCreateWindow(300, 300);
    HWND plugin = MemScreenCreateChildWindow(page, 30, 40, 100, 100);
    NPP np = playing(host, plugin, movingSquare(400, 30));
    PlayerInstance *inst = recordOf(np);
    HWND cover = MemScreenCreateChildWindow(page, 200, 200, 10, 10);
    size_t before = host.trace().size();
    WinSetWindowPos(cover, HWND_TOP, 80, 0, 200, 300, SWP_MOVE | SWP_SIZE);  // the right half
    EXPECT_TRUE(hasText(windowLines(host.trace().substr(before)), "Num Rects = 1\n"));
    EXPECT_TRUE(hasText(windowLines(host.trace().substr(before)), "Setup Blitter 1 Rects"));
    EXPECT_EQ(inst->blitterSetup.ulNumDstRects, 1u);
    ASSERT_TRUE(host.waitFor([&] { return framesSeen(host, np) >= 60; }));
    EXPECT_EQ(countColour(plugin, 0x0000FF, 50, 100, 0, 100), 0);
    EXPECT_EQ(countColour(plugin, 0xFFFFFF, 0, 50, 0, 100), 50 * 100);

    // Uncovered again: one rectangle over the whole window.
    before = host.trace().size();
    WinSetWindowPos(cover, HWND_TOP, 250, 250, 0, 0, SWP_MOVE);
    EXPECT_TRUE(
        hasText(windowLines(host.trace().substr(before)), "Setup Blitter fully vissible \n"));
    EXPECT_EQ(inst->blitterSetup.ulNumDstRects, DIVE_FULLY_VISIBLE);
}

namespace {

// 100 x 100 pixels, white, one frame: a button at (40, 20), 20 pixels wide, red when up, green
// under the pointer, blue when pressed, that asks for a URL when released over it.
Bytes buttonMovie() {
    MovieHeader header;
    header.xmax = 100 * 20;
    header.ymax = 100 * 20;
    header.rate = 50 << 8;
    Writer button;
    button.u16(4);
    button.u8(0x01).u16(1).u16(1).matrixIdentity();  // up
    button.u8(0x02).u16(2).u16(1).matrixIdentity();  // over
    button.u8(0x04).u16(3).u16(1).matrixIdentity();  // down
    button.u8(0x08).u16(1).u16(1).matrixIdentity();  // hit area
    button.u8(0);
    button.bytes(actionGetURL("http://example.org/clicked?a=1;b", "_blank"));
    button.u8(0);
    auto square = [](uint16_t id, uint8_t r, uint8_t g, uint8_t b) {
        return defineRectShape(id, 40 * 20, 20 * 20, 60 * 20, 40 * 20, r, g, b);
    };
    return movie(header, {setBackgroundColor(255, 255, 255), square(1, 255, 0, 0),
                          square(2, 0, 255, 0), square(3, 0, 0, 255), tag(TagDefineButton, button),
                          placeObject2(1, 4), showFrame(), end()});
}

// Centre (x, row from the top) of the pixels of a colour in the window's store.
std::pair<int, int> centreOf(HWND w, uint32_t colour) {
    int width = 0, height = 0;
    MemScreenPixels(w, &width, &height, nullptr, nullptr);
    std::vector<BYTE> rgb(static_cast<size_t>(width) * height * 3);
    MemScreenReadRGB(w, rgb.data());
    int64_t sx = 0, sy = 0, n = 0;
    for (int row = 0; row < height; ++row)
        for (int x = 0; x < width; ++x) {
            const BYTE *p = &rgb[(static_cast<size_t>(row) * width + x) * 3];
            if ((uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2]) != colour) continue;
            sx += x;
            sy += row;
            ++n;
        }
    return n ? std::pair<int, int>(static_cast<int>(sx / n), static_cast<int>(sy / n))
             : std::pair<int, int>(-1, -1);
}

}  // namespace

// In a window taller than the movie, zoomed and panned, a click where the button is drawn (the
// window system's y counts up from the bottom) reaches the button; its URL request reaches the
// browser exactly as the movie wrote it, from the player thread. A click at the mirrored row does
// nothing.
TEST(NpswfWindow, ClickReachesTheButtonWhereItIsDrawn) {
    BrowserHost host;
    ASSERT_TRUE(host.start());
    const int height = 160;
    HWND window = MemScreenCreateWindow(100, height);
    NPP np = playing(host, window, buttonMovie());
    ASSERT_NE(recordOf(np)->movie, nullptr);
    ASSERT_TRUE(host.waitFor([&] { return centreOf(window, 0xFF0000).first >= 0; }));
    auto before = centreOf(window, 0xFF0000);
    sendKey(window, KC_CHAR, '+', 0);
    ASSERT_TRUE(requestTaken(np));
    sendKey(window, KC_VIRTUALKEY | KC_KEYUP, 0, VK_RIGHT);
    ASSERT_TRUE(requestTaken(np));
    // The new view shows at the next tick, though the movie is stopped at its only frame.
    ASSERT_TRUE(host.waitFor([&] { return centreOf(window, 0xFF0000) != before; }));

    auto click = [&](int x, int row) {
        SHORT y = static_cast<SHORT>(height - 1 - row);
        for (ULONG m : {WM_MOUSEMOVE, WM_BUTTON1DOWN, WM_BUTTON1UP}) {
            EXPECT_EQ(LONGFROMMR(WinSendMsg(window, m, MPFROM2SHORT(x, y), MPFROM2SHORT(0, 0))),
                      1u);
            ASSERT_TRUE(requestTaken(np));
        }
    };
    auto [x, row] = centreOf(window, 0xFF0000);
    ASSERT_GE(x, 0);
    click(x, height - 1 - row);  // the mirrored row
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(host.urls().empty() ||
                host.urls().back().url != "http://example.org/clicked?a=1;b");
    click(x, row);
    ASSERT_TRUE(host.waitFor([&] {
        auto u = host.urls();
        return !u.empty() && u.back().url == "http://example.org/clicked?a=1;b";
    }));
    auto u = host.urls().back();
    EXPECT_EQ(u.target, "_blank");
    EXPECT_EQ(u.instance, np);
    EXPECT_NE(u.thread, std::this_thread::get_id());
    EXPECT_TRUE(hasText(host.trace(), "GetURL : http://example.org/clicked?a=1;b , _blank\n"));
    EXPECT_TRUE(hasText(host.trace(), "Event 7\nInside ?!\n"));
}

// "q": the thread ends, the window's queue gets WM_QUIT, the movie stays until the instance is
// destroyed, and a repaint leaves the window pale grey.
TEST(NpswfWindow, QuitEndsThePlayerThread) {
    BrowserHost host;
    ASSERT_TRUE(host.start());
    HWND window = MemScreenCreateWindow(100, 100);
    NPP np = playing(host, window, colouredMovie(500, 50, 100, 100, 255, 0, 0));
    PlayerInstance *inst = recordOf(np);
    ASSERT_NE(inst->playerThreadId, 0u);
    EXPECT_EQ(LONGFROMMR(sendKey(window, KC_CHAR, 'q', 0)), 0u);  // the default procedure's answer
    TID id = inst->playerThreadId;
    EXPECT_EQ(DosWaitThread(&id, DCWW_NOWAIT), NO_ERROR);
    EXPECT_TRUE(host.pump());  // WM_QUIT arrived
    EXPECT_TRUE(hasText(host.trace(), ">QUIT = 3\n")) << host.trace();
    EXPECT_TRUE(hasText(host.trace(), "Event 3\nQUIT\n")) << host.trace();
    EXPECT_NE(inst->movie, nullptr);
    WinInvalidateRect(window, nullptr, FALSE);
    host.pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(pixelAt(window, 50, 50), 0xCCCCCCu);
    EXPECT_EQ(host.destroy(np), NPERR_NO_ERROR);
    EXPECT_TRUE(hasText(host.trace(), "destroy in 9\ndestroy out\n"));
    EXPECT_EQ(host.liveBlocks(), 0);
}

// Two instances play two movies at once, each in its own window, each reporting its own frames;
// destroying them ends both threads.
TEST(NpswfWindow, TwoInstancesPlayAtOnce) {
    BrowserHost host;
    ASSERT_TRUE(host.start());
    HWND page = MemScreenCreateWindow(300, 150);
    HWND left = MemScreenCreateChildWindow(page, 10, 10, 100, 100);
    HWND right = MemScreenCreateChildWindow(page, 150, 10, 100, 100);
    NPP a = playing(host, left, colouredMovie(20, 50, 100, 100, 255, 0, 0));
    NPP b = playing(host, right, colouredMovie(30, 50, 100, 100, 0, 255, 0));
    TID ta = recordOf(a)->playerThreadId, tb = recordOf(b)->playerThreadId;
    ASSERT_NE(ta, tb);
    EXPECT_TRUE(
        host.waitFor([&] { return framesSeen(host, a) == 20 && framesSeen(host, b) == 30; }));
    EXPECT_EQ(pixelAt(left, 15, 15), 0xFF0000u);
    EXPECT_EQ(pixelAt(right, 15, 15), 0x00FF00u);
    host.destroy(a);
    host.destroy(b);
    EXPECT_EQ(DosWaitThread(&ta, DCWW_NOWAIT), NO_ERROR);
    EXPECT_EQ(DosWaitThread(&tb, DCWW_NOWAIT), NO_ERROR);
    EXPECT_EQ(host.liveBlocks(), 0);
}

// Hidden, the window's visible region is empty: the blitter gets no rectangle and no frame
// reaches the window until it is shown again (the square moving meanwhile is not seen).
TEST(NpswfWindow, HiddenWindowReceivesNoFrames) {
    BrowserHost host;
    ASSERT_TRUE(host.start());
    HWND page = MemScreenCreateWindow(200, 200);
    HWND plugin = MemScreenCreateChildWindow(page, 30, 40, 100, 100);
    NPP np = playing(host, plugin, movingSquare(400, 60));
    ASSERT_TRUE(host.waitFor([&] { return countColour(plugin, 0x0000FF, 0, 50, 50, 100) > 0; }));
    ASSERT_LT(framesSeen(host, np), 50);
    WinShowWindow(plugin, FALSE);
    EXPECT_EQ(recordOf(np)->visibleRectCount, 0u);
    EXPECT_EQ(recordOf(np)->blitterSetup.ulNumDstRects, 0u);
    ASSERT_TRUE(host.waitFor([&] { return framesSeen(host, np) >= 70; }));
    EXPECT_EQ(countColour(plugin, 0x0000FF, 50, 100, 0, 50), 0);  // the move was not shown
    EXPECT_GT(countColour(plugin, 0x0000FF, 0, 50, 50, 100), 0);  // where it was
    WinShowWindow(plugin, TRUE);
    EXPECT_EQ(recordOf(np)->blitterSetup.ulNumDstRects, DIVE_FULLY_VISIBLE);
    EXPECT_TRUE(host.waitFor([&] { return countColour(plugin, 0x0000FF, 50, 100, 0, 50) > 0; }));
    EXPECT_TRUE(hasText(windowLines(host.trace()), "Num Rects = 0\n"));
}

// Keys pressed while the movie is still loading ask nothing of it: "p" and "q" before the stream
// ends neither pause the movie once it plays nor end its thread at the first pointer move.
TEST(NpswfWindow, RequestsBeforeTheMovieLoadedAreDropped) {
    BrowserHost host;
    ASSERT_TRUE(host.start());
    HWND window = MemScreenCreateWindow(100, 100);
    NPP np = host.newInstance();
    host.setWindow(np, window);
    sendKey(window, KC_CHAR, 'p', 0);
    sendKey(window, KC_CHAR, 'q', 0);
    sendKey(window, KC_VIRTUALKEY | KC_KEYUP, 0, VK_RIGHT);
    host.pump();
    host.stream(np, colouredMovie(500, 50, 100, 100, 255, 0, 0));
    ASSERT_TRUE(host.waitFor([&] { return framesSeen(host, np) >= 5; }));
    WinSendMsg(window, WM_MOUSEMOVE, MPFROM2SHORT(50, 50), MPVOID);
    int seen = framesSeen(host, np);
    EXPECT_TRUE(host.waitFor([&] { return framesSeen(host, np) >= seen + 5; }));
    TID id = recordOf(np)->playerThreadId;
    EXPECT_EQ(DosWaitThread(&id, DCWW_NOWAIT), ERROR_THREAD_NOT_TERMINATED);
    EXPECT_EQ(pixelAt(window, 25, 25), 0xFF0000u);  // not panned
    host.destroy(np);
}

// The browser's GetURL is called with no lock of the engine held: a browser may serve it on its
// window thread and wait, and that thread takes the engine lock for the blitter setup.
TEST(NpswfWindow, UrlRequestsReachTheBrowserOutsideTheEngineLock) {
    BrowserHost host;
    ASSERT_TRUE(host.start());
    HWND window = MemScreenCreateWindow(100, 100);
    std::atomic<int> free{0}, held{0};
    BrowserHost::setUrlHook([&](NPP np) {
        std::thread other([&] {
            PlayerInstance *inst = recordOf(np);
            if (inst->engineLock.try_lock()) {
                inst->engineLock.unlock();
                ++free;
            } else {
                ++held;
            }
        });
        other.join();
    });
    NPP np = playing(host, window, colouredMovie(500, 50, 100, 100, 255, 0, 0));
    EXPECT_TRUE(host.waitFor([&] { return free + held >= 5; }));
    host.destroy(np);
    BrowserHost::setUrlHook(nullptr);
    EXPECT_EQ(held, 0);
    EXPECT_GE(free, 5);
}
