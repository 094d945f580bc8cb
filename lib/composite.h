// Compositing for the high-quality path: a colour of some opacity blended over the canvas at a
// pixel's coverage, in every pixel format. The routines of a format are chosen once per canvas
// (compositeRoutines), so no loop decides the format per pixel.
//
// Colours are straight (not premultiplied) 8-bit RGBA. The palette format blends in the colours
// its bytes show and stores the nearest 3-3-2 cell of the result, through the canvas's table.
#ifndef SWF_COMPOSITE_H
#define SWF_COMPOSITE_H

#include <cstdint>

#include "canvas.h"
#include "coverage.h"

struct Rgba {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    uint8_t a = 255;
};

// What blending reads back of a palette canvas: the colour each byte shows. Built from the
// canvas's table (the first cell that maps to a byte gives its colour).
struct PaletteColors {
    Rgba color[256];
    void build(const Canvas &canvas);
};

struct CompositeRoutines {
    // n pixels of row y from column x: colour c at coverage 0..255 (times c.a).
    void (*solidRun)(const Canvas &canvas, const PaletteColors &palette, int32_t y, int32_t x,
                     int32_t n, Rgba c, uint32_t coverage);
    // The same with a coverage per pixel (for a run under a clip mask).
    void (*solidMasked)(const Canvas &canvas, const PaletteColors &palette, int32_t y, int32_t x,
                        int32_t n, Rgba c, const uint8_t *coverage);
    // n pixels of their own colours, all at one coverage, or each at its own when coverages is
    // given.
    void (*colorsRun)(const Canvas &canvas, const PaletteColors &palette, int32_t y, int32_t x,
                      int32_t n, const Rgba *colors, uint32_t coverage, const uint8_t *coverages);
    // The whole coverage of the raster in colour c, without a mask: the common case, with the
    // blend inlined into the sweep. The raster is left empty.
    void (*sweepSolid)(const Canvas &canvas, const PaletteColors &palette, CoverageRaster &raster,
                       Rgba c);
};

// The routines of the canvas's format; those of PixelFormat::None draw nothing.
const CompositeRoutines &compositeRoutines(PixelFormat format);

namespace composite {

// a * b / 255, rounded, for a and b in 0..255.
inline uint32_t mul255(uint32_t a, uint32_t b) {
    const uint32_t t = a * b + 128;
    return (t + (t >> 8)) >> 8;
}

}  // namespace composite

#endif
