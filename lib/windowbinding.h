// The window adapter: the one part of the engine that sees the window system. WindowBinding ties a
// surface to its window and the screen: the window's presentation space (held while the surface
// is made), the blitter instance and the image buffer it shows the canvas through, the blit
// switch and the pointer switch. Nothing here draws. The surfaces for a window or a screen's
// format are made here, and the window calls of the engine interface (flashwindow.h) are here.
#ifndef SWF_WINDOWBINDING_H
#define SWF_WINDOWBINDING_H

#include <atomic>
#include <cstdint>
#include <memory>

#include "dive.h"
#include "framepresenter.h"
#include "graphic.h"
#include "pmwin.h"

class Canvas;

class WindowBinding : public FramePresenter {
  public:
    // What the screen and window are, as open found them.
    struct Screen {
        int64_t depthBytes;  // (bits per pixel + 1) / 8
        FOURCC encoding;
        int32_t width;  // the window rectangle's xRight and yTop
        int32_t height;
    };

    WindowBinding() = default;
    ~WindowBinding() override;
    WindowBinding(const WindowBinding &) = delete;
    WindowBinding &operator=(const WindowBinding &) = delete;

    // Queries the screen, takes the window's presentation space, opens a blitter instance and
    // reads the window's size. False, with everything given back, when any of them fails.
    bool open(HWND window, Screen &screen);
    // For a palette screen: every 3-3-2 cell of table becomes the 3-3-2 code of the colour the
    // screen would really show for the cell's colour, as the presentation space says.
    void queryPalette(uint8_t *table) const;
    // Registers the canvas as the image the blitter shows in the encoding, takes the button
    // pointer and lets the presentation space go. False, with everything given back, when the
    // blitter refuses the canvas.
    bool attach(const Canvas &canvas, FOURCC encoding);
    // Gives back what open and attach obtained.
    void release();

    // FramePresenter.
    void show() override { flush(); }
    void setShowing(int32_t flag) override { setBlitEnabled(flag); }
    void setButtonCursor(int32_t flag) override;

    // Shows the canvas on the window when blitting is enabled.
    void flush();
    // Called from the window's thread while the player thread may be flushing.
    void setBlitEnabled(int32_t flag);

    HWND getWindow() const { return window; }
    FOURCC getEncoding() const { return encoding; }
    HDIVE getDiveInstance() const { return diveInstance; }
    ULONG getImageBuffer() const { return imageBuffer; }
    HPOINTER getButtonPointer() const { return buttonPointer; }
    HPS getPresentationSpace() const { return presentationSpace; }
    int32_t isBlitEnabled() const { return blitEnabled; }
    int32_t isPointerShown() const { return pointerShown; }

  private:
    HWND window = nullptr;
    FOURCC encoding = 0;  // the canvas's, as the blitter shows it
    HPOINTER buttonPointer = nullptr;
    HPS presentationSpace = nullptr;
    HDIVE diveInstance = nullptr;
    void *frameBufferAddress = nullptr;  // kept, not drawn into
    ULONG imageBuffer = 0;
    // Written by the window thread while the player thread may be flushing.
    std::atomic<int32_t> blitEnabled{0};
    int32_t pointerShown = 0;
};

// A surface for the window: queries the screen, opens the blitter and makes canvas and hit map
// of the window's size in the format the screen is served by. When the screen cannot be served
// the surface is invalid and nothing draws or blits.
std::unique_ptr<GraphicSurface> makeWindowSurface(HWND window);
// A surface with no window or blitter in the format a screen of depthBytes (1 to 4) and the given
// encoding would get; invalid for a bad size or depth. For tests and benchmarks.
std::unique_ptr<GraphicSurface> makeScreenSurface(int32_t width, int32_t height, int32_t depthBytes,
                                                  FOURCC screenEncoding);
// The canvas format for a screen of depthBytes bytes per pixel and the given encoding, and the
// encoding the canvas is shown in; false for a depth that cannot be served.
bool screenFormat(int64_t depthBytes, FOURCC screenEncoding, PixelFormat &format, FOURCC &encoding);
// The surface's window binding; null when no window shows it.
WindowBinding *windowBindingOf(GraphicSurface &surface);
// The blitter instance and the encoding the canvas is shown in; null and 0 without a window.
HDIVE diveInstanceOf(const GraphicSurface &surface);
FOURCC shownEncodingOf(const GraphicSurface &surface);
const WindowBinding *windowBindingOf(const GraphicSurface &surface);

#endif
