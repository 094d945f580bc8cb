// Stroke outlines: segment quads, join wedges and caps, each a small polygon.
#include "stroke.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace stroke {

namespace {

constexpr double kOne = CoverageRaster::kOne;
constexpr double kPi = 3.14159265358979323846;
constexpr int32_t kMaxArcPoints = 256;

struct Vec {
    double x, y;
};

// Rounds to the nearest 1/kOne of a pixel. Corners that two pieces share come from nearly equal
// sums, so rounding brings them onto the same grid point and the shared sides cancel.
Point toFixed(double x, double y) {
    return {static_cast<int64_t>(std::llround(x * kOne)),
            static_cast<int64_t>(std::llround(y * kOne))};
}

// A sector of radius r around c from direction start (unit length) turning by sweep radians:
// the centre, then the arc.
void addSector(CoverageRaster &raster, Vec c, Vec start, double sweep, double r) {
    const int32_t full = circleSegments(r);
    // The arc takes its share of a full circle's segments. At r = 5 a circle has 16, so a
    // half-disc cap gets 8 steps and 10 points: the centre and 9 on the arc.
    const int32_t steps = std::clamp(
        static_cast<int32_t>(std::ceil(std::fabs(sweep) / (2 * kPi) * full)), 1, kMaxArcPoints);
    // Room for the centre and kMaxArcPoints + 1 arc points, since the loop below includes both
    // ends of the sweep.
    Point pts[kMaxArcPoints + 2];
    size_t n = 0;
    pts[n++] = toFixed(c.x, c.y);
    for (int32_t i = 0; i <= steps; i++) {
        const double t = sweep * i / steps;
        const double cs = std::cos(t), sn = std::sin(t);
        const double vx = start.x * cs - start.y * sn, vy = start.x * sn + start.y * cs;
        pts[n++] = toFixed(c.x + vx * r, c.y + vy * r);
    }
    addPolygon(raster, pts, n);
}

}  // namespace

// A chord spanning angle step lies r * (1 - cos(step / 2)) inside the arc; setting that to 0.1 and
// solving gives step. Radius 10 gives about 0.283 radians, so 23 segments. The cap of 256 takes
// over at radii above roughly 1300 pixels, where facets depart further.
int32_t circleSegments(double radius) {
    if (!(radius > 0.1)) return 8;
    const double step = 2.0 * std::acos(std::max(-1.0, 1.0 - 0.1 / radius));
    const double n = std::ceil(2 * kPi / step);
    return static_cast<int32_t>(std::clamp(n, 8.0, static_cast<double>(kMaxArcPoints)));
}

void addPolygon(CoverageRaster &raster, const Point *points, size_t n) {
    if (n < 3) return;
    // Twice the signed area, relative to the first point to keep the products small.
    double area = 0;
    for (size_t i = 1; i + 1 < n; i++) {
        const double ax = static_cast<double>(points[i].x - points[0].x);
        const double ay = static_cast<double>(points[i].y - points[0].y);
        const double bx = static_cast<double>(points[i + 1].x - points[0].x);
        const double by = static_cast<double>(points[i + 1].y - points[0].y);
        area += ax * by - ay * bx;
    }
    // Points on one line enclose nothing, and their area has no sign to orient them by.
    if (area == 0) return;
    for (size_t i = 0; i < n; i++) {
        const Point &p = points[i];
        const Point &q = points[(i + 1) % n];
        // A negative area means the points run the other way round, so each edge is added
        // reversed. Without this, overlapping pieces of opposite winding would cancel in the
        // non-zero fill and leave holes.
        if (area > 0)
            raster.addLine(p.x, p.y, q.x, q.y);
        else
            raster.addLine(q.x, q.y, p.x, p.y);
    }
}

void addPolyline(CoverageRaster &raster, const Point *points, size_t n, double width) {
    if (n == 0) return;
    const double r = std::max(width, 1.0) / 2;
    // The points in pixels with repeats dropped.
    std::vector<Vec> pts;
    pts.reserve(n);
    for (size_t i = 0; i < n; i++) {
        const Vec v{static_cast<double>(points[i].x) / kOne,
                    static_cast<double>(points[i].y) / kOne};
        // A repeated point would make a segment of zero length, and direction() would divide by
        // zero.
        if (!pts.empty() && pts.back().x == v.x && pts.back().y == v.y) continue;
        pts.push_back(v);
    }
    if (pts.size() == 1) {
        addSector(raster, pts[0], Vec{1, 0}, 2 * kPi, r);
        return;
    }
    const bool closed =
        pts.size() > 2 && points[0].x == points[n - 1].x && points[0].y == points[n - 1].y;
    // The last point repeats the first; without it, the modulo in direction() supplies the closing
    // segment.
    if (closed) pts.pop_back();
    const size_t count = pts.size();
    const size_t segments = closed ? count : count - 1;
    auto direction = [&](size_t i) {
        const Vec a = pts[i], b = pts[(i + 1) % count];
        const double dx = b.x - a.x, dy = b.y - a.y;
        const double len = std::hypot(dx, dy);
        return Vec{dx / len, dy / len};
    };
    for (size_t i = 0; i < segments; i++) {
        const Vec a = pts[i], b = pts[(i + 1) % count];
        const Vec d = direction(i);
        const Vec nrm{-d.y * r, d.x * r};
        const Point quad[4] = {toFixed(a.x + nrm.x, a.y + nrm.y), toFixed(b.x + nrm.x, b.y + nrm.y),
                               toFixed(b.x - nrm.x, b.y - nrm.y),
                               toFixed(a.x - nrm.x, a.y - nrm.y)};
        addPolygon(raster, quad, 4);
    }
    // Joins: a wedge on the outer side, turning from one segment's side to the next one's.
    const size_t joins = closed ? count : count - 2;
    for (size_t k = 0; k < joins; k++) {
        const size_t i = closed ? (k + count - 1) % count : k;  // the segment arriving
        const size_t j = (i + 1) % count;                       // the one leaving, at pts[j]
        const Vec da = direction(i), db = direction(j);
        const double cross = da.x * db.y - da.y * db.x;
        const double dot = da.x * db.x + da.y * db.y;
        const double turn = std::atan2(cross, dot);
        if (std::fabs(turn) < 1e-6) continue;
        // The line doubles back, where rounding can flip the sign of cross and so pick the wrong
        // side; a whole disc covers either case.
        if (std::fabs(turn) > kPi - 1e-3) {
            addSector(raster, pts[j], Vec{1, 0}, 2 * kPi, r);
            continue;
        }
        const Vec na{-da.y, da.x};
        // The outer side is opposite the turn. Going along +x and then +y, cross is 1, so the
        // wedge starts at (0, -1) and turns a quarter to (1, 0), the outer normal of the next
        // segment.
        const Vec start = cross > 0 ? Vec{-na.x, -na.y} : na;
        addSector(raster, pts[j], start, turn, r);
    }
    if (!closed) {
        const Vec d0 = direction(0);
        // Both caps sweep by +pi, so each starts on the side from which that turn passes outside
        // the line: behind the first point here, beyond the last one below.
        addSector(raster, pts[0], Vec{-d0.y, d0.x}, kPi, r);
        const Vec d1 = direction(count - 2);
        addSector(raster, pts[count - 1], Vec{d1.y, -d1.x}, kPi, r);
    }
}

}  // namespace stroke
