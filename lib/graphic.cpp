// GraphicSurface: construction over pixels of its own or a host's, the view matrix, the frame
// operations, and the drawing operations handed to the rasterizer and the fills.
#include "graphic.h"

#include <algorithm>

#include "fills.h"
#include "movielimits.h"
#include "pixelroutines.h"

namespace {

// Both constructors test each side with this before any pixel memory is obtained or borrowed, so
// zero, negative and oversized sides never reach the canvas or the hit map.
bool validSide(int32_t side) {
    return side > 0 && side <= limits::kMaxCanvasSide;
}

// Brings a 64-bit product back to 32 bits by pinning it at the nearest limit, so that a huge
// offset keeps its sign instead of wrapping: -3000000000 becomes -2147483648.
int32_t saturate(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

}  // namespace

GraphicSurface::GraphicSurface(int32_t w, int32_t h, PixelFormat format) {
    // A format whose routines report zero bytes per pixel counts as unsupported. Returning here
    // leaves the canvas without pixels, which is what isValid tests.
    if (!validSide(w) || !validSide(h) || pixelRoutines(format).pixelBytes == 0) return;
    // Format and size go in first, because allocate takes no arguments and relies on what the
    // canvas already holds.
    canvas.setFormat(pixelRoutines(format), w, h);
    movieWidth = w;
    movieHeight = h;
    canvas.allocate();
    hitMap.allocate(w, h);
}

GraphicSurface::GraphicSurface(uint8_t *pixels, int32_t w, int32_t h, int32_t rowBytes,
                               PixelFormat format) {
    if (!validSide(w) || !validSide(h) || pixelRoutines(format).pixelBytes == 0) return;
    canvas.setFormat(pixelRoutines(format), w, h);
    // When the pixels cannot be borrowed, release undoes the format and size just set; the movie
    // size stays 0 and no hit map is made.
    if (!canvas.borrow(pixels, rowBytes)) {
        release();
        return;
    }
    movieWidth = w;
    movieHeight = h;
    hitMap.allocate(w, h);
}

GraphicSurface::~GraphicSurface() {
    // Members are destroyed in reverse order of declaration, which would end the canvas before the
    // presenter, so the order is forced here.
    release();
}

void GraphicSurface::release() {
    presenter.reset();  // it may show the canvas's pixels
    canvas.release();
    hitMap.release();
}

// The budget is borrowed, not owned, so it must outlive its use here. Passing the returned pointer
// back in a later call restores the earlier budget.
MovieBudget *GraphicSurface::useBudget(MovieBudget *movieBudget) {
    MovieBudget *before = budget;
    budget = movieBudget ? movieBudget : &ownBudget;
    return before;
}

void GraphicSurface::setMovieSize(int32_t newWidth, int32_t newHeight) {
    movieWidth = newWidth;
    movieHeight = newHeight;
    // A damaged header may give a zero or negative frame size; the scale then follows the other
    // side, or stays as it was, rather than becoming infinite.
    bool useX = newWidth > 0, useY = newHeight > 0;
    if (!useX && !useY) return;
    // The scale is the canvas side in device twips over the movie side. With zoom 20, a 1100 x 400
    // canvas and an 11000 x 8000 movie, sx is 22000 / 11000 = 2 and sy is 8000 / 8000 = 1; the
    // smaller, 1, is taken so that the whole movie fits.
    float sx = useX
                   ? static_cast<float>(int64_t{canvas.width} * zoom) / static_cast<float>(newWidth)
                   : 0.0f;
    float sy =
        useY ? static_cast<float>(int64_t{canvas.height} * zoom) / static_cast<float>(newHeight)
             : 0.0f;
    float scale = !useX ? sy : !useY ? sx : (sx < sy ? sx : sy);
    viewMatrix.a = scale;
    viewMatrix.d = scale;
}

void GraphicSurface::setZoomFactor(int32_t factor) {
    int64_t z = int64_t{factor} * 20;
    // Only factors 1 to 5 pass, giving a zoom of 20 to 100; others leave the view and the hit map
    // untouched.
    if (z <= 0 || z > 100) return;
    zoom = static_cast<int32_t>(z);
    // Works the scale out again from the stored movie size; zoom must already be set, as
    // setMovieSize reads it.
    setMovieSize(movieWidth, movieHeight);
    resetHitMap();
}

void GraphicSurface::setViewOffset(int32_t x, int32_t y) {
    // The offset is in pixels and is scaled by the zoom in force at this call: x = 10 at zoom 20
    // gives tx = -200.
    viewMatrix.tx = saturate(-int64_t{zoom} * x);
    viewMatrix.ty = saturate(-int64_t{zoom} * y);
    resetHitMap();
}

std::unique_ptr<Color[]> GraphicSurface::convertColorTable(const Color *colors, int32_t n,
                                                           const Cxform *cxform) const {
    if (!colors || n <= 0) return nullptr;
    auto table = std::make_unique<Color[]>(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        Color c = cxform ? cxform->getColor(colors[i]) : colors[i];
        // The pixel is computed after the cxform, so that it matches the transformed components;
        // the caller's colours are not changed.
        c.pixel = colorToPixel(c);
        table[i] = c;
    }
    return table;
}

void GraphicSurface::fillBackground() {
    if (!canvas.pixels) return;
    canvas.routines().fillRows(canvas, colorToPixel(backgroundColor));
}

void GraphicSurface::resetHitMap() {
    hitMap.reset();
    // With the map emptied no button area is left under the pointer, so a button cursor would be
    // stale.
    setButtonCursor(0);
}

void GraphicSurface::addEdge(Segment **buckets, int32_t bucketHeight, FillStyle *styleA,
                             FillStyle *styleB, int32_t xa, int32_t ya, int32_t xb, int32_t yb,
                             EdgeBlend blend) {
    raster::addBucketEdge(buckets, bucketHeight, styleA, styleB, xa, ya, xb, yb, blend);
}

void GraphicSurface::scanRows(Segment **buckets, ScanTarget target, uint8_t slot) {
    raster::scanBuckets(canvas, hitMap, buckets, target, slot);
}

bool GraphicSurface::clipSpan(int32_t y, int32_t &x1, int32_t &x2) const {
    return raster::clipSpan(canvas.width, canvas.height, y, x1, x2);
}

void GraphicSurface::fillSolidSpan(uint32_t pixel, int32_t y, int32_t x1, int32_t x2,
                                   EdgeBlend blend) {
    if (canvas.pixels) canvas.routines().solidSpan(canvas, pixel, y, x1, x2, blend);
}

void GraphicSurface::fillHitSpan(uint8_t slot, int32_t y, int32_t x1, int32_t x2) {
    raster::fillHitSpan(hitMap, slot, y, x1, x2);
}

uint32_t GraphicSurface::mixColors(uint32_t c1, uint32_t c2, int32_t w) const {
    return raster::mixColors(canvas, c1, c2, w);
}

void GraphicSurface::drawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t) {
    raster::drawLine(canvas, colorToPixel(foregroundColor), x1, y1, x2, y2);
}

// Charges the budget current at this call, and releaseFillStyle credits the one current then. Keep
// the same budget bound between the two, or the counts of both go wrong.
void GraphicSurface::prepareFillStyle(FillStyle *style, const Matrix &m, const Cxform *cxform) {
    if (style) fills::prepareFillStyle(canvas, *style, m, cxform, *budget);
}

void GraphicSurface::releaseFillStyle(FillStyle *style) {
    if (style) fills::releaseFillStyle(*style, *budget);
}

void GraphicSurface::fillLinearSpan(FillStyle *style, int32_t y, int32_t x1, int32_t x2) {
    if (style && canvas.pixels) canvas.routines().linearSpan(canvas, *style, y, x1, x2);
}

void GraphicSurface::fillRadialSpan(FillStyle *style, int32_t y, int32_t x1, int32_t x2) {
    if (style && canvas.pixels) canvas.routines().radialSpan(canvas, *style, y, x1, x2);
}

void GraphicSurface::fillBitmapSpan(const DeviceImage *image, int32_t bitmapX, int32_t bitmapY,
                                    int32_t y, int32_t x1, int32_t x2) {
    if (image) fills::bitmapSpan(canvas, *image, bitmapX, bitmapY, y, x1, x2);
}

std::unique_ptr<DeviceImage> GraphicSurface::getScaledImage(
    const BitmapSource *bitmap, const Matrix *matrix, const Cxform *cxform, int32_t maxColumns,
    int32_t maxRows, int32_t firstRow, int32_t firstColumn) const {
    if (!bitmap || !matrix) return nullptr;
    // No budget is passed on, unlike in prepareFillStyle, so this call charges nothing to the
    // surface's budget; the caller owns the image.
    return fills::getScaledImage(canvas, *bitmap, *matrix, cxform, maxColumns, maxRows, firstRow,
                                 firstColumn);
}
