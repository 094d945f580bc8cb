// The specialised render scans of shape rendering against the surface's plain bucket scan, on
// random polygons over canvases wide enough for long spans, in every pixel format (both 32-bit
// channel orders), with solid and gradient styles side by side and edges with and without the
// end blend. The seed is named on failure.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "rasterizer.h"
#include "shape.h"
#include "surface_fixture.h"

using namespace swftest;

namespace {

struct Format {
    int depthBytes;
    FOURCC encoding;
};

}  // namespace

TEST(RenderScan, SpecialisedScansMatchTheBucketScanOnRandomPolygons) {
    // A new seed is drawn on each run, so repeating a failure means putting the number from its
    // message here.
    const uint32_t seed = std::random_device{}();
    std::mt19937 rng(seed);
    auto any = [&](int32_t lo, int32_t hi) {
        return std::uniform_int_distribution<int32_t>(lo, hi)(rng);
    };
    const Format formats[] = {
        {1, FOURCC_LUT8}, {2, FOURCC_R565}, {4, FOURCC_RGB4}, {4, FOURCC_BGR4}};
    for (int round = 0; round < 240; round++) {
        // Each format gets 60 of the 240 rounds.
        const Format f = formats[round % 4];
        const int32_t w = any(1, 160), h = any(1, 60);
        // Surface a is drawn through the Rasterizer and b through its own addEdge and scanRows;
        // size and format must match for the bytes to be comparable.
        GraphicSurface a(w, h, f.depthBytes, f.encoding), b(w, h, f.depthBytes, f.encoding);
        ASSERT_TRUE(a.isValid());
        const size_t canvasBytes = static_cast<size_t>(a.rowBytes) * static_cast<size_t>(h);
        // The same random picture under both, so blended ends read the same old pixels.
        for (size_t i = 0; i < canvasBytes; i++) a.canvas[i] = static_cast<uint8_t>(rng());
        // Clears the fourth byte of each pixel before the copy; the final comparison covers that
        // byte too.
        if (f.depthBytes == 4)
            for (size_t i = 3; i < canvasBytes; i += 4) a.canvas[i] = 0;
        std::memcpy(b.canvas.get(), a.canvas.get(), canvasBytes);

        std::vector<FillStyle> styles(5);
        for (size_t i = 0; i < styles.size(); i++) {
            FillStyle &s = styles[i];
            Color c;
            c.red = any(0, 255), c.green = any(0, 255), c.blue = any(0, 255);
            if (i < 3) {
                s.type = SolidFill;
                s.color = c;
                s.color.pixel = a.colorToPixel(c);
                continue;
            }
            s.type = i == 3 ? LinearGradientFill : RadialGradientFill;
            s.gradient.gradientCount = 2;
            s.gradient.ratio[0] = 0, s.gradient.ratio[1] = 255;
            s.gradient.color[0] = c;
            s.gradient.color[1].red = 255 - c.red;
            s.matrix.a = s.matrix.d = static_cast<float>(any(1, 40)) / 400.0f;
            s.matrix.tx = any(0, 20 * w), s.matrix.ty = any(0, 20 * h);
            // Gradients are prepared on a alone, though b draws with the same style objects. Each
            // is released through a at the end of the round, after both scans have used it.
            a.prepareFillStyle(&s, Matrix{}, nullptr);
        }
        // One draw in six gives no style, so edges with an unfilled side occur too.
        auto pick = [&]() -> FillStyle * {
            const int k = any(0, 5);
            return k == 5 ? nullptr : &styles[static_cast<size_t>(k)];
        };

        Rasterizer raster(&a);
        std::vector<Segment *> heads(static_cast<size_t>(h) + 1, nullptr);
        const int polygons = any(1, 4);
        int edges = 0;
        for (int p = 0; p < polygons; p++) {
            const int n = any(3, 12);
            std::vector<std::pair<int32_t, int32_t>> pts;
            // Coordinates are in twips, 20 to a pixel, so vertices lie up to 15 pixels outside the
            // canvas on each side.
            for (int i = 0; i < n; i++)
                pts.push_back({any(-300, 20 * w + 300), any(-300, 20 * h + 300)});
            FillStyle *inside = pick(), *outside = pick();
            for (int i = 0; i < n; i++) {
                auto [x0, y0] = pts[static_cast<size_t>(i)];
                // The modulo joins the last vertex back to the first, closing the polygon.
                auto [x1, y1] = pts[static_cast<size_t>((i + 1) % n)];
                // A level edge has no height to step along, so it is withheld from both scans and
                // not counted.
                if (y0 == y1) continue;
                // Drawn per edge, so one polygon can mix blended and sharp ends.
                const int32_t antiAlias = any(0, 1);
                // Both sides get the same edges with the same arguments in the same order, so a
                // difference can only come from the way they are set up and scanned.
                raster.addEdge(outside, inside, x0, y0, x1, y1, antiAlias);
                b.addEdge(heads.data(), h, outside, inside, x0, y0, x1, y1, antiAlias);
                edges++;
            }
        }
        raster.scan(0, 0);
        b.scanRows(heads.data(), 0, 0);
        // Compares whole rows byte for byte, with no tolerance for rounding in blended ends or
        // gradients.
        ASSERT_EQ(std::memcmp(a.canvas.get(), b.canvas.get(), canvasBytes), 0)
            << "canvas differs in round " << round << " (" << w << " x " << h << ", "
            << f.depthBytes << " bytes, " << edges << " edges), seed " << seed;
        for (size_t i = 3; i < styles.size(); i++) a.releaseFillStyle(&styles[i]);
    }
}
