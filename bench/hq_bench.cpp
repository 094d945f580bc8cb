// The high-quality drawing against cairo's anti-aliased fill and stroke (CAIRO_ANTIALIAS_DEFAULT)
// and AGG's anti-aliased scanline renderer, in the same run, on the same 1,000 random triangles
// and the same 1,000 random strokes (round caps and joins), into 32-bit images of the same size.
// Each iteration draws one frame with each: background, then every figure. The counters give
// each one's time per frame and vs_faster, ours over the faster of the two others. cairo and AGG
// are used here only, as the baselines.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <random>
#include <vector>

#include "agg_basics.h"
#include "agg_conv_stroke.h"
#include "agg_path_storage.h"
#include "agg_pixfmt_rgba.h"
#include "agg_rasterizer_scanline_aa.h"
#include "agg_renderer_base.h"
#include "agg_renderer_scanline.h"
#include "agg_rendering_buffer.h"
#include "agg_scanline_p.h"
#include "displaylist.h"
#include "shape.h"
#include "shaperecords.h"
#include "surface_fixture.h"

namespace {

using namespace benchshapes;

// The stage in twips, 20 to a pixel: 11000 by 8000.
constexpr int32_t kMovieWidth = 550 * 20;
constexpr int32_t kMovieHeight = 400 * 20;

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// A figure in movie twips: a triangle (three points) or a stroke (two points and a width).
struct Figure {
    int32_t x[3], y[3];
    int32_t width;  // twips; strokes only
    uint8_t r, g, b;
};

// The seeds are fixed, so each call with the same argument gives the same figures and both frame
// sizes draw the same scene. The order of the draws from rng is part of that: moving or adding one
// changes every figure after it.
std::vector<Figure> figures(bool strokes) {
    std::mt19937 rng(strokes ? 2025 : 2024);
    std::uniform_int_distribution<int32_t> px(0, kMovieWidth), py(0, kMovieHeight);
    std::uniform_int_distribution<int32_t> size(-1200, 1200);  // up to 60 pixels a side
    std::uniform_int_distribution<int32_t> width(20, 100);     // 1 to 5 pixels
    std::vector<Figure> v;
    for (int i = 0; i < 1000; i++) {
        Figure f{};
        f.r = static_cast<uint8_t>(rng() % 256);
        f.g = static_cast<uint8_t>(rng() % 256);
        f.b = static_cast<uint8_t>(rng() % 256);
        const int32_t x = px(rng), y = py(rng);
        f.x[0] = x, f.y[0] = y;
        // Both offsets are taken from the first point, so the side from the second point to the
        // third can span up to 2400 twips on an axis. Points may also fall outside the stage, with
        // x from -1200 to 12200, so clipping is part of what is timed.
        f.x[1] = x + size(rng), f.y[1] = y + size(rng);
        f.x[2] = x + size(rng), f.y[2] = y + size(rng);
        // Drawn for triangles too, though they ignore it, so a figure takes the same draws
        // whichever kind is asked for.
        f.width = width(rng);
        v.push_back(f);
    }
    return v;
}

// The figures as shapes, one per figure: a filled triangle, or a two-segment line.
std::vector<std::unique_ptr<Shape>> shapesOf(const std::vector<Figure> &figs, bool strokes) {
    std::vector<std::unique_ptr<Shape>> shapes;
    for (size_t i = 0; i < figs.size(); i++) {
        const Figure &f = figs[i];
        auto s = std::make_unique<Shape>(static_cast<int32_t>(i + 1), 1);
        if (strokes) {
            auto lines = std::make_unique<LineStyle[]>(1);
            lines[0].width = f.width;
            lines[0].color.red = f.r, lines[0].color.green = f.g, lines[0].color.blue = f.b;
            s->setLineStyles(std::move(lines), 1);
            s->addRecord(styleMove(0, 1, f.x[0], f.y[0]));
            // Records hold steps, not positions: from (100, 100) to (400, 200) the step is (300,
            // 100).
            s->addRecord(lineTo(f.x[1] - f.x[0], f.y[1] - f.y[0]));
            s->addRecord(lineTo(f.x[2] - f.x[1], f.y[2] - f.y[1]));
        } else {
            auto fills = std::make_unique<FillStyle[]>(1);
            fills[0].color.red = f.r, fills[0].color.green = f.g, fills[0].color.blue = f.b;
            s->setFillStyles(std::move(fills), 1);
            s->addRecord(styleMove(1, 0, f.x[0], f.y[0]));
            s->addRecord(lineTo(f.x[1] - f.x[0], f.y[1] - f.y[0]));
            s->addRecord(lineTo(f.x[2] - f.x[1], f.y[2] - f.y[1]));
            // The closing side is explicit here. The three steps add up to zero on each axis, so
            // the outline ends exactly where it began.
            s->addRecord(lineTo(f.x[0] - f.x[2], f.y[0] - f.y[2]));
        }
        s->buildPaths();
        shapes.push_back(std::move(s));
    }
    return shapes;
}

// Draws the same figures three ways in each iteration, one after the other, and reports the
// engine's time as the iteration's. Building shapes, the display list and the baselines' buffers
// stays outside the loop, so only drawing is compared.
void BM_HighQualityVsCairoAndAgg(benchmark::State &state) {
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const bool strokes = state.range(2) != 0;
    auto surface = swftest::makeSurface(width, height, 4);
    if (!surface->isValid()) {
        state.SkipWithError("no surface");
        return;
    }
    surface->setHighQuality(true);
    surface->setMovieSize(kMovieWidth, kMovieHeight);
    // Only red and green are replaced; the other fields keep the surface's own values. The
    // baselines clear to the matching yellow, 255, 255, 0.
    Color yellow = surface->getBackgroundColor();
    yellow.red = yellow.green = 255;
    surface->setBackgroundColor(yellow);
    const std::vector<Figure> figs = figures(strokes);
    std::vector<std::unique_ptr<Shape>> shapes = shapesOf(figs, strokes);
    // Sized in full before any address is taken, because growing the vector later would move the
    // matrices that placeObject was given. Shapes and matrices are declared before the list, so
    // they also outlive it.
    std::vector<Matrix> matrices(shapes.size());
    DisplayList list;
    for (size_t i = 0; i < shapes.size(); i++)
        list.placeObject(shapes[i].get(), static_cast<int32_t>(i + 1), &matrices[i], nullptr);
    // The engine's view matrix: the movie scaled to fit, twips to pixels.
    const double scale = static_cast<double>(surface->getViewMatrix().a) / 20.0;

    cairo_surface_t *image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t *cr = cairo_create(image);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
    // Caps and joins are set to round here and again for AGG's strokes below, so that both
    // baselines do the same work.
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_scale(cr, scale, scale);

    // Four bytes a pixel, with a row of width * 4 bytes. The AGG objects below refer to one
    // another and finally to this memory without owning it, so all of them must live as long as
    // the loop.
    std::vector<uint8_t> aggPixels(static_cast<size_t>(width) * height * 4);
    agg::rendering_buffer buffer(aggPixels.data(), static_cast<unsigned>(width),
                                 static_cast<unsigned>(height), width * 4);
    agg::pixfmt_rgba32 pixels(buffer);
    agg::renderer_base<agg::pixfmt_rgba32> base(pixels);
    // Rasterizer and scanline are made once, so the storage they have grown is reused from figure
    // to figure and frame to frame.
    agg::rasterizer_scanline_aa<> rasterizer;
    agg::scanline_p8 scanline;

    // The variable agg hides the namespace as a plain name only: a name before :: is looked up
    // among namespaces and types, so agg::rgba8 below still means the library.
    double ours = 0, cairo = 0, agg = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        surface->fillBackground();
        list.render(surface.get(), nullptr);
        benchmark::ClobberMemory();
        auto t1 = Clock::now();
        cairo_set_source_rgb(cr, 1.0, 1.0, 0.0);
        cairo_paint(cr);
        for (const Figure &f : figs) {
            // Filling or stroking clears cairo's current path, so each figure starts from an empty
            // one.
            cairo_move_to(cr, f.x[0], f.y[0]);
            cairo_line_to(cr, f.x[1], f.y[1]);
            cairo_line_to(cr, f.x[2], f.y[2]);
            cairo_set_source_rgb(cr, f.r / 255.0, f.g / 255.0, f.b / 255.0);
            if (strokes) {
                cairo_set_line_width(cr, f.width);
                cairo_stroke(cr);
            } else {
                cairo_close_path(cr);
                cairo_fill(cr);
            }
        }
        // Makes cairo finish any pending drawing to the image before the clock is read, so that
        // its cost falls in cairo's share.
        cairo_surface_flush(image);
        benchmark::ClobberMemory();
        auto t2 = Clock::now();
        base.clear(agg::rgba8(255, 255, 0));
        for (const Figure &f : figs) {
            // Drops the previous figure's outline; without it the figures would pile up into one
            // polygon.
            rasterizer.reset();
            if (strokes) {
                agg::path_storage path;
                // AGG gets no transform here, so points and the stroke's width are multiplied by
                // scale by hand.
                path.move_to(f.x[0] * scale, f.y[0] * scale);
                path.line_to(f.x[1] * scale, f.y[1] * scale);
                path.line_to(f.x[2] * scale, f.y[2] * scale);
                // The stroke refers to path and generates its outline only while add_path reads
                // it, so path has to stay alive until then.
                agg::conv_stroke<agg::path_storage> stroke(path);
                stroke.width(f.width * scale);
                stroke.line_cap(agg::round_cap);
                stroke.line_join(agg::round_join);
                rasterizer.add_path(stroke);
            } else {
                // Two sides are enough: the rasterizer closes an open polygon itself.
                rasterizer.move_to_d(f.x[0] * scale, f.y[0] * scale);
                rasterizer.line_to_d(f.x[1] * scale, f.y[1] * scale);
                rasterizer.line_to_d(f.x[2] * scale, f.y[2] * scale);
            }
            agg::render_scanlines_aa_solid(rasterizer, scanline, base, agg::rgba8(f.r, f.g, f.b));
        }
        benchmark::ClobberMemory();
        auto t3 = Clock::now();
        ours += seconds(t0, t1);
        cairo += seconds(t1, t2);
        agg += seconds(t2, t3);
        state.SetIterationTime(seconds(t0, t1));
    }
    const double n = static_cast<double>(state.iterations());
    // The smaller total also has the smaller mean, since both ran the same iterations. With 900 us
    // for the engine, 1200 for cairo and 1000 for AGG, vs_faster is 0.9; below 1 the engine beats
    // both.
    const double faster = std::min(cairo, agg);
    state.counters["ours_us"] = ours / n * 1e6;
    state.counters["cairo_us"] = cairo / n * 1e6;
    state.counters["agg_us"] = agg / n * 1e6;
    state.counters["vs_faster"] = faster > 0 ? ours / faster : 0;
    cairo_destroy(cr);
    cairo_surface_destroy(image);
}

}  // namespace

// Arguments: width, height, and 0 for triangles, 1 for strokes.
BENCHMARK(BM_HighQualityVsCairoAndAgg)
    ->Args({550, 400, 0})
    ->Args({1920, 1080, 0})
    ->Args({550, 400, 1})
    ->Args({1920, 1080, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
