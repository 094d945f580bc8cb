// GraphicSurface: the frame buffer of one movie, its pixel format, view matrix, colours, hit map
// and pointer switch; DeviceImage: a block of pixels in the canvas format. The polygon rasterizer
// (rasterizer.cpp) and the gradient and bitmap fills (fills.cpp) are operations of the surface.
#ifndef SWF_GRAPHIC_H
#define SWF_GRAPHIC_H

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "dive.h"
#include "matrix.h"
#include "moviebudget.h"
#include "pmwin.h"

struct FillStyle;
struct Segment;

struct DeviceImage {
    std::unique_ptr<uint8_t[]> pixels;  // width * height * pixelBytes
    int32_t rowBytes = 0;               // width * pixelBytes
    int32_t width = 0;
    int32_t height = 0;
};

class GraphicSurface;

// The format's conversion of clamped 0..255 components to a device pixel.
using PixelConverter = uint32_t (*)(const GraphicSurface &device, uint32_t red, uint32_t green,
                                    uint32_t blue);

class GraphicSurface {
  public:
    // Queries the screen, opens the blitter and allocates canvas and hit map for the window's
    // size. When the screen cannot be served, isValid() is false and nothing draws or blits.
    explicit GraphicSurface(HWND window);
    // A device with no window and no blitter: canvas and hit map of width x height pixels in the
    // format a screen of depthBytes (1 to 4) and the given encoding would get. flush shows
    // nothing. For tests, benchmarks and headless drawing; invalid for a bad size or depth.
    GraphicSurface(int32_t width, int32_t height, int32_t depthBytes, FOURCC screenEncoding);
    ~GraphicSurface();
    GraphicSurface(const GraphicSurface &) = delete;
    GraphicSurface &operator=(const GraphicSurface &) = delete;

    bool isValid() const { return canvas != nullptr; }

    // The budget that drawing here spends (draws, work, nesting, prepared fills): the movie's
    // while it ticks or takes an event, or once the movie handle binds it; otherwise the
    // surface's own, with the default limits, for what tests and benchmarks draw directly.
    MovieBudget &getBudget() const { return *budget; }
    // Makes movieBudget (the surface's own when null) the one drawing spends; returns the one
    // spent before.
    MovieBudget *useBudget(MovieBudget *movieBudget);

    // Chooses the pixel format for a screen of depthBytes bytes per pixel and the given
    // encoding: sets colorEncoding, pixelBytes, rowBytes (for the current width), the masks and
    // pixelConverter; a 1-byte format gets the identity colorTable. False, with nothing changed,
    // for a depth that cannot be served. Construction uses it; tests may too.
    bool setupPixelFormat(int32_t depthBytes, FOURCC screenEncoding);

    // Geometry.
    void setMovieSize(int32_t movieWidth, int32_t movieHeight);
    void setZoomFactor(int32_t factor);
    void setViewOffset(int32_t x, int32_t y);
    int32_t getWidth() const { return width; }
    int32_t getHeight() const { return height; }
    HDIVE getDiveInstance() const { return diveInstance; }
    FOURCC getColorEncoding() const { return colorEncoding; }

    // Colours and pixels. Components are clamped to 0..255 first.
    uint32_t colorToPixel(Color color) const;
    void setForegroundColor(Color color) { foregroundColor = color; }
    Color getForegroundColor() const { return foregroundColor; }
    void setBackgroundColor(Color color) { backgroundColor = color; }
    Color getBackgroundColor() const { return backgroundColor; }
    // n colours through the cxform (when given) with their pixels set; null when n <= 0.
    std::unique_ptr<Color[]> convertColorTable(const Color *colors, int32_t n,
                                               const Cxform *cxform) const;
    // Null for a size outside 0..limits::kMaxBitmapSide or above limits::kMaxBitmapPixels, or
    // on a device with no pixel format. The pixels start zeroed; an empty image is allowed.
    std::unique_ptr<DeviceImage> allocImage(int32_t w, int32_t h) const;
    void freeImage(std::unique_ptr<DeviceImage> image) const { image.reset(); }

    // Frame.
    void fillBackground();
    void flush();
    void setBlitEnabled(int32_t flag);

    // Hit map.
    int32_t registerHitId(int32_t id);
    // Clears the slot's bytes inside the area its spans covered, so the work follows that area
    // rather than the whole map.
    void unregisterHitId(int32_t id);
    // Widens the slot's covered area by the pixel rectangle [x0, x1) x [y0, y1): fillHitSpan
    // does this itself; code that writes slot bytes into hitMap directly must say so here.
    void noteHitArea(uint8_t slot, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
    int32_t hitTest(int32_t id, int32_t x, int32_t y) const;
    void resetHitMap();
    void setButtonCursor(int32_t flag);

    // Polygon rasterizer (rasterizer.cpp). Buckets are height + 1 list heads.
    void addEdge(Segment **buckets, int32_t bucketHeight, FillStyle *styleA, FillStyle *styleB,
                 int32_t xa, int32_t ya, int32_t xb, int32_t yb, int32_t antiAlias);
    // Scans rows 0..height-1 into the canvas (hit = 0) or the hit map (hit = 1, with slot), then
    // frees every segment and clears the bucket heads.
    void scanRows(Segment **buckets, int32_t hit, uint8_t slot);
    // Accepts (1) or rejects (0) a span, clipping its twip ends to the canvas.
    int32_t clipSpan(int32_t y, int32_t &x1, int32_t &x2) const;
    void fillSolidSpan(uint32_t pixel, int32_t y, int32_t x1, int32_t x2, int32_t antiAlias);
    void fillHitSpan(uint8_t slot, int32_t y, int32_t x1, int32_t x2);
    uint32_t mixColors(uint32_t c1, uint32_t c2, int32_t w) const;
    void drawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t width);

    // Gradient and bitmap fills (fills.cpp). M is the shape's device matrix.
    void prepareFillStyle(FillStyle *style, const Matrix &m, const Cxform *cxform);
    void releaseFillStyle(FillStyle *style);
    void fillLinearSpan(FillStyle *style, int32_t y, int32_t x1, int32_t x2);
    void fillRadialSpan(FillStyle *style, int32_t y, int32_t x1, int32_t x2);
    void fillBitmapSpan(const DeviceImage *image, int32_t bitmapX, int32_t bitmapY, int32_t y,
                        int32_t x1, int32_t x2);

    // Fields, in the order of the data model; the rasterizer and fills use them directly.
    HWND window = nullptr;
    HPOINTER buttonPointer = nullptr;
    HPS presentationSpace = nullptr;
    HDIVE diveInstance = nullptr;
    void *frameBufferAddress = nullptr;
    ULONG imageBuffer = 0;
    FOURCC colorEncoding = 0;
    // Written by the window thread while the player thread may be flushing.
    std::atomic<int32_t> blitEnabled{0};
    Color backgroundColor;
    Color foregroundColor;
    int32_t pointerShown = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t movieWidth = 0;
    int32_t movieHeight = 0;
    int32_t zoom = 20;
    std::unique_ptr<uint8_t[]> hitMap;
    int32_t hitSlots[256] = {};
    // Per slot, the pixel rectangle [x0, x1) x [y0, y1) its bytes may lie in; empty when x1 <= x0.
    struct HitArea {
        int32_t x0, y0, x1, y1;
    };
    HitArea hitAreas[256] = {};
    uint32_t redMask = 0;
    uint32_t greenMask = 0;
    uint32_t blueMask = 0;
    Matrix viewMatrix;
    std::unique_ptr<uint8_t[]> canvas;
    int32_t rowBytes = 0;
    int32_t pixelBytes = 0;
    // Gradient ramps and scaled bitmap images prepared and not yet released count in the budget.
    MovieBudget ownBudget;
    MovieBudget *budget = &ownBudget;
    PixelConverter pixelConverter = nullptr;  // null: chosen from pixelBytes and the masks
    uint8_t colorTable[256] = {};             // 3-3-2 cell -> palette byte, 1-byte canvases only

  private:
    void fillColorTable();
    // Gives back what construction obtained, leaving a device with no canvas.
    void release();
};

#endif
