// The gradient and bitmap fills: per-render preparation of a style (colour ramp, inverse matrix,
// scaled image), the scaling of a bitmap's palette image for the device, and the span routines
// the row scan calls for those styles. Solid styles are prepared by the shape code.
#ifndef SWF_FILLS_H
#define SWF_FILLS_H

#include <cstdint>
#include <memory>

#include "canvas.h"
#include "fillstyle.h"
#include "matrix.h"
#include "moviebudget.h"

namespace fills {

// Prepares a gradient or bitmap style for drawing on the canvas with the shape's device matrix
// m. The bytes of ramps and images prepared and not yet released are held in the budget: past
// its limit a style stays unprepared and draws nothing.
void prepareFillStyle(const Canvas &canvas, FillStyle &style, const Matrix &m, const Cxform *cxform,
                      MovieBudget &budget);
void releaseFillStyle(FillStyle &style, MovieBudget &budget);

// A copy of the bitmap scaled by the matrix's a/20 and d/20 (nearest neighbour), in the canvas's
// pixels after the colour transform; null without pixels or with a negative scale. Only the part
// that can be seen is made: at most maxColumns columns from column firstColumn and maxRows rows
// from row firstRow of the full result on. Null too when even that part is beyond the size
// limits; a zero scale gives an empty image.
std::unique_ptr<DeviceImage> getScaledImage(const Canvas &canvas, const BitmapSource &bitmap,
                                            const Matrix &matrix, const Cxform *cxform,
                                            int32_t maxColumns = INT32_MAX,
                                            int32_t maxRows = INT32_MAX, int32_t firstRow = 0,
                                            int32_t firstColumn = 0);

// Copies the image's pixels under the span of row y; the image's top-left pixel lies at column
// bitmapX and row bitmapY.
void bitmapSpan(const Canvas &canvas, const DeviceImage &image, int32_t bitmapX, int32_t bitmapY,
                int32_t y, int32_t x1, int32_t x2);

// The routines of the canvas's table, made for Word = uint8_t, uint16_t and uint32_t. A style
// that reaches them unprepared draws nothing.
template <typename Word>
void linearSpan(const Canvas &canvas, const FillStyle &style, int32_t y, int32_t x1, int32_t x2);
template <typename Word>
void radialSpan(const Canvas &canvas, const FillStyle &style, int32_t y, int32_t x1, int32_t x2);
template <typename Word>
void paletteRow(uint8_t *dst, const uint8_t *src, const int32_t *sourceColumn, int64_t columns,
                const uint32_t *devicePixel);

}  // namespace fills

#endif
