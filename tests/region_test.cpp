// Region arithmetic: subtraction into banded form, checked against a pixel mask, and the orders
// GpiQueryRegionRects hands rectangles out in.
#include "region.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using region::Rects;

std::string describe(const Rects &rects) {
    std::ostringstream out;
    for (const RECTL &r : rects)
        out << "(" << r.xLeft << "," << r.yBottom << "," << r.xRight << "," << r.yTop << ")";
    return out.str();
}

// The cells of a size x size grid that `add` covers and `remove` does not.
std::vector<bool> mask(const Rects &add, const Rects &remove, int size) {
    std::vector<bool> cells(static_cast<size_t>(size) * size, false);
    // Right and top edges are exclusive, so {0, 0, 2, 2} paints four cells. The clamps keep the
    // index inside the vector when a rectangle reaches below 0 or past size.
    auto paint = [&](const Rects &rects, bool value) {
        for (const RECTL &r : rects)
            for (LONG y = std::max<LONG>(r.yBottom, 0); y < std::min<LONG>(r.yTop, size); ++y)
                for (LONG x = std::max<LONG>(r.xLeft, 0); x < std::min<LONG>(r.xRight, size); ++x)
                    cells[static_cast<size_t>(y) * size + x] = value;
    };
    // Removal is painted last so that it wins wherever both lists cover a cell.
    paint(add, true);
    paint(remove, false);
    return cells;
}

// Banded form: each rectangle non-empty; bands from the top down, disjoint; runs in a band left
// to right, not touching; neighbouring bands with equal runs merged.
::testing::AssertionResult isBanded(const Rects &rects) {
    for (size_t i = 0; i < rects.size(); ++i) {
        const RECTL &r = rects[i];
        if (region::isEmpty(r)) return ::testing::AssertionFailure() << "empty rect " << i;
        if (i == 0) continue;
        const RECTL &p = rects[i - 1];
        bool sameBand = p.yTop == r.yTop && p.yBottom == r.yBottom;
        // Touching counts as a failure, not just overlap: in one band a run ending at x 2 and the
        // next starting at 2 should have been one run.
        if (sameBand && p.xRight >= r.xLeft)
            return ::testing::AssertionFailure() << "runs touch or are out of order at " << i;
        // Two rectangles that share a top but not a bottom fail here too, because a non-empty
        // rectangle's bottom lies below its top. That is why yTop alone is enough to tell bands
        // apart further down.
        if (!sameBand && p.yBottom < r.yTop)
            return ::testing::AssertionFailure() << "bands overlap or are out of order at " << i;
    }
    // Merging: a band whose bottom meets the next band's top has different runs.
    size_t start = 0;
    std::vector<std::pair<size_t, size_t>> bands;
    // Goes one step past the last index so that the final band is closed too. Three rectangles of
    // which the first two share a top give {0, 2} and {2, 3}; an empty list gives no bands.
    for (size_t i = 1; i <= rects.size(); ++i)
        if (i == rects.size() || rects[i].yTop != rects[start].yTop) {
            bands.push_back({start, i});
            start = i;
        }
    for (size_t b = 1; b < bands.size(); ++b) {
        auto [s0, e0] = bands[b - 1];
        auto [s1, e1] = bands[b];
        // A gap between the bands or a different number of runs rules out merging. Equal counts
        // also let the loop below index both bands with one k.
        if (rects[s0].yBottom != rects[s1].yTop || e0 - s0 != e1 - s1) continue;
        bool same = true;
        for (size_t k = 0; k < e0 - s0; ++k)
            same = same && rects[s0 + k].xLeft == rects[s1 + k].xLeft &&
                   rects[s0 + k].xRight == rects[s1 + k].xRight;
        if (same)
            return ::testing::AssertionFailure()
                   << "bands " << b - 1 << " and " << b << " should be one";
    }
    return ::testing::AssertionSuccess();
}

TEST(Region, SubtractionGivesTheBandedArea) {
    // Rectangles read left, bottom, right, top, with y growing upwards. The hole case therefore
    // expects the full-width band from y 4 to 6, the two runs beside the hole from 2 to 4, then
    // the band from 0 to 2.
    const struct {
        const char *name;
        Rects add, remove, expected;
    } cases[] = {
        {"nothing removed", {{0, 0, 4, 3}}, {}, {{0, 0, 4, 3}}},
        {"all removed", {{0, 0, 4, 3}}, {{-1, -1, 9, 9}}, {}},
        {"nothing to start with", {}, {{0, 0, 4, 3}}, {}},
        {"right half covered", {{0, 0, 4, 4}}, {{2, 0, 9, 9}}, {{0, 0, 2, 4}}},
        {"hole in the middle",
         {{0, 0, 6, 6}},
         {{2, 2, 4, 4}},
         {{0, 4, 6, 6}, {0, 2, 2, 4}, {4, 2, 6, 4}, {0, 0, 6, 2}}},
        {"overlapping pieces merge", {{0, 0, 3, 2}, {2, 0, 5, 2}}, {}, {{0, 0, 5, 2}}},
        {"stacked pieces with equal runs merge", {{0, 2, 3, 4}, {0, 0, 3, 2}}, {}, {{0, 0, 3, 4}}},
        {"touching runs in one band merge", {{0, 0, 2, 2}, {2, 0, 4, 2}}, {}, {{0, 0, 4, 2}}},
        {"empty rectangles are ignored",
         {{3, 3, 3, 9}, {0, 0, 1, 1}},
         {{5, 5, 5, 5}},
         {{0, 0, 1, 1}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Rects got = region::subtract(c.add, c.remove);
        EXPECT_TRUE(region::sameArea(got, c.expected))
            << describe(got) << " != " << describe(c.expected);
    }
}

TEST(Region, RandomSubtractionsMatchAPixelMask) {
    std::mt19937 random(12345);
    // Reaches two units past each side of the 16-cell grid used below, so rectangles also cross
    // its border; mask compares only what falls inside.
    std::uniform_int_distribution<LONG> coordinate(-2, 18);
    std::uniform_int_distribution<int> count(0, 6);
    auto randomRects = [&](int n) {
        Rects rects;
        for (int i = 0; i < n; ++i) {
            LONG x0 = coordinate(random), x1 = coordinate(random);
            LONG y0 = coordinate(random), y1 = coordinate(random);
            // The corners are sorted because they are drawn in any order. Equal draws leave an
            // empty rectangle, which subtract has to cope with as well.
            rects.push_back(
                RECTL{std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)});
        }
        return rects;
    };
    for (int trial = 0; trial < 2000; ++trial) {
        Rects add = randomRects(count(random) + 1), remove = randomRects(count(random));
        Rects got = region::subtract(add, remove);
        // The form is checked apart from the area, since a mask cannot tell one rectangle from the
        // same cells cut into several.
        ASSERT_TRUE(isBanded(got)) << "trial " << trial << ": " << describe(got);
        ASSERT_EQ(mask(got, {}, 16), mask(add, remove, 16))
            << "trial " << trial << ": add " << describe(add) << " remove " << describe(remove)
            << " gave " << describe(got);
    }
}

TEST(Region, RectanglesComeInTheAskedOrder) {
    // Two bands: two runs on top, one below.
    Rects banded = region::subtract({{0, 0, 6, 4}}, {{2, 2, 4, 4}});
    ASSERT_EQ(describe(banded), "(0,2,2,4)(4,2,6,4)(0,0,6,2)");
    // Directions 1 and 2 take the bands from the top down, 3 and 4 from the bottom up; odd values
    // run left to right within a band, even ones right to left.
    const struct {
        unsigned direction;
        const char *expected;
    } orders[] = {
        {1, "(0,2,2,4)(4,2,6,4)(0,0,6,2)"},
        {2, "(4,2,6,4)(0,2,2,4)(0,0,6,2)"},
        {3, "(0,0,6,2)(0,2,2,4)(4,2,6,4)"},
        {4, "(0,0,6,2)(4,2,6,4)(0,2,2,4)"},
    };
    for (const auto &o : orders)
        EXPECT_EQ(describe(region::ordered(banded, o.direction)), o.expected) << o.direction;
}

}  // namespace
