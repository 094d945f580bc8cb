// CoverageRaster: the anti-aliasing accumulator of the high-quality path. Each edge adds, to the
// cells of the rows it crosses, the signed area it leaves to its right within each cell and the
// cover it carries on past it; one prefix sum along a row then gives every pixel the exact share
// of its area that the shape covers (non-zero winding), with no grid of samples.
//
// Coordinates are 24.8 fixed-point pixels. A pixel's full coverage is 256 * 512 cell units: the
// cover of an edge crossing a row is its height in 1/256 pixel, and the area term is kept doubled
// so that it stays whole.
#ifndef SWF_COVERAGE_H
#define SWF_COVERAGE_H

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

class CoverageRaster {
  public:
    static constexpr int32_t kOne = 256;         // a pixel in fixed point
    static constexpr int32_t kFull = 256 * 512;  // a fully covered pixel in cell units
    static constexpr int32_t kMaxCoordinate = 1 << 30;

    // Starts a shape on a canvas of width x height pixels; the cells are kept between shapes and
    // grow only when the canvas does.
    void begin(int32_t width, int32_t height);
    // One edge, from (x0, y0) to (x1, y1) in 24.8 pixels; an edge going down winds +1, one going
    // up -1. Parts above, below, left or right of the canvas are cut or pressed against its side
    // so that the pixels inside get exactly the coverage the whole edge gives them.
    void addLine(int64_t x0, int64_t y0, int64_t x1, int64_t y1);
    bool empty() const { return top > bottom; }

    // The coverage (1..255) of every run of pixels that has the same, row by row from the top,
    // left to right: sink(y, x, n, coverage). The cells are cleared on the way, ready for the next
    // shape. Pixels of no coverage are skipped. A sink with nextRow(y, first, last) hears, before
    // each row, the cells the row after it touches (first > last: none).
    template <typename Sink>
    void sweep(Sink &&sink);

    int32_t getWidth() const { return width; }
    int32_t getHeight() const { return height; }

    // Coverage 0..255 of an accumulated cell sum: |sum| / kFull, rounded and capped.
    static uint32_t toCoverage(int32_t sum) {
        const uint32_t a = sum < 0 ? static_cast<uint32_t>(-static_cast<int64_t>(sum))
                                   : static_cast<uint32_t>(sum);
        if (a >= static_cast<uint32_t>(kFull)) return 255;
        return (a * 255 + kFull / 2) / kFull;
    }

  private:
    // An edge inside the canvas's columns (0 <= x <= width * kOne) and rows, y0 < y1.
    void addInside(int64_t x0, int64_t y0, int64_t x1, int64_t y1, int32_t sign);
    // The part of an edge within one pixel row: x and y in 24.8, y relative to the row's top.
    void addRowPiece(int32_t row, int64_t xa, int32_t ya, int64_t xb, int32_t yb, int32_t sign);
    void deposit(int32_t *cells, int32_t column, int32_t cover, int32_t fa, int32_t fb) {
        // cover is signed; the doubled area right of the piece stays in the column, the rest of
        // the cover goes on to the next.
        const int32_t area = cover * (2 * kOne - fa - fb);
        cells[column] += area;
        cells[column + 1] += cover * 2 * kOne - area;
    }

    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0;  // width + 2 cells per row
    std::vector<int32_t> cells;
    std::vector<int32_t> rowMin;  // first and last cell touched per row
    std::vector<int32_t> rowMax;
    int32_t top = 0;  // rows touched
    int32_t bottom = -1;
};

template <typename Sink>
void CoverageRaster::sweep(Sink &&sink) {
    for (int32_t y = top; y <= bottom; y++) {
        const int32_t lo = rowMin[y];
        const int32_t hi = rowMax[y];
        if (lo > hi) continue;
        rowMin[y] = INT32_MAX;
        rowMax[y] = -1;
        // A sink may look ahead: the cells the next row touches.
        if constexpr (requires { sink.nextRow(y, lo, hi); }) {
            if (y < bottom) sink.nextRow(y + 1, rowMin[y + 1], rowMax[y + 1]);
        }
        int32_t *row = cells.data() + static_cast<size_t>(y) * stride;
        int32_t sum = 0;
        int32_t x = lo;
        while (x <= hi) {
            sum += row[x];
            row[x] = 0;
            int32_t next = x + 1;
            // Inside a shape most cells are empty: four at a time.
            while (next + 3 <= hi) {
                uint64_t pair[2];
                std::memcpy(pair, row + next, sizeof pair);
                if (pair[0] | pair[1]) break;
                next += 4;
            }
            while (next <= hi && row[next] == 0) next++;
            const uint32_t coverage = toCoverage(sum);
            if (coverage && x < width) {
                const int32_t end = next < width ? next : width;
                sink(y, x, end - x, coverage);
            }
            x = next;
        }
    }
    top = 0;
    bottom = -1;
}

#endif
