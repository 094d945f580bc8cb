// The high-quality drawing of a shape: each fill style of a group of paths rasterized by exact
// area (non-zero winding over the edges that carry it on one side only), then each line style's
// runs of edges stroked with their width, round joins and caps.
#include <algorithm>
#include <cmath>
#include <vector>

#include "hqcanvas.h"
#include "moviebudget.h"
#include "paint.h"
#include "shape.h"
#include "stroke.h"

namespace {

// Device twips to 24.8 pixels.
int64_t toFixed(int32_t twips) {
    return int64_t{twips} * CoverageRaster::kOne / 20;
}

struct StyledEdge {
    const FillStyle *style;
    int32_t x0, y0, x1, y1;
};

// The edges of one style: edges[first, last).
struct Run {
    int64_t key;
    size_t first, last;
};

}  // namespace

void Shape::renderHigh(GraphicSurface *device, const Matrix &m, const Cxform *own) {
    HighQualityCanvas &hq = device->getHighQuality();
    Cxform combined;
    const Cxform *cxform = hq.combine(own, combined);
    const Canvas &canvas = device->getCanvas();
    MovieBudget &budget = device->getBudget();
    const int64_t canvasPixels = int64_t{canvas.width} * canvas.height;
    const bool maskOnly = hq.clips().building();
    // Line widths scale with the matrix's area scale; a width under a pixel is drawn as one.
    const double scale =
        std::sqrt(std::fabs(static_cast<double>(m.a) * m.d - static_cast<double>(m.b) * m.c));
    // Scratch kept by the thread between shapes, so that drawing a shape allocates nothing once
    // the vectors have grown.
    thread_local std::vector<StyledEdge> edges;
    thread_local std::vector<stroke::Point> line;
    thread_local std::vector<const LineStyle *> lineStyles;
    const size_t pathCount = paths.size();
    size_t begin = 0;
    while (begin < pathCount) {
        size_t end = begin;
        while (end < pathCount && paths[end].points.size() > 1) end++;
        if (end == begin) {
            begin++;
            continue;
        }
        if (!budget.workLeft(canvasPixels)) break;
        int64_t work = 0;
        // Every edge under each style it has on one side only.
        edges.clear();
        for (size_t i = begin; i < end; i++) {
            const PathPoints &pts = paths[i].points;
            for (size_t k = 0; k + 1 < pts.size(); k++) {
                const PathPoint &p = pts[k];
                const PathPoint &q = pts[k + 1];
                if (p.devY == q.devY) continue;
                const PointStyles &ps = pointStyles[p.styles];
                if (ps.fill0 == ps.fill1) continue;
                if (ps.fill1) edges.push_back({ps.fill1, p.devX, p.devY, q.devX, q.devY});
                if (ps.fill0) edges.push_back({ps.fill0, q.devX, q.devY, p.devX, p.devY});
            }
        }
        // Styles in the order of their tables, and of their place in a table.
        auto styleKey = [&](const FillStyle *style) -> int64_t {
            for (size_t t = 0; t < fillTables.size(); t++) {
                const FillTable &table = fillTables[t];
                if (style >= table.styles && style < table.styles + table.count)
                    return static_cast<int64_t>(t) << 32 | (style - table.styles);
            }
            return INT64_MAX;
        };
        std::stable_sort(edges.begin(), edges.end(), [](const StyledEdge &a, const StyledEdge &b) {
            return std::less<const FillStyle *>()(a.style, b.style);
        });
        thread_local std::vector<Run> runs;
        runs.clear();
        for (size_t i = 0; i < edges.size();) {
            size_t j = i;
            while (j < edges.size() && edges[j].style == edges[i].style) j++;
            runs.push_back({styleKey(edges[i].style), i, j});
            i = j;
        }
        std::stable_sort(runs.begin(), runs.end(),
                         [](const Run &a, const Run &b) { return a.key < b.key; });
        for (const Run &run : runs) {
            CoverageRaster &raster = hq.begin(canvas);
            for (size_t i = run.first; i < run.last; i++) {
                const StyledEdge &e = edges[i];
                raster.addLine(toFixed(e.x0), toFixed(e.y0), toFixed(e.x1), toFixed(e.y1));
                work += 1 + std::min<int64_t>(std::llabs(int64_t{e.y1} - e.y0) / 20, canvas.height);
            }
            Paint paint;
            paint.setup(*edges[run.first].style, m, cxform);
            hq.fill(canvas, paint);
        }
        work += canvasPixels / 4;
        // Lines do not take part in a clip layer's mask.
        if (anyLine && !maskOnly) {
            lineStyles.clear();
            for (size_t i = begin; i < end; i++)
                for (const PathPoint &p : paths[i].points)
                    if (const LineStyle *l = pointStyles[p.styles].line)
                        if (std::find(lineStyles.begin(), lineStyles.end(), l) == lineStyles.end())
                            lineStyles.push_back(l);
            std::sort(lineStyles.begin(), lineStyles.end(), std::less<const LineStyle *>());
            for (const LineStyle *style : lineStyles) {
                CoverageRaster &raster = hq.begin(canvas);
                const double width = std::max(1.0, style->width * scale / 20.0);
                for (size_t i = begin; i < end; i++) {
                    const PathPoints &pts = paths[i].points;
                    size_t k = 0;
                    while (k + 1 < pts.size()) {
                        if (pointStyles[pts[k].styles].line != style) {
                            k++;
                            continue;
                        }
                        line.clear();
                        line.push_back({toFixed(pts[k].devX), toFixed(pts[k].devY)});
                        while (k + 1 < pts.size() && pointStyles[pts[k].styles].line == style) {
                            line.push_back({toFixed(pts[k + 1].devX), toFixed(pts[k + 1].devY)});
                            k++;
                        }
                        stroke::addPolyline(raster, line.data(), line.size(), width);
                        work += static_cast<int64_t>(line.size()) * 4;
                    }
                }
                Paint paint;
                paint.setSolid(paint::transform(style->color, cxform));
                hq.fill(canvas, paint);
            }
        }
        budget.spendWork(work);
        begin = end;
    }
}
