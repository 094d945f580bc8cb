// The exact-area coverage accumulator: edges cut into row pieces, row pieces into cell pieces,
// each cell piece adding its area and cover.
#include "coverage.h"

#include <algorithm>
#include <climits>

namespace {

// x on the line through (x0, y0) and (x1, y1) at height y, rounded toward negative infinity;
// y0 != y1. Coordinates are clamped to 2^30 in magnitude, so differences stay below 2^31 and
// their products below 2^62.
int64_t xAt(int64_t x0, int64_t y0, int64_t x1, int64_t y1, int64_t y) {
    const int64_t num = (x1 - x0) * (y - y0);
    const int64_t den = y1 - y0;
    int64_t q = num / den;
    if ((num % den != 0) && ((num < 0) != (den < 0))) q -= 1;
    return x0 + q;
}

int64_t yAt(int64_t x0, int64_t y0, int64_t x1, int64_t y1, int64_t x) {
    return xAt(y0, x0, y1, x1, x);
}

}  // namespace

void CoverageRaster::begin(int32_t w, int32_t h) {
    w = std::max(w, 0);
    h = std::max(h, 0);
    if (w != width || h != height) {
        width = w;
        height = h;
        stride = w + 2;
        cells.assign(static_cast<size_t>(stride) * h, 0);
        rowMin.assign(static_cast<size_t>(h), INT32_MAX);
        rowMax.assign(static_cast<size_t>(h), -1);
        top = 0;
        bottom = -1;
        return;
    }
    // A shape left unswept leaves cells behind: cleared by sweeping into nothing.
    if (!empty()) sweep([](int32_t, int32_t, int32_t, uint32_t) {});
}

void CoverageRaster::addLine(int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
    if (width <= 0 || height <= 0 || y0 == y1) return;
    x0 = std::clamp<int64_t>(x0, -kMaxCoordinate, kMaxCoordinate);
    x1 = std::clamp<int64_t>(x1, -kMaxCoordinate, kMaxCoordinate);
    y0 = std::clamp<int64_t>(y0, -kMaxCoordinate, kMaxCoordinate);
    y1 = std::clamp<int64_t>(y1, -kMaxCoordinate, kMaxCoordinate);
    if (y0 == y1) return;
    int32_t sign = 1;
    if (y0 > y1) {
        std::swap(x0, x1);
        std::swap(y0, y1);
        sign = -1;
    }
    const int64_t bottomY = int64_t{height} * kOne;
    if (y1 <= 0 || y0 >= bottomY) return;
    // Cut to the rows of the canvas.
    if (y0 < 0) {
        x0 = xAt(x0, y0, x1, y1, 0);
        y0 = 0;
    }
    if (y1 > bottomY) {
        x1 = xAt(x0, y0, x1, y1, bottomY);
        y1 = bottomY;
    }
    if (y0 >= y1) return;
    // Split where the edge crosses the canvas's left and right sides; the parts outside are
    // pressed against the side, where they carry their cover into the row without area.
    const int64_t rightX = int64_t{width} * kOne;
    int64_t cuts[4] = {y0, 0, 0, y1};
    int count = 1;
    for (const int64_t side : {int64_t{0}, rightX}) {
        if ((x0 < side) != (x1 < side) && x0 != x1) {
            const int64_t y = std::clamp(yAt(x0, y0, x1, y1, side), y0, y1);
            cuts[count++] = y;
        }
    }
    if (count == 3 && cuts[1] > cuts[2]) std::swap(cuts[1], cuts[2]);
    cuts[count++] = y1;
    for (int i = 0; i + 1 < count; i++) {
        const int64_t ya = cuts[i], yb = cuts[i + 1];
        if (ya >= yb) continue;
        int64_t xa = ya == y0 ? x0 : xAt(x0, y0, x1, y1, ya);
        int64_t xb = yb == y1 ? x1 : xAt(x0, y0, x1, y1, yb);
        // The midpoint decides which side of the canvas the part lies on.
        const int64_t mid = xa / 2 + xb / 2;
        if (mid <= 0) {
            xa = xb = 0;
        } else if (mid >= rightX) {
            xa = xb = rightX;
        } else {
            xa = std::clamp<int64_t>(xa, 0, rightX);
            xb = std::clamp<int64_t>(xb, 0, rightX);
        }
        addInside(xa, ya, xb, yb, sign);
    }
}

void CoverageRaster::addInside(int64_t x0, int64_t y0, int64_t x1, int64_t y1, int32_t sign) {
    const int32_t firstRow = static_cast<int32_t>(y0 / kOne);
    const int32_t lastRow = static_cast<int32_t>((y1 - 1) / kOne);
    top = std::min(top > bottom ? firstRow : top, firstRow);
    bottom = std::max(bottom, lastRow);
    if (firstRow == lastRow) {
        addRowPiece(firstRow, x0, static_cast<int32_t>(y0 - int64_t{firstRow} * kOne), x1,
                    static_cast<int32_t>(y1 - int64_t{firstRow} * kOne), sign);
        return;
    }
    int64_t xa = x0, ya = y0;
    for (int32_t row = firstRow; row <= lastRow; row++) {
        const int64_t rowTop = int64_t{row} * kOne;
        const int64_t yb = std::min(y1, rowTop + kOne);
        const int64_t xb = yb == y1 ? x1 : xAt(x0, y0, x1, y1, yb);
        addRowPiece(row, xa, static_cast<int32_t>(ya - rowTop), xb,
                    static_cast<int32_t>(yb - rowTop), sign);
        xa = xb;
        ya = yb;
    }
}

void CoverageRaster::addRowPiece(int32_t row, int64_t xa, int32_t ya, int64_t xb, int32_t yb,
                                 int32_t sign) {
    if (ya == yb) return;
    int32_t *line = cells.data() + static_cast<size_t>(row) * stride;
    const int32_t ca = static_cast<int32_t>(xa / kOne);
    const int32_t cb = static_cast<int32_t>(xb / kOne);
    rowMin[row] = std::min({rowMin[row], ca, cb});
    rowMax[row] = std::max({rowMax[row], ca + 1, cb + 1});
    const int32_t cover = (yb - ya) * sign;
    if (ca == cb || xa == xb) {
        const int32_t c = std::min(ca, cb);
        const int64_t base = int64_t{c} * kOne;
        deposit(line, c, cover, static_cast<int32_t>(xa - base), static_cast<int32_t>(xb - base));
        return;
    }
    // Across several columns: pieces between the column boundaries the edge crosses, each with
    // the height it spans there.
    const int32_t step = xb > xa ? 1 : -1;
    int64_t px = xa;
    int32_t py = ya;
    int32_t column = ca;
    // A piece starting exactly on a boundary while moving left belongs to the column before.
    if (step < 0 && xa == int64_t{ca} * kOne) column = ca - 1;
    while (true) {
        const int64_t boundary = step > 0 ? int64_t{column + 1} * kOne : int64_t{column} * kOne;
        const bool last = step > 0 ? xb <= boundary : xb >= boundary;
        const int64_t qx = last ? xb : boundary;
        const int32_t qy = last ? yb : static_cast<int32_t>(yAt(xa, ya, xb, yb, boundary));
        const int64_t base = int64_t{column} * kOne;
        if (qy != py)
            deposit(line, column, (qy - py) * sign, static_cast<int32_t>(px - base),
                    static_cast<int32_t>(qx - base));
        if (last) break;
        px = qx;
        py = qy;
        column += step;
    }
}
