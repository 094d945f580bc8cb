// Cost of drawing static text: a page of 12 lines of 40 glyphs (boxes, triangles, curved bowls
// and bars at 12 pixels) onto a 550 x 400 canvas, drawn and painted into the hit map. Each
// iteration also times memset and memcpy of the same canvas, so the counters vs_memset and
// vs_memcpy are ratios measured in the same run on the same buffer.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "font.h"
#include "font_fixture.h"
#include "graphic.h"
#include "memscreen.h"
#include "script.h"
#include "swfwriter.h"
#include "text.h"
#include "windowbinding.h"

using namespace swftest;

namespace {

struct Screen {
    const char *name;
    int depth;
    FOURCC encoding;
};

const Screen kScreens[] = {
    {"LUT8", 8, FOURCC_LUT8},
    {"R565", 16, FOURCC_R565},
    {"RGB4", 32, FOURCC_RGB4},
};

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// A movie with one font of four outlines and a text of id 2 that fills the page.
Bytes pageMovie() {
    GlyphBuilder triangle, bowl;
    triangle.moveTo(0, 0).lineTo(400, -900).lineTo(800, 0).lineTo(0, 0);
    bowl.moveTo(400, -800)
        .curveTo(800, -800, 800, -400)
        .curveTo(800, 0, 400, 0)
        .curveTo(0, 0, 0, -400)
        .curveTo(0, -800, 400, -800);
    Bytes font = defineFont(1, {glyphRect(100, -800, 700, 0), triangle.bytes(), bowl.bytes(),
                                glyphRect(0, -1000, 200, 0)});
    TextFields page;
    page.id = 2;
    for (int line = 0; line < 12; line++) {
        TextRecordFields r;
        r.flags = line == 0 ? 0x8F : 0x83;  // the first sets font, colour and height
        r.fontId = 1;
        r.r = 20, r.g = 20, r.b = 120;
        r.x = 100;
        r.y = static_cast<int16_t>(400 + line * 640);
        r.height = 240;
        for (int g = 0; g < 40; g++) r.glyphs.push_back({static_cast<uint32_t>(g % 4), 260});
        page.records.push_back(r);
    }
    return movie(MovieHeader{}, {font, defineText(page), end()});
}

void drawPage(benchmark::State &state, Screen screen, bool hit) {
    Bytes file = pageMovie();
    ScriptParser parser;
    unsigned char *buffer = mallocCopy(file);
    if (!parser.parseMovie(buffer, static_cast<uint32_t>(file.size()))) {
        std::free(buffer);
        state.SkipWithError("movie not read");
        return;
    }
    Character *c = parser.getCharacter(2);
    if (!c || c->getType() != CharText) {
        state.SkipWithError("no text");
        return;
    }
    Text *text = static_cast<Text *>(c);

    MemScreenConfigure(screen.depth, screen.encoding);
    HWND window = MemScreenCreateWindow(550, 400);
    auto surface = makeWindowSurface(window);
    if (!surface->isValid()) {
        state.SkipWithError("no surface");
        return;
    }
    size_t bytes = static_cast<size_t>(surface->getCanvas().rowBytes) * surface->getHeight();
    std::vector<uint8_t> copy(bytes);
    double own = 0, set = 0, copied = 0;
    int value = 0;
    Matrix m;
    for (auto _ : state) {
        Clock::time_point t0 = Clock::now();
        if (hit)
            text->drawHitArea(surface.get(), &m, 1);
        else
            text->execute(surface.get(), &m, nullptr);
        benchmark::ClobberMemory();
        Clock::time_point t1 = Clock::now();
        std::memset(surface->getCanvas().pixels.get(), ++value & 0xFF, bytes);
        benchmark::ClobberMemory();
        Clock::time_point t2 = Clock::now();
        std::memcpy(copy.data(), surface->getCanvas().pixels.get(), bytes);
        benchmark::ClobberMemory();
        Clock::time_point t3 = Clock::now();
        own += seconds(t0, t1);
        set += seconds(t1, t2);
        copied += seconds(t2, t3);
        state.SetIterationTime(seconds(t0, t1));
    }
    state.counters["vs_memset"] = set > 0 ? own / set : 0;
    state.counters["vs_memcpy"] = copied > 0 ? own / copied : 0;
    state.counters["glyphs"] = 12 * 40;
    surface.reset();
    MemScreenDestroyWindow(window);
}

const bool registered = [] {
    for (const Screen &screen : kScreens) {
        benchmark::RegisterBenchmark((std::string("drawText/") + screen.name).c_str(), drawPage,
                                     screen, false)
            ->UseManualTime()
            ->MinTime(0.05)
            ->Unit(benchmark::kMicrosecond);
    }
    benchmark::RegisterBenchmark("drawTextHit/RGB4", drawPage, kScreens[2], true)
        ->UseManualTime()
        ->MinTime(0.05)
        ->Unit(benchmark::kMicrosecond);
    return true;
}();

}  // namespace
