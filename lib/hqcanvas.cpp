// The high-quality fill: coverage runs, the clip mask, the paint and the format's blend.
#include "hqcanvas.h"

#include <algorithm>

// Sizes the rasterizer to the canvas; the caller adds a shape's edges through the returned
// reference and then calls fill, which consumes them. A canvas without pixels gets a 0 x 0 raster.
CoverageRaster &HighQualityCanvas::begin(const Canvas &canvas) {
    coverage.begin(canvas.pixels ? canvas.width : 0, canvas.pixels ? canvas.height : 0);
    return coverage;
}

// Each entry is already composed with the one below it, so back() alone carries all the open
// sprites. A null cxform still pushes an entry, which keeps pushes and pops paired.
void HighQualityCanvas::pushCxform(const Cxform *cxform) {
    Cxform combined = cxform ? *cxform : Cxform{};
    if (!inherited.empty()) combined = compose(inherited.back(), combined);
    inherited.push_back(combined);
}

const Cxform *HighQualityCanvas::combine(const Cxform *own, Cxform &storage) const {
    // The result may point at own or at storage, so both must outlive its use.
    if (inherited.empty()) return own;
    storage = own ? compose(inherited.back(), *own) : inherited.back();
    return &storage;
}

// Substituting inner into outer gives mul = outerMul * innerMul and add = outerMul * innerAdd +
// outerAdd. With outer (0.5, +10) and inner (2, +20), mul is 1 and add is 0.5 * 20 + 10 = 20.
Cxform HighQualityCanvas::compose(const Cxform &outer, const Cxform &inner) {
    Cxform c;
    auto channel = [](float outerMul, int32_t outerAdd, float innerMul, int32_t innerAdd,
                      float &mul, int32_t &add) {
        mul = outerMul * innerMul;
        const double sum = static_cast<double>(outerMul) * innerAdd + outerAdd;
        // Clamped while still a double, because casting a value outside int32's range is
        // undefined.
        add = static_cast<int32_t>(std::clamp(sum, -65536.0, 65536.0));
    };
    channel(outer.redMul, outer.redAdd, inner.redMul, inner.redAdd, c.redMul, c.redAdd);
    channel(outer.greenMul, outer.greenAdd, inner.greenMul, inner.greenAdd, c.greenMul, c.greenAdd);
    channel(outer.blueMul, outer.blueAdd, inner.blueMul, inner.blueAdd, c.blueMul, c.blueAdd);
    channel(outer.alphaMul, outer.alphaAdd, inner.alphaMul, inner.alphaAdd, c.alphaMul, c.alphaAdd);
    return c;
}

void HighQualityCanvas::beginClip(const Canvas &canvas, int32_t clipDepth) {
    // Masks are resized only while no layer is on the stack; a masked fill whose sizes then differ
    // is dropped by fill's check.
    if (clipStack.level() == 0 &&
        (clipStack.getWidth() != canvas.width || clipStack.getHeight() != canvas.height))
        clipStack.reset(canvas.width, canvas.height);
    clipStack.beginLayer(clipDepth);
}

void HighQualityCanvas::fill(const Canvas &canvas, const Paint &paint) {
    const int32_t width = coverage.getWidth();
    const bool masked = clipStack.building() || clipStack.active();
    // The sweeps below index mask and canvas rows by the raster's coordinates, so all sizes must
    // agree.
    if (!paint.valid || !canvas.pixels || width != canvas.width ||
        coverage.getHeight() != canvas.height ||
        (masked && (clipStack.getWidth() != width || clipStack.getHeight() != canvas.height))) {
        coverage.begin(coverage.getWidth(), coverage.getHeight());  // drops what was added
        return;
    }
    if (clipStack.building()) {
        // A clip layer's mask takes the union of its fills' coverage.
        uint8_t *mask = clipStack.buildBuffer();
        // Taking the maximum keeps overlapping fills from adding up: 100 then 180 leaves 180. The
        // paint's colour plays no part here.
        coverage.sweep([&](int32_t y, int32_t x, int32_t n, uint32_t c) {
            uint8_t *m = mask + static_cast<size_t>(y) * width + x;
            for (int32_t i = 0; i < n; i++) m[i] = std::max<uint8_t>(m[i], static_cast<uint8_t>(c));
        });
        return;
    }
    if (canvas.format == PixelFormat::Palette332) palette.build(canvas);
    const CompositeRoutines &routines = compositeRoutines(canvas.format);
    const uint8_t *mask = clipStack.active();
    // The scratch rows only grow, so later fills reuse them.
    if (colorRow.size() < static_cast<size_t>(width)) colorRow.resize(static_cast<size_t>(width));
    if (coverageRow.size() < static_cast<size_t>(width))
        coverageRow.resize(static_cast<size_t>(width));
    const bool solid = paint.isSolid();
    if (solid && !mask) {
        routines.sweepSolid(canvas, palette, coverage, paint.color);
        return;
    }
    coverage.sweep([&](int32_t y, int32_t x, int32_t n, uint32_t c) {
        const uint8_t *cov = nullptr;
        if (mask) {
            const uint8_t *m = mask + static_cast<size_t>(y) * width + x;
            uint8_t *row = coverageRow.data();
            // Scratch entries count from the run's start: row[0] belongs to column x.
            for (int32_t i = 0; i < n; i++)
                row[i] = static_cast<uint8_t>(composite::mul255(c, m[i]));
            cov = row;
        }
        // cov already has c multiplied in, so solidMasked is not given c.
        if (solid) {
            if (cov)
                routines.solidMasked(canvas, palette, y, x, n, paint.color, cov);
            else
                routines.solidRun(canvas, palette, y, x, n, paint.color, c);
            return;
        }
        paint.colors(y, x, n, colorRow.data());
        routines.colorsRun(canvas, palette, y, x, n, colorRow.data(), c, cov);
    });
}
