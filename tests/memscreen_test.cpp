// The memory back end: screen settings, windows, the blitter binding and conversion, pointers,
// palette queries and the clock.
#include "memscreen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "dive.h"
#include "pixelcodec.h"
#include "pmwin.h"

namespace {

// Exercises the DIVE and Presentation Manager calls against a screen that lives in memory, so that
// the effect of a blit can be read back byte by byte. The usual path is to configure the screen,
// create a window, take its presentation space, open a DIVE instance, register an image buffer,
// blit it and inspect the window. That order matters: a window takes its encoding from the screen
// current at its creation, and an instance takes its window from the last WinGetPS before
// DiveOpen. Screen, windows and clock are state shared by the whole process, which is why the
// fixture resets it around each test. The last test needs no screen and compares two routes
// through the pixel converters.
std::string fourccName(FOURCC f) {
    std::string s(4, ' ');
    // The first character sits in the lowest byte, so the shifts run 0, 8, 16, 24; a code of 0
    // gives four NUL characters.
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((f >> (8 * i)) & 0xFF);
    return s;
}

// Resetting before a test shields it from what ran earlier, and resetting after it leaves no
// windows or settings behind for the next one.
class MemScreen : public ::testing::Test {
  protected:
    void SetUp() override { MemScreenReset(); }
    void TearDown() override { MemScreenReset(); }

    // A blitter instance bound to the window through the WinGetPS-before-DiveOpen rule.
    static HDIVE openFor(HWND window) {
        HPS ps = WinGetPS(window);
        HDIVE dive = nullptr;
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot
        // stand in a function that returns one; on failure the handle stays as the call left it.
        EXPECT_EQ(DiveOpen(&dive, FALSE, nullptr), DIVE_SUCCESS);
        WinReleasePS(ps);
        return dive;
    }

    // Gives the window as three bytes per pixel, red first and top row first, whatever encoding
    // the window has. The size is asked for first because MemScreenReadRGB is handed a bare
    // pointer and the vector must already be large enough.
    static std::vector<BYTE> readRGB(HWND window) {
        int w = 0, h = 0;
        MemScreenPixels(window, &w, &h, nullptr, nullptr);
        // The cast makes the whole product a size_t multiplication instead of an int one.
        std::vector<BYTE> rgb(static_cast<size_t>(w) * h * 3);
        EXPECT_EQ(MemScreenReadRGB(window, rgb.data()), 1);
        return rgb;
    }
};

// Returns the record even when the query fails, with the result code handed out through rc,
// because some tests check fields that are filled in alongside an error. formatLength counts
// bytes, not codes.
DIVE_CAPS queryCaps(ULONG *rc, BYTE *formats = nullptr, ULONG formatLength = 0) {
    DIVE_CAPS caps{};
    // The caller has to state the record's size; a shorter one is refused, as
    // QueryCapsChecksItsBuffers shows.
    caps.ulStructLen = sizeof(caps);
    caps.pFormatData = formats;
    caps.ulFormatLength = formatLength;
    *rc = DiveQueryCaps(&caps, DIVE_BUFFER_SCREEN);
    return caps;
}

TEST_F(MemScreen, ConfigureAcceptsTheScreensItCanHaveAndReportsThem) {
    // The rows depend on their order: the three refused ones expect LUT4 because the last accepted
    // row before them set the 4-bit screen. An asked encoding of 0 leaves the choice to the depth,
    // for instance R565 for 16 bits.
    struct Case {
        int depth;
        FOURCC asked;
        int accepted;
        FOURCC reported;  // what DiveQueryCaps then says (the previous screen when refused)
    } cases[] = {
        {8, 0, 1, FOURCC_LUT8},
        {8, FOURCC_LUT8, 1, FOURCC_LUT8},
        {15, 0, 1, FOURCC_R555},
        {16, 0, 1, FOURCC_R565},
        {24, 0, 1, FOURCC_RGB3},
        {24, FOURCC_BGR3, 1, FOURCC_BGR3},
        {32, 0, 1, FOURCC_RGB4},
        {32, FOURCC_BGR4, 1, FOURCC_BGR4},
        {4, 0, 1, FOURCC_LUT4},
        {16, FOURCC_RGB4, 0, FOURCC_LUT4},
        {24, FOURCC_RGB4, 0, FOURCC_LUT4},
        {12, 0, 0, FOURCC_LUT4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.depth << " bits, " << fourccName(c.asked));
        EXPECT_EQ(MemScreenConfigure(c.depth, c.asked), c.accepted);
        ULONG rc = 0;
        DIVE_CAPS caps = queryCaps(&rc);
        ASSERT_EQ(rc, DIVE_SUCCESS);
        EXPECT_EQ(fourccName(caps.fccColorEncoding), fourccName(c.reported));
        // After a refusal the screen still has its former depth, so comparing with the asked one
        // would be wrong.
        if (c.accepted) {
            EXPECT_EQ(caps.ulDepth, static_cast<ULONG>(c.depth));
        }
    }
}

TEST_F(MemScreen, DefaultScreenIs32BitRgb4) {
    ULONG rc = 0;
    DIVE_CAPS caps = queryCaps(&rc);
    ASSERT_EQ(rc, DIVE_SUCCESS);
    EXPECT_EQ(caps.ulDepth, 32u);
    EXPECT_EQ(caps.fccColorEncoding, FOURCC_RGB4);
}

TEST_F(MemScreen, DepthZeroMeansNoScreen) {
    // Depth 0 is a valid setting and so returns 1; it is the later calls that report the absent
    // screen.
    ASSERT_EQ(MemScreenConfigure(0, 0), 1);
    ULONG rc = 0;
    queryCaps(&rc);
    EXPECT_EQ(rc, DIVE_ERR_NO_SCREEN);
    // Starting from a non-null value proves that the failing DiveOpen clears the handle itself.
    HDIVE dive = reinterpret_cast<HDIVE>(1);
    EXPECT_EQ(DiveOpen(&dive, FALSE, nullptr), DIVE_ERR_NO_SCREEN);
    EXPECT_EQ(dive, nullptr);
}

TEST_F(MemScreen, QueryCapsChecksItsBuffers) {
    DIVE_CAPS caps{};
    // One byte short is already too short.
    caps.ulStructLen = sizeof(caps) - 1;
    EXPECT_EQ(DiveQueryCaps(&caps, DIVE_BUFFER_SCREEN), DIVE_ERR_INSUFFICIENT_LENGTH);
    EXPECT_EQ(DiveQueryCaps(nullptr, DIVE_BUFFER_SCREEN), DIVE_ERR_INVALID_ARGUMENT);
    caps.ulStructLen = sizeof(caps);
    EXPECT_EQ(DiveQueryCaps(&caps, 7), DIVE_ERR_INVALID_BUFFER);

    // Eight bytes hold two 4-byte codes, fewer than the screen offers; the call then reports the
    // length it needs, so a caller can ask again with a larger buffer.
    BYTE small[8];
    ULONG rc = 0;
    caps = queryCaps(&rc, small, sizeof(small));
    EXPECT_EQ(rc, DIVE_ERR_INSUFFICIENT_LENGTH);
    EXPECT_EQ(caps.ulFormatLength, caps.ulInputFormats * 4);
    EXPECT_EQ(caps.ulDepth, 32u);  // the screen facts are filled in all the same

    BYTE formats[120];
    caps = queryCaps(&rc, formats, sizeof(formats));
    ASSERT_EQ(rc, DIVE_SUCCESS);
    std::vector<FOURCC> list(caps.ulInputFormats);
    // Copied out because a BYTE array need not be aligned for reading FOURCC values in place.
    std::memcpy(list.data(), formats, list.size() * 4);
    for (FOURCC f : {FOURCC_LUT8, FOURCC_R565, FOURCC_RGB3, FOURCC_RGB4, FOURCC_BGR4})
        EXPECT_NE(std::find(list.begin(), list.end(), f), list.end()) << fourccName(f);
}

TEST_F(MemScreen, WindowsHaveTheirSizeAndUnknownHandlesAreRefused) {
    HWND w = MemScreenCreateWindow(7, 3);
    ASSERT_NE(w, nullptr);
    // The -1 values make sure that the zeros checked below were written by the call.
    RECTL r{-1, -1, -1, -1};
    ASSERT_TRUE(WinQueryWindowRect(w, &r));
    EXPECT_EQ(r.xLeft, 0);
    EXPECT_EQ(r.yBottom, 0);
    EXPECT_EQ(r.xRight, 7);
    EXPECT_EQ(r.yTop, 3);
    int width = 0, height = 0, rowBytes = 0;
    FOURCC enc = 0;
    ASSERT_NE(MemScreenPixels(w, &width, &height, &rowBytes, &enc), nullptr);
    EXPECT_EQ(width, 7);
    EXPECT_EQ(height, 3);
    // 7 pixels of 4 bytes, with no padding at the end of the row.
    EXPECT_EQ(rowBytes, 28);
    EXPECT_EQ(enc, FOURCC_RGB4);
    EXPECT_NE(WinQueryAnchorBlock(w), nullptr);

    // Sizes that must be refused: a negative width, a width of 2097152, and 65536 x 65536, whose
    // pixel count of 2^32 would wrap to 0 in 32 bits.
    EXPECT_EQ(MemScreenCreateWindow(-1, 5), nullptr);
    EXPECT_EQ(MemScreenCreateWindow(1 << 21, 1), nullptr);
    EXPECT_EQ(MemScreenCreateWindow(65536, 65536), nullptr);
    // A window of no size is still a real window with a handle of its own, unlike the refused ones
    // above.
    HWND empty = MemScreenCreateWindow(0, 0);
    ASSERT_NE(empty, nullptr);
    ASSERT_TRUE(WinQueryWindowRect(empty, &r));
    EXPECT_EQ(r.xRight, 0);

    // From here the handle is stale, and each call must notice that instead of reaching the former
    // window.
    MemScreenDestroyWindow(w);
    EXPECT_FALSE(WinQueryWindowRect(w, &r));
    EXPECT_EQ(WinGetPS(w), nullptr);
    EXPECT_EQ(MemScreenPixels(w, nullptr, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(WinQueryAnchorBlock(w), nullptr);
    HWND stranger = reinterpret_cast<HWND>(0x5000);
    EXPECT_FALSE(WinQueryWindowRect(stranger, &r));
    EXPECT_FALSE(WinSetPointer(stranger, nullptr));
    MemScreenDestroyWindow(stranger);  // nothing happens
}

TEST_F(MemScreen, WindowKeepsTheEncodingOfTheScreenItWasMadeOn) {
    ASSERT_EQ(MemScreenConfigure(16, 0), 1);
    HWND w = MemScreenCreateWindow(3, 2);
    // Changing the screen does not convert windows that exist: the first keeps 3 * 2 = 6 bytes a
    // row, while the one made afterwards has 3 * 3 = 9.
    ASSERT_EQ(MemScreenConfigure(24, FOURCC_BGR3), 1);
    int rowBytes = 0;
    FOURCC enc = 0;
    MemScreenPixels(w, nullptr, nullptr, &rowBytes, &enc);
    EXPECT_EQ(enc, FOURCC_R565);
    EXPECT_EQ(rowBytes, 6);
    MemScreenPixels(MemScreenCreateWindow(3, 2), nullptr, nullptr, &rowBytes, &enc);
    EXPECT_EQ(enc, FOURCC_BGR3);
    EXPECT_EQ(rowBytes, 9);
}

// One 2 x 1 RGB4 image (red, then blue) blitted onto a 2 x 1 window of every screen: the
// window's bytes are exactly the screen's encoding of those colours.
TEST_F(MemScreen, BlitWritesTheScreensEncoding) {
    // The expected bytes also give the expected row length. 16-bit words are stored low byte
    // first: red in R565 is 31 << 11 = 0xF800, hence 0x00, 0xF8, and in R555 it is 31 << 10 =
    // 0x7C00.
    struct Case {
        int depth;
        FOURCC encoding;
        std::vector<BYTE> bytes;
    } cases[] = {
        {8, FOURCC_LUT8, {0xE0, 0x07}},
        {15, FOURCC_R555, {0x00, 0x7C, 0x1F, 0x00}},
        {16, FOURCC_R565, {0x00, 0xF8, 0x1F, 0x00}},
        {24, FOURCC_RGB3, {255, 0, 0, 0, 0, 255}},
        {24, FOURCC_BGR3, {0, 0, 255, 255, 0, 0}},
        {32, FOURCC_RGB4, {255, 0, 0, 0, 0, 0, 255, 0}},
        {32, FOURCC_BGR4, {0, 0, 255, 0, 255, 0, 0, 0}},
    };
    BYTE image[8] = {255, 0, 0, 0, /* blue: */ 0, 0, 255, 0};
    for (const Case &c : cases) {
        SCOPED_TRACE(fourccName(c.encoding));
        ASSERT_EQ(MemScreenConfigure(c.depth, c.encoding), 1);
        HWND w = MemScreenCreateWindow(2, 1);
        HDIVE dive = openFor(w);
        ULONG buffer = 0;
        ASSERT_EQ(DiveAllocImageBuffer(dive, &buffer, FOURCC_RGB4, 2, 1, 8, image), DIVE_SUCCESS);
        ASSERT_EQ(DiveBlitImage(dive, buffer, DIVE_BUFFER_SCREEN), DIVE_SUCCESS);
        int rowBytes = 0;
        const BYTE *pixels = MemScreenPixels(w, nullptr, nullptr, &rowBytes, nullptr);
        ASSERT_EQ(static_cast<size_t>(rowBytes), c.bytes.size());
        EXPECT_EQ(std::vector<BYTE>(pixels, pixels + rowBytes), c.bytes);
        // The count belongs to the window, and each round makes a new one, so it is 1 every time.
        EXPECT_EQ(MemScreenBlitCount(w), 1);
        DiveClose(dive);
    }
}

// Every image encoding onto every screen: colours whose channels are 0 or 255 survive every
// conversion exactly, so the read-back equals them.
TEST_F(MemScreen, BlitConvertsEveryImageEncodingForEveryScreen) {
    struct Format {
        FOURCC encoding;
        int bytes;
    };
    const Format images[] = {{FOURCC_LUT8, 1}, {FOURCC_R555, 2}, {FOURCC_R565, 2}, {FOURCC_RGB3, 3},
                             {FOURCC_BGR3, 3}, {FOURCC_RGB4, 4}, {FOURCC_BGR4, 4}};
    const struct {
        int depth;
        FOURCC encoding;
    } screens[] = {{8, FOURCC_LUT8},  {15, FOURCC_R555}, {16, FOURCC_R565}, {24, FOURCC_RGB3},
                   {24, FOURCC_BGR3}, {32, FOURCC_RGB4}, {32, FOURCC_BGR4}};
    // Black, white, red, green, blue, yellow, cyan, magenta.
    const BYTE colours[8][3] = {{0, 0, 0},   {255, 255, 255}, {255, 0, 0},   {0, 255, 0},
                                {0, 0, 255}, {255, 255, 0},   {0, 255, 255}, {255, 0, 255}};
    // Written out separately from the library's converters so that a mistake there cannot cancel
    // itself out here. It writes one pixel and leaves the fourth byte of the 4-byte formats alone.
    auto encode = [](FOURCC f, const BYTE *c, BYTE *p) {
        unsigned r = c[0], g = c[1], b = c[2];
        unsigned w565 = (r >> 3) << 11 | (g >> 2) << 5 | b >> 3;
        unsigned w555 = (r >> 3) << 10 | (g >> 3) << 5 | b >> 3;
        switch (f) {
            case FOURCC_LUT8:
                // Three bits of red on top, two of green, three of blue: pure green is 3 << 3 =
                // 0x18 and white is 0xFF.
                p[0] = static_cast<BYTE>((r >> 5) << 5 | (g >> 6) << 3 | b >> 5);
                break;
            case FOURCC_R555:
                p[0] = w555 & 0xFF;
                p[1] = w555 >> 8;
                break;
            case FOURCC_R565:
                p[0] = w565 & 0xFF;
                p[1] = w565 >> 8;
                break;
            case FOURCC_RGB3:
            case FOURCC_RGB4:
                p[0] = r;
                p[1] = g;
                p[2] = b;
                break;
            // Reached by BGR3 and BGR4, the two formats in the list not named above.
            default:
                p[0] = b;
                p[1] = g;
                p[2] = r;
                break;
        }
    };
    for (const auto &screen : screens) {
        ASSERT_EQ(MemScreenConfigure(screen.depth, screen.encoding), 1);
        for (const Format &image : images) {
            SCOPED_TRACE(fourccName(image.encoding) + " onto " + fourccName(screen.encoding));
            // The 0xEE filling stays in the unused fourth byte of RGB4 and BGR4 pixels, so a
            // conversion that let it leak into a colour would fail.
            std::vector<BYTE> pixels(8 * image.bytes, 0xEE);
            for (int i = 0; i < 8; ++i)
                encode(image.encoding, colours[i], &pixels[i * image.bytes]);
            HWND w = MemScreenCreateWindow(8, 1);
            HDIVE dive = openFor(w);
            ULONG buffer = 0;
            ASSERT_EQ(DiveAllocImageBuffer(dive, &buffer, image.encoding, 8, 1, 8 * image.bytes,
                                           pixels.data()),
                      DIVE_SUCCESS);
            ASSERT_EQ(DiveBlitImage(dive, buffer, DIVE_BUFFER_SCREEN), DIVE_SUCCESS);
            std::vector<BYTE> rgb = readRGB(w);
            // The colour table is 8 * 3 contiguous bytes in the layout readRGB returns, so it
            // serves directly as the expected result.
            EXPECT_EQ(rgb, std::vector<BYTE>(&colours[0][0], &colours[0][0] + 24));
            DiveClose(dive);
            MemScreenDestroyWindow(w);
        }
    }
}

TEST_F(MemScreen, ReadBackWidensShortChannelsToTheFullRange) {
    ASSERT_EQ(MemScreenConfigure(16, 0), 1);
    HWND w = MemScreenCreateWindow(1, 1);
    HDIVE dive = openFor(w);
    // R565 word 0x0821: red 1, green 1, blue 1 (of 31, 63, 31).
    BYTE image[2] = {0x21, 0x08};
    ULONG buffer = 0;
    ASSERT_EQ(DiveAllocImageBuffer(dive, &buffer, FOURCC_R565, 1, 1, 2, image), DIVE_SUCCESS);
    ASSERT_EQ(DiveBlitImage(dive, buffer, DIVE_BUFFER_SCREEN), DIVE_SUCCESS);
    // One step of 31 is 255 / 31, about 8.2, and one step of 63 is 255 / 63, about 4.05; hence 8
    // for red and blue but 4 for green.
    EXPECT_EQ(readRGB(w), (std::vector<BYTE>{8, 4, 8}));
}

TEST_F(MemScreen, BlitDrawsTheCallersMemoryAsItIsAtBlitTime) {
    HWND w = MemScreenCreateWindow(1, 1);
    HDIVE dive = openFor(w);
    BYTE image[4] = {1, 2, 3, 0};
    ULONG buffer = 0;
    // The buffer refers to the caller's array, so that array has to stay alive for as long as the
    // buffer may be blitted.
    ASSERT_EQ(DiveAllocImageBuffer(dive, &buffer, FOURCC_RGB4, 1, 1, 4, image), DIVE_SUCCESS);
    image[0] = 200;  // registered, not copied
    DiveBlitImage(dive, buffer, DIVE_BUFFER_SCREEN);
    EXPECT_EQ(readRGB(w), (std::vector<BYTE>{200, 2, 3}));
}

TEST_F(MemScreen, InstanceBlitsToTheWindowWhosePsCameLastBeforeOpen) {
    HWND a = MemScreenCreateWindow(1, 1);
    HWND b = MemScreenCreateWindow(1, 1);
    HPS psA = WinGetPS(a);
    // Both presentation spaces are open at DiveOpen; the later one, of window b, decides.
    HPS psB = WinGetPS(b);
    HDIVE dive = nullptr;
    void *frameBuffer = nullptr;
    ASSERT_EQ(DiveOpen(&dive, FALSE, &frameBuffer), DIVE_SUCCESS);
    // The frame buffer handed out is the bound window's own pixel memory, which gives a second
    // proof of the binding.
    EXPECT_EQ(frameBuffer, MemScreenPixels(b, nullptr, nullptr, nullptr, nullptr));
    WinReleasePS(psB);
    WinGetPS(a);  // after DiveOpen: does not move the binding
    WinReleasePS(psA);

    BYTE image[4] = {9, 9, 9, 0};
    ULONG buffer = 0;
    ASSERT_EQ(DiveAllocImageBuffer(dive, &buffer, FOURCC_RGB4, 1, 1, 4, image), DIVE_SUCCESS);
    ASSERT_EQ(DiveBlitImage(dive, buffer, DIVE_BUFFER_SCREEN), DIVE_SUCCESS);
    EXPECT_EQ(MemScreenBlitCount(a), 0);
    EXPECT_EQ(MemScreenBlitCount(b), 1);

    // A setup naming a window moves the binding.
    SETUP_BLITTER setup{};
    // The full length tells the call that the hwndTarget field is present and may be read.
    setup.ulStructLen = sizeof(setup);
    setup.ulNumDstRects = DIVE_FULLY_VISIBLE;
    setup.hwndTarget = a;
    ASSERT_EQ(DiveSetupBlitter(dive, &setup), DIVE_SUCCESS);
    DiveBlitImage(dive, buffer, DIVE_BUFFER_SCREEN);
    EXPECT_EQ(MemScreenBlitCount(a), 1);
    EXPECT_EQ(MemScreenBlitCount(b), 1);

    // A shorter record (as the plug-in's 68 bytes) never reads the target field.
    setup.ulStructLen = 68;
    setup.hwndTarget = b;
    ASSERT_EQ(DiveSetupBlitter(dive, &setup), DIVE_SUCCESS);
    DiveBlitImage(dive, buffer, DIVE_BUFFER_SCREEN);
    // The count of a rises from 1 to 2 although the record names b: the instance stays with its
    // earlier target.
    EXPECT_EQ(MemScreenBlitCount(a), 2);

    setup.ulStructLen = sizeof(setup);
    // Once the length covers the target field, a handle that belongs to no window is an error.
    setup.hwndTarget = reinterpret_cast<HWND>(0x5000);
    EXPECT_EQ(DiveSetupBlitter(dive, &setup), DIVE_ERR_INVALID_ARGUMENT);
}

TEST_F(MemScreen, InstanceWithoutAWindowCannotBlit) {
    HDIVE screenless = nullptr;
    ASSERT_EQ(DiveOpen(&screenless, FALSE, nullptr), DIVE_SUCCESS);  // no PS was ever taken
    HWND w = MemScreenCreateWindow(1, 1);
    // A presentation space is taken first so that only the TRUE passed to DiveOpen can explain why
    // this instance has no window.
    WinReleasePS(WinGetPS(w));
    HDIVE offscreen = nullptr;
    ASSERT_EQ(DiveOpen(&offscreen, TRUE, nullptr), DIVE_SUCCESS);
    BYTE image[4] = {};
    // Registering an image works for both instances; only blitting needs a window.
    for (HDIVE dive : {screenless, offscreen}) {
        ULONG buffer = 0;
        ASSERT_EQ(DiveAllocImageBuffer(dive, &buffer, FOURCC_RGB4, 1, 1, 4, image), DIVE_SUCCESS);
        EXPECT_EQ(DiveBlitImage(dive, buffer, DIVE_BUFFER_SCREEN), DIVE_ERR_NO_SCREEN);
    }
    EXPECT_EQ(MemScreenBlitCount(w), 0);
}

TEST_F(MemScreen, DestroyedWindowLeavesItsInstanceWithoutAScreen) {
    HWND w = MemScreenCreateWindow(2, 2);
    HPS ps = WinGetPS(w);
    HDIVE dive = nullptr;
    ASSERT_EQ(DiveOpen(&dive, FALSE, nullptr), DIVE_SUCCESS);
    BYTE image[16] = {};
    ULONG buffer = 0;
    ASSERT_EQ(DiveAllocImageBuffer(dive, &buffer, FOURCC_RGB4, 2, 2, 8, image), DIVE_SUCCESS);
    MemScreenDestroyWindow(w);
    // The instance itself outlives its window: the error is the missing screen, not an invalid
    // instance.
    EXPECT_EQ(DiveBlitImage(dive, buffer, DIVE_BUFFER_SCREEN), DIVE_ERR_NO_SCREEN);
    EXPECT_FALSE(WinReleasePS(ps));  // went with the window
    // Colour 0 is black and would have an index on a live presentation space, so -1 here stands
    // for the dead handle.
    EXPECT_EQ(GpiQueryColorIndex(ps, 0, 0), -1);
}

TEST_F(MemScreen, SetupWithoutRecordStopsBlittingUntilTheNextSetup) {
    HWND w = MemScreenCreateWindow(1, 1);
    HDIVE dive = openFor(w);
    BYTE image[4] = {};
    ULONG buffer = 0;
    ASSERT_EQ(DiveAllocImageBuffer(dive, &buffer, FOURCC_RGB4, 1, 1, 4, image), DIVE_SUCCESS);
    // A null record is accepted and switches blitting off. This differs from never calling setup
    // at all, since a freshly opened instance can blit at once.
    ASSERT_EQ(DiveSetupBlitter(dive, nullptr), DIVE_SUCCESS);
    EXPECT_EQ(DiveBlitImage(dive, buffer, DIVE_BUFFER_SCREEN), DIVE_ERR_BLITTER_NOT_SETUP);
    EXPECT_EQ(MemScreenBlitCount(w), 0);
    SETUP_BLITTER setup{};
    // 68 bytes leave out the target window, so the blits resume on the window bound at open.
    setup.ulStructLen = 68;
    setup.ulNumDstRects = DIVE_FULLY_VISIBLE;
    ASSERT_EQ(DiveSetupBlitter(dive, &setup), DIVE_SUCCESS);
    EXPECT_EQ(DiveBlitImage(dive, buffer, DIVE_BUFFER_SCREEN), DIVE_SUCCESS);
    EXPECT_EQ(MemScreenBlitCount(w), 1);
}

// A 4 x 4 window; visible rectangles count from the bottom-left corner with exclusive right and
// top edges, image rows from the top.
TEST_F(MemScreen, BlitIsClippedToTheVisibleRectangles) {
    HWND w = MemScreenCreateWindow(4, 4);
    HDIVE dive = openFor(w);
    // All bytes are 255, so any pixel the blit reaches shows as non-zero against the black window.
    std::vector<BYTE> image(4 * 4 * 4, 255);
    ULONG buffer = 0;
    ASSERT_EQ(DiveAllocImageBuffer(dive, &buffer, FOURCC_RGB4, 4, 4, 16, image.data()),
              DIVE_SUCCESS);
    // Flipped into top-first rows, the first rectangle covers columns 0 and 1 of the last row, and
    // the second is cut down to column 3 of the first row.
    RECTL rects[2] = {
        {0, 0, 2, 1},    // bottom row, two left columns
        {3, 3, 10, 10},  // top-right pixel, reaching past the window
    };
    SETUP_BLITTER setup{};
    setup.ulStructLen = sizeof(setup);
    setup.ulNumDstRects = 2;
    setup.pVisDstRects = rects;
    ASSERT_EQ(DiveSetupBlitter(dive, &setup), DIVE_SUCCESS);
    rects[0] = RECTL{0, 0, 4, 4};  // the setup keeps its own copy
    ASSERT_EQ(DiveBlitImage(dive, buffer, DIVE_BUFFER_SCREEN), DIVE_SUCCESS);
    std::vector<BYTE> rgb = readRGB(w);
    std::string shown;
    for (int i = 0; i < 16; ++i) shown += rgb[i * 3] ? '#' : '.';
    EXPECT_EQ(shown,
              "...#"
              "...."
              "...."
              "##..");

    // A count of 0 means that no part is visible, whereas DIVE_FULLY_VISIBLE means no clipping.
    setup.ulNumDstRects = 0;  // nothing visible
    ASSERT_EQ(DiveSetupBlitter(dive, &setup), DIVE_SUCCESS);
    // The old window still holds the pixels drawn above, so a new black one is needed to show that
    // nothing gets drawn. The instance lost its window with the destruction and is bound again
    // through hwndTarget.
    MemScreenDestroyWindow(w);
    w = MemScreenCreateWindow(4, 4);
    setup.hwndTarget = w;
    ASSERT_EQ(DiveSetupBlitter(dive, &setup), DIVE_SUCCESS);
    // Drawing nothing still counts as success.
    ASSERT_EQ(DiveBlitImage(dive, buffer, DIVE_BUFFER_SCREEN), DIVE_SUCCESS);
    EXPECT_EQ(readRGB(w), std::vector<BYTE>(48, 0));

    // Three rectangles are announced without an array to read them from.
    setup.ulNumDstRects = 3;
    setup.pVisDstRects = nullptr;
    EXPECT_EQ(DiveSetupBlitter(dive, &setup), DIVE_ERR_INVALID_ARGUMENT);
    // The array holds two rectangles; a count this large must be refused before anything is read
    // or allocated for it.
    setup.ulNumDstRects = 1u << 30;
    setup.pVisDstRects = rects;
    EXPECT_EQ(DiveSetupBlitter(dive, &setup), DIVE_ERR_INVALID_ARGUMENT);
}

TEST_F(MemScreen, BlitCopiesTheOverlapOfImageAndWindow) {
    HWND w = MemScreenCreateWindow(3, 2);
    HDIVE dive = openFor(w);
    // 2 x 3 image, rows padded to 12 bytes: pixel values 10 * row + column in the red byte.
    std::vector<BYTE> image(12 * 3, 0);
    // The + 1 keeps every image pixel different from 0, the value of window pixels that were not
    // touched.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 2; ++x) image[y * 12 + x * 4] = static_cast<BYTE>(10 * y + x + 1);
    ULONG buffer = 0;
    ASSERT_EQ(DiveAllocImageBuffer(dive, &buffer, FOURCC_RGB4, 2, 3, 12, image.data()),
              DIVE_SUCCESS);
    ASSERT_EQ(DiveBlitImage(dive, buffer, DIVE_BUFFER_SCREEN), DIVE_SUCCESS);
    std::vector<BYTE> rgb = readRGB(w);
    std::vector<int> reds;
    for (int i = 0; i < 6; ++i) reds.push_back(rgb[i * 3]);
    // Image and window are aligned at the top-left corner. The overlap is 2 x 2: the image's third
    // row (21, 22) is dropped, and the window's third column stays 0. A copy that ignored the
    // 12-byte row length would get the second row wrong.
    EXPECT_EQ(reds, (std::vector<int>{1, 2, 0, 11, 12, 0}));
}

TEST_F(MemScreen, ImageBuffersAndInstancesAreChecked) {
    HWND w = MemScreenCreateWindow(2, 2);
    HDIVE dive = openFor(w);
    BYTE image[16] = {};
    ULONG buffer = 0;
    // Two pixels of 4 bytes need 8 bytes a row, so 7 is one too few.
    EXPECT_EQ(DiveAllocImageBuffer(dive, &buffer, FOURCC_RGB4, 2, 2, 7, image),
              DIVE_ERR_INVALID_ARGUMENT);  // rows shorter than the pixels
    EXPECT_EQ(DiveAllocImageBuffer(dive, &buffer, FOURCC_RGB4, 2, 2, 8, nullptr),
              DIVE_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(DiveAllocImageBuffer(dive, &buffer, SWF_FOURCC('Y', 'U', 'V', '9'), 2, 2, 8, image),
              DIVE_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(DiveAllocImageBuffer(dive, &buffer, FOURCC_RGB4, 0, 2, 8, image),
              DIVE_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(DiveAllocImageBuffer(dive, nullptr, FOURCC_RGB4, 2, 2, 8, image),
              DIVE_ERR_INVALID_ARGUMENT);

    ULONG first = 0, second = 0;
    ASSERT_EQ(DiveAllocImageBuffer(dive, &first, FOURCC_RGB4, 2, 2, 8, image), DIVE_SUCCESS);
    ASSERT_EQ(DiveAllocImageBuffer(dive, &second, FOURCC_RGB4, 2, 2, 8, image), DIVE_SUCCESS);
    EXPECT_NE(first, DIVE_BUFFER_SCREEN);
    EXPECT_NE(first, second);
    // The destination must be the screen; 5 does not name it.
    EXPECT_EQ(DiveBlitImage(dive, first, 5), DIVE_ERR_INVALID_BUFFER);
    // A freed number is refused from then on, both for a second free and for a blit, while the
    // other buffer goes on working.
    EXPECT_EQ(DiveFreeImageBuffer(dive, first), DIVE_SUCCESS);
    EXPECT_EQ(DiveFreeImageBuffer(dive, first), DIVE_ERR_INVALID_BUFFER);
    EXPECT_EQ(DiveBlitImage(dive, first, DIVE_BUFFER_SCREEN), DIVE_ERR_INVALID_BUFFER);
    EXPECT_EQ(DiveBlitImage(dive, second, DIVE_BUFFER_SCREEN), DIVE_SUCCESS);

    EXPECT_EQ(DiveClose(dive), DIVE_SUCCESS);
    // The closed handle is recognised as stale by each of the calls below, even by a setup with no
    // record.
    EXPECT_EQ(DiveClose(dive), DIVE_ERR_INVALID_INSTANCE);
    EXPECT_EQ(DiveBlitImage(dive, second, DIVE_BUFFER_SCREEN), DIVE_ERR_INVALID_INSTANCE);
    EXPECT_EQ(DiveSetupBlitter(dive, nullptr), DIVE_ERR_INVALID_INSTANCE);
    EXPECT_EQ(DiveAllocImageBuffer(nullptr, &buffer, FOURCC_RGB4, 2, 2, 8, image),
              DIVE_ERR_INVALID_INSTANCE);
    EXPECT_EQ(DiveOpen(nullptr, FALSE, nullptr), DIVE_ERR_INVALID_ARGUMENT);
}

TEST_F(MemScreen, Lut4ScreenCannotBeBlittedTo) {
    ASSERT_EQ(MemScreenConfigure(4, 0), 1);
    HWND w = MemScreenCreateWindow(1, 1);
    // Window, instance and image buffer can all be had on a 4-bit screen; the blit is where it is
    // refused, and the window stays black.
    HDIVE dive = openFor(w);
    BYTE image[4] = {255, 255, 255, 0};
    ULONG buffer = 0;
    ASSERT_EQ(DiveAllocImageBuffer(dive, &buffer, FOURCC_RGB4, 1, 1, 4, image), DIVE_SUCCESS);
    EXPECT_EQ(DiveBlitImage(dive, buffer, DIVE_BUFFER_SCREEN), DIVE_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(MemScreenBlitCount(w), 0);
    EXPECT_EQ(readRGB(w), (std::vector<BYTE>{0, 0, 0}));
}

TEST_F(MemScreen, SystemPointersAreDistinctAndTheWindowRemembersItsPointer) {
    HPOINTER arrow = WinQuerySysPointer(HWND_DESKTOP, SPTR_ARROW, FALSE);
    HPOINTER text = WinQuerySysPointer(HWND_DESKTOP, SPTR_TEXT, TRUE);
    ASSERT_NE(arrow, nullptr);
    ASSERT_NE(text, nullptr);
    EXPECT_NE(arrow, text);
    // The copy flag makes no difference to the handle: asking with TRUE and with FALSE gives the
    // same pointer.
    EXPECT_EQ(text, WinQuerySysPointer(HWND_DESKTOP, SPTR_TEXT, FALSE));
    EXPECT_EQ(WinQuerySysPointer(HWND_DESKTOP, 0, FALSE), nullptr);
    EXPECT_EQ(WinQuerySysPointer(HWND_DESKTOP, -3, FALSE), nullptr);

    HWND w = MemScreenCreateWindow(1, 1);
    EXPECT_EQ(MemScreenCurrentPointer(w), nullptr);
    EXPECT_TRUE(WinSetPointer(w, text));
    EXPECT_EQ(MemScreenCurrentPointer(w), text);
    EXPECT_TRUE(WinSetPointer(w, arrow));
    EXPECT_EQ(MemScreenCurrentPointer(w), arrow);
    // The desktop handle is accepted too, although MemScreenCreateWindow did not make it.
    EXPECT_TRUE(WinSetPointer(HWND_DESKTOP, text));
}

TEST_F(MemScreen, PaletteQueriesAnswerWithTheScreensPalette) {
    ASSERT_EQ(MemScreenConfigure(8, 0), 1);
    HWND w = MemScreenCreateWindow(1, 1);
    HPS ps = WinGetPS(w);
    ASSERT_NE(ps, nullptr);
    // The round trip can hold for each index only if the 256 colours are all different, since two
    // equal ones would come back as the same index.
    for (LONG index = 0; index < 256; ++index) {
        LONG rgb = GpiQueryRGBColor(ps, LCOLOPT_REALIZED, index);
        ASSERT_GE(rgb, 0);
        ASSERT_EQ(GpiQueryColorIndex(ps, 0, rgb), index) << index;
    }
    EXPECT_EQ(GpiQueryRGBColor(ps, LCOLOPT_REALIZED, 0xE0), 0xFF0000);
    EXPECT_EQ(GpiQueryRGBColor(ps, LCOLOPT_REALIZED, 0x18), 0x00FF00);
    // 0x49 is 010 01 001 in bits. The levels widen by truncation: 2 * 255 / 7 = 72 (0x48), 255 / 3
    // = 85 (0x55) and 255 / 7 = 36 (0x24).
    EXPECT_EQ(GpiQueryRGBColor(ps, LCOLOPT_REALIZED, 0x49), 0x485524);  // levels 2, 1, 1
    // 127 lies 18 away from both level 3 (109) and level 4 (145) of red and blue, and the lower
    // level is the expected answer. Green is nearer to 85 than to 170. The index is 3 << 5 | 1 <<
    // 3 | 3 = 0x6B.
    EXPECT_EQ(GpiQueryColorIndex(ps, 0, 0x7F7F7F), 0x6B);               // nearest: 3, 1, 3
    // 256 is one past the last index, and 0x1000000 below is one past the largest 24-bit colour.
    EXPECT_EQ(GpiQueryRGBColor(ps, 0, 256), -1);
    EXPECT_EQ(GpiQueryColorIndex(ps, 0, 0x1000000), -1);
    EXPECT_TRUE(WinReleasePS(ps));
    EXPECT_FALSE(WinReleasePS(ps));
    EXPECT_EQ(GpiQueryRGBColor(ps, 0, 1), -1);
}

TEST_F(MemScreen, ManualClockStandsStillUntilMoved) {
    HAB hab = WinQueryAnchorBlock(MemScreenCreateWindow(1, 1));
    MemScreenSetClock(1000);
    EXPECT_EQ(WinGetCurrentTime(hab), 1000u);
    EXPECT_EQ(WinGetCurrentTime(hab), 1000u);
    MemScreenAdvanceClock(83);
    EXPECT_EQ(WinGetCurrentTime(hab), 1083u);
    MemScreenSetClock(0xFFFFFFF0u);
    // 0xFFFFFFF0 + 0x20 = 0x100000010, of which 32 bits keep 0x10.
    MemScreenAdvanceClock(0x20);
    EXPECT_EQ(WinGetCurrentTime(hab), 0x10u);  // wraps like the 32-bit counter it stands for
    MemScreenRealClock();
    ULONG a = WinGetCurrentTime(hab);
    ULONG b = WinGetCurrentTime(hab);
    // Less or equal, because both readings may fall within the same tick.
    EXPECT_LE(a, b);
}

// The plug-in blits from its player thread while the window thread changes the setup.
TEST_F(MemScreen, BlitsAndSetupsFromTwoThreads) {
    HWND w = MemScreenCreateWindow(64, 64);
    HDIVE dive = openFor(w);
    std::vector<BYTE> image(64 * 64 * 4, 7);
    ULONG buffer = 0;
    ASSERT_EQ(DiveAllocImageBuffer(dive, &buffer, FOURCC_RGB4, 64, 64, 256, image.data()),
              DIVE_SUCCESS);
    std::atomic<int> done{0};
    std::thread setups([&] {
        RECTL rect{0, 0, 32, 32};
        SETUP_BLITTER setup{};
        setup.ulStructLen = sizeof(setup);
        // Every third setup has no record and so switches blitting off; the others alternate
        // between no clipping and one quarter of the window.
        for (int i = 0; i < 500; ++i) {
            setup.ulNumDstRects = i % 2 ? 1 : DIVE_FULLY_VISIBLE;
            setup.pVisDstRects = &rect;
            DiveSetupBlitter(dive, i % 3 ? &setup : nullptr);
        }
        // The loop's last record is set once more, so the blitter ends in a usable state.
        DiveSetupBlitter(dive, &setup);
        done = 1;
    });
    // How many blits succeed depends on how the threads interleave, so no fixed number is
    // expected.
    int succeeded = 0;
    for (int i = 0; i < 500; ++i)
        if (DiveBlitImage(dive, buffer, DIVE_BUFFER_SCREEN) == DIVE_SUCCESS) ++succeeded;
    // The counts are compared only after the other thread has ended.
    setups.join();
    EXPECT_EQ(done.load(), 1);
    // Each successful blit must be counted exactly once and a refused one not at all; a lost
    // update would make the two numbers differ.
    EXPECT_EQ(MemScreenBlitCount(w), succeeded);
}

// The word-shift conversion against the one through 8-bit channels, for every 5-6-5 word.
TEST(PixelCodec, FastR565ToR555MatchesTheChannelPath) {
    // An unsigned int counter, because a 16-bit one would wrap to 0 before reaching 65536 and
    // never end the loop.
    for (unsigned w = 0; w < 65536; ++w) {
        BYTE src[2] = {static_cast<BYTE>(w), static_cast<BYTE>(w >> 8)};
        BYTE fast[2], reference[2];
        // The converter is looked up by source and destination encoding and then called with
        // source, destination and pixel count.
        pixelcodec::converter(FOURCC_R565, FOURCC_R555)(src, fast, 1);
        // The slow route widens to 8-bit channels and narrows again. Red and blue keep their 5
        // bits while green loses its lowest: 0xF800 becomes 0x7C00, and 0x0020 becomes 0.
        pixelcodec::R555::encode(reference, pixelcodec::R565::decode(src));
        ASSERT_EQ(fast[0] | fast[1] << 8, reference[0] | reference[1] << 8) << "word " << w;
    }
}

}  // namespace
