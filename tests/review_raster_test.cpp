// The pooled scan of shape rendering against the surface's bucket scan once a group has more
// edges than the pooled scan keeps inline, so that its spilled, sorted storage is what is
// compared.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "rasterizer.h"
#include "shape.h"
#include "surface_fixture.h"

using namespace swftest;

TEST(RasterizerSpill, ManyEdgesScanAsTheBucketsDo) {
    std::mt19937 rng(2718);
    auto any = [&](int32_t lo, int32_t hi) {
        return std::uniform_int_distribution<int32_t>(lo, hi)(rng);
    };
    for (int round = 0; round < 120; round++) {
        const int bytes = round % 3 == 0 ? 1 : round % 3 == 1 ? 2 : 4;
        const int hit = round % 4 == 0;
        const int w = any(8, 48), h = any(4, 40);
        auto pooled = makeSurface(w, h, bytes), buckets = makeSurface(w, h, bytes);
        std::vector<FillStyle> styles(4);
        for (size_t i = 0; i < styles.size(); i++) {
            styles[i].type = SolidFill;
            styles[i].color.pixel = fixturePixel(*pooled, any(0, 255), any(0, 255), any(0, 255));
        }
        auto pick = [&]() -> FillStyle * {
            const int k = any(0, 4);
            return k == 4 ? nullptr : &styles[static_cast<size_t>(k)];
        };
        // 33 to 150 edges, many of them chained end to start and many starting on a sample
        // line, so that shared starts and equal X test the order among equals.
        Rasterizer raster(pooled.get());
        std::vector<Segment *> heads(static_cast<size_t>(h) + 1, nullptr);
        const int32_t reach = 20 * (w > h ? w : h) + 400;
        int32_t x = any(-200, reach), y = any(-200, reach);
        const int edges = any(33, 150);
        for (int i = 0; i < edges; i++) {
            const int32_t nx = any(0, 3) == 0 ? x : any(-200, reach);
            int32_t ny = any(-200, reach);
            if (any(0, 2) == 0) ny = ny / 20 * 20;
            if (ny == y) ny++;
            FillStyle *a = pick(), *b = pick();
            const int32_t antiAlias = any(0, 1);
            raster.addEdge(a, b, x, y, nx, ny, antiAlias);
            buckets->addEdge(heads.data(), h, a, b, x, y, nx, ny, antiAlias);
            if (any(0, 2) != 0) x = nx, y = ny;
        }
        raster.scan(hit, 6);
        buckets->scanRows(heads.data(), hit, 6);
        ASSERT_EQ(std::memcmp(pooled->canvas.get(), buckets->canvas.get(),
                              static_cast<size_t>(pooled->rowBytes) * static_cast<size_t>(h)),
                  0)
            << "canvas differs in round " << round << " (" << edges << " edges)";
        ASSERT_EQ(std::memcmp(pooled->hitMap.get(), buckets->hitMap.get(),
                              static_cast<size_t>(w) * static_cast<size_t>(h)),
                  0)
            << "hit map differs in round " << round;
    }
}
