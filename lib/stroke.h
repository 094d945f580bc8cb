// Lines with widths for the high-quality path: a polyline becomes fill outlines (a quad per
// segment, a round wedge on the outer side of each join, half discs as caps) that the coverage
// rasterizer draws with the shape's fills. Every outline is added in one orientation, and the
// pieces meet along shared sides, so the non-zero union covers each pixel by its true area except
// where the inner sides of a sharp turn overlap.
#ifndef SWF_STROKE_H
#define SWF_STROKE_H

#include <cstddef>
#include <cstdint>

#include "coverage.h"

namespace stroke {

// A point in 24.8 fixed-point pixels.
struct Point {
    int64_t x;
    int64_t y;
};

// The outline of the polyline through n points, width pixels wide (at least one pixel; less
// is drawn as one), into the raster. A closed polyline (first point equal to the last) gets a
// join there instead of two caps; a polyline of one point, or of points all alike, a dot.
void addPolyline(CoverageRaster &raster, const Point *points, size_t n, double width);

// One polygon of n points, closed back to the first, added with positive orientation.
void addPolygon(CoverageRaster &raster, const Point *points, size_t n);

// The segments a full circle of radius pixels takes so that no facet departs from the true
// circle by more than a tenth of a pixel.
int32_t circleSegments(double radius);

}  // namespace stroke

#endif
