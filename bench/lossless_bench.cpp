// A large lossless bitmap read and drawn once: the time of loading its movie and drawing the
// first frame, over the time zlib alone takes to inflate its data in the same run
// (vs_inflate). Inflating the data once makes the figure a little over 1.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "flash.h"
#include "flashwindow.h"
#include "memscreen.h"
#include "swfwriter.h"
#include "tagcode.h"

using namespace swftest;

namespace {

using Clock = std::chrono::steady_clock;

// A true-colour image of side x side pixels in bands of a few colours, and the movie that fills
// its stage with it.
struct LosslessMovie {
    Bytes raw;
    Bytes zlib;
    Bytes file;
};

LosslessMovie makeMovie(int side) {
    LosslessMovie m;
    m.raw.resize(static_cast<size_t>(side) * side * 4);
    for (size_t i = 0; i < m.raw.size(); i += 4) {
        size_t p = i / 4;
        m.raw[i] = 255;
        m.raw[i + 1] = static_cast<uint8_t>((p / 97) * 40);
        m.raw[i + 2] = static_cast<uint8_t>((p % static_cast<size_t>(side)) * 3);
        m.raw[i + 3] = static_cast<uint8_t>(p * 7);
    }
    uLongf size = compressBound(m.raw.size());
    m.zlib.resize(size);
    compress2(m.zlib.data(), &size, m.raw.data(), m.raw.size(), 6);
    m.zlib.resize(size);
    Writer bits;
    bits.u16(1).u8(5).u16(static_cast<uint32_t>(side)).u16(static_cast<uint32_t>(side));
    bits.bytes(m.zlib);
    Writer shape;
    shape.u16(2).rect(0, 11000, 0, 8000);
    shape.u8(1).u8(0x41).u16(1).matrix(20, 0, 0, 20);
    shape.u8(0);
    shape.bits(1, 4).bits(0, 4);
    shape.bits(0, 1).bits(0, 1).bits(0, 1).bits(0, 1).bits(1, 1).bits(1, 1);
    shape.bits(1, 5).sbits(0, 1).sbits(0, 1).bits(1, 1);
    const int32_t edges[4][2] = {{11000, 0}, {0, 8000}, {-11000, 0}, {0, -8000}};
    for (const auto &e : edges)
        shape.bits(1, 1).bits(1, 1).bits(15 - 2, 4).bits(1, 1).sbits(e[0], 15).sbits(e[1], 15);
    shape.bits(0, 6);
    m.file = movie(MovieHeader{}, {tag(TagDefineBitsLossless, bits), tag(TagDefineShape, shape),
                                   placeObject2(1, 2), showFrame(), end()});
    return m;
}

void BM_LosslessLoadAndDraw(benchmark::State &state) {
    const LosslessMovie m = makeMovie(static_cast<int>(state.range(0)));
    std::vector<uint8_t> out(m.raw.size());
    double engine = 0, alone = 0;
    MemScreenConfigure(32, 0);
    HWND window = MemScreenCreateWindow(160, 120);
    for (auto _ : state) {
        auto t0 = Clock::now();
        uLongf outSize = out.size();
        uncompress(out.data(), &outSize, m.zlib.data(), m.zlib.size());
        benchmark::DoNotOptimize(out.data());
        auto t1 = Clock::now();
        unsigned char *buffer = mallocCopy(m.file);
        FlashHandle h = FlashCreate(buffer, static_cast<uint32_t>(m.file.size()));
        FlashAttachWindow(h, window);
        uint32_t wake = 0;
        FlashRun(h, RUN_ADVANCE, nullptr, &wake);
        FlashDestroy(h);
        auto t2 = Clock::now();
        alone += std::chrono::duration<double>(t1 - t0).count();
        engine += std::chrono::duration<double>(t2 - t1).count();
    }
    MemScreenDestroyWindow(window);
    state.counters["vs_inflate"] = alone > 0 ? engine / alone : 0;
}
BENCHMARK(BM_LosslessLoadAndDraw)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
