// Rasterizer: the scan-line active-edge polygon filler behind shape rendering. Segment is one
// non-horizontal edge in device twips. The row scan samples each pixel row once, at its top edge,
// and chooses each span's fill from the styles its edges carry on their two sides.
//
// X and dX keep 16 fraction bits as the classic 16.16 form does, but in 64-bit integers, so that
// canvases far wider than 1638 pixels and edges far outside the canvas step exactly; wherever the
// 32-bit form would not overflow both give the same values.
#ifndef SWF_RASTERIZER_H
#define SWF_RASTERIZER_H

#include <cstddef>
#include <cstdint>
#include <vector>

struct FillStyle;
class GraphicSurface;
struct SpanTarget;  // the surface's span routines' view of it, set up once per scan

// Every field is set by setupSegment; there are no initializers so that the inline storage of a
// Rasterizer costs nothing to construct.
struct Segment {
    int32_t y0;  // upper end (smaller y)
    int32_t x0;
    int32_t y1;  // lower end
    int32_t x1;
    FillStyle *leftFill;   // style on the smaller-x side
    FillStyle *rightFill;  // style on the larger-x side
    int32_t antiAlias;     // 1 when no line is drawn over the edge
    int32_t firstRow;      // first sampled pixel row
    int64_t dX;            // x change per device twip of y, 16 fraction bits
    int64_t X;             // x at the current sample row, 16 fraction bits
    Segment *nextInRow;
    Segment *nextActive;
};

namespace raster {

// Orients the edge and steps X to its first sample row. False when the edge crosses no sample
// row of a canvas of the given height (it is then not to be scanned).
bool setupSegment(Segment &s, int32_t height, FillStyle *styleA, FillStyle *styleB, int32_t xa,
                  int32_t ya, int32_t xb, int32_t yb, int32_t antiAlias);

// Merges a start-row list (linked by nextInRow, sorted by X) into the active list.
void mergeRow(Segment *&active, Segment *incoming);

// Draws row y from the active list, into the canvas or (hit) the hit map.
void drawRow(GraphicSurface &device, const SpanTarget &target, Segment *active, int32_t y,
             int32_t hit, uint8_t slot);

}  // namespace raster

// Collects the edges of one shape render and scans them, group after group. Small groups keep
// their segments in the object itself, so most shapes render without allocating; larger ones
// spill into a vector that is reused by every group of the render. The row scan visits only the
// rows between the first edge's first row and the last edge's end.
class Rasterizer {
  public:
    explicit Rasterizer(GraphicSurface *device);  // borrows the device for the render
    Rasterizer(const Rasterizer &) = delete;
    Rasterizer &operator=(const Rasterizer &) = delete;

    void addEdge(FillStyle *styleA, FillStyle *styleB, int32_t xa, int32_t ya, int32_t xb,
                 int32_t yb, int32_t antiAlias);
    // Scans the collected edges, then forgets them.
    void scan(int32_t hit, uint8_t slot);
    bool empty() const { return count == 0; }

  private:
    static constexpr size_t kInline = 32;
    GraphicSurface *device;
    size_t count = 0;
    Segment inlineSegments[kInline];
    Segment *inlineOrder[kInline];
    std::vector<Segment> spill;  // all segments once more than kInline were added
    std::vector<Segment *> spillOrder;
};

#endif
