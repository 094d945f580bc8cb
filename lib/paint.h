// Paint: what the high-quality path fills a shape's coverage with: one colour, a gradient's
// ramp over the gradient square, or a bitmap sampled with smoothing. Each kind makes the colours
// of a run of pixels at a time, sampled at the pixel centres.
#ifndef SWF_PAINT_H
#define SWF_PAINT_H

#include <cstdint>

#include "composite.h"
#include "fillstyle.h"
#include "matrix.h"

struct Paint {
    enum Kind : uint8_t { Solid, Linear, Radial, Bitmap };
    Kind kind = Solid;
    Rgba color;
    // Gradients: 256 colours. Bitmaps: the palette image and its colours after the transform.
    Rgba ramp[256];
    PaletteImage image;
    bool tiled = false;
    bool smooth = false;
    // From a pixel centre (x + 1/2, y + 1/2) to the gradient square (twips, -16384..16384) or to
    // bitmap pixels: u = ua x + ub y + uc, v = va x + vb y + vc.
    double ua = 0, ub = 0, uc = 0, va = 0, vb = 0, vc = 0;
    bool valid = true;  // false: a singular matrix or a style with nothing to draw

    // A paint for the style under the device matrix m and the colour transform (may be null).
    void setup(const FillStyle &style, const Matrix &m, const Cxform *cxform);
    void setSolid(Rgba c) {
        kind = Solid;
        color = c;
        valid = true;
    }
    // Whether every colour it makes is c with that alpha (a solid paint).
    bool isSolid() const { return kind == Solid; }
    // The colours of n pixels of row y from column x.
    void colors(int32_t y, int32_t x, int32_t n, Rgba *out) const;
};

namespace paint {

// A colour through the transform, alpha included (a fraction in color.alpha), clamped to 0..255.
Rgba transform(const Color &color, const Cxform *cxform);

}  // namespace paint

#endif
