// Spans, what the rasterizer hands to the fills: a run of one pixel row between two ends in
// device twips, the end exclusive. The twip unit and the clipping of a span to a canvas are here,
// below both, so that neither needs the other for them.
#ifndef SWF_SPAN_H
#define SWF_SPAN_H

#include <cstdint>
#include <utility>

namespace raster {

// Device twips per pixel.
constexpr int32_t kTwips = 20;

// clipSpan, for span routines to inline: right is the canvas's right edge, 20 * width. Span ends
// are exclusive, so a span may end there and fill the last column; one that starts there has no
// pixel to fill.
[[gnu::always_inline]] inline bool clipTo(int32_t height, int32_t right, int32_t y, int32_t &x1,
                                          int32_t &x2) {
    if (y < 0 || y > height - 1) return false;
    if (x2 < x1) std::swap(x1, x2);
    if (x2 < 0) return false;
    if (x1 < 0)
        x1 = 0;
    else if (x1 >= right)
        return false;
    if (x2 > right) x2 = right;
    return true;
}

// Accepts or rejects a span of row y, clipping its twip ends to a canvas of width x height.
inline bool clipSpan(int32_t width, int32_t height, int32_t y, int32_t &x1, int32_t &x2) {
    return clipTo(height, kTwips * width, y, x1, x2);
}

}  // namespace raster

#endif
