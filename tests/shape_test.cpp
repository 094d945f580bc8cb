// Shape: path building from records, curve flattening, style resolution, the transform cache,
// group rendering with fills and lines, mirrored matrices, hit areas, pixel formats and the view
// matrix.
#include "shape.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "golden.h"
#include "surface_fixture.h"

using namespace swftest;

namespace {

// Records as the reader makes them; coordinates are twips.
std::unique_ptr<ShapeRecord> moveTo(int32_t x, int32_t y) {
    auto r = std::make_unique<ShapeRecord>();
    r->type = StyleChange;
    r->flags = StateMoveTo;
    r->moveX = x, r->moveY = y;
    return r;
}

// A style change; -1 leaves a style as it is. With move set it also moves to (x, y).
std::unique_ptr<ShapeRecord> styles(int fill0, int fill1, int line, bool move = false,
                                    int32_t x = 0, int32_t y = 0) {
    auto r = std::make_unique<ShapeRecord>();
    r->type = StyleChange;
    if (fill0 >= 0) r->flags |= StateFillStyle0, r->fillStyle0 = static_cast<uint32_t>(fill0);
    if (fill1 >= 0) r->flags |= StateFillStyle1, r->fillStyle1 = static_cast<uint32_t>(fill1);
    if (line >= 0) r->flags |= StateLineStyle, r->lineStyle = static_cast<uint32_t>(line);
    if (move) r->flags |= StateMoveTo, r->moveX = x, r->moveY = y;
    return r;
}

std::unique_ptr<ShapeRecord> edge(int32_t dx, int32_t dy) {
    auto r = std::make_unique<ShapeRecord>();
    r->type = StraightEdge;
    r->deltaX = dx, r->deltaY = dy;
    return r;
}

std::unique_ptr<ShapeRecord> curve(int32_t cx, int32_t cy, int32_t ax, int32_t ay) {
    auto r = std::make_unique<ShapeRecord>();
    r->type = CurvedEdge;
    r->controlX = cx, r->controlY = cy, r->anchorX = ax, r->anchorY = ay;
    return r;
}

struct Rgb {
    int r, g, b;
};

std::unique_ptr<FillStyle[]> solidTable(std::initializer_list<Rgb> colors) {
    auto t = std::make_unique<FillStyle[]>(colors.size());
    size_t i = 0;
    for (const Rgb &c : colors) {
        t[i].type = SolidFill;
        t[i].color.red = c.r, t[i].color.green = c.g, t[i].color.blue = c.b;
        i++;
    }
    return t;
}

std::unique_ptr<LineStyle[]> lineTable(std::initializer_list<Rgb> colors) {
    auto t = std::make_unique<LineStyle[]>(colors.size());
    size_t i = 0;
    for (const Rgb &c : colors) {
        t[i].width = 20;
        t[i].color.red = c.r, t[i].color.green = c.g, t[i].color.blue = c.b;
        i++;
    }
    return t;
}

std::unique_ptr<ShapeRecord> newStyles(std::initializer_list<Rgb> fills,
                                       std::initializer_list<Rgb> lines) {
    auto r = std::make_unique<ShapeRecord>();
    r->type = StyleChange;
    r->flags = StateNewStyles;
    r->newStyles = std::make_unique<NewStyles>();
    r->newStyles->fills = solidTable(fills);
    r->newStyles->fillCount = static_cast<int32_t>(fills.size());
    r->newStyles->lines = lineTable(lines);
    r->newStyles->lineCount = static_cast<int32_t>(lines.size());
    return r;
}

// A shape with the given tables (none for glyph-like shapes) and records; paths are built.
std::unique_ptr<Shape> makeShape(std::initializer_list<Rgb> fills, std::initializer_list<Rgb> lines,
                                 std::vector<std::unique_ptr<ShapeRecord>> records,
                                 bool tables = true) {
    auto s = std::make_unique<Shape>(1, 1);
    if (tables) {
        s->setFillStyles(solidTable(fills), static_cast<int32_t>(fills.size()));
        s->setLineStyles(lineTable(lines), static_cast<int32_t>(lines.size()));
    }
    for (auto &r : records) s->addRecord(std::move(r));
    s->buildPaths();
    return s;
}

template <typename... R>
std::vector<std::unique_ptr<ShapeRecord>> recs(R... r) {
    std::vector<std::unique_ptr<ShapeRecord>> v;
    (v.push_back(std::move(r)), ...);
    return v;
}

// A closed rectangle path from (x, y), w by h twips, filled with fill1 = fill (clockwise on
// screen, so the inside is on fill 1's side).
void addRect(std::vector<std::unique_ptr<ShapeRecord>> &v, int32_t x, int32_t y, int32_t w,
             int32_t h, int fill, int line = 0) {
    v.push_back(styles(0, fill, line, true, x, y));
    v.push_back(edge(w, 0));
    v.push_back(edge(0, h));
    v.push_back(edge(-w, 0));
    v.push_back(edge(0, -h));
}

std::vector<std::pair<int32_t, int32_t>> pointsOf(const Path &p) {
    std::vector<std::pair<int32_t, int32_t>> v;
    for (const PathPoint &pt : p.points) v.push_back({pt.x, pt.y});
    return v;
}

using Points = std::vector<std::pair<int32_t, int32_t>>;

uint32_t pixelAt(const GraphicSurface &s, int x, int y) {
    uint32_t v = 0;
    std::memcpy(
        &v,
        s.getCanvas().pixels.get() + y * s.getCanvas().rowBytes + x * s.getCanvas().pixelBytes(),
        static_cast<size_t>(s.getCanvas().pixelBytes()));
    return v;
}

}  // namespace

TEST(ShapePaths, CurvesFlattenToFivePoints) {
    auto a = makeShape({}, {}, recs(moveTo(0, 0), curve(100, 0, 0, 100)));
    ASSERT_EQ(a->getPaths().size(), 1u);
    EXPECT_EQ(pointsOf(a->getPaths()[0]),
              (Points{{0, 0}, {23, 2}, {61, 14}, {86, 39}, {98, 77}, {100, 100}}));
    // Mirrored: halving truncates toward zero and the shift floors, giving the negated points.
    auto b = makeShape({}, {}, recs(moveTo(0, 0), curve(-100, 0, 0, -100)));
    EXPECT_EQ(pointsOf(b->getPaths()[0]),
              (Points{{0, 0}, {-23, -2}, {-61, -14}, {-86, -39}, {-98, -77}, {-100, -100}}));
}

TEST(ShapePaths, RecordsBecomePathsWithTheirStyles) {
    auto s = makeShape({{255, 0, 0}, {0, 255, 0}}, {{0, 0, 255}},
                       recs(edge(10, 0),                     // before any move: path at (0, 0)
                            styles(1, -1, 1),                // updates the current point
                            edge(0, 10),                     // leaves with fill0 1, line 1
                            styles(-1, 2, -1, true, 50, 50)  // new path with fill1 2
                            ));
    const auto &p = s->getPaths();
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(pointsOf(p[0]), (Points{{0, 0}, {10, 0}, {10, 10}}));
    EXPECT_EQ(s->stylesOf(p[0].points[0]).fill0, nullptr);
    const FillStyle *fills = s->getFillStyles();
    EXPECT_EQ(s->stylesOf(p[0].points[1]).fill0, &fills[0]);
    EXPECT_EQ(s->stylesOf(p[0].points[1]).line, &s->getLineStyles()[0]);
    // The previous path's last point also gets the new fill1; no edge leaves it.
    EXPECT_EQ(s->stylesOf(p[0].points[2]).fill1, &fills[1]);
    EXPECT_EQ(pointsOf(p[1]), (Points{{50, 50}}));
    EXPECT_EQ(s->stylesOf(p[1].points[0]).fill0, &fills[0]);
    EXPECT_EQ(s->stylesOf(p[1].points[0]).fill1, &fills[1]);
    EXPECT_EQ(s->stylesOf(p[1].points[0]).line, &s->getLineStyles()[0]);
}

TEST(ShapePaths, StyleIndicesNeverReadOutsideTheirTable) {
    // Index 3 of a two-style table and a line index of a shape with an empty line table resolve
    // to no style.
    auto s = makeShape({{1, 1, 1}, {2, 2, 2}}, {}, recs(styles(3, 2, 1, true, 0, 0), edge(5, 5)));
    const PointStyles &p = s->stylesOf(s->getPaths()[0].points[0]);
    EXPECT_EQ(p.fill0, nullptr);
    EXPECT_EQ(p.fill1, &s->getFillStyles()[1]);
    EXPECT_EQ(p.line, nullptr);
    // A shape without tables (a glyph) fills from its own glyph style, and has no lines.
    auto g = makeShape({}, {}, recs(styles(0, 1, 1, true, 0, 0), edge(5, 5)), false);
    const PointStyles &q = g->stylesOf(g->getPaths()[0].points[0]);
    EXPECT_EQ(q.fill0, nullptr);
    EXPECT_NE(q.fill1, nullptr);
    EXPECT_EQ(q.line, nullptr);
}

TEST(ShapeRender, TransformsPointsOnlyWhenTheMatrixChanges) {
    auto surface = makeSurface(16, 12);
    std::vector<std::unique_ptr<ShapeRecord>> v;
    addRect(v, 20, 20, 100, 100, 1);
    auto s = makeShape({{255, 0, 0}}, {}, std::move(v));
    Matrix m;
    s->execute(surface.get(), &m, nullptr);
    s->execute(surface.get(), &m, nullptr);
    s->drawHitArea(surface.get(), &m, 1);
    EXPECT_EQ(s->getTransformCount(), 1);
    m.tx = 20;
    s->execute(surface.get(), &m, nullptr);
    EXPECT_EQ(s->getTransformCount(), 2);
    EXPECT_EQ(s->getPaths()[0].points[0].devX, 40);
}

TEST(ShapeRender, PathsNotYetBuiltAreBuiltOnTheFirstDraw) {
    // The reader leaves path building to the first draw: a shape drawn or hit-tested without its
    // paths gives the pixels and hit entries of one built beforehand.
    for (bool hit : {false, true}) {
        SCOPED_TRACE(hit ? "hit map" : "canvas");
        auto records = [] {
            std::vector<std::unique_ptr<ShapeRecord>> v;
            addRect(v, 20, 20, 200, 160, 1, 1);
            v.push_back(curve(-100, 40, -60, -100));
            return v;
        };
        auto built = makeShape({{255, 0, 0}}, {{0, 0, 255}}, records());
        auto lazy = std::make_unique<Shape>(1, 1);
        lazy->setFillStyles(solidTable({{255, 0, 0}}), 1);
        lazy->setLineStyles(lineTable({{0, 0, 255}}), 1);
        for (auto &r : records()) lazy->addRecord(std::move(r));
        EXPECT_FALSE(lazy->hasPaths());
        auto a = makeSurface(16, 12);
        auto b = makeSurface(16, 12);
        Matrix m;
        if (hit) {
            built->drawHitArea(a.get(), &m, 3);
            lazy->drawHitArea(b.get(), &m, 3);
            const size_t n = static_cast<size_t>(a->getWidth()) * a->getHeight();
            EXPECT_EQ(0, std::memcmp(a->getHitMap().data(), b->getHitMap().data(), n));
        } else {
            clearCanvas(*a, 255, 255, 255);
            clearCanvas(*b, 255, 255, 255);
            built->execute(a.get(), &m, nullptr);
            lazy->execute(b.get(), &m, nullptr);
            const size_t n = static_cast<size_t>(a->getCanvas().rowBytes) * a->getHeight();
            EXPECT_EQ(0, std::memcmp(a->getCanvas().pixels.get(), b->getCanvas().pixels.get(), n));
        }
        EXPECT_TRUE(lazy->hasPaths());
        EXPECT_EQ(lazy->getPaths().size(), built->getPaths().size());
    }
}

TEST(ShapeRender, OnePointPathsSplitGroups) {
    // Two overlapping squares. In one group the overlap follows the side rule of the row (the
    // edges of both squares are scanned together); split by a one-point path, the second square
    // is scanned on its own and painted over the first, lines included.
    for (bool split : {false, true}) {
        auto surface = makeSurface(16, 12);
        clearCanvas(*surface, 255, 255, 255);
        std::vector<std::unique_ptr<ShapeRecord>> v;
        addRect(v, 20, 20, 160, 120, 1, 1);
        if (split) v.push_back(moveTo(0, 0));
        addRect(v, 100, 80, 160, 120, 2, 0);
        auto s = makeShape({{255, 0, 0}, {0, 0, 255}}, {{0, 0, 0}}, std::move(v));
        Matrix m;
        s->execute(surface.get(), &m, nullptr);
        EXPECT_TRUE(matchesGolden(split ? "shape_groups_split" : "shape_groups_joined",
                                  canvasToRgb(*surface)));
    }
}

TEST(ShapeRender, NewStylesInsideAGroupArePrepared) {
    // One path draws a red square, switches to a second fill table without a move, and draws
    // a green square beside it: the group draws styles of two tables, and both must be
    // prepared (an unprepared solid would draw pixel 0, black).
    auto surface = makeSurface(16, 12);
    clearCanvas(*surface, 255, 255, 255);
    std::vector<std::unique_ptr<ShapeRecord>> v;
    v.push_back(styles(0, 1, 0, true, 20, 20));  // red inside
    v.push_back(edge(100, 0));
    v.push_back(edge(0, 100));
    v.push_back(edge(-100, 0));
    v.push_back(edge(0, -100));
    v.push_back(newStyles({{0, 200, 0}}, {}));
    v.push_back(styles(0, 1, -1));  // fill1 now names the new table's green
    v.push_back(edge(200, 0));
    v.push_back(edge(0, 100));
    v.push_back(edge(-100, 0));
    v.push_back(edge(0, -100));
    auto s = makeShape({{255, 0, 0}}, {}, std::move(v));
    ASSERT_EQ(s->getPaths().size(), 1u);
    Matrix m;
    s->execute(surface.get(), &m, nullptr);
    EXPECT_EQ(pixelAt(*surface, 3, 3), fixturePixel(*surface, 255, 0, 0));
    EXPECT_EQ(pixelAt(*surface, 8, 3), fixturePixel(*surface, 0, 200, 0));
    EXPECT_TRUE(matchesGolden("shape_new_styles", canvasToRgb(*surface)));
}

TEST(ShapeRender, StyleCarriedPastNewStylesIsPrepared) {
    // fill1 names red of the first table on a path of one point (which draws nothing); new
    // styles and a move start the next path without naming a fill, so its edges still carry
    // the first table's red. That group must prepare red as well as its own table: an
    // unprepared solid would draw pixel 0, black.
    auto surface = makeSurface(16, 12);
    clearCanvas(*surface, 255, 255, 255);
    std::vector<std::unique_ptr<ShapeRecord>> v;
    v.push_back(styles(0, 1, 0, true, 0, 0));  // red inside, no edge follows
    v.push_back(newStyles({{0, 200, 0}}, {}));
    v.push_back(moveTo(20, 20));
    v.push_back(edge(100, 0));
    v.push_back(edge(0, 100));
    v.push_back(edge(-100, 0));
    v.push_back(edge(0, -100));
    auto s = makeShape({{255, 0, 0}}, {}, std::move(v));
    ASSERT_EQ(s->getPaths().size(), 2u);
    ASSERT_EQ(s->stylesOf(s->getPaths()[1].points[0]).fill1, &s->getFillStyles()[0]);
    Matrix m;
    s->execute(surface.get(), &m, nullptr);
    EXPECT_EQ(pixelAt(*surface, 3, 3), fixturePixel(*surface, 255, 0, 0));
}

TEST(ShapeRender, MirroredMatrixFillsTheSameSide) {
    // A triangle with a line on one side, drawn unmirrored and mirrored about x = 160.
    auto build = [] {
        std::vector<std::unique_ptr<ShapeRecord>> v;
        v.push_back(styles(0, 1, 1, true, 20, 20));
        v.push_back(edge(120, 40));
        v.push_back(styles(-1, -1, 0));
        v.push_back(edge(-80, 140));
        v.push_back(edge(-40, -180));
        return makeShape({{0, 160, 255}}, {{0, 0, 0}}, std::move(v));
    };
    auto plain = makeSurface(16, 12), mirrored = makeSurface(16, 12);
    clearCanvas(*plain, 255, 255, 255);
    clearCanvas(*mirrored, 255, 255, 255);
    Matrix m;
    build()->execute(plain.get(), &m, nullptr);
    Matrix flip;
    flip.a = -1.0f;
    flip.tx = 320;
    build()->execute(mirrored.get(), &flip, nullptr);
    EXPECT_TRUE(matchesGolden("shape_plain", canvasToRgb(*plain)));
    EXPECT_TRUE(matchesGolden("shape_mirrored", canvasToRgb(*mirrored)));
    // Filled as much as unmirrored: the fill did not move to the outside.
    int filledPlain = 0, filledMirrored = 0;
    const uint32_t white = fixturePixel(*plain, 255, 255, 255);
    for (int y = 0; y < 12; y++)
        for (int x = 0; x < 16; x++) {
            filledPlain += pixelAt(*plain, x, y) != white;
            filledMirrored += pixelAt(*mirrored, x, y) != white;
        }
    EXPECT_GT(filledPlain, 10);
    EXPECT_LT(filledPlain, 60);
    EXPECT_NEAR(filledMirrored, filledPlain, 8);
}

namespace {

// A rounded blob of four curves with a line around half of it, a square hole filled in
// another colour, and a stroke across, in a group of its own.
std::unique_ptr<Shape> curvedScene() {
    std::vector<std::unique_ptr<ShapeRecord>> v;
    v.push_back(styles(0, 1, 1, true, 160, 10));
    v.push_back(curve(140, 0, 0, 110));
    v.push_back(curve(0, 110, -140, 0));
    v.push_back(styles(-1, -1, 0));
    v.push_back(curve(-140, 0, 0, -110));
    v.push_back(curve(0, -110, 140, 0));
    v.push_back(styles(1, 2, 0, true, 120, 90));
    v.push_back(edge(80, 0));
    v.push_back(edge(0, 60));
    v.push_back(edge(-80, 0));
    v.push_back(edge(0, -60));
    // The stroke is its own group: an edge without fills would split the blob's spans.
    v.push_back(moveTo(0, 0));
    v.push_back(styles(0, 0, 2, true, 10, 230));
    v.push_back(edge(300, -220));
    return makeShape({{250, 180, 20}, {30, 90, 200}}, {{120, 0, 0}, {0, 100, 0}}, std::move(v));
}

}  // namespace

TEST(ShapeRender, CurvesAndLinesInEachPixelFormat) {
    for (int bytes : {1, 2, 4}) {
        auto surface = makeSurface(16, 12, bytes);
        clearCanvas(*surface, 255, 255, 255);
        Matrix m;
        curvedScene()->execute(surface.get(), &m, nullptr);
        EXPECT_TRUE(matchesGolden("shape_curves_" + std::to_string(bytes), canvasToRgb(*surface)));
    }
}

TEST(ShapeRender, ColorTransformReachesFillsAndLines) {
    auto surface = makeSurface(16, 12);
    clearCanvas(*surface, 255, 255, 255);
    Cxform cx;
    cx.redMul = 0.0f;
    cx.blueAdd = 100;  // blue + 100, capped at 255
    Matrix m;
    curvedScene()->execute(surface.get(), &m, &cx);
    EXPECT_TRUE(matchesGolden("shape_cxform", canvasToRgb(*surface)));
}

TEST(ShapeRender, HitAreaMarksTheInteriorOnly) {
    auto surface = makeSurface(16, 12);
    Matrix m;
    curvedScene()->drawHitArea(surface.get(), &m, 5);
    EXPECT_TRUE(matchesGolden("shape_hit", hitMapToRgb(*surface)));
    for (int y = 0; y < 12; y++)
        for (int x = 0; x < 16; x++) ASSERT_EQ(pixelAt(*surface, x, y), 0u) << "canvas drawn";
    EXPECT_EQ(surface->getHitMap().data()[6 * 16 + 8], 5);  // inside the blob
    EXPECT_EQ(surface->getHitMap().data()[0], 0);
}

TEST(ShapeRender, ViewMatrixFitZoomAndPan) {
    // A 32 x 24 pixel movie shown in a 16 x 12 window: fit halves it; zoom 2 shows it at full
    // size from the top left; a pan of (8, 6) pixels at zoom 2 shows the middle.
    struct Case {
        const char *name;
        int zoomFactor;
        int panX, panY;
    };
    const Case cases[] = {
        {"shape_view_fit", 1, 0, 0}, {"shape_view_zoom", 2, 0, 0}, {"shape_view_pan", 2, 8, 6}};
    for (const Case &c : cases) {
        auto surface = makeSurface(16, 12);
        clearCanvas(*surface, 255, 255, 255);
        surface->setMovieSize(32 * 20, 24 * 20);
        if (c.zoomFactor != 1) surface->setZoomFactor(c.zoomFactor);
        if (c.panX || c.panY) surface->setViewOffset(c.panX, c.panY);
        std::vector<std::unique_ptr<ShapeRecord>> v;
        addRect(v, 40, 40, 560, 400, 1, 1);
        v.push_back(moveTo(0, 0));  // the inner square is a group of its own, drawn over
        addRect(v, 200, 160, 240, 160, 2, 0);
        auto s = makeShape({{255, 200, 0}, {0, 120, 0}}, {{0, 0, 160}}, std::move(v));
        Matrix m;
        s->execute(surface.get(), &m, nullptr);
        EXPECT_TRUE(matchesGolden(c.name, canvasToRgb(*surface))) << c.name;
    }
}

TEST(ShapeRender, RandomRecordsAndMatricesStayInsideTheSurface) {
    // Records of every kind with random fields (moves and deltas up to the full 32-bit range,
    // style indices beyond their tables, new tables of any size), drawn and hit-drawn through
    // random matrices onto a surface whose canvas and hit map end in guard bytes.
    std::mt19937 rng(4242);
    auto any = [&](int32_t lo, int32_t hi) {
        return std::uniform_int_distribution<int32_t>(lo, hi)(rng);
    };
    auto coord = [&]() {
        switch (any(0, 3)) {
            case 0:
                return any(-400, 800);
            case 1:
                return any(-70000, 70000);
            case 2:
                return any(INT32_MIN, INT32_MAX);
            default:
                return any(0, 1) ? INT32_MAX : INT32_MIN;
        }
    };
    for (int round = 0; round < 300; round++) {
        const int bytes = round % 3 == 0 ? 1 : round % 3 == 1 ? 2 : 4;
        auto surface = makeSurface(16, 12, bytes);
        const size_t canvasBytes = static_cast<size_t>(surface->getCanvas().rowBytes) * 12,
                     guard = 1024;
        addGuardBytes(*surface, guard, 0x5A);

        std::vector<std::unique_ptr<ShapeRecord>> v;
        const int n = any(1, 40);
        for (int i = 0; i < n; i++) {
            switch (any(0, 4)) {
                case 0:
                    v.push_back(
                        styles(any(-1, 5), any(-1, 5), any(-1, 4), any(0, 1), coord(), coord()));
                    break;
                case 1:
                    v.push_back(edge(coord(), coord()));
                    break;
                case 2:
                    v.push_back(curve(coord(), coord(), coord(), coord()));
                    break;
                case 3:
                    v.push_back(newStyles({{1, 2, 3}, {4, 5, 6}}, {{7, 8, 9}}));
                    break;
                default:
                    v.push_back(newStyles({}, {}));
                    break;
            }
        }
        auto s = makeShape({{200, 10, 10}, {10, 200, 10}, {10, 10, 200}}, {{0, 0, 0}}, std::move(v),
                           any(0, 3) != 0);
        for (int draw = 0; draw < 3; draw++) {
            Matrix m;
            m.a = static_cast<float>(any(-3000, 3000)) / 1000.0f;
            m.b = static_cast<float>(any(-3000, 3000)) / 1000.0f;
            m.c = static_cast<float>(any(-3000, 3000)) / 1000.0f;
            m.d = static_cast<float>(any(-3000, 3000)) / 1000.0f;
            if (any(0, 5) == 0) m.a = 1e30f;
            m.tx = coord();
            m.ty = coord();
            s->execute(surface.get(), &m, nullptr);
            s->drawHitArea(surface.get(), &m, 3);
        }
        for (size_t i = 0; i < guard; i++) {
            ASSERT_EQ(surface->getCanvas().pixels[canvasBytes + i], 0x5A) << "round " << round;
            ASSERT_EQ(surface->getHitMap().data()[16 * 12 + i], 0x5A) << "round " << round;
        }
    }
}
