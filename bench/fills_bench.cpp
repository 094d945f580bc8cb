// Gradient and bitmap fills over a whole 32-bit frame buffer, against memset of the same buffer
// measured in the same run. Each benchmark reports "x_memset": its time per frame divided by the
// time memset takes to clear the frame (the BM_FrameMemset rows show that baseline itself).
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "bitmap.h"
#include "graphic.h"
#include "memscreen.h"
#include "shape.h"
#include "windowbinding.h"

namespace {

using Clock = std::chrono::steady_clock;

// A 32-bit surface of w x h pixels on a memory window.
struct Frame {
    Frame(int w, int h) {
        MemScreenConfigure(32, 0);
        window = MemScreenCreateWindow(w, h);
        surface = makeWindowSurface(window);
        if (!surface->isValid() || surface->getWidth() != w || surface->getHeight() != h)
            surface = makeScreenSurface(w, h, 4, FOURCC_BGR4);
    }
    ~Frame() {
        surface.reset();
        MemScreenDestroyWindow(window);
    }
    size_t bytes() const {
        return static_cast<size_t>(surface->getCanvas().rowBytes) * surface->getHeight();
    }
    HWND window = nullptr;
    std::unique_ptr<GraphicSurface> surface;
};

// Seconds memset takes to clear the frame: the best of a number of runs.
double memsetSeconds(Frame &f) {
    double best = 1e9;
    for (int i = 0; i < 30; ++i) {
        const auto t0 = Clock::now();
        std::memset(f.surface->getCanvas().pixels.get(), i, f.bytes());
        benchmark::ClobberMemory();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
    }
    return best;
}

// Runs draw once per iteration and reports its time per frame against memset's.
template <typename Draw>
void runFrames(benchmark::State &state, Frame &f, Draw &&draw) {
    const double baseline = memsetSeconds(f);
    double total = 0;
    int64_t frames = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        draw();
        benchmark::ClobberMemory();
        total += std::chrono::duration<double>(Clock::now() - t0).count();
        ++frames;
    }
    state.counters["x_memset"] = frames ? total / frames / baseline : 0;
}

FillStyle gradient(uint8_t type, int w, int h) {
    FillStyle s;
    s.type = type;
    const Color points[3] = {{255, 0, 0, 1, 0}, {0, 255, 0, 1, 0}, {0, 0, 255, 1, 0}};
    const uint8_t ratios[3] = {0, 128, 255};
    for (int i = 0; i < 3; ++i) s.gradient.ratio[i] = ratios[i], s.gradient.color[i] = points[i];
    s.gradient.gradientCount = 3;
    // The gradient square over the whole frame, turned a little so both axes step.
    s.matrix.a = static_cast<float>(w * 20) / 32768.0f;
    s.matrix.d = static_cast<float>(h * 20) / 32768.0f;
    s.matrix.b = s.matrix.a / 8;
    s.matrix.c = -s.matrix.d / 8;
    s.matrix.tx = w * 10;
    s.matrix.ty = h * 10;
    return s;
}

void fillRows(GraphicSurface &s, FillStyle &style) {
    const int32_t right = s.getWidth() * 20;
    for (int32_t y = 0; y < s.getHeight(); ++y) {
        if (style.type == LinearGradientFill)
            s.fillLinearSpan(&style, y, 0, right);
        else if (style.type == RadialGradientFill)
            s.fillRadialSpan(&style, y, 0, right);
        else
            s.fillBitmapSpan(style.bitmapImage.get(), style.bitmapX, style.bitmapY, y, 0, right);
    }
}

// A w x h true-colour bitmap of a smooth pattern, decoded as a movie's would be.
std::unique_ptr<Bitmap> patternBitmap(int w, int h) {
    std::vector<uint8_t> raw(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t *p = &raw[(static_cast<size_t>(y) * w + x) * 4];
            p[0] = 255, p[1] = static_cast<uint8_t>(x * 3), p[2] = static_cast<uint8_t>(y * 5);
            p[3] = static_cast<uint8_t>((x ^ y) * 7);
        }
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> z(size);
    compress(z.data(), &size, raw.data(), static_cast<uLong>(raw.size()));
    auto b = std::make_unique<Bitmap>(1);
    b->decodeLossless(z.data(), static_cast<uint32_t>(size), w, h, 5, 0);
    return b;
}

void BM_FrameMemset(benchmark::State &state) {
    Frame f(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    int v = 0;
    runFrames(state, f, [&] { std::memset(f.surface->getCanvas().pixels.get(), ++v, f.bytes()); });
}

void BM_LinearGradientFrame(benchmark::State &state) {
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    Frame f(w, h);
    FillStyle style = gradient(LinearGradientFill, w, h);
    runFrames(state, f, [&] {
        f.surface->prepareFillStyle(&style, Matrix{}, nullptr);
        fillRows(*f.surface, style);
        f.surface->releaseFillStyle(&style);
    });
}

void BM_RadialGradientFrame(benchmark::State &state) {
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    Frame f(w, h);
    FillStyle style = gradient(RadialGradientFill, w, h);
    runFrames(state, f, [&] {
        f.surface->prepareFillStyle(&style, Matrix{}, nullptr);
        fillRows(*f.surface, style);
        f.surface->releaseFillStyle(&style);
    });
}

// range(2) is the scale: 1 fills the frame with a bitmap of its size, 4 with a quarter-size
// bitmap scaled up four times. Every frame scales the bitmap anew, as a render does.
void BM_BitmapFrame(benchmark::State &state) {
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    const int scale = static_cast<int>(state.range(2));
    Frame f(w, h);
    const auto bitmap = patternBitmap(w / scale, h / scale);
    FillStyle style;
    style.type = ClippedBitmapFill;
    style.bitmap = bitmap.get();
    style.matrix.a = style.matrix.d = 20.0f * scale;
    runFrames(state, f, [&] {
        f.surface->prepareFillStyle(&style, Matrix{}, nullptr);
        fillRows(*f.surface, style);
        f.surface->releaseFillStyle(&style);
    });
}

void sizes(benchmark::internal::Benchmark *b) {
    b->Args({550, 400})->Args({1920, 1080})->MinTime(0.2);
}

void bitmapSizes(benchmark::internal::Benchmark *b) {
    for (int scale : {1, 4}) b->Args({550, 400, scale})->Args({1920, 1080, scale});
    b->MinTime(0.2);
}

}  // namespace

BENCHMARK(BM_FrameMemset)->Apply(sizes);
BENCHMARK(BM_LinearGradientFrame)->Apply(sizes);
BENCHMARK(BM_RadialGradientFrame)->Apply(sizes);
BENCHMARK(BM_BitmapFrame)->Apply(bitmapSizes);
