// Morph shapes: the form at a ratio, made as a shape of interpolated styles and records.
#include "morph.h"

#include <algorithm>

#include "graphic.h"

namespace {

// start + (end - start) * ratio / 65535, exact at both ends.
int32_t mixInt(int32_t start, int32_t end, int32_t ratio) {
    // The difference of two int32_t values can need 33 bits and is then multiplied by up to 65535,
    // so the sum runs in 64 bits. The division truncates toward zero, so a result between two
    // integers falls toward start: at ratio 32767, 0 to 3 gives 1 (98301 / 65535), while 3 to 0
    // gives 2.
    const int64_t d = int64_t{end} - start;
    return static_cast<int32_t>(start + d * ratio / 65535);
}

float mixFloat(float start, float end, int32_t ratio) {
    // Both ends are returned untouched, because start + (end - start) in floats can round to
    // something other than end.
    if (ratio == 0) return start;
    if (ratio == 65535) return end;
    return start + (end - start) * (static_cast<float>(ratio) / 65535.0f);
}

Color mixColor(const Color &a, const Color &b, int32_t ratio) {
    Color c;
    c.red = mixInt(a.red, b.red, ratio);
    c.green = mixInt(a.green, b.green, ratio);
    c.blue = mixInt(a.blue, b.blue, ratio);
    c.alpha = mixFloat(a.alpha, b.alpha, ratio);
    return c;
}

Matrix mixMatrix(const Matrix &a, const Matrix &b, int32_t ratio) {
    Matrix m;
    m.a = mixFloat(a.a, b.a, ratio);
    m.b = mixFloat(a.b, b.b, ratio);
    m.c = mixFloat(a.c, b.c, ratio);
    m.d = mixFloat(a.d, b.d, ratio);
    m.tx = mixInt(a.tx, b.tx, ratio);
    m.ty = mixInt(a.ty, b.ty, ratio);
    return m;
}

// An edge as absolute points: control and anchor (a straight edge's control is its midpoint).
struct AbsoluteEdge {
    bool curved;
    int32_t cx, cy, ax, ay;
};

// Resolves a record against the pen at x, y. A curve's control is relative to the pen and its
// anchor to the control: from pen (10, 10), control (5, 0) and anchor (5, 10) give the points (15,
// 10) and (20, 20).
AbsoluteEdge absolute(const ShapeRecord &r, int32_t x, int32_t y) {
    if (r.type == CurvedEdge) {
        const int32_t cx = wrapAdd(x, r.controlX), cy = wrapAdd(y, r.controlY);
        return {true, cx, cy, wrapAdd(cx, r.anchorX), wrapAdd(cy, r.anchorY)};
    }
    // The midpoint is summed in 64 bits, since two large int32_t coordinates can overflow when
    // added. With its control there, a line is also a valid curve and can be mixed with one.
    const int32_t ax = wrapAdd(x, r.deltaX), ay = wrapAdd(y, r.deltaY);
    return {false, static_cast<int32_t>((int64_t{x} + ax) / 2),
            static_cast<int32_t>((int64_t{y} + ay) / 2), ax, ay};
}

}  // namespace

MorphShape::MorphShape(int32_t id) : Character(CharMorph, id) {}

MorphShape::~MorphShape() = default;

void MorphShape::setFillStyles(std::unique_ptr<FillStyle[]> start, std::unique_ptr<FillStyle[]> end,
                               int32_t count) {
    startFills = std::move(start);
    endFills = std::move(end);
    // With either table missing the count is 0, so shapeAt never indexes a null table.
    fillCount = startFills && endFills ? count : 0;
    // No clamped ratio equals -1, so the next shapeAt rebuilds the form. Writing records or bounds
    // does not reset this; fill them before the first shapeAt.
    formRatio = -1;
}

void MorphShape::setLineStyles(std::unique_ptr<LineStyle[]> start, std::unique_ptr<LineStyle[]> end,
                               int32_t count) {
    startLines = std::move(start);
    endLines = std::move(end);
    lineCount = startLines && endLines ? count : 0;
    formRatio = -1;
}

// The returned shape stays owned by this object. The pointer is good only until a call that
// rebuilds the form, for another ratio or after a style setter.
Shape *MorphShape::shapeAt(int32_t ratio) {
    ratio = std::clamp(ratio, 0, 65535);
    if (form && formRatio == ratio) return form.get();
    form = std::make_unique<Shape>(id, 3);
    formRatio = ratio;
    Rect bounds;
    bounds.xmin = mixInt(startBounds.xmin, endBounds.xmin, ratio);
    bounds.xmax = mixInt(startBounds.xmax, endBounds.xmax, ratio);
    bounds.ymin = mixInt(startBounds.ymin, endBounds.ymin, ratio);
    bounds.ymax = mixInt(startBounds.ymax, endBounds.ymax, ratio);
    form->setBounds(bounds);

    auto fills =
        fillCount ? std::make_unique<FillStyle[]>(static_cast<size_t>(fillCount)) : nullptr;
    for (int32_t i = 0; i < fillCount; i++) {
        const FillStyle &s = startFills[i];
        const FillStyle &e = endFills[i];
        FillStyle &f = fills[i];
        // A fill type and a bitmap have no in-between value, so both come from the start style at
        // every ratio.
        f.type = s.type;
        f.color = mixColor(s.color, e.color, ratio);
        f.matrix = mixMatrix(s.matrix, e.matrix, ratio);
        f.bitmap = s.bitmap;
        // Only stops present on both sides can be paired, so 3 against 5 gives 3, and no more than
        // 8 are taken.
        const int32_t stops = std::min(s.gradient.gradientCount, e.gradient.gradientCount);
        f.gradient.gradientCount = std::clamp(stops, 0, 8);
        for (int32_t k = 0; k < f.gradient.gradientCount; k++) {
            f.gradient.ratio[k] =
                static_cast<uint8_t>(mixInt(s.gradient.ratio[k], e.gradient.ratio[k], ratio));
            f.gradient.color[k] = mixColor(s.gradient.color[k], e.gradient.color[k], ratio);
        }
    }
    form->setFillStyles(std::move(fills), fillCount);
    auto lines =
        lineCount ? std::make_unique<LineStyle[]>(static_cast<size_t>(lineCount)) : nullptr;
    for (int32_t i = 0; i < lineCount; i++) {
        lines[i].width = mixInt(startLines[i].width, endLines[i].width, ratio);
        lines[i].color = mixColor(startLines[i].color, endLines[i].color, ratio);
    }
    form->setLineStyles(std::move(lines), lineCount);

    // The records in pairs: each start edge with the next end edge, each start style change
    // with the end's style change there (which only moves the pen).
    int32_t sx = 0, sy = 0, ex = 0, ey = 0, ox = 0, oy = 0;
    // Three pens advance together: sx, sy along the start records, ex, ey along the end records,
    // and ox, oy along the mixed output. next is the first end record not yet consumed; it never
    // moves back.
    size_t next = 0;
    auto endMove = [&](const ShapeRecord &r) {
        if (r.flags & StateMoveTo) ex = r.moveX, ey = r.moveY;
    };
    for (const ShapeRecord &r : startEdges) {
        ShapeRecord out;
        if (r.type == StyleChange) {
            out.type = StyleChange;
            // No style tables are copied into out, so the flag announcing them is dropped; the
            // style indices keep referring to the tables set above.
            out.flags = static_cast<uint8_t>(r.flags & ~StateNewStyles);
            out.fillStyle0 = r.fillStyle0;
            out.fillStyle1 = r.fillStyle1;
            out.lineStyle = r.lineStyle;
            bool moved = r.flags & StateMoveTo;
            if (moved) sx = r.moveX, sy = r.moveY;
            // An end style change is consumed only if it stands at this very place. If an edge
            // stands there it is left for the next start edge, so the edges stay paired.
            if (next < endEdges.size() && endEdges[next].type == StyleChange) {
                moved |= (endEdges[next].flags & StateMoveTo) != 0;
                endMove(endEdges[next++]);
            }
            // A move on either side makes a move in the output, the other side contributing the
            // place its pen already has. With the start pen resting at 100 and the end moving to
            // 300, ratio 32768 moves to 200.
            if (moved) {
                out.flags |= StateMoveTo;
                ox = out.moveX = mixInt(sx, ex, ratio);
                oy = out.moveY = mixInt(sy, ey, ratio);
            }
            form->addRecord(std::move(out));
            continue;
        }
        // End style changes without a counterpart only shift the end pen. Passing them here leaves
        // next on an edge or at the end of the list.
        while (next < endEdges.size() && endEdges[next].type == StyleChange)
            endMove(endEdges[next++]);
        const AbsoluteEdge a = absolute(r, sx, sy);
        // A missing end edge keeps the start's.
        const AbsoluteEdge b = next < endEdges.size()
                                   ? absolute(endEdges[next++], ex, ey)
                                   : AbsoluteEdge{a.curved, a.cx - sx + ex, a.cy - sy + ey,
                                                  a.ax - sx + ex, a.ay - sy + ey};
        const int32_t ax = mixInt(a.ax, b.ax, ratio), ay = mixInt(a.ay, b.ay, ratio);
        // One curved side is enough to make the result a curve. A line with control (50, 0)
        // against a curve with control (50, 40) gives control (50, 20) at ratio 32768.
        if (!a.curved && !b.curved) {
            out.type = StraightEdge;
            // The delta runs from the rounded point the output really reached, so rounding errors
            // do not add up along the outline. Subtracting as unsigned wraps where a signed
            // difference could overflow.
            out.deltaX =
                static_cast<int32_t>(static_cast<uint32_t>(ax) - static_cast<uint32_t>(ox));
            out.deltaY =
                static_cast<int32_t>(static_cast<uint32_t>(ay) - static_cast<uint32_t>(oy));
        } else {
            const int32_t cx = mixInt(a.cx, b.cx, ratio), cy = mixInt(a.cy, b.cy, ratio);
            out.type = CurvedEdge;
            out.controlX =
                static_cast<int32_t>(static_cast<uint32_t>(cx) - static_cast<uint32_t>(ox));
            out.controlY =
                static_cast<int32_t>(static_cast<uint32_t>(cy) - static_cast<uint32_t>(oy));
            // The anchor is stored relative to the mixed control, not to the pen, which is the
            // layout absolute() reads.
            out.anchorX =
                static_cast<int32_t>(static_cast<uint32_t>(ax) - static_cast<uint32_t>(cx));
            out.anchorY =
                static_cast<int32_t>(static_cast<uint32_t>(ay) - static_cast<uint32_t>(cy));
        }
        // The pens move on only now, since the deltas above still needed the old ox, oy.
        sx = a.ax, sy = a.ay, ex = b.ax, ey = b.ay, ox = ax, oy = ay;
        form->addRecord(std::move(out));
    }
    // Runs once all records are in. The start list sets the length: end records left over after it
    // are not used.
    form->buildPaths();
    return form.get();
}

int32_t MorphShape::execute(GraphicSurface *device, Matrix *matrix, Cxform *cxform) {
    // Tested before shapeAt, so a device that will not draw the morph does not cost the building
    // of a form.
    if (!device || !device->isHighQuality()) return 0;
    return shapeAt(currentRatio)->execute(device, matrix, cxform);
}
