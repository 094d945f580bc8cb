// The desktop back end, on SDL's dummy video driver unless a display is chosen: what a graphic
// surface blits reaches the desktop window, and desktop input comes back as window messages.
#include "sdlscreen.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "graphic.h"
#include "pmwin.h"
#include "windowbinding.h"

namespace {

// Checks the path from windows to the desktop and back. In the drawing tests a surface or window
// is painted, a pump presents it, and the pixels are read back as RGB triples. In the input tests
// SDL events are pushed into SDL's queue and come out either as plain event records or, in the
// later fixture, as messages heard by subclassed windows. Each test starts the back end and shuts
// it down again. The later fixture also shares one global list of heard messages, which must be
// emptied between steps so that counts stay exact.
class SdlScreen : public ::testing::Test {
  protected:
    void SetUp() override {
        // The last argument, 0, keeps a driver already named in the environment, so the tests can
        // also run on a real display.
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        if (!SdlScreenInit()) GTEST_SKIP() << "no desktop video: " << SDL_GetError();
    }
    void TearDown() override { SdlScreenQuit(); }

    // The reader is given no buffer size, so width and height must be those of the window. The
    // check is EXPECT rather than ASSERT because ASSERT returns without a value and cannot be used
    // in a function that returns one.
    static std::vector<BYTE> shown(HWND window, int width, int height) {
        std::vector<BYTE> rgb(static_cast<size_t>(width) * height * 3);
        EXPECT_EQ(SdlScreenReadShown(window, rgb.data()), 1);
        return rgb;
    }

    // Pumps until no event is left, throwing the events away. Tests call it both to present what
    // was drawn and to clear events caused by creating the window.
    static void drain() {
        SdlScreenEvent events[16];
        while (SdlScreenPump(events, 16, 0) > 0) {
        }
    }
};

Color rgb(int r, int g, int b) {
    Color c;
    c.red = r;
    c.green = g;
    c.blue = b;
    return c;
}

TEST_F(SdlScreen, ReportsTheDesktopLayout) {
    DIVE_CAPS caps{};
    // The structure's length is filled in before the query, as DIVE expects of its callers.
    caps.ulStructLen = sizeof(caps);
    ASSERT_EQ(DiveQueryCaps(&caps, DIVE_BUFFER_SCREEN), DIVE_SUCCESS);
    EXPECT_EQ(caps.ulDepth, 32u);
    EXPECT_EQ(caps.fccColorEncoding, FOURCC_BGR4);
}

// A surface on every kind of screen: the background it fills and flushes is what the desktop
// window shows after the next pump (screens of fewer bits show the nearest colour they have).
TEST_F(SdlScreen, SurfaceFramesAppearAfterThePump) {
    // The 16-bit values match cutting each channel to its 5 or 6 bits and repeating the top bits
    // below: 0x20 becomes 4 of 31, then 4 * 8 + 1 = 0x21; 0x80 becomes 32 of 63, then 32 * 4 + 2 =
    // 0x82; 0xF0 becomes 30 of 31, then 30 * 8 + 7 = 0xF7.
    const struct {
        int depth;
        FOURCC encoding;
        BYTE expected[3];
    } screens[] = {
        {32, FOURCC_BGR4, {0x20, 0x80, 0xF0}}, {32, FOURCC_RGB4, {0x20, 0x80, 0xF0}},
        {24, FOURCC_RGB3, {0x20, 0x80, 0xF0}}, {16, FOURCC_R565, {0x21, 0x82, 0xF7}},
        {8, FOURCC_LUT8, {0x24, 0xAA, 0xFF}},
    };
    for (const auto &screen : screens) {
        SCOPED_TRACE(screen.depth);
        // The layout is set before the window and its surface are made, and both are gone again
        // before the next round changes it.
        ASSERT_EQ(SdlScreenConfigure(screen.depth, screen.encoding), 1);
        HWND window = SdlScreenCreateWindow("surface", 6, 4);
        ASSERT_NE(window, nullptr);
        auto surface = makeWindowSurface(window);
        ASSERT_TRUE(surface->isValid());
        surface->setBackgroundColor(rgb(0x20, 0x80, 0xF0));
        surface->fillBackground();
        // Blitting is enabled only after the fill, so this also checks that a background filled
        // earlier still reaches the window.
        surface->setBlitEnabled(1);
        drain();
        std::vector<BYTE> picture = shown(window, 6, 4);
        // All 6 * 4 = 24 pixels are compared, so a wrong row length or a missed edge shows up as
        // well as a wrong colour.
        for (int i = 0; i < 24; ++i) {
            ASSERT_EQ(picture[i * 3], screen.expected[0]) << "pixel " << i;
            ASSERT_EQ(picture[i * 3 + 1], screen.expected[1]) << "pixel " << i;
            ASSERT_EQ(picture[i * 3 + 2], screen.expected[2]) << "pixel " << i;
        }
        // The surface was made from the window handle, so it goes first.
        surface.reset();
        SdlScreenDestroyWindow(window);
    }
}

TEST_F(SdlScreen, BlitFromAnotherThreadIsShownByThePump) {
    HWND window = SdlScreenCreateWindow("thread", 3, 3);
    ASSERT_NE(window, nullptr);
    auto surfaceOwner = makeWindowSurface(window);
    GraphicSurface &surface = *surfaceOwner;
    ASSERT_TRUE(surface.isValid());
    drain();
    // Nothing is drawn yet: 3 * 3 pixels of 3 bytes make 27 zeros, a black window.
    EXPECT_EQ(shown(window, 3, 3), std::vector<BYTE>(27, 0));
    std::thread player([&] {
        surface.setBackgroundColor(rgb(255, 0, 0));
        surface.fillBackground();
        surface.setBlitEnabled(1);
    });
    // Joining before the pump means the drawing is complete, and that the picture is presented
    // from this thread, not the one that drew it.
    player.join();
    drain();
    std::vector<BYTE> picture = shown(window, 3, 3);
    EXPECT_EQ(picture[0], 255);
    EXPECT_EQ(picture[1], 0);
    // Byte 26 is the blue of the last pixel (8 * 3 + 2), so the far corner is looked at too.
    EXPECT_EQ(picture[26], 0);
}

TEST_F(SdlScreen, DesktopInputComesBackAsWindowMessages) {
    HWND window = SdlScreenCreateWindow("input", 10, 10);
    ASSERT_NE(window, nullptr);
    drain();
    Uint32 id = 0;
    {
        // The only desktop window there is.
        for (Uint32 candidate = 1; candidate < 64 && !id; ++candidate)
            if (SDL_GetWindowFromID(candidate)) id = candidate;
    }
    ASSERT_NE(id, 0u);

    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = id;
    e.motion.x = 4;
    e.motion.y = 7;
    SDL_PushEvent(&e);
    // SDL_Event is a union, so it is cleared before another member is filled; otherwise bytes of
    // the previous event would remain.
    e = SDL_Event{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.windowID = id;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = 2;
    e.button.y = 3;
    SDL_PushEvent(&e);
    e = SDL_Event{};
    e.type = SDL_MOUSEBUTTONDOWN;  // not button 1: dropped
    e.button.windowID = id;
    e.button.button = SDL_BUTTON_RIGHT;
    SDL_PushEvent(&e);
    e = SDL_Event{};
    e.type = SDL_KEYUP;
    e.key.windowID = id;
    e.key.keysym.sym = SDLK_RIGHT;
    SDL_PushEvent(&e);
    e = SDL_Event{};
    e.type = SDL_TEXTINPUT;
    e.text.windowID = id;
    std::strcpy(e.text.text, "+");
    SDL_PushEvent(&e);
    e = SDL_Event{};
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);

    SdlScreenEvent events[16];
    int n = SdlScreenPump(events, 16, 0);
    // Six events went in and five come out, because the right button press is dropped. The entries
    // after the count hold nothing, hence ASSERT.
    ASSERT_EQ(n, 5);
    EXPECT_EQ(events[0].window, window);
    EXPECT_EQ(events[0].message, SDLSCREEN_MOUSEMOVE);
    EXPECT_EQ(events[0].x, 4);
    // At this level y still counts down from the top as SDL gives it: 7 stays 7 in a window 10
    // high. The flip to y upwards shows only in the window messages tested further down.
    EXPECT_EQ(events[0].y, 7);
    EXPECT_EQ(events[1].message, SDLSCREEN_BUTTON1DOWN);
    EXPECT_EQ(events[1].x, 2);
    EXPECT_EQ(events[2].message, SDLSCREEN_CHAR);
    EXPECT_EQ(events[2].keyFlags, SDLSCREEN_KC_VIRTUALKEY | SDLSCREEN_KC_KEYUP);
    EXPECT_EQ(events[2].virtualKey, SDLSCREEN_VK_RIGHT);
    EXPECT_EQ(events[3].keyFlags, SDLSCREEN_KC_CHAR);
    EXPECT_EQ(events[3].character, static_cast<ULONG>('+'));
    EXPECT_EQ(events[4].message, SDLSCREEN_QUIT);
    // Quitting concerns the whole application, so this event carries no window.
    EXPECT_EQ(events[4].window, nullptr);
}

TEST_F(SdlScreen, PointerChangesAndUnknownWindowsAreSafe) {
    HWND window = SdlScreenCreateWindow("pointer", 4, 4);
    ASSERT_NE(window, nullptr);
    auto surfaceOwner = makeWindowSurface(window);
    GraphicSurface &surface = *surfaceOwner;
    surface.setButtonCursor(1);
    drain();
    surface.setButtonCursor(0);
    drain();
    // A made-up handle that no create call returned. The three-byte buffer below suffices only
    // because the read must fail before it copies a picture.
    HWND stranger = reinterpret_cast<HWND>(0x5000);
    BYTE rgb[3];
    EXPECT_EQ(SdlScreenReadShown(stranger, rgb), 0);
    SdlScreenDestroyWindow(stranger);
    // A window without width is refused with a null handle.
    EXPECT_EQ(SdlScreenCreateWindow("empty", 0, 4), nullptr);
}

}  // namespace

namespace {

// The desktop window's id, found by its title.
Uint32 desktopId(const char *title) {
    // Identifiers are tried in turn, and unused ones give a null window. The first match wins, so
    // titles must differ; 0, which is no valid SDL window id, means not found.
    for (Uint32 id = 1; id < 256; ++id) {
        SDL_Window *w = SDL_GetWindowFromID(id);
        if (w && std::strcmp(SDL_GetWindowTitle(w), title) == 0) return id;
    }
    return 0;
}

// One message as a window procedure received it, with both parameters flattened to numbers. The
// text is a copy of a dropped file's path, so checks do not depend on how long the message's own
// string lives.
struct Heard {
    HWND window;
    ULONG message;
    ULONG param1, param2;
    std::string text;
};
// Global because a window procedure is a plain function with no place for a test's own data.
std::vector<Heard> heard;

// Records a message and then lets the default procedure act on it, which later checks rely on:
// closing must lead to WM_QUIT. Paint messages are passed on but not recorded, since they would
// upset the exact counts.
MRESULT listeningProc(HWND window, ULONG message, MPARAM param1, MPARAM param2) {
    if (message != WM_PAINT)
        heard.push_back(Heard{window, message, LONGFROMMP(param1), LONGFROMMP(param2),
                              message == SDLSCREEN_WM_DROPFILE
                                  ? std::string(static_cast<const char *>(param1))
                                  : std::string()});
    return WinDefWindowProc(window, message, param1, param2);
}

// A page of 120 x 80 with a plug-in window of 40 x 30 at (10, 20): page rows 30 to 59.
class SdlPage : public SdlScreen {
  protected:
    void SetUp() override {
        SdlScreen::SetUp();
        // A skip in the base SetUp returns only from that function, so without this check the
        // windows would be created with no video.
        if (IsSkipped()) return;
        page = SdlScreenCreateWindow("page", 120, 80);
        ASSERT_NE(page, nullptr);
        // Positions count up from the page's lower-left corner, so the bottom row is 80 - 20 - 1 =
        // 59 and the top row 80 - 20 - 30 = 30 when counted from the top.
        plugin = WinCreateWindow(page, nullptr, nullptr, WS_VISIBLE, 10, 20, 40, 30, nullptr,
                                 HWND_TOP, 0, nullptr, nullptr);
        ASSERT_NE(plugin, nullptr);
        id = desktopId("page");
        ASSERT_NE(id, 0u);
        WinSubclassWindow(page, listeningProc);
        WinSubclassWindow(plugin, listeningProc);
        // Handles what creating the windows caused; the next line then forgets it, so each test
        // starts with an empty list.
        settle();
        take();
    }

    // Handles every pending event and message, keeping what the windows heard since.
    static void settle() {
        // Desktop events must become window messages first; the loop then runs until the queue is
        // empty, including messages posted while others are handled.
        SdlScreenDispatchEvents(0);
        QMSG m;
        while (WinPeekMsg(nullptr, &m, nullptr, 0, 0, PM_REMOVE)) {
            // WM_QUIT is meant for the message loop and not for a window procedure, so it is
            // recorded here by hand.
            if (m.msg == WM_QUIT)
                heard.push_back(Heard{m.hwnd, WM_QUIT, 0, 0, {}});
            else
                WinDispatchMsg(nullptr, &m);
        }
    }

    static std::vector<Heard> take() {
        std::vector<Heard> out;
        out.swap(heard);
        return out;
    }

    // Works on its own copy of the event and writes the page's id into the union member that
    // belongs to the type. SDL copies the event into its queue, so callers may change and reuse
    // theirs.
    void push(SDL_Event e) {
        switch (e.type) {
            case SDL_MOUSEMOTION:
                e.motion.windowID = id;
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
                e.button.windowID = id;
                break;
            case SDL_KEYDOWN:
            case SDL_KEYUP:
                e.key.windowID = id;
                break;
            case SDL_TEXTINPUT:
                e.text.windowID = id;
                break;
            case SDL_WINDOWEVENT:
                e.window.windowID = id;
                break;
            case SDL_DROPFILE:
                e.drop.windowID = id;
                break;
        }
        SDL_PushEvent(&e);
    }

    HWND page = nullptr;
    HWND plugin = nullptr;
    Uint32 id = 0;
};

TEST_F(SdlPage, ChildWindowsAreComposedIntoTheDesktopWindow) {
    // Covers page columns 30 to 119 at full height and lies on top, hiding the plug-in's columns
    // 30 to 49.
    HWND cover = WinCreateWindow(page, nullptr, nullptr, WS_VISIBLE, 30, 0, 90, 80, nullptr,
                                 HWND_TOP, 0, nullptr, nullptr);
    HPS ps = WinGetPS(plugin);
    // Used for both windows, so only the lower-left 40 x 30 of the cover turns blue: page columns
    // 30 to 69, rows 50 to 79.
    RECTL all{0, 0, 40, 30};
    WinFillRect(ps, &all, CLR_RED);
    WinReleasePS(ps);
    ps = WinGetPS(cover);
    WinFillRect(ps, &all, CLR_BLUE);
    WinReleasePS(ps);
    settle();
    std::vector<BYTE> picture = shown(page, 120, 80);
    // Takes rows from the top. The bytes are widened to int so that a failure prints numbers
    // rather than characters.
    auto at = [&](int column, int row) {
        size_t i = (static_cast<size_t>(row) * 120 + column) * 3;
        return std::vector<int>{picture[i], picture[i + 1], picture[i + 2]};
    };
    EXPECT_EQ(at(10, 59), (std::vector<int>{255, 0, 0}));  // plug-in's lower-left pixel
    EXPECT_EQ(at(29, 30), (std::vector<int>{255, 0, 0}));
    EXPECT_EQ(at(30, 59), (std::vector<int>{0, 0, 255}));  // the cover's lower-left
    EXPECT_EQ(at(9, 59), (std::vector<int>{0, 0, 0}));     // the page
    EXPECT_EQ(at(10, 60), (std::vector<int>{0, 0, 0}));
}

// Pointer positions reach the window under the pointer in its own coordinates (y up from its
// lower-left corner); a press gives it the focus, and keys then reach it.
TEST_F(SdlPage, PointerAndKeysBecomeWindowMessages) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = 12;
    e.motion.y = 59;  // page row 59: the plug-in's bottom row
    push(e);
    e = SDL_Event{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = 49;
    e.button.y = 30;  // the plug-in's top-right pixel
    push(e);
    // The release uses the same union member as the press, so button and position carry over.
    e.type = SDL_MOUSEBUTTONUP;
    push(e);
    e = SDL_Event{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = 100;
    e.motion.y = 79;  // over the page only: its bottom row
    push(e);
    settle();
    std::vector<Heard> got = take();
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].window, plugin);
    EXPECT_EQ(got[0].message, WM_MOUSEMOVE);
    EXPECT_EQ(got[0].param1, (0u << 16) | 2u);  // (2, 0)
    EXPECT_EQ(got[1].message, WM_BUTTON1DOWN);
    // The x is 49 - 10 = 39 and the y is 59 - 30 = 29, with y in the upper 16 bits.
    EXPECT_EQ(got[1].param1, (29u << 16) | 39u);  // (39, 29)
    EXPECT_EQ(got[2].message, WM_BUTTON1UP);
    EXPECT_EQ(got[3].window, page);
    EXPECT_EQ(got[3].param1, (0u << 16) | 100u);
    // Moving the pointer over the page afterwards does not take the focus away.
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), plugin);

    const struct {
        Uint32 type;
        SDL_Keycode key;
        const char *text;
        ULONG flags, character, virtualKey;
    } keys[] = {
        {SDL_TEXTINPUT, 0, "p", KC_CHAR, 'p', 0},
        {SDL_KEYUP, SDLK_p, nullptr, KC_KEYUP, 'p', 0},
        {SDL_KEYDOWN, SDLK_RIGHT, nullptr, KC_VIRTUALKEY, 0, VK_RIGHT},
        {SDL_KEYUP, SDLK_RIGHT, nullptr, KC_VIRTUALKEY | KC_KEYUP, 0, VK_RIGHT},
        {SDL_KEYDOWN, SDLK_RETURN, nullptr, KC_VIRTUALKEY | KC_CHAR, '\r', VK_NEWLINE},
        {SDL_KEYDOWN, SDLK_F3, nullptr, KC_VIRTUALKEY, 0, VK_F1 + 2},
    };
    // Printable characters arrive as text input and their releases as key events; Return gives
    // both a character and a virtual key in a single message.
    for (const auto &k : keys) {
        SCOPED_TRACE(k.virtualKey * 1000 + k.character);
        e = SDL_Event{};
        e.type = k.type;
        // Text and key share the union's memory, so just one of them may be written.
        if (k.text)
            std::strcpy(e.text.text, k.text);
        else
            e.key.keysym.sym = k.key;
        push(e);
        settle();
        got = take();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].window, plugin);
        EXPECT_EQ(got[0].message, WM_CHAR);
        // Modifier bits are masked out, so the result does not depend on the state of Shift, Ctrl
        // or Alt.
        EXPECT_EQ(got[0].param1 & 0xFFFF & ~(KC_SHIFT | KC_CTRL | KC_ALT), k.flags);
        EXPECT_EQ(got[0].param2 & 0xFFFF, k.character);
        EXPECT_EQ(got[0].param2 >> 16, k.virtualKey);
    }
    // Without a focus window in the page, keys go to the page.
    WinSetFocus(HWND_DESKTOP, nullptr);
    e = SDL_Event{};
    e.type = SDL_TEXTINPUT;
    std::strcpy(e.text.text, "q");
    push(e);
    settle();
    got = take();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].window, page);
}

TEST_F(SdlPage, WindowEventsReachTheHost) {
    // The WM_VRN messages checked below are sent only to windows that asked for them.
    WinSetVisibleRegionNotify(plugin, TRUE);
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_EXPOSED;
    push(e);
    // Only the events are translated here; settle() would also dispatch the paint messages that
    // are about to be counted.
    SdlScreenDispatchEvents(0);
    QMSG m;
    std::vector<HWND> painted;
    // A paint message keeps coming back until its window has been painted. The loop ends because
    // listeningProc hands each one to the default procedure.
    while (WinPeekMsg(nullptr, &m, nullptr, WM_PAINT, WM_PAINT, PM_NOREMOVE)) {
        painted.push_back(m.hwnd);
        WinDispatchMsg(nullptr, &m);
    }
    EXPECT_EQ(painted.size(), 2u);  // the page and the plug-in window
    take();

    // Minimising hides the page, so the plug-in window sees nothing visible, and back.
    e.window.event = SDL_WINDOWEVENT_MINIMIZED;
    push(e);
    e.window.event = SDL_WINDOWEVENT_RESTORED;
    push(e);
    settle();
    std::vector<ULONG> vrn;
    for (const Heard &h : take())
        if (h.window == plugin && (h.message == WM_VRNDISABLED || h.message == WM_VRNENABLED))
            vrn.push_back(h.message);
    // Each change of the visible region gives a disabled and enabled pair: one for minimising, one
    // for restoring.
    EXPECT_EQ(vrn,
              (std::vector<ULONG>{WM_VRNDISABLED, WM_VRNENABLED, WM_VRNDISABLED, WM_VRNENABLED}));

    // A smaller page cuts the plug-in window: its region changes, the page hears its new size.
    e.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
    e.window.data1 = 30;
    e.window.data2 = 80;
    push(e);
    settle();
    bool sized = false;
    vrn.clear();
    for (const Heard &h : take()) {
        // The new size is packed with the height above the width. A later WM_SIZE overwrites the
        // result, so the last one decides.
        if (h.window == page && h.message == WM_SIZE) sized = h.param2 == ((80u << 16) | 30u);
        if (h.window == plugin && (h.message == WM_VRNDISABLED || h.message == WM_VRNENABLED))
            vrn.push_back(h.message);
    }
    EXPECT_TRUE(sized);
    // The plug-in spans columns 10 to 49, and a page 30 wide leaves it 10 to 29, so its region
    // changes once.
    EXPECT_EQ(vrn, (std::vector<ULONG>{WM_VRNDISABLED, WM_VRNENABLED}));
    RECTL rect;
    WinQueryWindowRect(page, &rect);
    EXPECT_EQ(rect.xRight, 30);

    e = SDL_Event{};
    e.type = SDL_DROPFILE;
    // SDL expects whoever receives a drop event to free the name with SDL_free, so it must come
    // from SDL's allocator and not be a literal.
    e.drop.file = SDL_strdup("/tmp/movie.swf");
    push(e);
    e = SDL_Event{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    push(e);
    settle();
    std::vector<Heard> got = take();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].message, SDLSCREEN_WM_DROPFILE);
    EXPECT_EQ(got[0].window, page);
    EXPECT_EQ(got[0].text, "/tmp/movie.swf");
    EXPECT_EQ(got[1].message, WM_CLOSE);
    EXPECT_EQ(got[2].message, WM_QUIT);  // what the default procedure does with WM_CLOSE
}

// The message loop of the window thread pumps the desktop while it waits, and a post from a
// player thread wakes it.
TEST_F(SdlPage, MessageLoopPumpsTheDesktopAndWakesForPosts) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    std::strcpy(e.text.text, "w");
    push(e);
    QMSG m;
    // Nothing has dispatched the pushed event yet, so the character can arrive only if the wait
    // itself pumps the desktop.
    ASSERT_TRUE(WinGetMsg(nullptr, &m, nullptr, WM_CHAR, WM_CHAR));
    EXPECT_EQ(m.hwnd, page);

    std::thread player([&] {
        // The delay makes it likely that the loop is already waiting when the post comes. An
        // earlier post would simply be found in the queue.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        WinPostMsg(plugin, WM_QUIT, MPVOID, MPVOID);
    });
    // WinGetMsg returns FALSE for WM_QUIT but still fills in the message, so its window can be
    // checked.
    EXPECT_FALSE(WinGetMsg(nullptr, &m, nullptr, WM_QUIT, WM_QUIT));
    EXPECT_EQ(m.hwnd, plugin);
    player.join();
}

}  // namespace
