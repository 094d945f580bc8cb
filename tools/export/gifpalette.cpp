/*
 * Collects colours in two ways at once and turns them into a palette. add always fills a histogram
 * of 32 x 32 x 32 cells, and also keeps the set of distinct colours until it would exceed
 * kMaxColours. build then uses the set as it is, or runs medianCut over the histogram. The order
 * is add, build, then lookups; reset comes before the object is used for other pictures.
 */
#include "gifpalette.h"

#include <algorithm>
#include <array>

// 32768 is 32 cubed, one cell for each combination of the top five bits of red, green and blue.
GifPalette::GifPalette() : cellCount(32768, 0), cellSum(32768 * 3, 0), cellIndex(32768, 0) {}

// cellIndex may keep old values, because medianCut rewrites it for every cell that holds pixels.
void GifPalette::reset() {
    std::fill(cellCount.begin(), cellCount.end(), 0);
    std::fill(cellSum.begin(), cellSum.end(), 0);
    exactIndex.clear();
    tooManyColours = false;
    exact = true;
    colours.clear();
    lastColour = 0xffffffff;
}

void GifPalette::add(const uint8_t *rgba, size_t count, size_t stride) {
    uint32_t previous = 0xffffffff;
    for (size_t i = 0; i < count; ++i, rgba += stride) {
        uint8_t r = rgba[0], g = rgba[1], b = rgba[2];
        uint32_t cell = cellOf(r, g, b);
        ++cellCount[cell];
        cellSum[cell * 3] += r;
        cellSum[cell * 3 + 1] += g;
        cellSum[cell * 3 + 2] += b;
        uint32_t rgb = uint32_t{r} << 16 | uint32_t{g} << 8 | b;
        // Runs of one colour skip the hash lookup. Once there are too many colours only the
        // histogram matters.
        if (tooManyColours || rgb == previous) continue;
        previous = rgb;
        // 255 distinct colours fit; the 256th sets tooManyColours and empties the set, while a
        // repeat of a known colour changes nothing.
        if (exactIndex.size() < kMaxColours) {
            exactIndex.emplace(rgb, 0);
        } else if (!exactIndex.count(rgb)) {
            tooManyColours = true;
            exactIndex.clear();
        }
    }
}

void GifPalette::build() {
    colours.clear();
    lastColour = 0xffffffff;
    exact = !tooManyColours;
    if (exact) {
        for (auto &entry : exactIndex) colours.push_back(entry.first);
        // Sorting makes the indices independent of the hash map's order, so the same colours give
        // the same palette.
        std::sort(colours.begin(), colours.end());
        for (size_t i = 0; i < colours.size(); ++i)
            exactIndex[colours[i]] = static_cast<uint8_t>(i);
        // With no pixels counted the palette is a single black, so it is never empty after build.
        if (colours.empty()) colours.push_back(0);
        return;
    }
    medianCut();
}

namespace {
struct Box {
    std::array<int, 3> lo;
    std::array<int, 3> hi;  // inclusive, 0..31 per channel
    uint64_t pixels = 0;
};
}  // namespace

void GifPalette::medianCut() {
    auto at = [](int r, int g, int b) {
        return uint32_t(r) << 10 | uint32_t(g) << 5 | uint32_t(b);
    };
    // Shrinks a box to the cells that hold pixels and counts them.
    auto shrink = [&](Box &box) {
        // The limits start inverted so that the first filled cell sets both. A box without pixels
        // keeps its old bounds.
        std::array<int, 3> lo{31, 31, 31}, hi{0, 0, 0};
        box.pixels = 0;
        for (int r = box.lo[0]; r <= box.hi[0]; ++r)
            for (int g = box.lo[1]; g <= box.hi[1]; ++g)
                for (int b = box.lo[2]; b <= box.hi[2]; ++b) {
                    uint32_t n = cellCount[at(r, g, b)];
                    if (!n) continue;
                    box.pixels += n;
                    lo = {std::min(lo[0], r), std::min(lo[1], g), std::min(lo[2], b)};
                    hi = {std::max(hi[0], r), std::max(hi[1], g), std::max(hi[2], b)};
                }
        if (box.pixels) {
            box.lo = lo;
            box.hi = hi;
        }
    };
    std::vector<Box> boxes;
    Box all{{0, 0, 0}, {31, 31, 31}, 0};
    shrink(all);
    boxes.push_back(all);
    // The result can be well below 255 colours: one cell covers 512 different colours, and a box
    // of a single cell cannot be split.
    while (static_cast<int>(boxes.size()) < kMaxColours) {
        // Split the box with the most pixels that spans more than one cell, on its longest side.
        int best = -1;
        for (size_t i = 0; i < boxes.size(); ++i) {
            const Box &b = boxes[i];
            bool splittable = b.lo != b.hi;
            if (splittable && (best < 0 || b.pixels > boxes[best].pixels))
                best = static_cast<int>(i);
        }
        if (best < 0) break;
        Box box = boxes[best];
        int axis = 0;
        for (int a = 1; a < 3; ++a)
            if (box.hi[a] - box.lo[a] > box.hi[axis] - box.lo[axis]) axis = a;
        // The weighted median along the axis: the first plane where half the pixels are passed.
        std::vector<uint64_t> plane(32, 0);
        for (int r = box.lo[0]; r <= box.hi[0]; ++r)
            for (int g = box.lo[1]; g <= box.hi[1]; ++g)
                for (int b = box.lo[2]; b <= box.hi[2]; ++b) {
                    int v = axis == 0 ? r : axis == 1 ? g : b;
                    plane[v] += cellCount[at(r, g, b)];
                }
        uint64_t passed = 0;
        int cut = box.lo[axis];
        // Stops before hi, so the upper half keeps at least one plane. With 10, 50, 30 and 10
        // pixels in planes 4 to 7, the count passes half at plane 5, giving boxes 4..5 and 6..7.
        for (int v = box.lo[axis]; v < box.hi[axis]; ++v) {
            passed += plane[v];
            cut = v;
            if (passed * 2 >= box.pixels) break;
        }
        Box low = box, high = box;
        low.hi[axis] = cut;
        high.lo[axis] = cut + 1;
        shrink(low);
        shrink(high);
        // The lower half takes its parent's place, so each split adds at most one box.
        boxes[best] = low;
        if (high.pixels) boxes.push_back(high);
    }
    std::vector<std::array<int, 3>> means;
    for (const Box &box : boxes) {
        uint64_t sum[3] = {0, 0, 0}, n = 0;
        for (int r = box.lo[0]; r <= box.hi[0]; ++r)
            for (int g = box.lo[1]; g <= box.hi[1]; ++g)
                for (int b = box.lo[2]; b <= box.hi[2]; ++b) {
                    uint32_t c = at(r, g, b);
                    n += cellCount[c];
                    for (int k = 0; k < 3; ++k) sum[k] += cellSum[c * 3 + k];
                }
        if (!n) continue;
        // The sums hold full 8-bit channels, so the means are finer than the 5-bit cells. means
        // and colours grow together, which lets an index into one serve for the other.
        std::array<int, 3> m{int(sum[0] / n), int(sum[1] / n), int(sum[2] / n)};
        means.push_back(m);
        colours.push_back(uint32_t(m[0]) << 16 | uint32_t(m[1]) << 8 | uint32_t(m[2]));
    }
    if (colours.empty()) colours.push_back(0);
    // Each cell that holds pixels maps to the nearest colour; the others are never asked for.
    for (uint32_t c = 0; c < 32768; ++c) {
        if (!cellCount[c]) continue;
        // The middle of the cell in 8-bit terms: channel value 0 becomes 4 and 31 becomes 252.
        int r = int(c >> 10) * 8 + 4, g = int(c >> 5 & 31) * 8 + 4, b = int(c & 31) * 8 + 4;
        int bestIndex = 0;
        // Above the largest possible distance, 3 x 255 x 255 = 195075, so the first colour is
        // always taken.
        int bestDistance = 1 << 30;
        for (size_t i = 0; i < means.size(); ++i) {
            int dr = means[i][0] - r, dg = means[i][1] - g, db = means[i][2] - b;
            int d = dr * dr + dg * dg + db * db;
            if (d < bestDistance) {
                bestDistance = d;
                bestIndex = static_cast<int>(i);
            }
        }
        cellIndex[c] = static_cast<uint8_t>(bestIndex);
    }
}
