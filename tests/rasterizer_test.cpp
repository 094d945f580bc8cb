// The polygon rasterizer: which rows an edge is sampled on, span ends and edge blend, clipping,
// the side rule, merge order, hit spans, one-pixel lines, wide canvases, and the pooled scan
// against the bucket scan on random edges (polygons, groups large enough to spill, and wide
// canvases of every format with gradients).
#include "rasterizer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "golden.h"
#include "shape.h"
#include "surface_fixture.h"
#include "windowbinding.h"

using namespace swftest;

namespace {

FillStyle solid(const GraphicSurface &s, int r, int g, int b) {
    FillStyle f;
    f.type = SolidFill;
    f.color.red = r, f.color.green = g, f.color.blue = b;
    f.color.pixel = fixturePixel(s, r, g, b);
    return f;
}

// An edge with the style on each of its sides named directly (left = smaller x).
struct Edge {
    int32_t x0, y0, x1, y1;
    FillStyle *left;
    FillStyle *right;
    int32_t antiAlias = 0;
};

// The tables of edges give the blend as 0 (sharp ends) or 1 (blended ends).
EdgeBlend blendOf(int32_t antiAlias) {
    return antiAlias ? EdgeBlend::Blended : EdgeBlend::Sharp;
}

constexpr ScanTarget kCanvas = ScanTarget::Canvas;
constexpr ScanTarget kHitMap = ScanTarget::HitMap;

// addEdge takes the styles as the shape orients them: for an edge running down, styleB ends up
// on the left.
void addTo(Rasterizer &r, const Edge &e) {
    if (e.y0 < e.y1)
        r.addEdge(e.right, e.left, e.x0, e.y0, e.x1, e.y1, blendOf(e.antiAlias));
    else
        r.addEdge(e.left, e.right, e.x0, e.y0, e.x1, e.y1, blendOf(e.antiAlias));
}

void scanPooled(GraphicSurface &s, const std::vector<Edge> &edges, ScanTarget target = kCanvas,
                uint8_t slot = 0) {
    Rasterizer r(s.getCanvas(), s.getHitMap());
    for (const Edge &e : edges) addTo(r, e);
    r.scan(target, slot);
}

void scanBuckets(GraphicSurface &s, const std::vector<Edge> &edges, ScanTarget target = kCanvas,
                 uint8_t slot = 0) {
    std::vector<Segment *> buckets(static_cast<size_t>(s.getHeight()) + 1, nullptr);
    for (const Edge &e : edges) {
        if (e.y0 < e.y1)
            s.addEdge(buckets.data(), s.getHeight(), e.right, e.left, e.x0, e.y0, e.x1, e.y1,
                      blendOf(e.antiAlias));
        else
            s.addEdge(buckets.data(), s.getHeight(), e.left, e.right, e.x0, e.y0, e.x1, e.y1,
                      blendOf(e.antiAlias));
    }
    s.scanRows(buckets.data(), target, slot);
    for (Segment *b : buckets) EXPECT_EQ(b, nullptr);
}

// A vertical band from x0 to x1 (twips) between device y ya and yb, filled on its inside.
std::vector<Edge> band(int32_t x0, int32_t x1, int32_t ya, int32_t yb, FillStyle *fill,
                       int32_t antiAlias = 0) {
    return {{x0, ya, x0, yb, nullptr, fill, antiAlias}, {x1, ya, x1, yb, fill, nullptr, antiAlias}};
}

std::vector<int> filledRows(const GraphicSurface &s, int column) {
    std::vector<int> rows;
    for (int y = 0; y < s.getHeight(); y++) {
        uint32_t v = 0;
        std::memcpy(&v,
                    s.getCanvas().pixels.get() + y * s.getCanvas().rowBytes +
                        column * s.getCanvas().pixelBytes(),
                    static_cast<size_t>(s.getCanvas().pixelBytes()));
        if (v) rows.push_back(y);
    }
    return rows;
}

uint32_t pixelAt(const GraphicSurface &s, int x, int y) {
    uint32_t v = 0;
    std::memcpy(
        &v,
        s.getCanvas().pixels.get() + y * s.getCanvas().rowBytes + x * s.getCanvas().pixelBytes(),
        static_cast<size_t>(s.getCanvas().pixelBytes()));
    return v;
}

int countSet(const GraphicSurface &s) {
    int n = 0;
    for (int y = 0; y < s.getHeight(); y++)
        for (int x = 0; x < s.getWidth(); x++) n += pixelAt(s, x, y) != 0;
    return n;
}

}  // namespace

TEST(Rasterizer, SamplesEachRowAtItsTopEdge) {
    struct Case {
        const char *name;
        int32_t ya, yb;
        std::vector<int> rows;
    };
    const Case cases[] = {
        {"10 to 30 crosses only the line of row 1", 10, 30, {1}},
        {"0 to 40 includes both ends", 0, 40, {0, 1, 2}},
        {"19 to 21 crosses row 1", 19, 21, {1}},
        {"21 to 39 crosses no sample line", 21, 39, {}},
        {"starts above the canvas", -100, 45, {0, 1, 2}},
        {"starts in the last row below its line", 12 * 20 - 1, 12 * 20 + 40, {}},
        {"starts below the canvas", 12 * 20, 12 * 20 + 40, {}},
        {"ends below the canvas", 200, 1000, {10, 11}},
    };
    // All cases side by side, two columns each, for the picture.
    auto all = makeSurface(16, 12);
    FillStyle band1 = solid(*all, 255, 255, 255);
    std::vector<Edge> columns;
    int32_t left = 0;
    for (const Case &c : cases) {
        auto b = band(left, left + 40, c.ya, c.yb, &band1);
        columns.insert(columns.end(), b.begin(), b.end());
        left += 40;
    }
    scanPooled(*all, columns);
    EXPECT_TRUE(matchesGolden("raster_rows", canvasToRgb(*all)));
    for (const Case &c : cases) {
        for (bool pooled : {true, false}) {
            auto s = makeSurface(16, 12);
            FillStyle white = solid(*s, 255, 255, 255);
            auto edges = band(40, 200, c.ya, c.yb, &white);
            pooled ? scanPooled(*s, edges) : scanBuckets(*s, edges);
            EXPECT_EQ(filledRows(*s, 5), c.rows) << c.name << (pooled ? " (pooled)" : " (buckets)");
        }
    }
}

TEST(Rasterizer, SolidSpanEndsAndEdgeBlend) {
    auto s = makeSurface(16, 12);
    const uint32_t white = fixturePixel(*s, 255, 255, 255);
    // Without the blend, ends are exclusive: 25..85 twips fills columns 1, 2 and 3.
    s->fillSolidSpan(white, 0, 25, 85, EdgeBlend::Sharp);
    EXPECT_EQ(pixelAt(*s, 0, 0), 0u);
    for (int x = 1; x <= 3; x++) EXPECT_EQ(pixelAt(*s, x, 0), white) << x;
    EXPECT_EQ(pixelAt(*s, 4, 0), 0u);
    // With it, column 1 gets 15/20 of the new colour and column 4 gets 5/20, over black.
    s->fillSolidSpan(white, 1, 25, 85, EdgeBlend::Blended);
    EXPECT_EQ(pixelAt(*s, 1, 1), 0xBFBFBFu);  // 15 * 255 / 20 = 191
    EXPECT_EQ(pixelAt(*s, 2, 1), white);
    EXPECT_EQ(pixelAt(*s, 3, 1), white);
    EXPECT_EQ(pixelAt(*s, 4, 1), 0x3F3F3Fu);  // 5 * 255 / 20 = 63
    EXPECT_EQ(pixelAt(*s, 5, 1), 0u);
    // A span inside one pixel changes only that pixel, by the left-end weight.
    s->fillSolidSpan(white, 2, 45, 55, EdgeBlend::Blended);
    EXPECT_EQ(pixelAt(*s, 2, 2), 0xBFBFBFu);
    EXPECT_EQ(pixelAt(*s, 1, 2), 0u);
    EXPECT_EQ(pixelAt(*s, 3, 2), 0u);
    // One-byte canvases are never blended: the end columns stay as they were.
    auto s1 = makeSurface(16, 12, 1);
    s1->fillSolidSpan(0xFF, 0, 25, 85, EdgeBlend::Blended);
    EXPECT_EQ(pixelAt(*s1, 1, 0), 0u);
    EXPECT_EQ(pixelAt(*s1, 2, 0), 0xFFu);
    EXPECT_EQ(pixelAt(*s1, 3, 0), 0xFFu);
    EXPECT_EQ(pixelAt(*s1, 4, 0), 0u);
}

TEST(Rasterizer, MixColorsWeighsEachChannel) {
    auto s4 = makeSurface(4, 4, 4);
    EXPECT_EQ(s4->mixColors(0xFFFFFF, 0x000000, 0), 0xFFFFFFu);
    EXPECT_EQ(s4->mixColors(0xFFFFFF, 0x000000, 20), 0x000000u);
    EXPECT_EQ(s4->mixColors(0x0000FF, 0xFF0000, 10), 0x7F007Fu);
    auto s2 = makeSurface(4, 4, 2);
    // 5-6-5: (31, 63, 31) against 0 at weight 10 gives (15, 31, 15).
    EXPECT_EQ(s2->mixColors(0xFFFF, 0x0000, 10), static_cast<uint32_t>(15 << 11 | 31 << 5 | 15));
}

TEST(Rasterizer, ClipSpanKeepsSpansOnTheCanvas) {
    struct Case {
        int32_t y, x1, x2;
        int32_t accepted, cx1, cx2;
    };
    // Canvas 16 pixels wide: spans end at the right edge, 20 * 16 = 320, at the latest (ends are
    // exclusive, so that fills the last column); one starting there has nothing to fill.
    const Case cases[] = {
        {0, 25, 85, 1, 25, 85},      {-1, 25, 85, 0, 0, 0},       {12, 25, 85, 0, 0, 0},
        {11, 85, 25, 1, 25, 85},     {0, -40, -1, 0, 0, 0},       {0, -40, 30, 1, 0, 30},
        {0, 320, 400, 0, 0, 0},      {0, 319, 400, 1, 319, 320},  {0, 300, 400, 1, 300, 320},
        {0, 100, 5000, 1, 100, 320}, {0, -5000, 5000, 1, 0, 320}, {0, 400, 330, 0, 0, 0},
    };
    auto s = makeSurface(16, 12);
    for (const Case &c : cases) {
        int32_t x1 = c.x1, x2 = c.x2;
        int32_t ok = s->clipSpan(c.y, x1, x2);
        EXPECT_EQ(ok, c.accepted) << c.y << " " << c.x1 << ".." << c.x2;
        if (ok && c.accepted) {
            EXPECT_EQ(x1, c.cx1) << c.x1;
            EXPECT_EQ(x2, c.cx2) << c.x2;
        }
    }
    // A span reaching past the right border fills the last column. Blended, its end column lies
    // outside the canvas and is not blended: the first pixel of the next row stays as it was.
    for (int32_t antiAlias : {0, 1}) {
        auto t = makeSurface(16, 12);
        t->fillSolidSpan(0xFFFFFF, 0, 210, 5000, blendOf(antiAlias));
        EXPECT_EQ(pixelAt(*t, 14, 0), 0xFFFFFFu) << antiAlias;
        EXPECT_EQ(pixelAt(*t, 15, 0), 0xFFFFFFu) << antiAlias;
        EXPECT_EQ(pixelAt(*t, 0, 1), 0u) << antiAlias;
    }
}

TEST(Rasterizer, SideRuleFollowsTheFirstEdgeOfTheRow) {
    auto s = makeSurface(16, 12);
    FillStyle red = solid(*s, 255, 0, 0), blue = solid(*s, 0, 0, 255);
    std::vector<Edge> edges = {
        // Rows 0..5: the first edge has only a left style, so each span takes the left style of
        // its left edge: 20..100 red (edge 1's left), 100..200 red (edge 2's left, not blue).
        {20, 0, 20, 100, &red, nullptr},
        {100, 0, 100, 100, &red, &blue},
        {200, 0, 200, 100, nullptr, &red},
        // Rows 6..11: the first edge has a right style, so spans take right styles:
        // 20..100 blue, 100..200 red.
        {20, 120, 20, 220, &red, &blue},
        {100, 120, 100, 220, &blue, &red},
        {200, 120, 200, 220, nullptr, nullptr},
    };
    scanPooled(*s, edges);
    for (int y = 0; y < 6; y++) {
        EXPECT_EQ(pixelAt(*s, 2, y), red.color.pixel) << y;
        EXPECT_EQ(pixelAt(*s, 7, y), red.color.pixel) << y;
    }
    for (int y = 6; y < 12; y++) {
        EXPECT_EQ(pixelAt(*s, 2, y), blue.color.pixel) << y;
        EXPECT_EQ(pixelAt(*s, 7, y), red.color.pixel) << y;
    }
    EXPECT_TRUE(matchesGolden("raster_side_rule", canvasToRgb(*s)));
}

TEST(Rasterizer, SharedStartPutsTheEdgeLeaningLeftFirst) {
    // A triangle whose two sides leave the apex (160, 0) together, white inside and red on the
    // outside of its right side. The active list is never re-sorted, so if the right side came
    // first, every row would take its red as the span towards the left side.
    for (bool leftFirst : {true, false}) {
        auto s = makeSurface(16, 12);
        FillStyle white = solid(*s, 255, 255, 255), red = solid(*s, 255, 0, 0);
        Edge leftSide{160, 0, 0, 200, nullptr, &white};
        Edge rightSide{160, 0, 320, 200, &white, &red};
        std::vector<Edge> edges = leftFirst ? std::vector<Edge>{leftSide, rightSide}
                                            : std::vector<Edge>{rightSide, leftSide};
        scanPooled(*s, edges);
        // Row 5 (y 100) spans x 80 to just under 240 (dX truncates): columns 4..10.
        for (int x = 0; x < 16; x++)
            EXPECT_EQ(pixelAt(*s, x, 5), x >= 4 && x < 11 ? white.color.pixel : 0u)
                << x << (leftFirst ? " left side added first" : " right side added first");
    }
}

TEST(Rasterizer, HitSpansTakeRightStylesOnly) {
    auto s = makeSurface(16, 12);
    FillStyle inside = solid(*s, 1, 1, 1);
    std::vector<Edge> edges = band(45, 125, 20, 100, &inside);
    // A band whose left edge carries only a left style marks nothing.
    auto leftOnly = std::vector<Edge>{{200, 20, 200, 100, &inside, nullptr},
                                      {280, 20, 280, 100, nullptr, nullptr}};
    edges.insert(edges.end(), leftOnly.begin(), leftOnly.end());
    scanPooled(*s, edges, kHitMap, 7);
    for (int y = 0; y < 12; y++)
        for (int x = 0; x < 16; x++) {
            // Columns 45/20 = 2 up to 125/20 = 6 (exclusive), rows 1..5.
            const bool in = y >= 1 && y <= 5 && x >= 2 && x < 6;
            EXPECT_EQ(s->getHitMap().data()[y * 16 + x], in ? 7 : 0) << x << "," << y;
        }
    EXPECT_EQ(countSet(*s), 0);  // the canvas is untouched in hit mode
}

TEST(Rasterizer, ClippingOnAllFourSides) {
    // A diamond larger than the canvas, centred on it, with blended edges, on each pixel size.
    for (int bytes : {1, 2, 4}) {
        auto s = makeSurface(16, 12, bytes);
        clearCanvas(*s, 0, 0, 128);
        FillStyle yellow = solid(*s, 255, 255, 0);
        const int32_t cx = 160, cy = 120;
        std::vector<Edge> edges = {
            {cx, cy - 200, cx - 250, cy, nullptr, &yellow, 1},
            {cx, cy - 200, cx + 250, cy, &yellow, nullptr, 1},
            {cx - 250, cy, cx, cy + 200, nullptr, &yellow, 1},
            {cx + 250, cy, cx, cy + 200, &yellow, nullptr, 1},
        };
        scanPooled(*s, edges);
        EXPECT_TRUE(matchesGolden("raster_clip_" + std::to_string(bytes), canvasToRgb(*s)));
    }
}

TEST(Rasterizer, SpanEndsAndBlendWeights) {
    // One span per row, starting at each of the twentieths of column 1 and ending at the same
    // fraction of column 10, blended against a grey background.
    auto s = makeSurface(16, 12);
    clearCanvas(*s, 64, 64, 64);
    FillStyle orange = solid(*s, 255, 160, 0);
    std::vector<Edge> edges;
    for (int y = 0; y < 12; y++) {
        const int32_t f = y * 2;  // 0, 2, ..., 22: the last row reaches into the next column
        auto b = band(20 + f, 200 + f, y * 20, y * 20 + 10, &orange, 1);
        edges.insert(edges.end(), b.begin(), b.end());
    }
    scanPooled(*s, edges);
    EXPECT_TRUE(matchesGolden("raster_span_ends", canvasToRgb(*s)));
}

namespace {

struct LineCase {
    const char *name;
    int32_t x1, y1, x2, y2;
    int pixels;  // how many pixels the line sets
};

}  // namespace

TEST(Rasterizer, DrawLineCases) {
    const LineCase cases[] = {
        {"shallow, both ends drawn", 0, 0, 200, 40, 11},
        {"horizontal, far end not drawn", 0, 0, 200, 0, 10},
        {"vertical, far end not drawn", 0, 0, 0, 200, 10},
        {"diagonal", 0, 0, 100, 100, 5},
        {"steep", 20, 0, 60, 220, 12},
        {"steep leftward", 200, 0, 160, 220, 12},
        {"shallow upward and leftward", 300, 200, 0, 20, 16},
        {"horizontal from left of the canvas starts at column 0", -400, 20, 100, 20, 5},
        {"horizontal past the right border ends at the last column", 100, 20, 900, 20, 10},
        {"horizontal leftward past both borders", 900, 20, -900, 20, 15},
        {"vertical past the bottom ends at the last row", 20, 100, 20, 900, 6},
        {"vertical from above the top starts at row 0", 20, -900, 20, 60, 3},
        {"sloped line leaving the canvas is dropped", 0, 0, 400, 60, 0},
        {"sloped line leaving the bottom is dropped", 0, 0, 60, 400, 0},
        {"a point draws nothing", 40, 40, 50, 50, 0},
        {"far outside draws nothing", -2000000000, -2000000000, 2000000000, 2000000000, 0},
    };
    // Black lines on white: black is pixel 0 in every format, so the count needs no colour
    // conversion.
    auto all = makeSurface(16, 12);
    clearCanvas(*all, 255, 255, 255);
    for (const LineCase &c : cases) {
        auto s = makeSurface(16, 12);
        clearCanvas(*s, 255, 255, 255);
        s->drawLine(c.x1, c.y1, c.x2, c.y2, 20);
        all->drawLine(c.x1, c.y1, c.x2, c.y2, 20);
        EXPECT_EQ(s->getWidth() * s->getHeight() - countSet(*s), c.pixels) << c.name;
    }
    EXPECT_TRUE(matchesGolden("raster_lines", canvasToRgb(*all)));
}

TEST(Rasterizer, DrawLineRunSliceRows) {
    // 11 pixels from (0, 0) to (10, 2): runs of 3, 5 and 3.
    auto s = makeSurface(16, 12);
    clearCanvas(*s, 255, 255, 255);
    s->drawLine(0, 0, 200, 40, 20);
    std::string rows;
    for (int y = 0; y < 3; y++) {
        for (int x = 0; x < 12; x++) rows += pixelAt(*s, x, y) ? '.' : '#';
        rows += '|';
    }
    EXPECT_EQ(rows, "###.........|...#####....|........###.|");
}

TEST(Rasterizer, WideCanvasKeepsEdgesExact) {
    // On an 8192-pixel canvas, x reaches 163840 twips: five times what 32-bit 16.16 holds. A
    // slanted band far to the right must land exactly where the same band lands at the left.
    auto wide = makeSurface(8192, 6);
    auto narrow = makeSurface(64, 6);
    FillStyle a = solid(*wide, 255, 255, 255), b = solid(*narrow, 255, 255, 255);
    auto slanted = [](int32_t dx, FillStyle *f) {
        return std::vector<Edge>{{dx + 100, 0, dx + 300, 119, nullptr, f, 1},
                                 {dx + 700, 0, dx + 403, 119, f, nullptr, 1}};
    };
    const int32_t offset = 8100 * 20;
    scanPooled(*wide, slanted(offset, &a));
    scanPooled(*narrow, slanted(0, &b));
    for (int y = 0; y < 6; y++)
        for (int x = 0; x < 64; x++)
            ASSERT_EQ(pixelAt(*wide, 8100 + x, y), pixelAt(*narrow, x, y)) << x << "," << y;
    EXPECT_EQ(countSet(*wide), countSet(*narrow));
}

TEST(Rasterizer, ExtremeCoordinatesStayInsideCanvasAndHitMap) {
    // Canvas and hit map get guard bytes after their end; no edge, however far out, may touch
    // them or wrap around into the canvas from the other side.
    const int w = 16, h = 12, guard = 4096;
    auto s = makeSurface(w, h);
    const size_t canvasBytes = static_cast<size_t>(s->getCanvas().rowBytes) * h;
    addGuardBytes(*s, guard, 0xAB);
    FillStyle white = solid(*s, 255, 255, 255);
    const int32_t big = 2147483647, small = -2147483647 - 1;
    const std::vector<Edge> edges = {
        {small, small, big, big, nullptr, &white, 1}, {big, small, small, big, &white, nullptr, 1},
        {small, 0, small, big, nullptr, &white, 0},   {big, 0, big, big, &white, nullptr, 0},
        {0, small, 1, big, &white, &white, 1},        {big, -1, small, 1, &white, &white, 1},
        {small, 100, big, 101, nullptr, &white, 1},
    };
    for (ScanTarget target : {kCanvas, kHitMap}) {
        scanPooled(*s, edges, target, 9);
        scanBuckets(*s, edges, target, 9);
    }
    s->drawLine(small, small, big, big, 0);
    s->drawLine(small, 40, big, 40, 0);
    s->drawLine(40, small, 40, big, 0);
    s->drawLine(big, 40, small, 40, 0);
    for (int i = 0; i < guard; i++) {
        ASSERT_EQ(s->getCanvas().pixels[canvasBytes + i], 0xAB) << "canvas guard byte " << i;
        ASSERT_EQ(s->getHitMap().data()[w * h + i], 0xAB) << "hit map guard byte " << i;
    }
}

// One random round for the scan comparison: a surface, solid styles, and edges as addEdge takes
// them (styleA, styleB, the two ends, the anti-alias flag).
struct ScanRound {
    int width = 0, height = 0, pixelBytes = 4, hit = 0;
    FOURCC encoding = 0;             // 0: the fixture's format for the pixel size
    std::vector<uint8_t> oldCanvas;  // what both canvases hold before the scan (else zero)
    std::vector<FillStyle> styles;   // the edges point into it; sized before they are made
    std::unique_ptr<GraphicSurface> preparedOn;  // the surface gradient styles were prepared on
    struct Added {
        FillStyle *styleA, *styleB;
        int32_t xa, ya, xb, yb, antiAlias;
    };
    std::vector<Added> edges;

    ~ScanRound() {
        if (!preparedOn) return;
        for (FillStyle &style : styles)
            if (style.type != SolidFill) preparedOn->releaseFillStyle(&style);
    }
    std::unique_ptr<GraphicSurface> makeCanvas() const {
        auto s = encoding ? makeScreenSurface(width, height, pixelBytes, encoding)
                          : makeSurface(width, height, pixelBytes);
        std::memset(s->getHitMap().data(), 0,
                    static_cast<size_t>(width) * static_cast<size_t>(height));
        if (!oldCanvas.empty())
            std::memcpy(s->getCanvas().pixels.get(), oldCanvas.data(), oldCanvas.size());
        return s;
    }
};

// Small closed polygons with random styles on both sides on a 16 x 12 canvas; shared x values
// and shared vertices make ties in X for the merge order.
void polygonRound(std::mt19937 &rng, int round, ScanRound &r) {
    r.width = 16, r.height = 12;
    r.pixelBytes = round % 3 == 0 ? 1 : round % 3 == 1 ? 2 : 4;
    r.hit = round % 5 == 0;
    const auto format = makeSurface(1, 1, r.pixelBytes);
    for (int i = 0; i < 4; i++)
        r.styles.push_back(solid(*format, 60 * i + 40, 255 - 50 * i, 30 * i));
    auto pick = [&]() -> FillStyle * {
        int k = static_cast<int>(rng() % 5);
        return k == 4 ? nullptr : &r.styles[static_cast<size_t>(k)];
    };
    std::uniform_int_distribution<int32_t> coord(-100, 440);
    const int polygons = 1 + static_cast<int>(rng() % 3);
    for (int p = 0; p < polygons; p++) {
        const int n = 3 + static_cast<int>(rng() % 5);
        std::vector<std::pair<int32_t, int32_t>> pts;
        for (int i = 0; i < n; i++) pts.push_back({coord(rng), coord(rng) * 3 / 4});
        if (rng() % 2) pts[1].first = pts[0].first;
        FillStyle *inside = pick(), *outside = pick();
        for (int i = 0; i < n; i++) {
            auto [x0, y0] = pts[static_cast<size_t>(i)];
            auto [x1, y1] = pts[static_cast<size_t>((i + 1) % n)];
            if (y0 == y1) continue;
            const Edge e{x0, y0, x1, y1, outside, inside, static_cast<int32_t>(rng() % 2)};
            // As the shape orients them: for an edge running down, styleB ends up on the left.
            if (e.y0 < e.y1)
                r.edges.push_back({e.right, e.left, e.x0, e.y0, e.x1, e.y1, e.antiAlias});
            else
                r.edges.push_back({e.left, e.right, e.x0, e.y0, e.x1, e.y1, e.antiAlias});
        }
    }
}

// More edges than the pooled scan keeps inline (33 to 150) on canvases of random size, many
// chained end to start and many starting on a sample line, so that the spilled, sorted storage
// is what is compared and shared starts and equal X test the order among equals.
void spillRound(std::mt19937 &rng, int round, ScanRound &r) {
    auto any = [&](int32_t lo, int32_t hi) {
        return std::uniform_int_distribution<int32_t>(lo, hi)(rng);
    };
    r.pixelBytes = round % 3 == 0 ? 1 : round % 3 == 1 ? 2 : 4;
    r.hit = round % 4 == 0;
    r.width = any(8, 48), r.height = any(4, 40);
    const auto format = makeSurface(1, 1, r.pixelBytes);
    r.styles.resize(4);
    for (FillStyle &style : r.styles) {
        style.type = SolidFill;
        style.color.pixel = fixturePixel(*format, any(0, 255), any(0, 255), any(0, 255));
    }
    auto pick = [&]() -> FillStyle * {
        const int k = any(0, 4);
        return k == 4 ? nullptr : &r.styles[static_cast<size_t>(k)];
    };
    const int32_t reach = 20 * (r.width > r.height ? r.width : r.height) + 400;
    int32_t x = any(-200, reach), y = any(-200, reach);
    const int edges = any(33, 150);
    for (int i = 0; i < edges; i++) {
        const int32_t nx = any(0, 3) == 0 ? x : any(-200, reach);
        int32_t ny = any(-200, reach);
        if (any(0, 2) == 0) ny = ny / 20 * 20;
        if (ny == y) ny++;
        FillStyle *a = pick(), *b = pick();
        const int32_t antiAlias = any(0, 1);
        r.edges.push_back({a, b, x, y, nx, ny, antiAlias});
        if (any(0, 2) != 0) x = nx, y = ny;
    }
}

// Canvases wide enough for long spans in every format (both 32-bit channel orders) over a random
// old picture, so that blended ends read the same old pixels; solid and gradient styles side by
// side, edges with and without the end blend. The spans of the specialised paths are what is
// compared.
void wideRound(std::mt19937 &rng, int round, ScanRound &r) {
    auto any = [&](int32_t lo, int32_t hi) {
        return std::uniform_int_distribution<int32_t>(lo, hi)(rng);
    };
    const struct {
        int depthBytes;
        FOURCC encoding;
    } formats[] = {{1, FOURCC_LUT8}, {2, FOURCC_R565}, {4, FOURCC_RGB4}, {4, FOURCC_BGR4}};
    const auto &f = formats[round % 4];
    r.pixelBytes = f.depthBytes, r.encoding = f.encoding;
    r.width = any(1, 160), r.height = any(1, 60);
    r.preparedOn = makeScreenSurface(r.width, r.height, r.pixelBytes, r.encoding);
    GraphicSurface &a = *r.preparedOn;
    r.oldCanvas.resize(static_cast<size_t>(a.getCanvas().rowBytes) * static_cast<size_t>(r.height));
    for (uint8_t &byte : r.oldCanvas) byte = static_cast<uint8_t>(rng());
    if (f.depthBytes == 4)
        for (size_t i = 3; i < r.oldCanvas.size(); i += 4) r.oldCanvas[i] = 0;

    r.styles.resize(5);
    for (size_t i = 0; i < r.styles.size(); i++) {
        FillStyle &s = r.styles[i];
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
        s.matrix.tx = any(0, 20 * r.width), s.matrix.ty = any(0, 20 * r.height);
        a.prepareFillStyle(&s, Matrix{}, nullptr);
    }
    auto pick = [&]() -> FillStyle * {
        const int k = any(0, 5);
        return k == 5 ? nullptr : &r.styles[static_cast<size_t>(k)];
    };
    const int polygons = any(1, 4);
    for (int p = 0; p < polygons; p++) {
        const int n = any(3, 12);
        std::vector<std::pair<int32_t, int32_t>> pts;
        for (int i = 0; i < n; i++)
            pts.push_back({any(-300, 20 * r.width + 300), any(-300, 20 * r.height + 300)});
        FillStyle *inside = pick(), *outside = pick();
        for (int i = 0; i < n; i++) {
            auto [x0, y0] = pts[static_cast<size_t>(i)];
            auto [x1, y1] = pts[static_cast<size_t>((i + 1) % n)];
            if (y0 == y1) continue;
            r.edges.push_back({outside, inside, x0, y0, x1, y1, any(0, 1)});
        }
    }
}

TEST(Rasterizer, PooledScanMatchesBucketScanOnRandomEdges) {
    // The pooled scan of shape rendering against the surface's bucket scan, in both modes and
    // every pixel size: canvas and hit map must agree byte for byte. A round that differs is
    // named by its case, seed and round, and its two images and their difference are written.
    struct Case {
        const char *name;
        const char *file;  // names the images written on a failure
        uint32_t seed;
        int rounds;
        uint8_t slot;
        void (*make)(std::mt19937 &, int, ScanRound &);
    } cases[] = {
        {"polygons", "scan-polygons", 12345, 200, 3, polygonRound},
        {"spilled edges", "scan-spill", 2718, 120, 6, spillRound},
        // A new seed each run, so that over many runs the wide spans see ever new pictures.
        {"wide spans", "scan-wide", std::random_device{}(), 240, 0, wideRound},
    };
    for (const Case &c : cases) {
        std::mt19937 rng(c.seed);
        for (int round = 0; round < c.rounds; round++) {
            ScanRound r;
            c.make(rng, round, r);
            auto pooled = r.makeCanvas();
            auto buckets = r.makeCanvas();
            Rasterizer raster(pooled->getCanvas(), pooled->getHitMap());
            std::vector<Segment *> heads(static_cast<size_t>(r.height) + 1, nullptr);
            for (const ScanRound::Added &e : r.edges) {
                raster.addEdge(e.styleA, e.styleB, e.xa, e.ya, e.xb, e.yb, blendOf(e.antiAlias));
                buckets->addEdge(heads.data(), r.height, e.styleA, e.styleB, e.xa, e.ya, e.xb, e.yb,
                                 blendOf(e.antiAlias));
            }
            const ScanTarget target = r.hit ? kHitMap : kCanvas;
            raster.scan(target, c.slot);
            buckets->scanRows(heads.data(), target, c.slot);
            for (Segment *head : heads) ASSERT_EQ(head, nullptr) << "bucket heads left set";

            const std::string where = std::string(c.name) + ", seed " + std::to_string(c.seed) +
                                      ", round " + std::to_string(round) + " (" +
                                      std::to_string(r.edges.size()) + " edges)";
            const std::string file =
                std::string(c.file) + "-" + std::to_string(c.seed) + "-" + std::to_string(round);
            if (std::memcmp(pooled->getCanvas().pixels.get(), buckets->getCanvas().pixels.get(),
                            static_cast<size_t>(pooled->getCanvas().rowBytes) *
                                static_cast<size_t>(r.height)) != 0)
                FAIL() << "canvas differs: " << where << "\n"
                       << imagesEqual(file + "-canvas", canvasToRgb(*buckets), canvasToRgb(*pooled))
                              .message();
            if (std::memcmp(pooled->getHitMap().data(), buckets->getHitMap().data(),
                            static_cast<size_t>(r.width) * static_cast<size_t>(r.height)) != 0)
                FAIL() << "hit map differs: " << where << "\n"
                       << imagesEqual(file + "-hitmap", hitMapToRgb(*buckets), hitMapToRgb(*pooled))
                              .message();
        }
    }
}

TEST(Rasterizer, EdgeBlendMatchesTheChannelFormulaInEveryFormat) {
    // The blended end pixels of a span against ((20 - w) * (c1 & M) + w * (c2 & M)) / 20 & M
    // per channel mask M, for random colours and weights.
    struct Format {
        int depthBytes;
        FOURCC encoding;
    };
    const Format formats[] = {{2, FOURCC_R565}, {4, FOURCC_RGB4}, {4, FOURCC_BGR4}};
    std::mt19937 rng(99);
    for (const Format &f : formats) {
        auto sOwner = makeScreenSurface(4, 1, f.depthBytes, f.encoding);
        GraphicSurface &s = *sOwner;
        ASSERT_TRUE(s.isValid());
        const uint32_t all = s.getCanvas().routines().redMask | s.getCanvas().routines().greenMask |
                             s.getCanvas().routines().blueMask;
        auto formula = [&](uint32_t c1, uint32_t c2, int32_t w) {
            uint32_t out = 0;
            for (uint32_t m : {s.getCanvas().routines().redMask, s.getCanvas().routines().greenMask,
                               s.getCanvas().routines().blueMask})
                out |= static_cast<uint32_t>(((20 - w) * static_cast<int64_t>(c1 & m) +
                                              w * static_cast<int64_t>(c2 & m)) /
                                             20) &
                       m;
            return out;
        };
        for (int i = 0; i < 2000; i++) {
            const uint32_t old = static_cast<uint32_t>(rng()) & all;
            const uint32_t pixel = static_cast<uint32_t>(rng()) & all;
            const int32_t a = static_cast<int32_t>(rng() % 20),
                          b = static_cast<int32_t>(rng() % 20);
            for (int x = 0; x < 4; x++) {
                if (f.depthBytes == 2) {
                    const uint16_t v = static_cast<uint16_t>(old);
                    std::memcpy(s.getCanvas().pixels.get() + 2 * x, &v, 2);
                } else {
                    std::memcpy(s.getCanvas().pixels.get() + 4 * x, &old, 4);
                }
            }
            // Left end in column 0 at fraction a, right end in column 2 at fraction b.
            s.fillSolidSpan(pixel, 0, a, 40 + b, EdgeBlend::Blended);
            ASSERT_EQ(pixelAt(s, 0, 0), formula(pixel, old, a)) << f.encoding << " w " << a;
            ASSERT_EQ(pixelAt(s, 2, 0), formula(old, pixel, b)) << f.encoding << " w " << b;
            ASSERT_EQ(s.mixColors(pixel, old, a), formula(pixel, old, a));
        }
    }
}

TEST(Rasterizer, CrossedEdgesKeepTheirOrder) {
    // Two edges crossing at mid-height. The active list is never re-sorted, so below the crossing
    // the spans arrive with reversed ends: drawing swaps them and still fills, hit mode skips.
    auto s = makeSurface(16, 12);
    FillStyle white = solid(*s, 255, 255, 255);
    const std::vector<Edge> edges = {{0, 0, 300, 220, nullptr, &white},
                                     {300, 0, 0, 220, &white, nullptr}};
    scanPooled(*s, edges);
    scanPooled(*s, edges, kHitMap, 4);
    // Row 2 (y 40): from about x 54 to 245; row 9 (y 180): reversed, about 54 to 245 again.
    for (int y : {2, 9}) {
        EXPECT_NE(pixelAt(*s, 7, y), 0u) << y;
        EXPECT_EQ(pixelAt(*s, 0, y), 0u) << y;
        EXPECT_EQ(pixelAt(*s, 14, y), 0u) << y;
    }
    EXPECT_EQ(s->getHitMap().data()[2 * 16 + 7], 4);
    EXPECT_EQ(s->getHitMap().data()[9 * 16 + 7], 0);
}
