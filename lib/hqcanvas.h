// HighQualityCanvas: what the high-quality path keeps per drawing surface: the coverage
// rasterizer, the clip masks, and the scratch rows of a fill. fill() sweeps the coverage of one
// shape's style onto the canvas in a paint, through the clip mask in force, or into the mask
// being made.
#ifndef SWF_HQCANVAS_H
#define SWF_HQCANVAS_H

#include <cstdint>
#include <vector>

#include "canvas.h"
#include "clipmask.h"
#include "composite.h"
#include "coverage.h"
#include "matrix.h"
#include "paint.h"

class HighQualityCanvas {
  public:
    // Readies the rasterizer for a shape on the canvas (its size).
    CoverageRaster &begin(const Canvas &canvas);
    CoverageRaster &raster() { return coverage; }
    ClipStack &clips() { return clipStack; }
    // The colour transforms of the sprites being drawn, which multiply down onto what they
    // hold: push on entering a sprite (its own transform, or none), pop on leaving it.
    void pushCxform(const Cxform *cxform);
    void popCxform() {
        if (!inherited.empty()) inherited.pop_back();
    }
    // own (may be null) under the inherited transforms: own itself when there are none, else
    // the composition, held in storage.
    const Cxform *combine(const Cxform *own, Cxform &storage) const;
    // The transform of outer applied after inner.
    static Cxform compose(const Cxform &outer, const Cxform &inner);
    // Starts a clip layer's mask on the canvas (clips().beginLayer, with masks of its size).
    void beginClip(const Canvas &canvas, int32_t clipDepth);
    // Sweeps the rasterizer's coverage in the paint, then leaves the rasterizer empty.
    void fill(const Canvas &canvas, const Paint &paint);

  private:
    CoverageRaster coverage;
    ClipStack clipStack;
    PaletteColors palette;
    std::vector<Rgba> colorRow;
    std::vector<uint8_t> coverageRow;
    std::vector<Cxform> inherited;
};

#endif
