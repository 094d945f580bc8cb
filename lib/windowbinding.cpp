// The window adapter: opening the screen and the blitter for a window, the image buffer, the
// blit and the pointer switch; the surfaces for a window or a screen's format; the window calls
// of the engine interface and the window's clock.
#include "windowbinding.h"

#include "canvas.h"
#include "flashmovie.h"
#include "flashwindow.h"
#include "movielimits.h"
#include "program.h"

// Safe to run after a failed open() or attach(), since release() clears each handle it gives back.
WindowBinding::~WindowBinding() {
    release();
}

// Acquires the presentation space and then the blitter instance, and each failure after that point
// hands back what was already taken. The presentation space stays open on success because
// queryPalette() needs it; attach() gives it up.
bool WindowBinding::open(HWND w, Screen &screen) {
    DIVE_CAPS caps{};
    BYTE formats[120];
    caps.ulStructLen = sizeof(caps);
    caps.ulFormatLength = sizeof(formats);
    caps.pFormatData = formats;
    if (DiveQueryCaps(&caps, DIVE_BUFFER_SCREEN) != DIVE_SUCCESS) return false;
    // Adding one before dividing lets a 15-bit screen count as two bytes: 16 / 8 = 2, while depth
    // 16 also gives 2, 24 gives 3 and 32 gives 4.
    screen.depthBytes = (int64_t{caps.ulDepth} + 1) / 8;
    screen.encoding = caps.fccColorEncoding;

    window = w;
    presentationSpace = WinGetPS(w);
    if (!presentationSpace) {
        release();  // a window the screen does not know
        return false;
    }
    if (DiveOpen(&diveInstance, FALSE, &frameBufferAddress) != DIVE_SUCCESS) {
        // Cleared so that release() does not close an instance that was never opened.
        diveInstance = nullptr;
        release();
        return false;
    }
    RECTL rect{};
    if (!WinQueryWindowRect(w, &rect)) {
        release();
        return false;
    }
    // A window rectangle is given in the window's own coordinates with its origin at the lower
    // left, so the right and top edges are the size.
    screen.width = rect.xRight;
    screen.height = rect.yTop;
    return true;
}

// Every 3-3-2 cell asks the screen which colour it would really show for the cell's colour and
// stores that colour's own 3-3-2 code, which the screen's palette shows as that colour. All 256
// cells are asked: the conversion indexes every one of them.
void WindowBinding::queryPalette(uint8_t *table) const {
    // The cell index holds red in its top three bits, green in the next two and blue in the low
    // three. Cell 232 is r = 7, g = 1, b = 0 and asks for 0xFF5500; if the screen shows 0xC08000
    // instead, the cell stores 6 << 5 | 2 << 3 = 208.
    for (int r = 0; r < 8; ++r) {
        for (int g = 0; g < 4; ++g) {
            for (int b = 0; b < 8; ++b) {
                int cell = r << 5 | g << 3 | b;
                LONG wanted = (r * 255 / 7) << 16 | (g * 255 / 3) << 8 | (b * 255 / 7);
                LONG index = GpiQueryColorIndex(presentationSpace, 0, wanted);
                // When either query fails, the cell keeps the value the table already had.
                if (index < 0) continue;
                LONG shown = GpiQueryRGBColor(presentationSpace, LCOLOPT_REALIZED, index);
                if (shown < 0) continue;
                uint32_t red = (shown >> 16) & 0xFF, green = (shown >> 8) & 0xFF,
                         blue = shown & 0xFF;
                table[cell] = static_cast<uint8_t>((red >> 5) << 5 | (green >> 6) << 3 | blue >> 5);
            }
        }
    }
}

// Associates the image buffer with the canvas's own pixels instead of copying them, so the canvas
// memory must stay in place for as long as the buffer exists. Call it after open() and after any
// queryPalette().
bool WindowBinding::attach(const Canvas &canvas, FOURCC shownAs) {
    encoding = shownAs;
    if (DiveAllocImageBuffer(diveInstance, &imageBuffer, encoding, canvas.width, canvas.height,
                             canvas.rowBytes, canvas.pixels.get()) != DIVE_SUCCESS) {
        // Keeps release() from freeing a buffer that was not allocated.
        imageBuffer = 0;
        release();
        return false;
    }
    buttonPointer = WinQuerySysPointer(HWND_DESKTOP, SPTR_TEXT, TRUE);
    pointerShown = 0;
    WinReleasePS(presentationSpace);
    presentationSpace = nullptr;
    return true;
}

// The image buffer belongs to the blitter instance, so it is freed before the instance is closed.
// Resetting the fields makes a second call do nothing.
void WindowBinding::release() {
    if (diveInstance) {
        if (imageBuffer) DiveFreeImageBuffer(diveInstance, imageBuffer);
        DiveClose(diveInstance);
    }
    if (presentationSpace) WinReleasePS(presentationSpace);
    presentationSpace = nullptr;
    diveInstance = nullptr;
    encoding = 0;
    imageBuffer = 0;
    frameBufferAddress = nullptr;
    blitEnabled = 0;
    window = nullptr;
    buttonPointer = nullptr;
    pointerShown = 0;
}

void WindowBinding::flush() {
    if (blitEnabled && diveInstance && imageBuffer)
        DiveBlitImage(diveInstance, imageBuffer, DIVE_BUFFER_SCREEN);
}

// Enabling blits at once, so the current picture appears without waiting for the next flush; after
// disabling, the flush finds the flag clear and does nothing.
void WindowBinding::setBlitEnabled(int32_t flag) {
    blitEnabled = flag;
    flush();
}

// Acts only when the state changes, so repeated calls with the same flag do not set the pointer
// again.
void WindowBinding::setButtonCursor(int32_t flag) {
    if (flag && !pointerShown) {
        WinSetPointer(window, buttonPointer);
        pointerShown = 1;
    } else if (!flag && pointerShown) {
        WinSetPointer(window, WinQuerySysPointer(HWND_DESKTOP, SPTR_ARROW, FALSE));
        pointerShown = 0;
    }
}

// Picks the canvas's pixel format and the encoding the blitter is told it has, which can differ
// from the screen's. On false, format is not set and must not be read.
bool screenFormat(int64_t depthBytes, FOURCC screenEncoding, PixelFormat &format,
                  FOURCC &encoding) {
    encoding = screenEncoding;
    switch (depthBytes) {
        case 1:
            format = PixelFormat::Palette332;
            return true;
        case 2:
            // 15- and 16-bit screens both get 5-6-5 pixels; naming the canvas "R565" lets the
            // blitter convert for a 5-5-5 screen instead of showing 5-6-5 words as 5-5-5.
            format = PixelFormat::Rgb565;
            encoding = FOURCC_R565;
            return true;
        case 3:
        case 4:
            // A 24-bit screen is served by a 32-bit canvas; the blitter drops the fourth byte.
            if (depthBytes == 3)
                encoding = screenEncoding == FOURCC_RGB3 ? FOURCC_RGB4 : FOURCC_BGR4;
            // Tested on the adjusted encoding, so an RGB3 screen ends with an Rgb4 canvas.
            // Anything other than RGB4 gets Bgr4 pixels.
            format = encoding == FOURCC_RGB4 ? PixelFormat::Rgb4 : PixelFormat::Bgr4;
            return true;
        default:
            return false;
    }
}

std::unique_ptr<GraphicSurface> makeScreenSurface(int32_t width, int32_t height, int32_t depthBytes,
                                                  FOURCC screenEncoding) {
    PixelFormat format;
    FOURCC encoding;
    if (!screenFormat(depthBytes, screenEncoding, format, encoding))
        return std::make_unique<GraphicSurface>();
    return std::make_unique<GraphicSurface>(width, height, format);
}

// The order matters: open() supplies the size and depth that the canvas is made from, the palette
// is read while the presentation space is still held, and attach() needs the finished canvas. On
// the early returns the binding's destructor gives back what it holds; on success the surface
// takes ownership of it.
std::unique_ptr<GraphicSurface> makeWindowSurface(HWND window) {
    auto binding = std::make_unique<WindowBinding>();
    WindowBinding::Screen screen{};
    if (!binding->open(window, screen)) return std::make_unique<GraphicSurface>();
    PixelFormat format;
    FOURCC encoding;
    if (screen.width <= 0 || screen.width > limits::kMaxCanvasSide || screen.height <= 0 ||
        screen.height > limits::kMaxCanvasSide ||
        !screenFormat(screen.depthBytes, screen.encoding, format, encoding))
        return std::make_unique<GraphicSurface>();
    auto surface = std::make_unique<GraphicSurface>(screen.width, screen.height, format);
    if (!surface->isValid()) return surface;
    // Only one-byte pixels go through the colour table.
    if (surface->getCanvas().pixelBytes() == 1)
        binding->queryPalette(surface->getCanvas().colorTable);
    if (!binding->attach(surface->getCanvas(), encoding)) return std::make_unique<GraphicSurface>();
    surface->setPresenter(std::move(binding));
    return surface;
}

// Null when the surface has no presenter or one of another kind, so callers must check.
WindowBinding *windowBindingOf(GraphicSurface &surface) {
    return dynamic_cast<WindowBinding *>(surface.getPresenter());
}

const WindowBinding *windowBindingOf(const GraphicSurface &surface) {
    return dynamic_cast<const WindowBinding *>(surface.getPresenter());
}

HDIVE diveInstanceOf(const GraphicSurface &surface) {
    const WindowBinding *binding = windowBindingOf(surface);
    return binding ? binding->getDiveInstance() : nullptr;
}

FOURCC shownEncodingOf(const GraphicSurface &surface) {
    const WindowBinding *binding = windowBindingOf(surface);
    return binding ? binding->getEncoding() : 0;
}

namespace {

// The anchor block travels as a plain pointer to fit the clock's signature; FlashAttachWindow
// stores it beside this function.
uint32_t windowClock(void *anchor) {
    return WinGetCurrentTime(static_cast<HAB>(anchor));
}

WindowBinding *bindingOf(FlashHandle h) {
    // Covers a null handle and a movie without a device, so the calls below need only one null
    // check.
    return h && h->device ? windowBindingOf(*h->device) : nullptr;
}

}  // namespace

extern "C" {

// Returns 0 only for a null handle. If the window cannot be opened, a default-constructed surface
// is bound and the result is still 1.
int32_t FlashAttachWindow(FlashHandle handle, HWND window) {
    if (!handle) return 0;
    // The old device gives its blitter back before the new one opens one.
    const FlashMovie::Handover handover = handle->releaseDevice();
    handle->bindDevice(makeWindowSurface(window), handover);
    handle->windowClock = windowClock;
    handle->windowClockData = WinQueryAnchorBlock(window);
    return 1;
}

FOURCC FlashPixelFormat(FlashHandle handle) {
    const WindowBinding *binding = bindingOf(handle);
    return binding ? binding->getEncoding() : 0;
}

void *FlashBlitterHandle(FlashHandle handle) {
    const WindowBinding *binding = bindingOf(handle);
    return binding ? reinterpret_cast<void *>(binding->getDiveInstance()) : nullptr;
}

void FlashEnableBlit(FlashHandle handle) {
    if (WindowBinding *binding = bindingOf(handle)) binding->setBlitEnabled(1);
}

void FlashDisableBlit(FlashHandle handle) {
    if (WindowBinding *binding = bindingOf(handle)) binding->setBlitEnabled(0);
}
}
