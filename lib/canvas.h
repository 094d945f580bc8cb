// Canvas: the frame buffer's pixels, its size and row length and its pixel format, with the
// routines that write that format; DeviceImage: a block of pixels in a canvas format.
//
// Every routine that depends on the pixel size (the row scan, solid, gradient and bitmap spans,
// lines, the background fill, the conversion of colours and of bitmap rows) is chosen once per
// format from one table (PixelRoutines, built by pixelroutines.cpp above the rasterizer and the
// fills, which make them for each pixel word type), so no drawing code switches on the pixel size
// itself. A canvas is handed its format's entry.
#ifndef SWF_CANVAS_H
#define SWF_CANVAS_H

#include <cstddef>
#include <cstdint>
#include <memory>

#include "matrix.h"

struct FillStyle;
struct Segment;
class Canvas;
enum class EdgeBlend : uint8_t;  // rasterizer.h

struct DeviceImage {
    std::unique_ptr<uint8_t[]> pixels;  // width * height * pixelBytes
    int32_t rowBytes = 0;               // width * pixelBytes
    int32_t width = 0;
    int32_t height = 0;
};

// The device pixel formats. Palette332: one byte per pixel, the byte a palette screen shows for a
// 3-3-2 colour cell; Rgb565: 16-bit words; Rgb4 and Bgr4: 32-bit words whose bytes in memory are
// R, G, B, x and B, G, R, x.
enum class PixelFormat : uint8_t { None, Palette332, Rgb565, Rgb4, Bgr4 };

// What a format's routines are, one entry per format. x1 and x2 are device twips, y a pixel row.
struct PixelRoutines {
    PixelFormat format;
    int32_t pixelBytes;  // 0 for PixelFormat::None, whose routines other than toPixel are null
    uint32_t redMask, greenMask, blueMask;
    // Components already clamped to 0..255; colorTable is the canvas's.
    uint32_t (*toPixel)(const uint8_t *colorTable, uint32_t red, uint32_t green, uint32_t blue);
    // Every one of the width pixels of every row, leaving the bytes past a row's last pixel.
    void (*fillRows)(const Canvas &canvas, uint32_t pixel);
    // The render scan of the rasterizer over segments sorted by first row and X.
    void (*scan)(const Canvas &canvas, Segment **order, size_t count);
    void (*solidSpan)(const Canvas &canvas, uint32_t pixel, int32_t y, int32_t x1, int32_t x2,
                      EdgeBlend blend);
    // A clipped line of dx by dy pixels from the byte offset at, stepping xstep across.
    void (*line)(uint8_t *pixels, ptrdiff_t at, ptrdiff_t rowBytes, int32_t dx, int32_t dy,
                 int32_t xstep, uint32_t pixel);
    void (*linearSpan)(const Canvas &canvas, const FillStyle &style, int32_t y, int32_t x1,
                       int32_t x2);
    void (*radialSpan)(const Canvas &canvas, const FillStyle &style, int32_t y, int32_t x1,
                       int32_t x2);
    // columns device pixels of palette indices src[sourceColumn[x]] through devicePixel.
    void (*paletteRow)(uint8_t *dst, const uint8_t *src, const int32_t *sourceColumn,
                       int64_t columns, const uint32_t *devicePixel);
};

// The entry of PixelFormat::None: no pixels, every routine but toPixel null.
const PixelRoutines &noPixelRoutines();

// Frees the pixels a canvas allocated and leaves those it borrows from a host alone, so that both
// kinds are held by the same pointer.
struct CanvasPixelsRelease {
    bool owned = true;
    CanvasPixelsRelease() = default;
    explicit CanvasPixelsRelease(bool ownsPixels) : owned(ownsPixels) {}
    // An allocated block (make_unique) is owned.
    CanvasPixelsRelease(std::default_delete<uint8_t[]>) {}
    void operator()(uint8_t *p) const {
        if (owned) delete[] p;
    }
};

// A canvas owns its pixels or borrows a host's; one without pixels draws nothing. Row y starts at y
// * rowBytes and holds device y, row 0 the top of the picture.
class Canvas {
  public:
    Canvas();
    Canvas(const Canvas &) = delete;
    Canvas &operator=(const Canvas &) = delete;

    // Sets the format (its entry of the table, pixelRoutines) and the row length it gives for
    // width pixels; a palette format starts with every 3-3-2 cell mapped to its own code.
    void setFormat(const PixelRoutines &formatRoutines, int32_t width, int32_t height);
    // Zeroed pixels for the size and format set; false for PixelFormat::None.
    bool allocate();
    // Draws into the host's pixels, rows rowBytes apart, for the size and format set, instead of
    // its own; they stay the host's. False (and nothing taken) for PixelFormat::None, null pixels,
    // pixels or rows not aligned to the pixel size, or rows shorter than the width.
    bool borrow(uint8_t *hostPixels, int32_t hostRowBytes);
    // Back to no pixels and no format.
    void release();

    PixelFormat format = PixelFormat::None;
    std::unique_ptr<uint8_t[], CanvasPixelsRelease> pixels;  // rowBytes * height bytes
    int32_t width = 0;
    int32_t height = 0;
    int32_t rowBytes = 0;
    // 3-3-2 cell -> palette byte, palette formats only; the screen's answer replaces it.
    uint8_t colorTable[256];

    const PixelRoutines &routines() const { return *routineEntry; }
    int32_t pixelBytes() const { return routineEntry->pixelBytes; }
    uint8_t *row(int32_t y) const { return pixels.get() + static_cast<size_t>(y) * rowBytes; }
    // The device pixel of a colour, its components clamped to 0..255 first; 0 without a format.
    uint32_t toPixel(const Color &color) const;

  private:
    const PixelRoutines *routineEntry;
};

// A zeroed image of w x h pixels of pixelBytes (1, 2 or 4) each; null for a size outside
// 0..limits::kMaxBitmapSide, above limits::kMaxBitmapPixels, or another pixel size. An empty
// image is allowed.
std::unique_ptr<DeviceImage> allocImage(int32_t w, int32_t h, int32_t pixelBytes);

#endif
