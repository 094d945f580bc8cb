// WindowBinding: what ties a surface to its window and the screen: the window's presentation
// space (held while the surface is made), the blitter instance and the image buffer it shows the
// canvas through, the blit switch and the pointer switch. Nothing here draws.
#ifndef SWF_WINDOWBINDING_H
#define SWF_WINDOWBINDING_H

#include <atomic>
#include <cstdint>

#include "dive.h"
#include "pmwin.h"

class Canvas;

class WindowBinding {
  public:
    // What the screen and window are, as open found them.
    struct Screen {
        int64_t depthBytes;  // (bits per pixel + 1) / 8
        FOURCC encoding;
        int32_t width;  // the window rectangle's xRight and yTop
        int32_t height;
    };

    WindowBinding() = default;
    ~WindowBinding();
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

    // Shows the canvas on the window when blitting is enabled.
    void flush();
    // Called from the window's thread while the player thread may be flushing.
    void setBlitEnabled(int32_t flag);
    // The button pointer while flag is set, the arrow otherwise; switches only on a change.
    void setButtonCursor(int32_t flag);

    HWND getWindow() const { return window; }
    HDIVE getDiveInstance() const { return diveInstance; }
    ULONG getImageBuffer() const { return imageBuffer; }
    HPOINTER getButtonPointer() const { return buttonPointer; }
    HPS getPresentationSpace() const { return presentationSpace; }
    int32_t isBlitEnabled() const { return blitEnabled; }
    int32_t isPointerShown() const { return pointerShown; }

  private:
    HWND window = nullptr;
    HPOINTER buttonPointer = nullptr;
    HPS presentationSpace = nullptr;
    HDIVE diveInstance = nullptr;
    void *frameBufferAddress = nullptr;  // kept, not drawn into
    ULONG imageBuffer = 0;
    // Written by the window thread while the player thread may be flushing.
    std::atomic<int32_t> blitEnabled{0};
    int32_t pointerShown = 0;
};

#endif
