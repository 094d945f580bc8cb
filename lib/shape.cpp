// Shape: builds paths from the records once, then draws them through the rasterizer, group by
// group, with the points' device coordinates cached against the last device matrix.
#include "shape.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "moviebudget.h"
#include "rasterizer.h"

namespace {

// shrink_to_fit may do nothing in a build without exceptions; a copy of the exact size does it.
// Pixels of the box (device twips, ends inclusive) that fall on a canvas of width x height.
int64_t pixelsOnCanvas(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t width,
                       int32_t height) {
    auto cells = [](int32_t from, int32_t to, int32_t size) {
        const int64_t first = std::clamp<int64_t>(from / 20, 0, size);
        const int64_t last = std::clamp<int64_t>(int64_t{to} / 20 + 1, 0, size);
        return last > first ? last - first : 0;
    };
    return cells(left, right, width) * cells(top, bottom, height);
}

template <typename T>
void trimCapacity(std::vector<T> &v) {
    if (v.capacity() == v.size()) return;
    std::vector<T> exact;
    exact.reserve(v.size());
    for (T &item : v) exact.push_back(std::move(item));
    v.swap(exact);
}

// Quadratic curve flattening by recursive halving in 24.8 fixed point (de Casteljau at t = 1/2),
// three levels deep: the points at t = 1/8, 3/8, 5/8 and 7/8. Halving truncates toward zero.
// The three levels are written out, each computing what a recursive halving would.
struct Fixed {
    int64_t x;
    int64_t y;
};

[[gnu::always_inline]] inline Fixed mid(Fixed p, Fixed q) {
    return {(p.x + q.x) / 2, (p.y + q.y) / 2};
}

template <typename Emit>
[[gnu::always_inline]] inline void flattenLast(Fixed p0, Fixed q, Fixed p2, Emit &emit) {
    const Fixed h = mid(mid(p0, q), mid(q, p2));
    emit(static_cast<int32_t>((h.x + 128) >> 8), static_cast<int32_t>((h.y + 128) >> 8));
}

template <typename Emit>
[[gnu::always_inline]] inline void flattenHalf(Fixed p0, Fixed q, Fixed p2, Emit &emit) {
    const Fixed l = mid(p0, q);
    const Fixed r = mid(q, p2);
    const Fixed h = mid(l, r);
    flattenLast(p0, l, h, emit);
    flattenLast(h, r, p2, emit);
}

template <typename Emit>
[[gnu::always_inline]] inline void flatten(Fixed p0, Fixed q, Fixed p2, Emit &emit) {
    const Fixed l = mid(p0, q);
    const Fixed r = mid(q, p2);
    const Fixed h = mid(l, r);
    flattenHalf(p0, l, h, emit);
    flattenHalf(h, r, p2, emit);
}

bool isPrepared(uint8_t type) {
    return type == LinearGradientFill || type == RadialGradientFill || type == TiledBitmapFill ||
           type == ClippedBitmapFill;
}

}  // namespace

Shape::Shape(int32_t id, int32_t level) : Character(CharShape, id), defineLevel(level) {
    lastMatrix.a = 0.0f;
    lastMatrix.d = 0.0f;
}

Shape::~Shape() = default;

void Shape::setFillStyles(std::unique_ptr<FillStyle[]> styles, int32_t count) {
    fillStyles = std::move(styles);
    fillStyleCount = fillStyles ? count : 0;
    hasFillTable = true;
}

void Shape::setLineStyles(std::unique_ptr<LineStyle[]> styles, int32_t count) {
    lineStyles = std::move(styles);
    lineStyleCount = lineStyles ? count : 0;
    hasLineTable = true;
}

void Shape::addRecord(std::unique_ptr<ShapeRecord> record) {
    if (record) records.push_back(std::move(*record));
}

void Shape::takeRecords(std::vector<ShapeRecord> &from) {
    records.reserve(records.size() + from.size());
    for (ShapeRecord &r : from) records.push_back(std::move(r));
    from.clear();
}

void Shape::setRecordSource(ShapeStore *store, const RecordSpan &where) {
    records.clear();
    source = store;
    span = where;
}

const std::vector<ShapeRecord> &Shape::getRecords() const {
    if (source) {
        records.reserve(span.count);
        source->readRecords(span, records);
        source = nullptr;
    }
    return records;
}

void Shape::buildPaths() {
    // Records still in the movie's bytes are read into the store's buffer for this build only.
    std::vector<ShapeRecord> *read = nullptr;
    if (source) {
        read = &source->scratch();
        read->clear();
        read->reserve(span.count);
        source->readRecords(span, *read);
    }
    const std::vector<ShapeRecord> &recordList = read ? *read : records;
    pathsBuilt = true;
    paths.clear();
    std::vector<PathPoint>().swap(points);  // resized below to exactly the points counted
    pointStyles.clear();
    fillTables.clear();
    // The points each path will get, counted first, so that the point storage is allocated once
    // at its final size: a path starts at each move (or at the first edge), and takes a point per
    // straight edge and five per curve.
    size_t pathCount = 0;
    size_t totalPoints = 0;
    size_t styleChanges = 1;
    for (const ShapeRecord &r : recordList) {
        if (r.type == StyleChange) {
            if (r.flags & (StateFillStyle0 | StateFillStyle1 | StateLineStyle)) styleChanges++;
            if (r.flags & StateMoveTo) pathCount++, totalPoints++;
        } else if (r.type == CurvedEdge || r.type == StraightEdge) {
            if (pathCount == 0) pathCount++, totalPoints++;
            totalPoints += r.type == CurvedEdge ? 5 : 1;
        }
    }
    paths.reserve(pathCount);
    points.resize(totalPoints);
    size_t pointsUsed = 0;
    pointStyles.reserve(styleChanges);
    pointStyles.push_back({});
    // The tables in force. A missing fill table (font glyphs) resolves fill indices to glyphFill;
    // an index beyond its table, or any line index without a line table, resolves to no style.
    int32_t table = -1;
    bool haveFills = hasFillTable;
    FillStyle *fills = fillStyles.get();
    int32_t fillCount = fillStyleCount;
    bool haveLines = hasLineTable;
    LineStyle *lines = lineStyles.get();
    int32_t lineCount = lineStyleCount;
    if (haveFills) {
        fillTables.push_back({fills, fillCount});
        table = 0;
    }
    FillStyle *fill0 = nullptr;
    FillStyle *fill1 = nullptr;
    LineStyle *line = nullptr;
    // The entry of pointStyles holding fill0, fill1 and line, which new points take.
    uint32_t styles = 0;
    // The tables fill0 and fill1 were taken from (-1: none, or glyphFill). New styles leave the
    // current fills in place, so a path can carry a style of a table older than its own.
    int32_t fill0Table = -1;
    int32_t fill1Table = -1;
    int32_t penX = 0;
    int32_t penY = 0;

    auto resolveFill = [&](uint32_t index, int32_t &fromTable) -> FillStyle * {
        fromTable = -1;
        if (index == 0) return nullptr;
        if (!haveFills) {
            if (!glyphFill) glyphFill = std::make_unique<FillStyle>();
            return glyphFill.get();
        }
        if (index > static_cast<uint32_t>(fillCount)) return nullptr;
        fromTable = table;
        return &fills[index - 1];
    };
    // Widens a path's table range to a table one of its points names.
    auto covers = [](Path &path, int32_t t) {
        if (t >= 0 && (path.firstTable < 0 || t < path.firstTable)) path.firstTable = t;
    };
    auto resolveLine = [&](uint32_t index) -> LineStyle * {
        if (index == 0 || !haveLines) return nullptr;
        return index <= static_cast<uint32_t>(lineCount) ? &lines[index - 1] : nullptr;
    };
    auto current = [&]() -> PathPoint * {
        return paths.empty() ? nullptr : &paths.back().points.back();
    };
    auto startPath = [&](int32_t x, int32_t y) {
        Path path;
        path.fillStyles = haveFills ? fills : nullptr;
        path.fillStyleCount = haveFills ? fillCount : 0;
        path.lineStyles = haveLines ? lines : nullptr;
        path.lineStyleCount = haveLines ? lineCount : 0;
        path.firstTable = path.lastTable = table;
        covers(path, fill0Table);
        covers(path, fill1Table);
        path.points = PathPoints(points.data() + pointsUsed);
        path.points.push_back({x, y, 0, 0, styles});
        pointsUsed++;
        paths.push_back(std::move(path));
        penX = x;
        penY = y;
    };
    auto appendPoint = [&](int32_t x, int32_t y) {
        paths.back().points.push_back({x, y, 0, 0, styles});
        pointsUsed++;
    };

    for (const ShapeRecord &r : recordList) {
        if (r.type == StyleChange) {
            if (r.flags & StateNewStyles) {
                haveFills = true;
                fills = r.newStyles ? r.newStyles->fills.get() : nullptr;
                fillCount = fills ? r.newStyles->fillCount : 0;
                fillTables.push_back({fills, fillCount});
                table = static_cast<int32_t>(fillTables.size()) - 1;
                haveLines = true;
                lines = r.newStyles ? r.newStyles->lines.get() : nullptr;
                lineCount = lines ? r.newStyles->lineCount : 0;
                if (!paths.empty()) paths.back().lastTable = table;
            }
            // The current point always carries the current styles, so changing them changes
            // its entry too.
            if (r.flags & StateFillStyle0) {
                fill0 = resolveFill(r.fillStyle0, fill0Table);
                if (current()) covers(paths.back(), fill0Table);
            }
            if (r.flags & StateFillStyle1) {
                fill1 = resolveFill(r.fillStyle1, fill1Table);
                if (current()) covers(paths.back(), fill1Table);
            }
            if (r.flags & StateLineStyle) line = resolveLine(r.lineStyle);
            if (r.flags & (StateFillStyle0 | StateFillStyle1 | StateLineStyle)) {
                styles = static_cast<uint32_t>(pointStyles.size());
                pointStyles.push_back({fill0, fill1, line});
                if (PathPoint *p = current()) p->styles = styles;
            }
            if (r.flags & StateMoveTo) startPath(r.moveX, r.moveY);
        } else if (r.type == CurvedEdge) {
            if (!current()) startPath(0, 0);
            const int32_t qx = wrapAdd(penX, r.controlX);
            const int32_t qy = wrapAdd(penY, r.controlY);
            const int32_t ax = wrapAdd(qx, r.anchorX);
            const int32_t ay = wrapAdd(qy, r.anchorY);
            // The flattened points carry the styles of the point the curve leaves, which are
            // the current styles.
            auto emit = [&](int32_t x, int32_t y) { appendPoint(x, y); };
            flatten(Fixed{int64_t{penX} * 256, int64_t{penY} * 256},
                    Fixed{int64_t{qx} * 256, int64_t{qy} * 256},
                    Fixed{int64_t{ax} * 256, int64_t{ay} * 256}, emit);
            appendPoint(ax, ay);
            penX = ax;
            penY = ay;
        } else if (r.type == StraightEdge) {
            if (!current()) startPath(0, 0);
            penX = wrapAdd(penX, r.deltaX);
            penY = wrapAdd(penY, r.deltaY);
            appendPoint(penX, penY);
        }
    }
    // The records and paths of a shape stay as long as the movie: what growing them left spare
    // is given back, so that they take memory in proportion to the file.
    anyLine = false;
    for (const PathPoint &point : points) anyLine |= pointStyles[point.styles].line != nullptr;
    if (read)
        source->doneWithScratch();
    else
        trimCapacity(records);
    trimCapacity(pointStyles);
    trimCapacity(paths);
    trimCapacity(fillTables);
}

int32_t Shape::execute(GraphicSurface *device, Matrix *matrix, Cxform *cxform) {
    if (!device) return 0;
    Color fg = device->getForegroundColor();
    if (!pathsBuilt) buildPaths();
    if (glyphFill) {
        glyphFill->color = cxform ? cxform->getColor(fg) : fg;
        glyphFill->color.pixel = device->colorToPixel(glyphFill->color);
    }
    render(device, matrix, cxform, ToCanvas, 0);
    return 0;
}

void Shape::drawHitArea(GraphicSurface *device, Matrix *matrix, unsigned char slot) {
    render(device, matrix, nullptr, ToHitMap, slot);
}

void Shape::render(GraphicSurface *device, Matrix *matrix, Cxform *cxform, Target hit,
                   uint8_t slot) {
    if (!device || device->getWidth() <= 0 || device->getHeight() <= 0) return;
    if (hit ? !device->getHitMap().hasMap() : !device->getCanvas().pixels) return;
    MovieBudget &budget = device->getBudget();
    if (!budget.takeDraw()) return;
    if (!pathsBuilt) buildPaths();
    const int32_t width = device->getWidth(), height = device->getHeight();
    const int64_t canvasPixels = int64_t{width} * height;
    if (!budget.workLeft(canvasPixels)) return;
    const Matrix identity;
    const Matrix m = device->getViewMatrix() * (matrix ? *matrix : identity);
    if (!(m == lastMatrix)) {
        lastMatrix = m;
        transformCount++;
        const matrixmath::AffinePoint transform(m);
        for (Path &path : paths)
            for (PathPoint &p : path.points) transform.apply(p.x, p.y, p.devX, p.devY);
    }
    if (!hit && device->isHighQuality()) {
        renderHigh(device, m, cxform);
        return;
    }
    const bool mirrored = static_cast<double>(m.a) * static_cast<double>(m.d) < 0.0;

    // Every fill table a group's points can name is prepared for the group, each once, so no
    // style reaches the rasterizer unprepared even when new styles arrive inside a group.
    auto forTables = [&](int32_t first, int32_t last, auto &&action) {
        if (first < 0) first = 0;
        for (int32_t t = first; t <= last && t < static_cast<int32_t>(fillTables.size()); t++)
            for (int32_t i = 0; i < fillTables[t].count; i++) action(fillTables[t].styles[i]);
    };
    // The drawing work of the current group, spent against the tick's budget when it is done.
    int64_t work = 0;
    auto prepare = [&](FillStyle &style) {
        if (style.type == SolidFill) {
            style.color.pixel =
                device->colorToPixel(cxform ? cxform->getColor(style.color) : style.color);
        } else if (isPrepared(style.type)) {
            device->prepareFillStyle(&style, m, cxform);
            // A bitmap image is made pixel by pixel; a gradient ramp has 256 entries.
            const DeviceImage *image = style.bitmapImage.get();
            work += image ? int64_t{image->width} * image->height : 256;
        }
    };
    auto release = [&](FillStyle &style) {
        if (isPrepared(style.type)) device->releaseFillStyle(&style);
    };

    Rasterizer raster(device->getCanvas(), device->getHitMap());
    const size_t pathCount = paths.size();
    size_t begin = 0;
    while (begin < pathCount) {
        // A group is a run of paths with at least one edge; a one-point path ends it.
        size_t end = begin;
        while (end < pathCount && paths[end].points.size() > 1) end++;
        if (end == begin) {
            begin++;
            continue;
        }
        // Past the budget the rest of the shape, like the rest of the tick, is left out.
        if (!budget.workLeft(canvasPixels)) break;
        work = 0;
        const int32_t firstTable = paths[begin].firstTable;
        const int32_t lastTable = paths[end - 1].lastTable;
        if (!hit) forTables(firstTable, lastTable, prepare);

        int32_t left = INT32_MAX, right = INT32_MIN, top = INT32_MAX, bottom = INT32_MIN;
        for (size_t i = begin; i < end; i++) {
            const PathPoints &pts = paths[i].points;
            for (size_t k = 0; k + 1 < pts.size(); k++) {
                const PathPoint &p = pts[k];
                const PathPoint &q = pts[k + 1];
                left = std::min({left, p.devX, q.devX});
                right = std::max({right, p.devX, q.devX});
                top = std::min({top, p.devY, q.devY});
                bottom = std::max({bottom, p.devY, q.devY});
                if (p.devY == q.devY) continue;
                const PointStyles &ps = pointStyles[p.styles];
                // The scan visits an edge once a row it crosses.
                work += 1 + std::min<int64_t>(std::llabs(int64_t{q.devY} - p.devY) / 20, height);
                raster.addEdge(mirrored ? ps.fill1 : ps.fill0, mirrored ? ps.fill0 : ps.fill1,
                               p.devX, p.devY, q.devX, q.devY,
                               ps.line ? EdgeBlend::Sharp : EdgeBlend::Blended);
            }
        }
        raster.scan(hit ? ScanTarget::HitMap : ScanTarget::Canvas, slot);
        // The fills cover at most the group's box.
        work += pixelsOnCanvas(left, top, right, bottom, width, height);

        if (!hit) {
            // Lines are drawn only where a point carries a line style; without any, the walk
            // finds nothing to draw.
            const LineStyle *currentLine = nullptr;
            for (size_t i = begin; anyLine && i < end; i++) {
                const PathPoints &pts = paths[i].points;
                for (size_t k = 0; k + 1 < pts.size(); k++) {
                    const PathPoint &p = pts[k];
                    const LineStyle *pointLine = pointStyles[p.styles].line;
                    if (pointLine != currentLine && pointLine)
                        device->setForegroundColor(cxform ? cxform->getColor(pointLine->color)
                                                          : pointLine->color);
                    currentLine = pointLine;
                    if (currentLine) {
                        const PathPoint &q = pts[k + 1];
                        device->drawLine(p.devX, p.devY, q.devX, q.devY, currentLine->width);
                        // A pixel a step along its longer side, which the canvas bounds.
                        const int64_t steps = std::max(std::llabs(int64_t{q.devX} - p.devX),
                                                       std::llabs(int64_t{q.devY} - p.devY));
                        work += 1 + std::min<int64_t>(steps / 20, std::max(width, height));
                    }
                }
            }
            forTables(firstTable, lastTable, release);
        }
        budget.spendWork(work);
        begin = end;
    }
}
