// GraphicSurface on the memory screen: pixel formats, colour conversion, geometry, the frame
// operations, the hit map, the pointer switch and what reaches the window.
#include "graphic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "memscreen.h"
#include "movielimits.h"
#include "windowbinding.h"

namespace {

// The code's lowest byte becomes the first character, so a FOURCC comes out as its four letters in
// reading order. The tests compare and trace these strings rather than the raw numbers, so that a
// failure shows the format by its letters.
std::string fourccName(FOURCC f) {
    std::string s(4, ' ');
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((f >> (8 * i)) & 0xFF);
    return s;
}

// Components are stored as given, without clamping, because several cases depend on passing values
// such as -1000 or INT32_MAX through to the conversion.
Color rgb(int r, int g, int b) {
    Color c;
    c.red = r;
    c.green = g;
    c.blue = b;
    return c;
}

struct Screen {
    int depth;
    FOURCC encoding;
};

// The screens used for the end-to-end window check: every depth that PixelFormatFollowsTheScreen
// expects a canvas for, with both byte orders at 24 and 32 bits.
const Screen kScreens[] = {{8, FOURCC_LUT8},  {15, FOURCC_R555}, {16, FOURCC_R565},
                           {24, FOURCC_RGB3}, {24, FOURCC_BGR3}, {32, FOURCC_RGB4},
                           {32, FOURCC_BGR4}};

// The memory screen is state shared by the whole process, so it is reset on both sides of a test:
// before, in case something else left a screen configured, and after, so that no windows or blit
// counts leak into the next one. Tests that loop over cases call make repeatedly without a reset
// in between, so each case gets a new window on a reconfigured screen.
class Surface : public ::testing::Test {
  protected:
    void SetUp() override { MemScreenReset(); }
    void TearDown() override { MemScreenReset(); }

    // A surface over a new window of the given size on a screen of the given kind.
    std::unique_ptr<GraphicSurface> make(int depth, FOURCC encoding, int width, int height) {
        // EXPECT is used because the ASSERT macros return without a value and so compile only in
        // void functions. A failure here does not stop the caller, which is why many tests go on
        // to assert isValid or a non-null result themselves.
        EXPECT_EQ(MemScreenConfigure(depth, encoding), 1);
        window = MemScreenCreateWindow(width, height);
        EXPECT_NE(window, nullptr);
        return makeWindowSurface(window);
    }

    // The window from the latest make call. The next call overwrites it, so a test that needs an
    // earlier window has to keep its own copy.
    HWND window = nullptr;
};

// Rows are padded to a multiple of 4 bytes: 5 pixels of 1 byte take 8, and 5 of 2 bytes take 10,
// rounded up to 12. A 24-bit screen still gets 4-byte pixels, so 5 of them take 20 and need no
// padding. The masks apply to the pixel read as a little-endian word, so red in the first byte has
// the mask 0x0000FF.
TEST_F(Surface, PixelFormatFollowsTheScreen) {
    struct Case {
        int depth;
        FOURCC screen;
        int width;
        int pixelBytes;
        FOURCC canvas;
        int rowBytes;
        uint32_t red, green, blue;  // masks
    } cases[] = {
        {8, FOURCC_LUT8, 5, 1, FOURCC_LUT8, 8, 0xE0, 0x18, 0x07},
        {8, FOURCC_LUT8, 8, 1, FOURCC_LUT8, 8, 0xE0, 0x18, 0x07},
        {8, FOURCC_LUT8, 1, 1, FOURCC_LUT8, 4, 0xE0, 0x18, 0x07},
        {16, FOURCC_R565, 5, 2, FOURCC_R565, 12, 0xF800, 0x07E0, 0x001F},
        {16, FOURCC_R565, 6, 2, FOURCC_R565, 12, 0xF800, 0x07E0, 0x001F},
        {16, FOURCC_R565, 1, 2, FOURCC_R565, 4, 0xF800, 0x07E0, 0x001F},
        // 15 bits also gives 2 bytes of 5-6-5, named as such: the blitter converts for the
        // 5-5-5 screen, where 5-6-5 words shown as they are would show every colour wrong.
        {15, FOURCC_R555, 3, 2, FOURCC_R565, 8, 0xF800, 0x07E0, 0x001F},
        {24, FOURCC_RGB3, 5, 4, FOURCC_RGB4, 20, 0x0000FF, 0x00FF00, 0xFF0000},
        {24, FOURCC_BGR3, 5, 4, FOURCC_BGR4, 20, 0xFF0000, 0x00FF00, 0x0000FF},
        {32, FOURCC_RGB4, 3, 4, FOURCC_RGB4, 12, 0x0000FF, 0x00FF00, 0xFF0000},
        {32, FOURCC_BGR4, 3, 4, FOURCC_BGR4, 12, 0xFF0000, 0x00FF00, 0x0000FF},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.depth << " bits " << fourccName(c.screen) << ", width " << c.width);
        auto s = make(c.depth, c.screen, c.width, 3);
        ASSERT_TRUE(s->isValid());
        EXPECT_EQ(s->getCanvas().pixelBytes(), c.pixelBytes);
        EXPECT_EQ(fourccName(shownEncodingOf(*s)), fourccName(c.canvas));
        EXPECT_EQ(s->getCanvas().rowBytes, c.rowBytes);
        EXPECT_EQ(s->getCanvas().routines().redMask, c.red);
        EXPECT_EQ(s->getCanvas().routines().greenMask, c.green);
        EXPECT_EQ(s->getCanvas().routines().blueMask, c.blue);
        EXPECT_EQ(s->getWidth(), c.width);
        EXPECT_EQ(s->getHeight(), 3);
        // A surface on a window holds a blitter instance, unlike the windowless and failed ones
        // below, where this is null.
        EXPECT_NE(diveInstanceOf(*s), nullptr);
    }
}

TEST_F(Surface, StartsAtZoomOneWithTheWindowAsMovieSizeBlackColoursAndNoBlit) {
    auto s = make(32, 0, 40, 30);
    // Zoom is held in twentieths: factor 1 is 20 and factor 2 is 40. The movie size starts as the
    // plain pixel size of the window, while the sizes given to setMovieSize later are in
    // twentieths of a pixel.
    EXPECT_EQ(s->getZoom(), 20);
    EXPECT_EQ(s->getMovieWidth(), 40);
    EXPECT_EQ(s->getMovieHeight(), 30);
    EXPECT_EQ(s->getViewMatrix(), Matrix{});
    EXPECT_EQ(s->getBackgroundColor().red, 0);
    EXPECT_EQ(s->getForegroundColor().blue, 0);
    EXPECT_EQ(windowBindingOf(*s)->isBlitEnabled(), 0);
    EXPECT_EQ(windowBindingOf(*s)->isPointerShown(), 0);
    EXPECT_EQ(windowBindingOf(*s)->getButtonPointer(),
              WinQuerySysPointer(HWND_DESKTOP, SPTR_TEXT, FALSE));
    EXPECT_EQ(windowBindingOf(*s)->getPresentationSpace(),
              nullptr);  // held only while constructing
    for (int slot = 0; slot < 256; ++slot) EXPECT_EQ(s->getHitMap().slotId(slot), 0);
}

// Each component keeps its top bits. In 5-6-5, (8, 4, 8) gives 1 << 11 | 1 << 5 | 1 = 0x0821, the
// smallest step of each field. In 3-3-2, 100 >> 5 is 3, 150 >> 6 is 2 and 200 >> 5 is 6. Clamping
// has to come before the packing: (256, -256, 1 << 30) becomes (255, 0, 255) and so 0xE7, where
// plain shifting would spill into other fields.
TEST_F(Surface, ColorToPixelPerFormat) {
    struct Case {
        int depth;
        FOURCC screen;
        Color color;
        uint32_t pixel;
    } cases[] = {
        {16, FOURCC_R565, rgb(255, 255, 255), 0xFFFF},
        {16, FOURCC_R565, rgb(8, 4, 8), 0x0821},
        {16, FOURCC_R565, rgb(255, 0, 0), 0xF800},
        {32, FOURCC_RGB4, rgb(255, 255, 255), 0xFFFFFF},
        {32, FOURCC_RGB4, rgb(0x12, 0x34, 0x56), 0x563412},  // bytes R, G, B, x
        // A BGR screen reads blue from the first byte and red from the third; a BGR canvas
        // with red in the first byte would show red as blue.
        {32, FOURCC_BGR4, rgb(0x12, 0x34, 0x56), 0x123456},  // bytes B, G, R, x
        {24, FOURCC_RGB3, rgb(0x12, 0x34, 0x56), 0x563412},
        {24, FOURCC_BGR3, rgb(0x12, 0x34, 0x56), 0x123456},
        {8, FOURCC_LUT8, rgb(255, 0, 0), 0xE0},
        {8, FOURCC_LUT8, rgb(0, 255, 0), 0x18},
        {8, FOURCC_LUT8, rgb(0, 0, 255), 0x07},
        {8, FOURCC_LUT8, rgb(100, 150, 200), 3 << 5 | 2 << 3 | 6},
        // Out-of-range components (after a colour transform) are clamped to 0..255 first.
        {8, FOURCC_LUT8, rgb(-1000, 300, -1), 0x18},
        {8, FOURCC_LUT8, rgb(256, -256, 1 << 30), 0xE7},
        {16, FOURCC_R565, rgb(-8, 1000, -1), 0x07E0},
        {32, FOURCC_RGB4, rgb(-1, 256, -300), 0x00FF00},
        {32, FOURCC_BGR4, rgb(999, -5, 0), 0xFF0000},
        {32, FOURCC_RGB4, rgb(INT32_MIN, INT32_MAX, 0), 0x00FF00},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << fourccName(c.screen) << " (" << c.color.red << ", "
                                        << c.color.green << ", " << c.color.blue << ")");
        auto s = make(c.depth, c.screen, 4, 4);
        ASSERT_TRUE(s->isValid());
        EXPECT_EQ(s->colorToPixel(c.color), c.pixel);
    }
}

TEST_F(Surface, PaletteScreenTableMapsEveryCellToItsOwnColour) {
    auto s = make(8, 0, 4, 4);
    ASSERT_TRUE(s->isValid());
    // The table is indexed by the 3-3-2 value. Because it is the identity here, the 8-bit cases
    // elsewhere can expect the packed value itself as the pixel, such as 0xE0 for full red.
    for (int cell = 0; cell < 256; ++cell) EXPECT_EQ(s->getCanvas().colorTable[cell], cell) << cell;
}

// The window itself is created in each of these cases; it is the surface that refuses. The two
// size cases go one past kMaxCanvasSide on one side only, so each side's limit is checked
// separately.
TEST_F(Surface, ScreensItCannotServeGiveADeviceWithoutCanvas) {
    struct Case {
        const char *what;
        int depth;
        int width, height;
    } cases[] = {
        {"no screen", 0, 10, 10},
        {"4-bit screen", 4, 10, 10},
        {"zero width", 32, 0, 10},
        {"zero height", 32, 10, 0},
        {"too wide", 32, limits::kMaxCanvasSide + 1, 1},
        {"too tall", 32, 1, limits::kMaxCanvasSide + 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto s = make(c.depth, 0, c.width, c.height);
        EXPECT_FALSE(s->isValid());
        EXPECT_EQ(s->getCanvas().pixels, nullptr);
        EXPECT_FALSE(s->getHitMap().hasMap());
        EXPECT_EQ(diveInstanceOf(*s), nullptr);
        // The width reads 0 even where the window is 10 pixels wide, so callers see the size of
        // the canvas, not of the window.
        EXPECT_EQ(s->getWidth(), 0);
        // Everything is a safe no-op.
        s->fillBackground();
        s->setBlitEnabled(1);
        s->flush();
        s->setMovieSize(8000, 8000);
        s->setZoomFactor(2);
        s->setViewOffset(5, 5);
        EXPECT_EQ(s->hitTest(1, 0, 0), 0);
        s->unregisterHitId(1);
        s->resetHitMap();
        EXPECT_EQ(s->allocImage(2, 2), nullptr);
        EXPECT_EQ(s->colorToPixel(rgb(255, 255, 255)), 0u);
        // Enabling blits normally sends one at once, so a count of 0 shows that both
        // setBlitEnabled and flush stopped short of the window.
        EXPECT_EQ(MemScreenBlitCount(window), 0);
    }
}

TEST_F(Surface, UnknownWindowGivesAnInvalidSafeDevice) {
    // make is bypassed because it would create a real window; this handle is made up and does not
    // come from MemScreenCreateWindow.
    auto sOwner = makeWindowSurface(reinterpret_cast<HWND>(0x4242));
    GraphicSurface &s = *sOwner;
    EXPECT_FALSE(s.isValid());
    EXPECT_EQ(diveInstanceOf(s), nullptr);
    s.fillBackground();
    s.setBlitEnabled(1);
    s.setButtonCursor(1);
    s.setButtonCursor(0);
    EXPECT_EQ(s.hitTest(3, 1, 1), 0);
}

// Other units' tests and the benchmarks draw on windowless devices: they convert, fill, hit-test
// and (not) blit as a device on a window of the same format does.
TEST_F(Surface, WindowlessDeviceWorksInEveryFormat) {
    auto sOwner = makeScreenSurface(3, 2, 4, FOURCC_BGR4);
    GraphicSurface &s = *sOwner;
    ASSERT_TRUE(s.isValid());
    EXPECT_EQ(diveInstanceOf(s), nullptr);
    EXPECT_EQ(s.colorToPixel(rgb(1, 2, 3)), 0x010203u);
    s.setBackgroundColor(rgb(1, 2, 3));
    s.fillBackground();
    // Rows are 3 * 4 = 12 bytes, so offset 20 is 12 + 2 * 4, the first byte of pixel (2, 1). In B,
    // G, R order that byte is blue (3), and red (1) is two bytes further on.
    EXPECT_EQ(s.getCanvas().pixels[20], 3);
    EXPECT_EQ(s.getCanvas().pixels[22], 1);
    int slot = s.registerHitId(9);
    // The hit map has one byte per pixel and no row padding: index 5 is 1 * 3 + 2, pixel (2, 1).
    // The area noted next has exclusive right and bottom edges, so (2, 1) to (3, 2) covers just
    // that pixel.
    s.getHitMap().data()[5] = static_cast<uint8_t>(slot);
    s.noteHitArea(static_cast<uint8_t>(slot), 2, 1, 3, 2);
    EXPECT_EQ(s.hitTest(9, 2, 1), 1);
    s.flush();  // no blitter: nothing
    s.unregisterHitId(9);
    EXPECT_EQ(s.getHitMap().data()[5], 0);

    auto paletteOwner = makeScreenSurface(4, 2, 1, FOURCC_LUT8);
    GraphicSurface &palette = *paletteOwner;  // no screen asked: each 3-3-2 cell is its own byte
    EXPECT_EQ(palette.colorToPixel(rgb(255, 0, 0)), 0xE0u);
    EXPECT_EQ(palette.colorToPixel(rgb(100, 150, 200)), 3u << 5 | 2u << 3 | 6u);
    auto wideOwner = makeScreenSurface(4, 2, 2, FOURCC_R565);
    GraphicSurface &wide = *wideOwner;
    EXPECT_EQ(wide.colorToPixel(rgb(255, 0, 0)), 0xF800u);
}

TEST_F(Surface, DestructionGivesBackTheBlitterInstance) {
    auto s = make(32, 0, 4, 4);
    // Both handles are copied out first because the surface that supplies them is about to be
    // destroyed. The successful blit before the reset proves they were live, so the error
    // afterwards can only come from the destruction.
    HDIVE dive = diveInstanceOf(*s);
    ULONG buffer = windowBindingOf(*s)->getImageBuffer();
    ASSERT_EQ(DiveBlitImage(dive, buffer, DIVE_BUFFER_SCREEN), DIVE_SUCCESS);
    s.reset();
    EXPECT_EQ(DiveBlitImage(dive, buffer, DIVE_BUFFER_SCREEN), DIVE_ERR_INVALID_INSTANCE);
}

// The plug-in's window can go before the movie does. The surface still draws into its own canvas,
// and neither its blits nor its pointer switch reach a window made after the old one went.
TEST_F(Surface, WindowDestroyedFirstLeavesFlushAndDestructionSafe) {
    auto s = make(32, 0, 4, 4);
    // Blits are turned on while the window still exists, so that the flush after its destruction
    // really has something to send.
    s->setBlitEnabled(1);
    MemScreenDestroyWindow(window);
    // Made straight after the old window goes, so that it would be the one to receive a blit or
    // pointer change that went by a stale handle or position.
    HWND later = MemScreenCreateWindow(4, 4);
    ASSERT_NE(later, nullptr);
    const HPOINTER laterPointer = MemScreenCurrentPointer(later);

    s->setBackgroundColor(rgb(10, 20, 30));
    s->fillBackground();
    const uint32_t background = s->colorToPixel(rgb(10, 20, 30));
    // The canvas can be read as 16 consecutive words because rows of 4 pixels of 4 bytes have no
    // padding.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(reinterpret_cast<const uint32_t *>(s->getCanvas().pixels.get())[i], background)
            << i;
    s->flush();
    s->setButtonCursor(1);
    s->setButtonCursor(0);
    s.reset();
    EXPECT_EQ(MemScreenBlitCount(later), 0);
    EXPECT_EQ(MemScreenCurrentPointer(later), laterPointer);
}

// The scale is the smaller of windowW * 20 / movieW and windowH * 20 / movieH. For a 100 x 100
// window and a 1000 x 4000 movie that is the smaller of 2.0 and 0.5. A side of zero or less is
// left out of the choice, so 1000 x -5 gives 2.0, and with neither side usable the starting scale
// of 1.0 stays.
TEST_F(Surface, MovieSizeScalesToFitKeepingTheAspectRatio) {
    struct Case {
        int windowW, windowH;
        int movieW, movieH;
        float scale;
    } cases[] = {
        {400, 300, 8000, 8000, 0.75f},  // 300 * 20 / 8000, not 1.0
        {400, 300, 8000, 6000, 1.0f},   // equal: sy
        {550, 400, 11000, 8000, 1.0f},
        {100, 100, 1000, 4000, 0.5f},
        {100, 50, 4000, 1000, 0.5f},
        {200, 100, 2000, 2000, 1.0f},
        // A damaged frame size: the other side decides, or nothing changes.
        {100, 100, 0, 4000, 0.5f},
        {100, 100, 1000, -5, 2.0f},
        {100, 100, 0, 0, 1.0f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.windowW << "x" << c.windowH << " window, " << c.movieW
                                        << "x" << c.movieH << " movie");
        auto s = make(32, 0, c.windowW, c.windowH);
        s->setMovieSize(c.movieW, c.movieH);
        // The size is reported back exactly as given, even when it is zero or negative and had no
        // part in the scale.
        EXPECT_EQ(s->getMovieWidth(), c.movieW);
        EXPECT_EQ(s->getMovieHeight(), c.movieH);
        EXPECT_FLOAT_EQ(s->getViewMatrix().a, c.scale);
        EXPECT_FLOAT_EQ(s->getViewMatrix().d, c.scale);
        EXPECT_EQ(s->getViewMatrix().b, 0.0f);
        EXPECT_EQ(s->getViewMatrix().c, 0.0f);
    }
}

// The zoom replaces the 20 in the fit: 300 * 40 / 8000 is 1.5 at factor 2, and 300 * 100 / 8000 is
// 3.75 at factor 5. A factor outside 1 to 5 is ignored rather than clamped, so the zoom and the
// hit map both stay as they were.
TEST_F(Surface, ZoomTakesFactorsOneToFive) {
    struct Case {
        int factor;
        int zoom;
        float scale;
    } cases[] = {
        {0, 20, 0.75f}, {6, 20, 0.75f}, {-1, 20, 0.75f}, {INT32_MAX, 20, 0.75f},
        {1, 20, 0.75f}, {2, 40, 1.5f},  {5, 100, 3.75f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.factor);
        auto s = make(32, 0, 400, 300);
        s->setMovieSize(8000, 8000);
        // A registered id and a marked pixel are planted first, so that the checks below can tell
        // a reset from a call that changed nothing.
        int slot = s->registerHitId(7);
        s->getHitMap().data()[0] = static_cast<uint8_t>(slot);
        s->setZoomFactor(c.factor);
        EXPECT_EQ(s->getZoom(), c.zoom);
        EXPECT_FLOAT_EQ(s->getViewMatrix().a, c.scale);
        EXPECT_FLOAT_EQ(s->getViewMatrix().d, c.scale);
        // The zoom alone cannot tell factor 1 from a refused factor, since both leave it at 20;
        // hence the second condition.
        bool taken = c.zoom != 20 || c.factor == 1;
        EXPECT_EQ(s->getHitMap().slotId(slot), taken ? 0 : 7);  // a taken factor resets the hit map
        EXPECT_EQ(s->getHitMap().data()[0], taken ? 0 : slot);
    }
}

// The translation is the negated offset times the current zoom: 3 * 20 gives -60 and -2 * 20 gives
// 40. At factor 2, 10 * 40 gives -400. The zoom therefore has to be set before the offset that
// relies on it.
TEST_F(Surface, ViewOffsetMovesByZoomTimesPixels) {
    auto s = make(32, 0, 100, 100);
    ASSERT_EQ(s->registerHitId(3), 1);
    s->setViewOffset(3, -2);
    EXPECT_EQ(s->getViewMatrix().tx, -60);
    EXPECT_EQ(s->getViewMatrix().ty, 40);
    // Moving the view also drops the registered ids, since the regions in the map no longer match
    // what is on screen.
    EXPECT_EQ(s->getHitMap().slotId(1), 0);
    s->setZoomFactor(2);
    s->setViewOffset(10, 0);
    EXPECT_EQ(s->getViewMatrix().tx, -400);
    EXPECT_EQ(s->getViewMatrix().ty, 0);
    s->setZoomFactor(5);
    // INT32_MIN times -100 is far above the 32-bit range and is held at INT32_MAX; the other axis
    // ends at INT32_MIN in the same way.
    s->setViewOffset(INT32_MIN, INT32_MAX);  // saturates instead of overflowing
    EXPECT_EQ(s->getViewMatrix().tx, INT32_MAX);
    EXPECT_EQ(s->getViewMatrix().ty, INT32_MIN);
}

// Slots run from 1 to 255, so one fits in a byte of the hit map and 0 is left to mean no slot. The
// same 0 is returned for an id already registered, for id 0 and for a full table, so a caller
// cannot tell these apart from the result.
TEST_F(Surface, HitSlots) {
    auto s = make(32, 0, 4, 4);
    EXPECT_EQ(s->registerHitId(100), 1);
    EXPECT_EQ(s->registerHitId(100), 0);  // already holds a slot
    EXPECT_EQ(s->registerHitId(200), 2);
    EXPECT_EQ(s->registerHitId(0), 0);  // 0 marks free slots and never registers
    s->unregisterHitId(100);
    EXPECT_EQ(s->registerHitId(300), 1);  // lowest free slot
    s->unregisterHitId(999);              // no slot: nothing
    EXPECT_EQ(s->getHitMap().slotId(2), 200);

    s->resetHitMap();
    // Multiplying by 10 keeps ids and slots distinct: id 1000 sits in slot 100, which is the one
    // handed out again once it is freed.
    for (int id = 1; id <= 255; ++id) ASSERT_EQ(s->registerHitId(id * 10), id);
    EXPECT_EQ(s->registerHitId(5), 0);  // the 256th distinct id
    s->unregisterHitId(1000);           // slot 100
    EXPECT_EQ(s->registerHitId(5), 100);
}

// A hit needs two things: the id must hold a slot, and the byte at y * width + x must be that
// slot. With a width of 4, row 1 starts at index 4.
TEST_F(Surface, HitTestReadsTheSlotUnderThePixel) {
    auto s = make(32, 0, 4, 3);
    int a = s->registerHitId(11);
    int b = s->registerHitId(22);
    // Row 1: a a b 0
    s->getHitMap().data()[4] = static_cast<uint8_t>(a);
    s->getHitMap().data()[5] = static_cast<uint8_t>(a);
    s->getHitMap().data()[6] = static_cast<uint8_t>(b);
    s->noteHitArea(static_cast<uint8_t>(a), 0, 1, 2, 2);
    s->noteHitArea(static_cast<uint8_t>(b), 2, 1, 3, 2);
    EXPECT_EQ(s->hitTest(11, 0, 1), 1);
    EXPECT_EQ(s->hitTest(11, 1, 1), 1);
    EXPECT_EQ(s->hitTest(11, 2, 1), 0);
    EXPECT_EQ(s->hitTest(22, 2, 1), 1);
    EXPECT_EQ(s->hitTest(22, 3, 1), 0);
    EXPECT_EQ(s->hitTest(33, 0, 1), 0);  // no slot
    // Pixel (3, 1) holds 0 and unused slots have id 0, so a plain comparison would match; id 0
    // must still miss.
    EXPECT_EQ(s->hitTest(0, 3, 1), 0);
    // Each coordinate has to be checked by itself: (-1, 1) and (4, 1) work out to indexes 3 and 8,
    // which lie inside the map but belong to other rows.
    for (auto [x, y] : {std::pair{-1, 1}, {4, 1}, {0, -1}, {0, 3}, {INT32_MIN, INT32_MAX}})
        EXPECT_EQ(s->hitTest(11, x, y), 0) << x << "," << y;

    s->unregisterHitId(11);  // clears the slot's pixels, not the others
    EXPECT_EQ(s->getHitMap().data()[4], 0);
    EXPECT_EQ(s->getHitMap().data()[5], 0);
    EXPECT_EQ(s->getHitMap().data()[6], b);
    // The id gets its old slot back. Had unregistering left the old bytes in the map, the region
    // would count as hit at once, before anything was drawn for it.
    EXPECT_EQ(s->registerHitId(11), a);
    EXPECT_EQ(s->hitTest(11, 0, 1), 0);  // its region must be drawn again

    s->resetHitMap();
    EXPECT_EQ(s->getHitMap().data()[6], 0);
    EXPECT_EQ(s->hitTest(22, 2, 1), 0);
}

// To see whether a call really touches the pointer, the test sets the window's pointer to null
// behind the surface's back: a repeated setButtonCursor(1) must leave it null, while a real change
// overwrites it.
TEST_F(Surface, ButtonCursorSwitchesThePointerOnlyOnChange) {
    auto s = make(32, 0, 4, 4);
    HPOINTER text = WinQuerySysPointer(HWND_DESKTOP, SPTR_TEXT, FALSE);
    HPOINTER arrow = WinQuerySysPointer(HWND_DESKTOP, SPTR_ARROW, FALSE);
    s->setButtonCursor(0);  // not shown: nothing
    EXPECT_EQ(MemScreenCurrentPointer(window), nullptr);
    s->setButtonCursor(1);
    EXPECT_EQ(MemScreenCurrentPointer(window), text);
    EXPECT_EQ(windowBindingOf(*s)->isPointerShown(), 1);
    WinSetPointer(window, nullptr);
    s->setButtonCursor(1);  // already shown: nothing
    EXPECT_EQ(MemScreenCurrentPointer(window), nullptr);
    s->setButtonCursor(0);
    EXPECT_EQ(MemScreenCurrentPointer(window), arrow);
    EXPECT_EQ(windowBindingOf(*s)->isPointerShown(), 0);
    s->setButtonCursor(1);
    s->resetHitMap();  // also restores the arrow
    EXPECT_EQ(MemScreenCurrentPointer(window), arrow);
    EXPECT_EQ(windowBindingOf(*s)->isPointerShown(), 0);
}

// Every byte of a row's pixels gets the background; the padding past the last pixel stays.
TEST_F(Surface, FillBackgroundWritesOnlyThePixelsOfEachRow) {
    struct Case {
        int depth;
        int width;
        std::vector<uint8_t> row;  // expected bytes of one row, 0xAB = untouched
    } cases[] = {
        {8, 5, {0x94, 0x94, 0x94, 0x94, 0x94, 0xAB, 0xAB, 0xAB}},
        {16, 3, {0x10, 0x84, 0x10, 0x84, 0x10, 0x84, 0xAB, 0xAB}},
        {32, 2, {0x80, 0x80, 0x80, 0x00, 0x80, 0x80, 0x80, 0x00}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.depth);
        auto s = make(c.depth, 0, c.width, 3);
        ASSERT_TRUE(s->isValid());
        // Checked first because the byte comparison below relies on the expected row including its
        // padding.
        ASSERT_EQ(static_cast<size_t>(s->getCanvas().rowBytes), c.row.size());
        std::fill_n(s->getCanvas().pixels.get(), s->getCanvas().rowBytes * 3, 0xAB);
        s->setBackgroundColor(rgb(0x80, 0x80, 0x80));
        s->fillBackground();
        for (int y = 0; y < 3; ++y) {
            std::vector<uint8_t> row(
                s->getCanvas().pixels.get() + y * s->getCanvas().rowBytes,
                s->getCanvas().pixels.get() + (y + 1) * s->getCanvas().rowBytes);
            EXPECT_EQ(row, c.row) << "row " << y;
        }
    }
}

// Canvases larger than the fill's first block, packed and padded, every pixel size.
TEST_F(Surface, FillBackgroundCoversEveryPixelOfLargeCanvases) {
    // Padded rows come from 1001 pixels of 2 bytes (2002 rounded up to 2004) and 4099 of 1 byte
    // (rounded up to 4100); the other sizes are packed, so neighbouring rows touch.
    struct Case {
        int width, height, depthBytes;
    } cases[] = {{1920, 7, 4},  {101, 97, 4}, {1001, 13, 2},
                 {1000, 13, 2}, {4099, 5, 1}, {64, 300, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << ", " << c.depthBytes);
        auto sOwner =
            makeScreenSurface(c.width, c.height, c.depthBytes, c.depthBytes == 4 ? FOURCC_RGB4 : 0);
        GraphicSurface &s = *sOwner;
        ASSERT_TRUE(s.isValid());
        size_t bytes = static_cast<size_t>(s.getCanvas().rowBytes) * c.height;
        std::fill_n(s.getCanvas().pixels.get(), bytes, 0xAB);
        s.setBackgroundColor(rgb(0x20, 0x40, 0x60));
        s.fillBackground();
        uint32_t pixel = s.colorToPixel(s.getBackgroundColor());
        // Mismatches are counted and checked once per canvas, so a broken fill gives one failure
        // instead of thousands.
        int wrong = 0;
        for (int y = 0; y < c.height; ++y) {
            const uint8_t *row =
                s.getCanvas().pixels.get() + static_cast<size_t>(y) * s.getCanvas().rowBytes;
            for (int x = 0; x < s.getCanvas().rowBytes; ++x) {
                int i = x / c.depthBytes;
                // Byte k of a pixel is the word shifted right by 8 * k, as the word is stored low
                // byte first. Bytes whose pixel index reaches the width are padding and must keep
                // the 0xAB written before the fill.
                uint8_t want =
                    i < c.width ? static_cast<uint8_t>(pixel >> (8 * (x % c.depthBytes))) : 0xAB;
                wrong += row[x] != want;
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

// Turning blits off does not send a last one: the count stays at 2 through both the switch and the
// flush after it.
TEST_F(Surface, FlushBlitsOnlyWhileEnabled) {
    auto s = make(32, 0, 4, 4);
    s->flush();
    EXPECT_EQ(MemScreenBlitCount(window), 0);  // before setBlitEnabled(1)
    s->setBlitEnabled(1);                      // enabling blits at once
    EXPECT_EQ(MemScreenBlitCount(window), 1);
    s->flush();
    EXPECT_EQ(MemScreenBlitCount(window), 2);
    s->setBlitEnabled(0);
    s->flush();
    EXPECT_EQ(MemScreenBlitCount(window), 2);
}

// What the window shows after a frame: the background plus a few pixels written through
// colorToPixel, read back as RGB, for every screen. Palette and 16-bit screens show the colour
// of the cell the conversion picked, so they may be off by up to the cell size.
TEST_F(Surface, WindowShowsTheCanvasOnEveryScreen) {
    const Color colours[] = {rgb(255, 0, 0),     rgb(0, 255, 0),     rgb(0, 0, 255),
                             rgb(255, 255, 255), rgb(100, 150, 200), rgb(12, 240, 77)};
    for (const Screen &screen : kScreens) {
        SCOPED_TRACE(fourccName(screen.encoding));
        // Seven pixels wide for six colours: row 0 and the last pixel of row 1 keep the
        // background, which shows up a write that runs past its own pixel.
        auto s = make(screen.depth, screen.encoding, 7, 2);
        ASSERT_TRUE(s->isValid());
        s->setBackgroundColor(rgb(0, 0, 0));
        s->fillBackground();
        for (int i = 0; i < 6; ++i) {
            uint32_t pixel = s->colorToPixel(colours[i]);
            uint8_t *p = s->getCanvas().pixels.get() + s->getCanvas().rowBytes +
                         i * s->getCanvas().pixelBytes();  // row 1
            // The store has to be exactly as wide as the pixel; a wider one would run over the
            // pixels to its right.
            if (s->getCanvas().pixelBytes() == 1) *p = static_cast<uint8_t>(pixel);
            if (s->getCanvas().pixelBytes() == 2)
                *reinterpret_cast<uint16_t *>(p) = static_cast<uint16_t>(pixel);
            if (s->getCanvas().pixelBytes() == 4) *reinterpret_cast<uint32_t *>(p) = pixel;
        }
        s->setBlitEnabled(1);
        std::vector<BYTE> shown(7 * 2 * 3);
        ASSERT_EQ(MemScreenReadRGB(window, shown.data()), 1);
        // On the palette screen a red of 100 shares its cell with 96 to 127, so only closeness can
        // be asked for. With 5 bits a cell spans 8 values. At 24 and 32 bits nothing is lost and
        // the match must be exact.
        int tolerance = screen.depth == 8 ? 36 : screen.depth <= 16 ? 8 : 0;
        for (int x = 0; x < 7; ++x)
            EXPECT_EQ(shown[x * 3] + shown[x * 3 + 1] + shown[x * 3 + 2], 0);
        for (int i = 0; i < 6; ++i) {
            // The window is read back as 3 bytes per pixel in R, G, B order without padding, so
            // row 1 starts at pixel 7.
            const BYTE *p = &shown[(7 + i) * 3];
            const Color &c = colours[i];
            EXPECT_LE(std::abs(p[0] - c.red), tolerance) << "red of colour " << i;
            EXPECT_LE(std::abs(p[1] - c.green), tolerance) << "green of colour " << i;
            EXPECT_LE(std::abs(p[2] - c.blue), tolerance) << "blue of colour " << i;
        }
        EXPECT_EQ(shown[13 * 3], 0);  // the untouched last pixel of row 1
    }
}

TEST_F(Surface, ConvertColorTableAppliesTheCxformAndSetsPixels) {
    auto s = make(32, FOURCC_BGR4, 2, 2);
    const Color colours[] = {rgb(10, 20, 30), rgb(200, 100, 0)};
    auto plain = s->convertColorTable(colours, 2, nullptr);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain[0].red, 10);
    EXPECT_EQ(plain[0].pixel, 0x0A141Eu);
    EXPECT_EQ(plain[1].pixel, 0xC86400u);

    // For the first colour, red becomes 10 - 300 = -290, green 20 + 300 is capped at 255 and blue
    // doubles to 60 (0x3C). The entry keeps the negative red; only its pixel is clamped, to
    // 0x00FF3C.
    Cxform cx;
    cx.redAdd = -300;   // negative after the transform: clamped when converted
    cx.blueMul = 2.0f;  // 60 and 0
    cx.greenAdd = 300;  // capped at 255 by the transform
    auto shifted = s->convertColorTable(colours, 2, &cx);
    ASSERT_NE(shifted, nullptr);
    EXPECT_LT(shifted[0].red, 0);
    EXPECT_EQ(shifted[0].green, 255);
    EXPECT_EQ(shifted[0].pixel, 0x00FF3Cu);
    EXPECT_EQ(shifted[1].pixel, 0x00FF00u);

    // A count of zero or less, or no source table, gives null and not an empty table, so callers
    // have to check before indexing.
    EXPECT_EQ(s->convertColorTable(colours, 0, nullptr), nullptr);
    EXPECT_EQ(s->convertColorTable(colours, -1, nullptr), nullptr);
    EXPECT_EQ(s->convertColorTable(nullptr, 2, nullptr), nullptr);
}

TEST_F(Surface, AllocImageUsesTheCanvasPixelSize) {
    for (const Screen &screen : {Screen{8, 0}, Screen{16, 0}, Screen{32, 0}}) {
        SCOPED_TRACE(screen.depth);
        auto s = make(screen.depth, 0, 2, 2);
        auto image = s->allocImage(3, 5);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->width, 3);
        EXPECT_EQ(image->height, 5);
        EXPECT_EQ(image->rowBytes, 3 * s->getCanvas().pixelBytes());  // packed, no row padding
        s->freeImage(std::move(image));
        // Zero and negative sides differ: zero gives a real image with empty rows, while a
        // negative side gives null.
        auto empty = s->allocImage(0, 5);  // a bitmap scaled to nothing
        ASSERT_NE(empty, nullptr);
        EXPECT_EQ(empty->width, 0);
        EXPECT_EQ(empty->rowBytes, 0);
        EXPECT_EQ(s->allocImage(5, -1), nullptr);
        EXPECT_EQ(s->allocImage(-1, 5), nullptr);
        EXPECT_EQ(s->allocImage(limits::kMaxBitmapSide + 1, 1), nullptr);
        // Each side is within its own limit here, so it is the size of the two together that is
        // refused.
        EXPECT_EQ(s->allocImage(limits::kMaxBitmapSide, limits::kMaxBitmapSide), nullptr);
    }
}

TEST_F(Surface, OffscreenDeviceHasACanvasButShowsNothing) {
    auto sOwner = makeScreenSurface(5, 3, 2, FOURCC_R565);
    GraphicSurface &s = *sOwner;
    ASSERT_TRUE(s.isValid());
    // The row rule is the same without a window: 5 * 2 = 10 bytes, rounded up to 12.
    EXPECT_EQ(s.getCanvas().rowBytes, 12);
    EXPECT_EQ(diveInstanceOf(s), nullptr);
    s.setBackgroundColor(rgb(255, 255, 255));
    s.fillBackground();
    EXPECT_EQ(s.getCanvas().pixels[0], 0xFF);
    s.setBlitEnabled(1);
    EXPECT_EQ(s.registerHitId(4), 1);
    // Pixel sizes below 1 or above 4 bytes give an invalid surface, not a null pointer, so isValid
    // can be called on the result directly.
    for (int depthBytes : {0, 5, -1})
        EXPECT_FALSE(makeScreenSurface(5, 3, depthBytes, 0)->isValid());
    EXPECT_FALSE(makeScreenSurface(0, 3, 4, FOURCC_RGB4)->isValid());
    EXPECT_FALSE(makeScreenSurface(limits::kMaxCanvasSide + 1, 3, 4, FOURCC_RGB4)->isValid());
}

}  // namespace
