// GraphicSurface: the drawing surface of one movie. It holds the canvas (canvas.h), the hit map
// (hitmap.h) and what shows its frames, if anything does (framepresenter.h: a window's binding,
// windowbinding.h), and keeps the view matrix, the movie size and zoom, and the foreground and
// background colours. Its drawing
// operations hand over to the rasterizer (rasterizer.h) and the fills (fills.h).
#ifndef SWF_GRAPHIC_H
#define SWF_GRAPHIC_H

#include <cstdint>
#include <memory>

#include "canvas.h"
#include "framepresenter.h"
#include "hitmap.h"
#include "hqcanvas.h"
#include "matrix.h"
#include "moviebudget.h"
#include "rasterizer.h"

struct FillStyle;
class BitmapSource;

class GraphicSurface {
  public:
    // A device with no canvas: invalid, it draws nothing.
    GraphicSurface() = default;
    // A device with canvas and hit map of width x height pixels of its own in the format, and
    // nothing that shows them until a presenter is set; flush shows nothing then. For windows
    // (windowbinding.h), tests, benchmarks and headless drawing; invalid for a bad size or format.
    GraphicSurface(int32_t width, int32_t height, PixelFormat format);
    // A device with no window that draws into a host's pixels, borrowed for the device's life:
    // width x height pixels of the format, rows rowBytes apart, and a hit map of that size. Invalid
    // for a bad size or format, or pixels the canvas cannot borrow (Canvas::borrow).
    GraphicSurface(uint8_t *pixels, int32_t width, int32_t height, int32_t rowBytes,
                   PixelFormat format);
    ~GraphicSurface();
    GraphicSurface(const GraphicSurface &) = delete;
    GraphicSurface &operator=(const GraphicSurface &) = delete;

    bool isValid() const { return canvas.pixels != nullptr; }

    // The budget that drawing here spends (draws, work, nesting, prepared fills): the movie's
    // while it ticks or takes an event, or once the movie handle binds it; otherwise the
    // surface's own, with the default limits, for what tests and benchmarks draw directly.
    MovieBudget &getBudget() const { return *budget; }
    // Makes movieBudget (the surface's own when null) the one drawing spends; returns the one
    // spent before.
    MovieBudget *useBudget(MovieBudget *movieBudget);

    // Geometry.
    void setMovieSize(int32_t movieWidth, int32_t movieHeight);
    void setZoomFactor(int32_t factor);
    void setViewOffset(int32_t x, int32_t y);
    int32_t getWidth() const { return canvas.width; }
    int32_t getHeight() const { return canvas.height; }
    int32_t getMovieWidth() const { return movieWidth; }
    int32_t getMovieHeight() const { return movieHeight; }
    int32_t getZoom() const { return zoom; }  // device twips per pixel
    const Matrix &getViewMatrix() const { return viewMatrix; }

    // What shows the frames (null: nothing); the surface owns it, and drops it before its canvas.
    void setPresenter(std::unique_ptr<FramePresenter> shows) { presenter = std::move(shows); }
    FramePresenter *getPresenter() { return presenter.get(); }
    const FramePresenter *getPresenter() const { return presenter.get(); }

    // Colours and pixels. Components are clamped to 0..255 first.
    uint32_t colorToPixel(Color color) const { return canvas.toPixel(color); }
    void setForegroundColor(Color color) { foregroundColor = color; }
    Color getForegroundColor() const { return foregroundColor; }
    void setBackgroundColor(Color color) {
        backgroundColor = color;
        movieBackground = true;
    }
    Color getBackgroundColor() const { return backgroundColor; }
    bool hasMovieBackground() const { return movieBackground; }
    // n colours through the cxform (when given) with their pixels set; null when n <= 0.
    std::unique_ptr<Color[]> convertColorTable(const Color *colors, int32_t n,
                                               const Cxform *cxform) const;
    // Null for a size outside 0..limits::kMaxBitmapSide or above limits::kMaxBitmapPixels, or
    // on a device with no pixel format. The pixels start zeroed; an empty image is allowed.
    std::unique_ptr<DeviceImage> allocImage(int32_t w, int32_t h) const {
        return ::allocImage(w, h, canvas.pixelBytes());
    }
    void freeImage(std::unique_ptr<DeviceImage> image) const { image.reset(); }

    // Frame.
    void fillBackground();
    // Shows the frame (on the window, if any) and counts it.
    void flush() {
        ++framesShown;
        if (presenter) presenter->show();
    }
    // Frames flush was called for since the device was made.
    uint32_t getFramesShown() const { return framesShown; }
    // The stage colour for a movie that sets none: taken unless the movie has set its own.
    void setDefaultBackground(Color color) {
        if (!movieBackground) backgroundColor = color;
    }
    void setBlitEnabled(int32_t flag) {
        if (presenter) presenter->setShowing(flag);
    }

    // Hit map.
    int32_t registerHitId(int32_t id) { return hitMap.registerHitId(id); }
    void unregisterHitId(int32_t id) { hitMap.unregisterHitId(id); }
    void noteHitArea(uint8_t slot, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        hitMap.noteHitArea(slot, x0, y0, x1, y1);
    }
    int32_t hitTest(int32_t id, int32_t x, int32_t y) const { return hitMap.hitTest(id, x, y); }
    // Every slot freed, the map cleared and the arrow pointer back.
    void resetHitMap();
    void setButtonCursor(int32_t flag) {
        if (presenter) presenter->setButtonCursor(flag);
    }

    // Polygon rasterizer: the plain bucket scan (raster::addBucketEdge, raster::scanBuckets),
    // spans and lines. Shape rendering uses a Rasterizer over getCanvas() and getHitMap().
    void addEdge(Segment **buckets, int32_t bucketHeight, FillStyle *styleA, FillStyle *styleB,
                 int32_t xa, int32_t ya, int32_t xb, int32_t yb, EdgeBlend blend);
    void scanRows(Segment **buckets, ScanTarget target, uint8_t slot);
    // Accepts or rejects a span, clipping its twip ends to the canvas.
    bool clipSpan(int32_t y, int32_t &x1, int32_t &x2) const;
    void fillSolidSpan(uint32_t pixel, int32_t y, int32_t x1, int32_t x2, EdgeBlend blend);
    void fillHitSpan(uint8_t slot, int32_t y, int32_t x1, int32_t x2);
    uint32_t mixColors(uint32_t c1, uint32_t c2, int32_t w) const;
    // A one-pixel line in the foreground colour, whatever the width.
    void drawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t width);

    // Gradient and bitmap fills. M is the shape's device matrix.
    void prepareFillStyle(FillStyle *style, const Matrix &m, const Cxform *cxform);
    void releaseFillStyle(FillStyle *style);
    void fillLinearSpan(FillStyle *style, int32_t y, int32_t x1, int32_t x2);
    void fillRadialSpan(FillStyle *style, int32_t y, int32_t x1, int32_t x2);
    void fillBitmapSpan(const DeviceImage *image, int32_t bitmapX, int32_t bitmapY, int32_t y,
                        int32_t x1, int32_t x2);
    // The bitmap scaled for a fill (fills::getScaledImage); null without bitmap or matrix.
    std::unique_ptr<DeviceImage> getScaledImage(const BitmapSource *bitmap, const Matrix *matrix,
                                                const Cxform *cxform,
                                                int32_t maxColumns = INT32_MAX,
                                                int32_t maxRows = INT32_MAX, int32_t firstRow = 0,
                                                int32_t firstColumn = 0) const;

    // The parts, for the code that draws into them directly and for tests.
    Canvas &getCanvas() { return canvas; }
    const Canvas &getCanvas() const { return canvas; }
    HitMap &getHitMap() { return hitMap; }
    const HitMap &getHitMap() const { return hitMap; }

    // The drawing path: the exact one (the default) or the high-quality one (hqcanvas.h), which
    // anti-aliases, draws lines with their widths, blends by alpha and applies clip layers.
    void setHighQuality(bool on) { highQuality = on; }
    bool isHighQuality() const { return highQuality; }
    HighQualityCanvas &getHighQuality() { return hq; }

  private:
    // Gives back what construction obtained, leaving a device with no canvas.
    void release();

    std::unique_ptr<FramePresenter> presenter;
    Color backgroundColor;
    bool movieBackground = false;  // setBackgroundColor was called
    Color foregroundColor;
    uint32_t framesShown = 0;
    int32_t movieWidth = 0;
    int32_t movieHeight = 0;
    int32_t zoom = 20;
    HitMap hitMap;
    Matrix viewMatrix;
    Canvas canvas;
    // Gradient ramps and scaled bitmap images prepared and not yet released count in the budget.
    MovieBudget ownBudget;
    MovieBudget *budget = &ownBudget;
    bool highQuality = false;
    HighQualityCanvas hq;
};

#endif
