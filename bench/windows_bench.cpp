// Window layout changes on the memory screen: moving one plug-in window among many siblings that
// all follow their visible regions (each change recomputes every window's region), and scrolling
// all of them at once. The one-window page is the baseline.
#include <benchmark/benchmark.h>

#include <vector>

#include "memscreen.h"
#include "pmwin.h"

namespace {

MRESULT quietProc(HWND window, ULONG message, MPARAM param1, MPARAM param2) {
    return WinDefWindowProc(window, message, param1, param2);
}

// A page of `count` plug-in windows in a grid of 100 x 80 cells, each notified.
std::vector<HWND> makePage(int count, HWND *page) {
    MemScreenReset();
    *page = MemScreenCreateWindow(1000, 1000);
    std::vector<HWND> windows;
    for (int i = 0; i < count; ++i) {
        HWND w = MemScreenCreateChildWindow(*page, (i % 10) * 100, (i / 10) * 80, 90, 70);
        WinSubclassWindow(w, quietProc);
        WinSetVisibleRegionNotify(w, TRUE);
        windows.push_back(w);
    }
    return windows;
}

void BM_MoveOneWindow(benchmark::State &state) {
    HWND page = nullptr;
    std::vector<HWND> windows = makePage(static_cast<int>(state.range(0)), &page);
    LONG x = 0;
    for (auto _ : state) {
        x = (x + 7) % 900;
        WinSetWindowPos(windows[0], nullptr, x, 0, 0, 0, SWP_MOVE);
    }
    MemScreenReset();
}
BENCHMARK(BM_MoveOneWindow)->Arg(1)->Arg(8)->Arg(64);

void BM_ScrollAllWindows(benchmark::State &state) {
    HWND page = nullptr;
    std::vector<HWND> windows = makePage(static_cast<int>(state.range(0)), &page);
    std::vector<SWP> scroll(windows.size());
    LONG offset = 0;
    for (auto _ : state) {
        offset = (offset + 5) % 200;
        for (size_t i = 0; i < windows.size(); ++i) {
            scroll[i] = SWP{};
            scroll[i].hwnd = windows[i];
            scroll[i].fl = SWP_MOVE;
            scroll[i].x = static_cast<LONG>(i % 10) * 100;
            scroll[i].y = static_cast<LONG>(i / 10) * 80 + offset;
        }
        WinSetMultWindowPos(nullptr, scroll.data(), static_cast<ULONG>(scroll.size()));
    }
    MemScreenReset();
}
BENCHMARK(BM_ScrollAllWindows)->Arg(1)->Arg(8)->Arg(64);

}  // namespace
