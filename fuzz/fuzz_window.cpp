// The plug-in's window procedure and its player thread's request queue. A movie with a button
// plays on the player thread under the manual clock; before each of the thread's waits the
// script delivers the next step, so a run is the same every time: window messages of any kind
// with fuzzed parameters (pointer, keys, paint, visible-region changes with simulated failures of
// the window services), or a request of any kind and parameters posted straight to the queue,
// several at once so that the queue fills. When the script is done the window thread quits the
// movie with the 'q' key, as a user would.
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "fuzzharness.h"
#include "memscreen.h"
#include "playerthread.h"
#include "shell.h"
#include "swfwriter.h"

using namespace swftest;

namespace {

Bytes buttonMovie() {
    MovieHeader header;
    header.xmax = 100 * 20;
    header.ymax = 80 * 20;
    header.frames = 3;
    ButtonBuilder button(2);
    button.record(0x0F, 1, 1).record(0x06, 1, 2, 100, 100);
    button.onTransitions(0x0008, actionGotoFrame(2));
    button.onTransitions(0x0001, actionSimple(0x07));
    return movie(header,
                 {setBackgroundColor(255, 255, 255), defineRectShape(1, 0, 0, 600, 600, 200, 0, 0),
                  button.define(), placeObject2(1, 2, 400, 400), showFrame(),
                  doAction(actionGetURL("http://example.org/", "_blank")), showFrame(),
                  doAction(actionSimple(0x06)), showFrame(), end()});
}

struct Run {
    fuzzharness::Input script{nullptr, 0};
    PlayerInstance *inst = nullptr;
    HWND hwnd = nullptr;
    std::atomic<bool> done{false};
    int waits = 0;
};

void deliver(Run &run) {
    fuzzharness::Input &in = run.script;
    uint8_t op = in.u8();
    HWND hwnd = run.hwnd;
    auto p1 = reinterpret_cast<MPARAM>(static_cast<uintptr_t>(in.u32()));
    auto p2 = reinterpret_cast<MPARAM>(static_cast<uintptr_t>(in.u32()));
    switch (op % 10) {
        case 0:
            pluginWindowProc(hwnd, WM_MOUSEMOVE, p1, p2);
            break;
        case 1:
            pluginWindowProc(hwnd, WM_BUTTON1DOWN, p1, p2);
            break;
        case 2:
            pluginWindowProc(hwnd, WM_BUTTON1UP, p1, p2);
            break;
        case 3: {
            // Keys; 'q' waits for the player thread, which is running this, so it is left to the
            // end (any other character, virtual key and flags go).
            USHORT character = SHORT1FROMMP(p2);
            if ((character & 0xFF) == 'q' || (character & 0xFF) == 'Q') character = 'x';
            pluginWindowProc(hwnd, WM_CHAR, p1, MPFROM2SHORT(character, SHORT2FROMMP(p2)));
            break;
        }
        case 4:
            WinInvalidateRect(hwnd, nullptr, FALSE);
            pluginWindowProc(hwnd, WM_PAINT, p1, p2);
            break;
        case 5:
            MemScreenSimulateFailure(op >> 4, (op >> 4) ? 1 : 0);
            pluginWindowProc(hwnd, WM_VRNENABLED, p1, p2);
            MemScreenSimulateFailure(0, 0);
            break;
        case 6:
            pluginWindowProc(hwnd, WM_VRNDISABLED, p1, p2);
            break;
        case 7:
            pluginWindowProc(hwnd, static_cast<ULONG>(in.u16()), p1, p2);
            break;
        case 8:
        case 9: {
            // Straight to the queue: up to 32 requests of any kind but quit.
            int count = 1 + (op >> 4) * 2;
            for (int i = 0; i < count; ++i) {
                PlayerRequest r;
                r.kind = in.u8() % 8;
                if (r.kind == REQ_QUIT) r.kind = REQ_WINDOW_MESSAGE;
                r.message = in.u8() % 4 == 0 ? in.u32() : 0x70u + in.u8() % 3;
                r.param1 = static_cast<int32_t>(in.u32());
                r.param2 = in.u32();
                playerPost(run.inst, r);
            }
            break;
        }
    }
}

void onWait(HEV event, ULONG, void *data) {
    auto *run = static_cast<Run *>(data);
    if (event != run->inst->event || run->done) return;
    if (!run->script.left() || ++run->waits > 64) {
        run->done = true;
        return;
    }
    deliver(*run);
}

int32_t ignoreUrl(const char *, const char *, void *) {
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const Bytes kMovie = [] {
        setenv("SWF_PLAYER_TRACE", "off", 1);
        return buttonMovie();
    }();
    MemScreenReset();
    MemScreenSetClock(1000);
    Run run;
    run.script = fuzzharness::Input(data, size);
    HWND hwnd = MemScreenCreateWindow(100, 80);
    auto *inst = new PlayerInstance;
    NPP_t npp{};
    npp.pdata = inst;
    inst->instance = &npp;
    inst->movie = FlashCreate(mallocCopy(kMovie), static_cast<uint32_t>(kMovie.size()));
    FlashQueryInfo(inst->movie, &inst->info);
    FlashAttachWindow(inst->movie, hwnd);
    FlashSetUrlHandler(inst->movie, ignoreUrl, nullptr);
    associateInstance(inst, hwnd);
    inst->hwnd = hwnd;
    SetupBlitter(&npp);
    run.inst = inst;
    run.hwnd = hwnd;
    DosSetWaitHook(onWait, &run);
    if (playerStart(inst)) {
        while (!run.done) std::this_thread::yield();
        // The user's 'q': posts quit and waits for the thread.
        pluginWindowProc(hwnd, WM_CHAR, MPFROMLONG(KC_CHAR), MPFROM2SHORT('q', 0));
    }
    DosSetWaitHook(nullptr, nullptr);
    dissociateInstance(inst, hwnd);
    FlashDestroy(inst->movie);
    if (inst->event) DosCloseEventSem(inst->event);
    delete inst;
    MemScreenDestroyWindow(hwnd);
    MemScreenRealClock();
    return 0;
}
