// A reference for the row scan of solid fills, written from the rasterizer's rules alone (edge
// set-up, sample rows, the merge order, the side rule, span clipping, end blending and hit
// spans) in plain vectors and loops, against the engine's scan on random edges. It guards the
// fast span path: any change in what a pixel or hit-map byte becomes shows here, with the round.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "golden.h"
#include "rasterizer.h"
#include "shape.h"
#include "surface_fixture.h"

using namespace swftest;

namespace {

// An edge as the shape hands it over: the styles on its two sides as the shape orients them.
struct InputEdge {
    const FillStyle *styleA, *styleB;
    int32_t xa, ya, xb, yb;
    int32_t antiAlias;
};

struct RefSegment {
    int32_t y0, x0, y1, x1;
    const FillStyle *left, *right;
    int32_t antiAlias;
    int64_t dX, X;  // 16 fraction bits
    int32_t bucket;
};

// The canvas of the reference: the same bytes as the surface's, written pixel by pixel.
struct RefCanvas {
    int width, height, pixelBytes, rowBytes;
    uint32_t masks[3];
    std::vector<uint8_t> pixels;  // rowBytes a row
    std::vector<uint8_t> hit;

    uint32_t get(int x, int y) const {
        uint32_t v = 0;
        std::memcpy(&v, &pixels[static_cast<size_t>(y * rowBytes + x * pixelBytes)],
                    static_cast<size_t>(pixelBytes));
        return v;
    }
    void set(int x, int y, uint32_t v) {
        std::memcpy(&pixels[static_cast<size_t>(y * rowBytes + x * pixelBytes)], &v,
                    static_cast<size_t>(pixelBytes));
    }
    // The new colour c1 gets weight (20 - w) / 20, per channel mask.
    uint32_t mix(uint32_t c1, uint32_t c2, int32_t w) const {
        uint32_t out = 0;
        for (uint32_t m : masks)
            out |= static_cast<uint32_t>(((20 - w) * static_cast<int64_t>(c1 & m) +
                                          w * static_cast<int64_t>(c2 & m)) /
                                         20) &
                   m;
        return out;
    }
    // Accepts the span of row y, its ends ordered and cut to the canvas (its right edge, ends
    // exclusive), or rejects it.
    bool clip(int32_t y, int32_t &x1, int32_t &x2) const {
        if (y < 0 || y > height - 1) return false;
        if (x2 < x1) std::swap(x1, x2);
        if (x2 < 0) return false;
        const int32_t right = 20 * width;
        if (x1 < 0)
            x1 = 0;
        else if (x1 >= right)
            return false;
        if (x2 > right) x2 = right;
        return true;
    }
    void solidSpan(uint32_t pixel, int32_t y, int32_t x1, int32_t x2, int32_t antiAlias) {
        if (!clip(y, x1, x2)) return;
        const int c1 = x1 / 20, c2 = x2 / 20;
        if (!antiAlias) {
            for (int x = c1; x < c2; x++) set(x, y, pixel);
            return;
        }
        if (pixelBytes != 1) {
            set(c1, y, mix(pixel, get(c1, y), x1 % 20));
            // An end pixel past the canvas (a span cut at its right edge) is not blended.
            if (c2 != c1 && c2 < width) set(c2, y, mix(get(c2, y), pixel, x2 % 20));
        }
        for (int x = c1 + 1; x < c2; x++) set(x, y, pixel);
    }
    void hitSpan(uint8_t slot, int32_t y, int32_t x1, int32_t x2) {
        if (!clip(y, x1, x2)) return;
        for (int x = x1 / 20; x < x2 / 20; x++) hit[static_cast<size_t>(y * width + x)] = slot;
    }
};

// Floor of a 16.16 value, as an arithmetic shift gives it.
int32_t twips(int64_t X) {
    return static_cast<int32_t>(X >> 16);
}

// Sets the edges up, then scans every row: advance, merge the row's new segments, draw.
void referenceScan(RefCanvas &canvas, const std::vector<InputEdge> &edges, bool hitMode,
                   uint8_t slot) {
    const int32_t height = canvas.height;
    std::vector<std::vector<RefSegment>> buckets(static_cast<size_t>(height) + 1);
    for (const InputEdge &e : edges) {
        RefSegment s;
        if (e.ya < e.yb) {
            s = {e.ya, e.xa, e.yb, e.xb, e.styleB, e.styleA, e.antiAlias, 0, 0, 0};
        } else {
            s = {e.yb, e.xb, e.ya, e.xa, e.styleA, e.styleB, e.antiAlias, 0, 0, 0};
        }
        s.X = int64_t{s.x0} * 65536;
        s.dX = (int64_t{s.x1 - s.x0} * 65536) / (s.y1 - s.y0);
        if (s.y0 >= 20 * height) continue;
        int32_t y0 = s.y0;
        if (y0 < 0) {
            s.X += int64_t{-y0} * s.dX;
            y0 = 0;
        }
        const int32_t firstRow = (y0 + 19) / 20 * 20;
        if (s.y1 < firstRow) continue;
        s.X += int64_t{firstRow - y0} * s.dX;
        s.bucket = firstRow / 20;
        // Sorted by X; an equal X goes after the ones already there.
        std::vector<RefSegment> &bucket = buckets[static_cast<size_t>(s.bucket)];
        auto at = std::find_if(bucket.begin(), bucket.end(),
                               [&](const RefSegment &t) { return t.X > s.X; });
        bucket.insert(at, s);
    }

    std::vector<RefSegment> active;
    for (int32_t y = 0; y < height; y++) {
        std::vector<RefSegment> kept;
        for (RefSegment &s : active) {
            if (s.y1 < 20 * y) continue;
            s.X += 20 * s.dX;
            kept.push_back(s);
        }
        active = kept;
        // The search for each new segment starts at the one inserted before it.
        size_t from = 0;
        for (const RefSegment &s : buckets[static_cast<size_t>(y)]) {
            size_t i = from;
            while (i < active.size()) {
                const RefSegment &t = active[i];
                if (t.X > s.X) break;
                if (t.X == s.X && ((s.x0 == t.x0 && s.dX < t.dX) || (s.x1 == t.x1 && s.dX > t.dX)))
                    break;
                i++;
            }
            active.insert(active.begin() + static_cast<std::ptrdiff_t>(i), s);
            from = i;
        }
        if (active.empty()) continue;
        if (hitMode) {
            for (size_t i = 0; i + 1 < active.size(); i++) {
                const RefSegment &s = active[i], &n = active[i + 1];
                if (s.right && n.X >= s.X) canvas.hitSpan(slot, y, twips(s.X), twips(n.X));
            }
            continue;
        }
        const bool useLeft = active[0].left && !active[0].right;
        for (size_t i = 0; i + 1 < active.size(); i++) {
            const RefSegment &s = active[i], &n = active[i + 1];
            if (n.X < 0) continue;
            if (twips(s.X) > 20 * canvas.width) break;
            const FillStyle *style = useLeft ? s.left : s.right;
            if (!style) continue;
            canvas.solidSpan(style->color.pixel, y, twips(s.X), twips(n.X), s.antiAlias);
        }
    }
}

}  // namespace

TEST(RasterizerReference, SolidScansMatchTheRulesOnRandomEdges) {
    const uint32_t seed = 4000;
    std::mt19937 rng(seed);
    auto any = [&](int32_t lo, int32_t hi) {
        return std::uniform_int_distribution<int32_t>(lo, hi)(rng);
    };
    for (int round = 0; round < 4000; round++) {
        const int pixelBytes = round % 3 == 0 ? 1 : round % 3 == 1 ? 2 : 4;
        const bool hitMode = round % 4 == 3;
        const int width = any(1, 40), height = any(1, 30);
        auto surface = makeSurface(width, height, pixelBytes);
        ASSERT_TRUE(surface->isValid());
        RefCanvas ref{
            width,
            height,
            pixelBytes,
            surface->getCanvas().rowBytes,
            {surface->getCanvas().routines().redMask, surface->getCanvas().routines().greenMask,
             surface->getCanvas().routines().blueMask},
            {},
            {}};
        // The old content the end pixels blend with, the same on both sides.
        const size_t canvasBytes = static_cast<size_t>(surface->getCanvas().rowBytes) * height;
        for (size_t i = 0; i < canvasBytes; i++)
            surface->getCanvas().pixels[i] = static_cast<uint8_t>(rng());
        ref.pixels.assign(surface->getCanvas().pixels.get(),
                          surface->getCanvas().pixels.get() + canvasBytes);
        ref.hit.assign(static_cast<size_t>(width) * height, 0);

        std::vector<FillStyle> styles(3);
        for (FillStyle &style : styles) {
            style.type = SolidFill;
            style.color.pixel = fixturePixel(*surface, any(0, 255), any(0, 255), any(0, 255));
        }
        auto pick = [&]() -> const FillStyle * {
            const int k = any(0, 3);
            return k == 3 ? nullptr : &styles[static_cast<size_t>(k)];
        };
        // Closed polygons (a filled inside) and loose edges, reaching past every side of the
        // canvas, with shared vertices and ends on sample lines.
        std::vector<InputEdge> edges;
        const int32_t reachX = 20 * width + 200, reachY = 20 * height + 200;
        auto coordY = [&] {
            const int32_t y = any(-200, reachY);
            return any(0, 2) == 0 ? y / 20 * 20 : y;
        };
        const int polygons = any(0, 3);
        for (int p = 0; p < polygons; p++) {
            const int n = any(3, 7);
            std::vector<std::pair<int32_t, int32_t>> pts;
            for (int i = 0; i < n; i++) pts.push_back({any(-200, reachX), coordY()});
            if (any(0, 1)) pts[1].first = pts[0].first;
            const FillStyle *inside = pick(), *outside = pick();
            const int32_t antiAlias = any(0, 1);
            for (int i = 0; i < n; i++) {
                auto [x0, y0] = pts[static_cast<size_t>(i)];
                auto [x1, y1] = pts[static_cast<size_t>((i + 1) % n)];
                if (y0 != y1) edges.push_back({outside, inside, x0, y0, x1, y1, antiAlias});
            }
        }
        const int loose = any(0, 6);
        for (int i = 0; i < loose; i++) {
            const int32_t ya = coordY();
            int32_t yb = coordY();
            if (yb == ya) yb++;
            edges.push_back(
                {pick(), pick(), any(-200, reachX), ya, any(-200, reachX), yb, any(0, 1)});
        }

        const uint8_t slot = static_cast<uint8_t>(any(1, 255));
        Rasterizer raster(surface->getCanvas(), surface->getHitMap());
        for (const InputEdge &e : edges)
            raster.addEdge(const_cast<FillStyle *>(e.styleA), const_cast<FillStyle *>(e.styleB),
                           e.xa, e.ya, e.xb, e.yb,
                           e.antiAlias ? EdgeBlend::Blended : EdgeBlend::Sharp);
        raster.scan(hitMode ? ScanTarget::HitMap : ScanTarget::Canvas, slot);
        referenceScan(ref, edges, hitMode, slot);

        const std::string where = "seed " + std::to_string(seed) + ", round " +
                                  std::to_string(round) + " (" + std::to_string(edges.size()) +
                                  " edges, " + std::to_string(width) + "x" +
                                  std::to_string(height) + ", " + std::to_string(pixelBytes) +
                                  (hitMode ? " bytes, hit map)" : " bytes)");
        const std::string file =
            "raster-reference-" + std::to_string(seed) + "-" + std::to_string(round);
        if (std::memcmp(surface->getCanvas().pixels.get(), ref.pixels.data(), canvasBytes) != 0) {
            auto expected = makeSurface(width, height, pixelBytes);
            std::memcpy(expected->getCanvas().pixels.get(), ref.pixels.data(), canvasBytes);
            FAIL() << "canvas differs from the rules: " << where << "\n"
                   << imagesEqual(file + "-canvas", canvasToRgb(*expected), canvasToRgb(*surface))
                          .message();
        }
        if (std::memcmp(surface->getHitMap().data(), ref.hit.data(), ref.hit.size()) != 0) {
            auto expected = makeSurface(width, height, pixelBytes);
            std::memcpy(expected->getHitMap().data(), ref.hit.data(), ref.hit.size());
            FAIL() << "hit map differs from the rules: " << where << "\n"
                   << imagesEqual(file + "-hitmap", hitMapToRgb(*expected), hitMapToRgb(*surface))
                          .message();
        }
    }
}
