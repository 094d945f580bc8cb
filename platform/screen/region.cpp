// Region arithmetic: banded subtraction by sweeping the rows between rectangle edges.
#include "region.h"

#include <algorithm>
#include <cstdint>

namespace region {

// The y axis points up, so yBottom is the smaller value. Inverted rectangles count as empty, as do
// those of zero width or height.
bool isEmpty(const RECTL &r) {
    return r.xLeft >= r.xRight || r.yBottom >= r.yTop;
}

bool sameRect(const RECTL &a, const RECTL &b) {
    return a.xLeft == b.xLeft && a.yBottom == b.yBottom && a.xRight == b.xRight && a.yTop == b.yTop;
}

// Compares the lists rectangle by rectangle, in order. The same area cut up differently compares
// unequal, so both lists should come from subtract, whose bands are merged as far as they go.
bool sameArea(const Rects &a, const Rects &b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), sameRect);
}

RECTL intersection(const RECTL &a, const RECTL &b) {
    RECTL r{std::max(a.xLeft, b.xLeft), std::max(a.yBottom, b.yBottom),
            std::min(a.xRight, b.xRight), std::min(a.yTop, b.yTop)};
    // Disjoint inputs give inverted edges here; they collapse to all zeros.
    return isEmpty(r) ? RECTL{0, 0, 0, 0} : r;
}

// An empty operand is skipped, so its coordinates can't stretch the result. This lets bounds start
// from a zero rectangle without pulling in the origin.
RECTL unite(const RECTL &a, const RECTL &b) {
    if (isEmpty(a)) return isEmpty(b) ? RECTL{0, 0, 0, 0} : b;
    if (isEmpty(b)) return a;
    return RECTL{std::min(a.xLeft, b.xLeft), std::min(a.yBottom, b.yBottom),
                 std::max(a.xRight, b.xRight), std::max(a.yTop, b.yTop)};
}

RECTL bounds(const Rects &rects) {
    RECTL r{0, 0, 0, 0};
    for (const RECTL &each : rects) r = unite(r, each);
    return r;
}

RECTL moved(const RECTL &r, LONG dx, LONG dy) {
    return RECTL{r.xLeft + dx, r.yBottom + dy, r.xRight + dx, r.yTop + dy};
}

namespace {

struct Span {
    LONG left, right;
    bool operator==(const Span &) const = default;
};

// Merged runs of the rectangles that cover the whole band [bottom, top).
std::vector<Span> runsIn(const Rects &rects, LONG bottom, LONG top) {
    std::vector<Span> spans;
    // A rectangle reaching only partway into the band is ignored, so callers must pass bands that
    // no rectangle edge crosses.
    for (const RECTL &r : rects)
        if (!isEmpty(r) && r.yBottom <= bottom && r.yTop >= top)
            spans.push_back(Span{r.xLeft, r.xRight});
    std::sort(spans.begin(), spans.end(),
              [](const Span &a, const Span &b) { return a.left < b.left; });
    std::vector<Span> merged;
    for (const Span &s : spans) {
        // Needs the sort by left edge. Touching spans join too: [0,10) and [10,20) become [0,20).
        if (!merged.empty() && s.left <= merged.back().right)
            merged.back().right = std::max(merged.back().right, s.right);
        else
            merged.push_back(s);
    }
    return merged;
}

// Both lists must be sorted and disjoint, as runsIn returns them. Keeping [0,10) and [20,30) while
// cutting [5,25) leaves [0,5) and [25,30).
std::vector<Span> minus(const std::vector<Span> &keep, const std::vector<Span> &cut) {
    std::vector<Span> out;
    size_t c = 0;
    for (Span s : keep) {
        while (c < cut.size() && cut[c].right <= s.left) ++c;
        LONG left = s.left;
        // A separate index is used because one cut can reach into several kept spans; c passes a
        // cut only once it ends at or before the current span.
        for (size_t k = c; k < cut.size() && cut[k].left < s.right; ++k) {
            if (cut[k].left > left) out.push_back(Span{left, cut[k].left});
            left = std::max(left, cut[k].right);
        }
        if (left < s.right) out.push_back(Span{left, s.right});
    }
    return out;
}

}  // namespace

// Taking {5,4,20,6} from {0,0,10,10} gives edges 10, 6, 4, 0 and three bands: x 0-10, then 0-5,
// then 0-10.
Rects subtract(const Rects &add, const Rects &remove) {
    std::vector<LONG> edges;
    for (const RECTL &r : add)
        if (!isEmpty(r)) {
            edges.push_back(r.yBottom);
            edges.push_back(r.yTop);
        }
    if (edges.empty()) return {};
    for (const RECTL &r : remove)
        if (!isEmpty(r)) {
            edges.push_back(r.yBottom);
            edges.push_back(r.yTop);
        }
    // Descending order makes the output run from the top band down.
    std::sort(edges.begin(), edges.end(), std::greater<LONG>());
    // A repeated edge would otherwise form a band of zero height and emit empty rectangles.
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());

    Rects out;
    std::vector<Span> previous;
    size_t previousStart = 0;  // first rectangle of the band above in `out`
    for (size_t i = 0; i + 1 < edges.size(); ++i) {
        LONG top = edges[i], bottom = edges[i + 1];
        std::vector<Span> runs = minus(runsIn(add, bottom, top), runsIn(remove, bottom, top));
        // The band above ends where this one starts and has the same runs: grow it down.
        if (!runs.empty() && runs == previous && out[previousStart].yBottom == top) {
            for (size_t k = previousStart; k < out.size(); ++k) out[k].yBottom = bottom;
            continue;
        }
        previous = runs;
        previousStart = out.size();
        for (const Span &s : runs) out.push_back(RECTL{s.left, bottom, s.right, top});
    }
    return out;
}

Rects clipped(const Rects &rects, const RECTL &clip) {
    Rects cut;
    for (const RECTL &r : rects) {
        RECTL c = intersection(r, clip);
        // Drops rectangles that lie wholly outside the clip.
        if (!isEmpty(c)) cut.push_back(c);
    }
    return normalised(cut);
}

Rects translated(Rects rects, LONG dx, LONG dy) {
    for (RECTL &r : rects) r = moved(r, dx, dy);
    return rects;
}

// Directions 2 and 4 go right to left, 3 and 4 bottom to top; other values go left to right, top
// to bottom. Rows are told apart by yTop alone, which suits banded lists.
Rects ordered(Rects rects, unsigned direction) {
    bool rightToLeft = direction == 2 || direction == 4;
    bool bottomToTop = direction == 3 || direction == 4;
    std::stable_sort(rects.begin(), rects.end(), [&](const RECTL &a, const RECTL &b) {
        if (a.yTop != b.yTop) return bottomToTop ? a.yTop < b.yTop : a.yTop > b.yTop;
        return rightToLeft ? a.xLeft > b.xLeft : a.xLeft < b.xLeft;
    });
    return rects;
}

}  // namespace region
