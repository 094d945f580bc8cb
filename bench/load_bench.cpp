// Loading long movies and their hostile twins (the same counts of shape records, glyphs and
// outline reads in as few bytes as the format allows). Counters: engine_bytes_per_file_byte is
// the heap the loaded movie holds beyond its own file buffer, divided by the file's size, once
// loaded and again after its first frame is drawn (played_bytes_per_file_byte); vs_memcpy is the
// load time over the time of copying the file's bytes, in the same run.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "flash.h"
#include "flashwindow.h"
#include "longmovie_fixture.h"
#include "memscreen.h"
#include "swfwriter.h"

using namespace swftest;

namespace {

struct Movie {
    const char *name;
    std::function<Bytes()> make;
};

const Movie kMovies[] = {
    {"shape_262200_edges_then_square", [] { return shapeAfterEdgesMovie(262200); }},
    {"text_65536_glyphs_then_one", [] { return glyphAfterGlyphsMovie(65536); }},
    {"twin_style_changes_6_bits", [] { return denseShapeMovie(262200, DenseRecord::StyleChange); }},
    {"twin_straight_edges_10_bits",
     [] { return denseShapeMovie(262200, DenseRecord::StraightEdge); }},
    {"twin_curves_14_bits", [] { return denseShapeMovie(262200, DenseRecord::CurvedEdge); }},
    {"twin_moves_11_bits", [] { return denseShapeMovie(262200, DenseRecord::MoveTo); }},
    {"twin_glyphs_of_no_bits", [] { return zeroBitGlyphsMovie(65536 * 16); }},
    {"twin_20000_glyphs_one_outline", [] { return sharedOutlineMovie(20000, 19999); }},
    {"twin_20000_offsets_into_one_outline", [] { return offsetsIntoOneOutlineMovie(20000); }},
};

// Bytes the heap hands out at the moment (small blocks and mapped ones).
int64_t heapInUse() {
    const struct mallinfo2 m = mallinfo2();
    return static_cast<int64_t>(m.uordblks + m.hblkhd);
}

using Clock = std::chrono::steady_clock;

void BM_LoadLongMovie(benchmark::State &state) {
    const Movie &movie = kMovies[state.range(0)];
    state.SetLabel(movie.name);
    const Bytes file = movie.make();
    std::vector<uint8_t> copy(file.size());
    double loadSeconds = 0, copySeconds = 0;
    int64_t held = 0, heldPlayed = 0;
    MemScreenConfigure(32, 0);
    for (auto _ : state) {
        auto c0 = Clock::now();
        std::memcpy(copy.data(), file.data(), file.size());
        benchmark::DoNotOptimize(copy.data());
        auto c1 = Clock::now();
        copySeconds += std::chrono::duration<double>(c1 - c0).count();

        unsigned char *buffer = mallocCopy(file);
        const int64_t before = heapInUse();
        auto t0 = Clock::now();
        FlashHandle handle = FlashCreate(buffer, static_cast<uint32_t>(file.size()));
        auto t1 = Clock::now();
        loadSeconds += std::chrono::duration<double>(t1 - t0).count();
        if (!handle) {
            std::free(buffer);
            state.SkipWithError("the movie was refused");
            break;
        }
        held = heapInUse() - before;
        HWND window = MemScreenCreateWindow(kLongMovieSide, kLongMovieSide);
        const int64_t windowBytes = heapInUse() - before - held;
        FlashAttachWindow(handle, window);
        FlashEnableBlit(handle);
        uint32_t wake = 0;
        FlashRun(handle, RUN_ADVANCE, nullptr, &wake);
        heldPlayed = heapInUse() - before - windowBytes;
        FlashDestroy(handle);
        MemScreenDestroyWindow(window);
    }
    const double bytes = static_cast<double>(file.size());
    state.counters["file_bytes"] = bytes;
    state.counters["engine_bytes_per_file_byte"] = static_cast<double>(held) / bytes;
    state.counters["played_bytes_per_file_byte"] = static_cast<double>(heldPlayed) / bytes;
    state.counters["vs_memcpy"] = copySeconds > 0 ? loadSeconds / copySeconds : 0;
}

}  // namespace

BENCHMARK(BM_LoadLongMovie)
    ->DenseRange(0, static_cast<int64_t>(std::size(kMovies)) - 1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
