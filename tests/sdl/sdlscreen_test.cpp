// The desktop back end, on SDL's dummy video driver unless a display is chosen: what a graphic
// surface blits reaches the desktop window, and desktop input comes back as window messages.
#include "sdlscreen.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "graphic.h"
#include "pmwin.h"

namespace {

class SdlScreen : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        if (!SdlScreenInit()) GTEST_SKIP() << "no desktop video: " << SDL_GetError();
    }
    void TearDown() override { SdlScreenQuit(); }

    static std::vector<BYTE> shown(HWND window, int width, int height) {
        std::vector<BYTE> rgb(static_cast<size_t>(width) * height * 3);
        EXPECT_EQ(SdlScreenReadShown(window, rgb.data()), 1);
        return rgb;
    }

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
    caps.ulStructLen = sizeof(caps);
    ASSERT_EQ(DiveQueryCaps(&caps, DIVE_BUFFER_SCREEN), DIVE_SUCCESS);
    EXPECT_EQ(caps.ulDepth, 32u);
    EXPECT_EQ(caps.fccColorEncoding, FOURCC_BGR4);
}

// A surface on every kind of screen: the background it fills and flushes is what the desktop
// window shows after the next pump (screens of fewer bits show the nearest colour they have).
TEST_F(SdlScreen, SurfaceFramesAppearAfterThePump) {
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
        ASSERT_EQ(SdlScreenConfigure(screen.depth, screen.encoding), 1);
        HWND window = SdlScreenCreateWindow("surface", 6, 4);
        ASSERT_NE(window, nullptr);
        auto surface = std::make_unique<GraphicSurface>(window);
        ASSERT_TRUE(surface->isValid());
        surface->setBackgroundColor(rgb(0x20, 0x80, 0xF0));
        surface->fillBackground();
        surface->setBlitEnabled(1);
        drain();
        std::vector<BYTE> picture = shown(window, 6, 4);
        for (int i = 0; i < 24; ++i) {
            ASSERT_EQ(picture[i * 3], screen.expected[0]) << "pixel " << i;
            ASSERT_EQ(picture[i * 3 + 1], screen.expected[1]) << "pixel " << i;
            ASSERT_EQ(picture[i * 3 + 2], screen.expected[2]) << "pixel " << i;
        }
        surface.reset();
        SdlScreenDestroyWindow(window);
    }
}

TEST_F(SdlScreen, BlitFromAnotherThreadIsShownByThePump) {
    HWND window = SdlScreenCreateWindow("thread", 3, 3);
    ASSERT_NE(window, nullptr);
    GraphicSurface surface(window);
    ASSERT_TRUE(surface.isValid());
    drain();
    EXPECT_EQ(shown(window, 3, 3), std::vector<BYTE>(27, 0));
    std::thread player([&] {
        surface.setBackgroundColor(rgb(255, 0, 0));
        surface.fillBackground();
        surface.setBlitEnabled(1);
    });
    player.join();
    drain();
    std::vector<BYTE> picture = shown(window, 3, 3);
    EXPECT_EQ(picture[0], 255);
    EXPECT_EQ(picture[1], 0);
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
    ASSERT_EQ(n, 5);
    EXPECT_EQ(events[0].window, window);
    EXPECT_EQ(events[0].message, SDLSCREEN_MOUSEMOVE);
    EXPECT_EQ(events[0].x, 4);
    EXPECT_EQ(events[0].y, 7);
    EXPECT_EQ(events[1].message, SDLSCREEN_BUTTON1DOWN);
    EXPECT_EQ(events[1].x, 2);
    EXPECT_EQ(events[2].message, SDLSCREEN_CHAR);
    EXPECT_EQ(events[2].keyFlags, SDLSCREEN_KC_VIRTUALKEY | SDLSCREEN_KC_KEYUP);
    EXPECT_EQ(events[2].virtualKey, SDLSCREEN_VK_RIGHT);
    EXPECT_EQ(events[3].keyFlags, SDLSCREEN_KC_CHAR);
    EXPECT_EQ(events[3].character, static_cast<ULONG>('+'));
    EXPECT_EQ(events[4].message, SDLSCREEN_QUIT);
    EXPECT_EQ(events[4].window, nullptr);
}

TEST_F(SdlScreen, PointerChangesAndUnknownWindowsAreSafe) {
    HWND window = SdlScreenCreateWindow("pointer", 4, 4);
    ASSERT_NE(window, nullptr);
    GraphicSurface surface(window);
    surface.setButtonCursor(1);
    drain();
    surface.setButtonCursor(0);
    drain();
    HWND stranger = reinterpret_cast<HWND>(0x5000);
    BYTE rgb[3];
    EXPECT_EQ(SdlScreenReadShown(stranger, rgb), 0);
    SdlScreenDestroyWindow(stranger);
    EXPECT_EQ(SdlScreenCreateWindow("empty", 0, 4), nullptr);
}

}  // namespace
