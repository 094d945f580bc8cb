// Shape records built by hand for the drawing benchmarks: a move with its styles, straight and
// curved edges.
#ifndef SWF_BENCH_SHAPERECORDS_H
#define SWF_BENCH_SHAPERECORDS_H

#include <cstdint>
#include <memory>

#include "shape.h"

namespace benchshapes {

inline std::unique_ptr<ShapeRecord> styleMove(uint32_t fill1, uint32_t line, int32_t x, int32_t y) {
    auto r = std::make_unique<ShapeRecord>();
    r->type = StyleChange;
    r->flags = StateMoveTo | StateFillStyle0 | StateFillStyle1 | StateLineStyle;
    r->fillStyle0 = 0;
    r->fillStyle1 = fill1;
    r->lineStyle = line;
    r->moveX = x, r->moveY = y;
    return r;
}

inline std::unique_ptr<ShapeRecord> lineTo(int32_t dx, int32_t dy) {
    auto r = std::make_unique<ShapeRecord>();
    r->type = StraightEdge;
    r->deltaX = dx, r->deltaY = dy;
    return r;
}

inline std::unique_ptr<ShapeRecord> curveTo(int32_t cx, int32_t cy, int32_t ax, int32_t ay) {
    auto r = std::make_unique<ShapeRecord>();
    r->type = CurvedEdge;
    r->controlX = cx, r->controlY = cy, r->anchorX = ax, r->anchorY = ay;
    return r;
}

}  // namespace benchshapes

#endif
