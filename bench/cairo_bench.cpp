// The engine's polygon fill against cairo's fill without anti-aliasing, on the same 1,000 random
// triangles in the same run: each iteration draws one frame with the engine (background, then
// every triangle as its own shape at its own depth of a display list) and one with cairo
// (background paint, then every triangle filled) into a 32-bit image of the same size. The
// counter vs_cairo is the engine's time over cairo's; x_memset the engine's over a memset of the
// frame buffer. cairo is used here only, as the baseline.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "displaylist.h"
#include "shape.h"
#include "shaperecords.h"
#include "surface_fixture.h"

namespace {

using namespace benchshapes;

constexpr int32_t kMovieWidth = 550 * 20;
constexpr int32_t kMovieHeight = 400 * 20;

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

struct Triangle {
    int32_t x[3], y[3];  // movie twips, clockwise on screen
    uint8_t r, g, b;
};

std::vector<Triangle> triangles() {
    std::mt19937 rng(2024);
    std::uniform_int_distribution<int32_t> px(0, kMovieWidth), py(0, kMovieHeight);
    std::uniform_int_distribution<int32_t> size(-1200, 1200);  // up to 60 pixels a side
    std::vector<Triangle> v;
    for (int i = 0; i < 1000; i++) {
        Triangle t;
        t.r = static_cast<uint8_t>(rng() % 256);
        t.g = static_cast<uint8_t>(rng() % 256);
        t.b = static_cast<uint8_t>(rng() % 256);
        const int32_t x = px(rng), y = py(rng);
        int32_t dx1 = size(rng), dy1 = size(rng), dx2 = size(rng), dy2 = size(rng);
        if (int64_t{dx1} * dy2 - int64_t{dy1} * dx2 < 0) std::swap(dx1, dx2), std::swap(dy1, dy2);
        t.x[0] = x, t.y[0] = y;
        t.x[1] = x + dx1, t.y[1] = y + dy1;
        t.x[2] = x + dx2, t.y[2] = y + dy2;
        v.push_back(t);
    }
    return v;
}

void BM_TrianglesVsCairo(benchmark::State &state) {
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    auto surface = swftest::makeSurface(width, height, 4);
    if (!surface->isValid()) {
        state.SkipWithError("no surface");
        return;
    }
    surface->setMovieSize(kMovieWidth, kMovieHeight);
    Color yellow = surface->getBackgroundColor();
    yellow.red = yellow.green = 255;
    surface->setBackgroundColor(yellow);
    const std::vector<Triangle> tris = triangles();

    std::vector<std::unique_ptr<Shape>> shapes;
    for (size_t i = 0; i < tris.size(); i++) {
        const Triangle &t = tris[i];
        auto s = std::make_unique<Shape>(static_cast<int32_t>(i + 1), 1);
        auto fills = std::make_unique<FillStyle[]>(1);
        fills[0].color.red = t.r, fills[0].color.green = t.g, fills[0].color.blue = t.b;
        s->setFillStyles(std::move(fills), 1);
        s->addRecord(styleMove(1, 0, t.x[0], t.y[0]));
        s->addRecord(lineTo(t.x[1] - t.x[0], t.y[1] - t.y[0]));
        s->addRecord(lineTo(t.x[2] - t.x[1], t.y[2] - t.y[1]));
        s->addRecord(lineTo(t.x[0] - t.x[2], t.y[0] - t.y[2]));
        s->buildPaths();
        shapes.push_back(std::move(s));
    }
    std::vector<Matrix> matrices(shapes.size());
    DisplayList list;
    for (size_t i = 0; i < shapes.size(); i++)
        list.placeObject(shapes[i].get(), static_cast<int32_t>(i + 1), &matrices[i], nullptr);

    cairo_surface_t *image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t *cr = cairo_create(image);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    // The engine's view matrix: the movie scaled to fit, twips to pixels.
    const double scale = static_cast<double>(surface->getViewMatrix().a) / 20.0;
    cairo_scale(cr, scale, scale);
    std::vector<uint8_t> other(static_cast<size_t>(surface->getCanvas().rowBytes) * height);

    double engine = 0, cairo = 0, set = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        surface->fillBackground();
        list.render(surface.get(), nullptr);
        benchmark::ClobberMemory();
        auto t1 = Clock::now();
        cairo_set_source_rgb(cr, 1.0, 1.0, 0.0);
        cairo_paint(cr);
        for (const Triangle &t : tris) {
            cairo_move_to(cr, t.x[0], t.y[0]);
            cairo_line_to(cr, t.x[1], t.y[1]);
            cairo_line_to(cr, t.x[2], t.y[2]);
            cairo_close_path(cr);
            cairo_set_source_rgb(cr, t.r / 255.0, t.g / 255.0, t.b / 255.0);
            cairo_fill(cr);
        }
        cairo_surface_flush(image);
        benchmark::ClobberMemory();
        auto t2 = Clock::now();
        std::memset(other.data(), static_cast<int>(t2.time_since_epoch().count() & 0xFF),
                    other.size());
        benchmark::ClobberMemory();
        auto t3 = Clock::now();
        engine += seconds(t0, t1);
        cairo += seconds(t1, t2);
        set += seconds(t2, t3);
        state.SetIterationTime(seconds(t0, t1));
    }
    state.counters["vs_cairo"] = cairo > 0 ? engine / cairo : 0;
    state.counters["x_memset"] = set > 0 ? engine / set : 0;
    state.counters["cairo_us"] = cairo / static_cast<double>(state.iterations()) * 1e6;
    cairo_destroy(cr);
    cairo_surface_destroy(image);
}

}  // namespace

BENCHMARK(BM_TrianglesVsCairo)
    ->Args({550, 400})
    ->Args({1920, 1080})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
