// Frame cost of the graphic surface: fillBackground and flush (the blit onto the memory screen,
// with its conversion when the screen's encoding differs from the canvas) for every screen at
// two window sizes. Each iteration also times memset and memcpy of the same canvas, so the
// counters vs_memset and vs_memcpy are ratios measured in the same run on the same buffer.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "graphic.h"
#include "memscreen.h"
#include "windowbinding.h"

namespace {

// A screen to measure on. Depth alone does not name one: RGB3 and BGR3 are both 24 bits deep, RGB4
// and BGR4 both 32, so the encoding goes with it to MemScreenConfigure. The name serves only for
// the benchmark's title.
struct Screen {
    const char *name;
    int depth;
    FOURCC encoding;
};

const Screen kScreens[] = {
    {"LUT8", 8, FOURCC_LUT8},  {"R555", 15, FOURCC_R555}, {"R565", 16, FOURCC_R565},
    {"RGB3", 24, FOURCC_RGB3}, {"BGR3", 24, FOURCC_BGR3}, {"RGB4", 32, FOURCC_RGB4},
    {"BGR4", 32, FOURCC_BGR4},
};

struct Size {
    int width;
    int height;
};

// 220,000 pixels against 2,073,600, over nine times as many: a ratio that changes between the two
// shows a cost that does not grow as memset's or memcpy's does.
const Size kSizes[] = {{550, 400}, {1920, 1080}};

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// Times operation, then a memset and a memcpy of the canvas, in every iteration. From the second
// iteration on, operation finds the canvas as the last memset left it, so a flush then blits one
// repeated byte and only the first blits the background colour set here.
template <class Operation>
void runBeside(benchmark::State &state, const Screen &screen, Size size, Operation operation) {
    // The screen's settings are global, so those of the previous benchmark are dropped first.
    // Depth and encoding are set before the window is created, and the surface is then made from
    // that window.
    MemScreenReset();
    MemScreenConfigure(screen.depth, screen.encoding);
    HWND window = MemScreenCreateWindow(size.width, size.height);
    auto surfaceOwner = makeWindowSurface(window);
    GraphicSurface &surface = *surfaceOwner;
    if (!surface.isValid()) {
        state.SkipWithError("no surface");
        return;
    }
    Color background;
    background.red = 0x30;
    background.green = 0x60;
    background.blue = 0x90;
    surface.setBackgroundColor(background);
    surface.fillBackground();
    surface.setBlitEnabled(1);

    size_t bytes = static_cast<size_t>(surface.getCanvas().rowBytes) * surface.getHeight();
    std::vector<uint8_t> copy(bytes);
    double own = 0, set = 0, copied = 0;
    int value = 0;
    for (auto _ : state) {
        Clock::time_point t0 = Clock::now();
        operation(surface);
        Clock::time_point t1 = Clock::now();
        // The byte goes 1, 2, up to 255, then 0, so successive fills never write the same value.
        // The memcpy below reads the canvas this has just written.
        std::memset(surface.getCanvas().pixels.get(), ++value & 0xFF, bytes);
        benchmark::ClobberMemory();
        Clock::time_point t2 = Clock::now();
        std::memcpy(copy.data(), surface.getCanvas().pixels.get(), bytes);
        benchmark::ClobberMemory();
        Clock::time_point t3 = Clock::now();
        own += seconds(t0, t1);
        set += seconds(t1, t2);
        copied += seconds(t2, t3);
        // Only operation's share counts as the iteration's time, which takes effect through
        // UseManualTime at registration; the other two reach the counters alone.
        state.SetIterationTime(seconds(t0, t1));
    }
    // Ratios of the sums over the whole run, not means of ratios: 6 ms of operation against 2 ms
    // of memset gives 3. A sum of zero gives 0 instead of a division by zero.
    state.counters["vs_memset"] = set > 0 ? own / set : 0;
    state.counters["vs_memcpy"] = copied > 0 ? own / copied : 0;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
    MemScreenReset();
}

void fillBackground(benchmark::State &state, Screen screen, Size size) {
    runBeside(state, screen, size, [](GraphicSurface &s) {
        s.fillBackground();
        benchmark::ClobberMemory();
    });
}

void flush(benchmark::State &state, Screen screen, Size size) {
    runBeside(state, screen, size, [](GraphicSurface &s) { s.flush(); });
}

// Unregistering a hit id whose character covered a 40 x 40 pixel square of a 1920 x 1080 hit
// map, against a memset of the whole hit map: the work should follow the square, not the map.
void unregisterHitId(benchmark::State &state) {
    auto surfaceOwner = makeScreenSurface(1920, 1080, 4, FOURCC_RGB4);
    GraphicSurface &surface = *surfaceOwner;
    if (!surface.isValid()) {
        state.SkipWithError("no surface");
        return;
    }
    const size_t bytes = static_cast<size_t>(surface.getWidth()) * surface.getHeight();
    double own = 0, set = 0;
    for (auto _ : state) {
        // Registered and painted again in each iteration, outside the timed part, because the call
        // under test takes the id away. The spans are written with the returned slot, not with the
        // id 7.
        int32_t slot = surface.registerHitId(7);
        for (int32_t y = 500; y < 540; y++)
            surface.fillHitSpan(static_cast<uint8_t>(slot), y, 900 * 20, 940 * 20);
        Clock::time_point t0 = Clock::now();
        surface.unregisterHitId(7);
        benchmark::ClobberMemory();
        Clock::time_point t1 = Clock::now();
        std::memset(surface.getHitMap().data(), 0, bytes);
        benchmark::ClobberMemory();
        Clock::time_point t2 = Clock::now();
        own += seconds(t0, t1);
        set += seconds(t1, t2);
        state.SetIterationTime(seconds(t0, t1));
    }
    state.counters["vs_memset_map"] = set > 0 ? own / set : 0;
}

// Initialising this constant registers the benchmarks before main runs: 2 sizes by 7 screens by 2
// operations, plus the hit id one, makes 29. It reads kSizes and kScreens, so both must stay
// defined above it.
const bool registered = [] {
    for (Size size : kSizes) {
        for (const Screen &screen : kScreens) {
            std::string suffix = std::string(screen.name) + "/" + std::to_string(size.width) + "x" +
                                 std::to_string(size.height);
            benchmark::RegisterBenchmark(("fillBackground/" + suffix).c_str(), fillBackground,
                                         screen, size)
                ->UseManualTime()
                ->MinTime(0.05)
                ->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark(("flush/" + suffix).c_str(), flush, screen, size)
                ->UseManualTime()
                ->MinTime(0.05)
                ->Unit(benchmark::kMicrosecond);
        }
    }
    benchmark::RegisterBenchmark("unregisterHitId/40x40of1920x1080", unregisterHitId)
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
    return true;
}();

}  // namespace
