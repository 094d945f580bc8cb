// Rasterizer: the scan-line active-edge polygon filler behind shape rendering. Segment is one
// non-horizontal edge in device twips. The row scan samples each pixel row once, at its top edge,
// and chooses each span's fill from the styles its edges carry on their two sides.
//
// X and dX keep 16 fraction bits as the classic 16.16 form does, but in 64-bit integers, so that
// canvases far wider than 1638 pixels and edges far outside the canvas step exactly; wherever the
// 32-bit form would not overflow both give the same values.
//
// The routines here work on a Canvas (canvas.h) and a HitMap (hitmap.h); those that depend on
// the pixel size are made for each pixel word type and reached through the canvas's routines.
#ifndef SWF_RASTERIZER_H
#define SWF_RASTERIZER_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "canvas.h"
#include "hitmap.h"
#include "span.h"

struct FillStyle;

// Whether the ends of an edge's solid spans are blended with what lies under them: they are
// when no line is drawn over the edge.
enum class EdgeBlend : uint8_t { Sharp, Blended };

// Where a scan draws: the canvas, in the spans' styles, or the hit map, as one slot.
enum class ScanTarget : uint8_t { Canvas, HitMap };

// Every field is set by setupSegment; there are no initializers so that the inline storage of a
// Rasterizer costs nothing to construct.
struct Segment {
    int32_t y0;  // upper end (smaller y)
    int32_t x0;
    int32_t y1;  // lower end
    int32_t x1;
    FillStyle *leftFill;   // style on the smaller-x side
    FillStyle *rightFill;  // style on the larger-x side
    EdgeBlend blend;
    int32_t firstRow;  // first sampled pixel row
    int64_t dX;        // x change per device twip of y, 16 fraction bits
    int64_t X;         // x at the current sample row, 16 fraction bits
    Segment *nextInRow;
    Segment *nextActive;
};

namespace raster {

// Orients the edge and steps X to its first sample row. False when the edge crosses no sample
// row of a canvas of the given height (it is then not to be scanned).
bool setupSegment(Segment &s, int32_t height, FillStyle *styleA, FillStyle *styleB, int32_t xa,
                  int32_t ya, int32_t xb, int32_t yb, EdgeBlend blend);

// Merges a start-row list (linked by nextInRow, sorted by X) into the active list.
void mergeRow(Segment *&active, Segment *incoming);

// The plain form of the scan, as simple as the algorithm reads: individually allocated segments
// in per-row buckets (height + 1 list heads, for a canvas of that height). The Rasterizer below
// is the fast form; tests hold the two equal.
void addBucketEdge(Segment **buckets, int32_t bucketHeight, FillStyle *styleA, FillStyle *styleB,
                   int32_t xa, int32_t ya, int32_t xb, int32_t yb, EdgeBlend blend);
// Scans rows 0..height-1 into the canvas or the hit map (as slot), then frees every segment and
// clears the bucket heads.
void scanBuckets(Canvas &canvas, HitMap &hitMap, Segment **buckets, ScanTarget target,
                 uint8_t slot);

// clipSpan (span.h) accepts or rejects a span of row y, clipping its twip ends to a canvas.
// A clipped span of slot bytes in the hit map, its area noted.
void fillHitSpan(HitMap &hitMap, uint8_t slot, int32_t y, int32_t x1, int32_t x2);
// The blend of the canvas's format: c1 weighs (20 - w) / 20, c2 weighs w / 20, channel by channel.
uint32_t mixColors(const Canvas &canvas, uint32_t c1, uint32_t c2, int32_t w);
// A one-pixel line between two points in device twips, clipped to the canvas.
void drawLine(const Canvas &canvas, uint32_t pixel, int32_t x1, int32_t y1, int32_t x2, int32_t y2);

// The routines of the canvas's table, made for Word = uint8_t, uint16_t and uint32_t.
template <typename Word>
void renderScan(const Canvas &canvas, Segment **order, size_t count);
template <typename Word>
void solidSpan(const Canvas &canvas, uint32_t pixel, int32_t y, int32_t x1, int32_t x2,
               EdgeBlend blend);
template <typename Word>
void lineRuns(uint8_t *base, ptrdiff_t at, ptrdiff_t rowBytes, int32_t dx, int32_t dy,
              int32_t xstep, uint32_t pixel);

}  // namespace raster

// Collects the edges of one shape render and scans them, group after group. Small groups keep
// their segments in the object itself, so most shapes render without allocating; larger ones
// spill into a vector that is reused by every group of the render. The row scan visits only the
// rows between the first edge's first row and the last edge's end.
class Rasterizer {
  public:
    // Borrows the canvas and the hit map for the render.
    Rasterizer(Canvas &canvas, HitMap &hitMap);
    Rasterizer(const Rasterizer &) = delete;
    Rasterizer &operator=(const Rasterizer &) = delete;

    void addEdge(FillStyle *styleA, FillStyle *styleB, int32_t xa, int32_t ya, int32_t xb,
                 int32_t yb, EdgeBlend blend);
    // Scans the collected edges, then forgets them.
    void scan(ScanTarget target, uint8_t slot);
    bool empty() const { return count == 0; }

  private:
    static constexpr size_t kInline = 32;
    Canvas &canvas;
    HitMap &hitMap;
    size_t count = 0;
    Segment inlineSegments[kInline];
    Segment *inlineOrder[kInline];
    std::vector<Segment> spill;  // all segments once more than kInline were added
    std::vector<Segment *> spillOrder;
};

#endif
