// Shape rendering speed, each figure a ratio to a memset of the same 32-bit frame buffer timed in
// the same run: (a) one rectangle covering the window, (b) 1,000 random triangles, each its own
// shape at its own depth of a display list, all drawn every frame, (c) curved shapes with lines.
// Frames of (b) and (c) start with fillBackground, as a player's frames do. Every scene is laid out
// on a 550 x 400 pixel movie and scaled to the canvas by the view matrix.
#include <benchmark/benchmark.h>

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

// Nanoseconds of one memset of the canvas: the best of several timed batches.
double memsetNanos(GraphicSurface &s) {
    const size_t bytes = static_cast<size_t>(s.getCanvas().rowBytes) * s.getHeight();
    double best = 1e300;
    for (int batch = 0; batch < 15; batch++) {
        const int reps = 20;
        auto t0 = Clock::now();
        for (int i = 0; i < reps; i++) {
            std::memset(s.getCanvas().pixels.get(), i & 0xFF, bytes);
            benchmark::ClobberMemory();
        }
        const double ns = std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
        best = std::min(best, ns / reps);
    }
    return best;
}

std::unique_ptr<Shape> newShape(int32_t id, int r, int g, int b, bool withLine) {
    auto s = std::make_unique<Shape>(id, 1);
    auto fills = std::make_unique<FillStyle[]>(1);
    fills[0].color.red = r, fills[0].color.green = g, fills[0].color.blue = b;
    s->setFillStyles(std::move(fills), 1);
    auto lines = std::make_unique<LineStyle[]>(1);
    lines[0].width = 20;
    s->setLineStyles(withLine ? std::move(lines) : nullptr, withLine ? 1 : 0);
    return s;
}

std::vector<std::unique_ptr<Shape>> rectangleScene() {
    std::vector<std::unique_ptr<Shape>> v;
    auto s = newShape(1, 200, 60, 30, false);
    s->addRecord(styleMove(1, 0, 0, 0));
    s->addRecord(lineTo(kMovieWidth, 0));
    s->addRecord(lineTo(0, kMovieHeight));
    s->addRecord(lineTo(-kMovieWidth, 0));
    s->addRecord(lineTo(0, -kMovieHeight));
    s->buildPaths();
    v.push_back(std::move(s));
    return v;
}

std::vector<std::unique_ptr<Shape>> triangleScene() {
    std::mt19937 rng(2024);
    std::uniform_int_distribution<int32_t> px(0, kMovieWidth), py(0, kMovieHeight);
    std::uniform_int_distribution<int32_t> size(-1200, 1200);  // up to 60 pixels a side
    std::vector<std::unique_ptr<Shape>> v;
    for (int i = 0; i < 1000; i++) {
        auto s = newShape(i + 1, static_cast<int>(rng() % 256), static_cast<int>(rng() % 256),
                          static_cast<int>(rng() % 256), false);
        const int32_t x = px(rng), y = py(rng);
        int32_t dx1 = size(rng), dy1 = size(rng), dx2 = size(rng), dy2 = size(rng);
        // Clockwise on screen, so that fill 1 is the inside: every triangle is visible.
        if (int64_t{dx1} * dy2 - int64_t{dy1} * dx2 < 0) std::swap(dx1, dx2), std::swap(dy1, dy2);
        s->addRecord(styleMove(1, 0, x, y));
        s->addRecord(lineTo(dx1, dy1));
        s->addRecord(lineTo(dx2 - dx1, dy2 - dy1));
        s->addRecord(lineTo(-dx2, -dy2));
        s->buildPaths();
        v.push_back(std::move(s));
    }
    return v;
}

std::vector<std::unique_ptr<Shape>> curveScene() {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int32_t> px(1000, kMovieWidth - 1000),
        py(1000, kMovieHeight - 1000);
    std::uniform_int_distribution<int32_t> radius(300, 1600);
    std::vector<std::unique_ptr<Shape>> v;
    for (int i = 0; i < 60; i++) {
        auto s = newShape(i + 1, static_cast<int>(rng() % 256), static_cast<int>(rng() % 256),
                          static_cast<int>(rng() % 256), true);
        const int32_t x = px(rng), y = py(rng), rx = radius(rng), ry = radius(rng);
        // A blob of four quadratic curves outlined by its line style, then a stroke across.
        s->addRecord(styleMove(1, 1, x, y - ry));
        s->addRecord(curveTo(rx, 0, 0, ry));
        s->addRecord(curveTo(0, ry, -rx, 0));
        s->addRecord(curveTo(-rx, 0, 0, -ry));
        s->addRecord(curveTo(0, -ry, rx, 0));
        s->addRecord(styleMove(0, 1, x - rx, y + ry));
        s->addRecord(lineTo(2 * rx, -2 * ry));
        s->buildPaths();
        v.push_back(std::move(s));
    }
    return v;
}

void runScene(benchmark::State &state, std::vector<std::unique_ptr<Shape>> (*scene)(), bool clear) {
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
    auto shapes = scene();
    // Each shape at its own depth of one display list, drawn as a frame is drawn.
    std::vector<Matrix> matrices(shapes.size());
    DisplayList list;
    for (size_t i = 0; i < shapes.size(); i++)
        list.placeObject(shapes[i].get(), static_cast<int32_t>(i + 1), &matrices[i], nullptr);
    const double baseline = memsetNanos(*surface);
    int64_t frames = 0;
    auto t0 = Clock::now();
    for (auto _ : state) {
        if (clear) surface->fillBackground();
        list.render(surface.get(), nullptr);
        benchmark::ClobberMemory();
        frames++;
    }
    const double ns = std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
    state.counters["x_memset"] = frames ? ns / frames / baseline : 0.0;
    state.counters["memset_us"] = baseline / 1000.0;
}

void BM_FullWindowRectangle(benchmark::State &state) {
    runScene(state, rectangleScene, false);
}
void BM_RandomTriangles(benchmark::State &state) {
    runScene(state, triangleScene, true);
}
void BM_CurvesWithLines(benchmark::State &state) {
    runScene(state, curveScene, true);
}

}  // namespace

BENCHMARK(BM_FullWindowRectangle)
    ->Args({550, 400})
    ->Args({1920, 1080})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RandomTriangles)->Args({550, 400})->Args({1920, 1080})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CurvesWithLines)->Args({550, 400})->Args({1920, 1080})->Unit(benchmark::kMicrosecond);
