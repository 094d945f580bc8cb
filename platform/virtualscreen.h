// The screen model every back end shares (C++ only, internal to platform/): the screen's depth
// and encoding, windows with a pixel store in that encoding, presentation spaces, blitter
// instances with their image buffers and setup, and the clock. The blitter, window and colour
// services of dive.h and pmwin.h are implemented over it in virtualscreen.cpp; a back end adds
// how windows are made and how their pixel stores reach the user (nothing, for the memory back
// end; a desktop window, for the SDL one).
//
// Handles are numbers from one counter, so a handle is only ever looked up, never dereferenced,
// and a stale or foreign one is simply unknown. Everything sits behind one mutex.
#ifndef SWF_PLATFORM_VIRTUALSCREEN_H
#define SWF_PLATFORM_VIRTUALSCREEN_H

#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "dive.h"
#include "pmtypes.h"

namespace vscreen {

// Sides and area of a window; far above any real plug-in window, and small enough that the
// pixel store of the largest window stays well inside memory.
constexpr int kMaxWindowSide = 1 << 20;
constexpr int64_t kMaxWindowPixels = 64ll * 1024 * 1024;

// System pointers are numbered 1..kMaxSysPointer; their handles are kPointerBase + number.
constexpr LONG kMaxSysPointer = 255;
constexpr uintptr_t kPointerBase = 0x7F000000u;

struct Window {
    int width = 0;
    int height = 0;
    FOURCC encoding = 0;
    int rowBytes = 0;
    std::vector<BYTE> pixels;
    int blitCount = 0;
    bool dirty = false;  // blitted since the back end last showed it
    HPOINTER pointer = nullptr;
};

struct ImageBuffer {
    FOURCC encoding = 0;
    int width = 0;
    int height = 0;
    size_t lineBytes = 0;
    const BYTE *image = nullptr;  // the caller's memory, borrowed until freed
};

struct Instance {
    uint64_t window = 0;  // 0: bound to no window
    std::map<ULONG, ImageBuffer> buffers;
    ULONG nextBuffer = 1;
    bool blitterActive = true;
    bool fullyVisible = true;
    std::vector<RECTL> visibleRects;
};

struct State {
    std::mutex mutex;
    int depth = 32;
    FOURCC encoding = FOURCC_RGB4;
    uint64_t nextHandle = 0x100;
    std::map<uint64_t, Window> windows;
    std::map<uint64_t, uint64_t> presentationSpaces;  // PS -> window
    std::map<uint64_t, Instance> instances;
    uint64_t lastPsWindow = 0;
    bool manualClock = false;
    ULONG manualTime = 0;
};

// The one screen of the process. Lock its mutex around every use.
State &state();

template <class Handle>
Handle toHandle(uint64_t id) {
    return reinterpret_cast<Handle>(static_cast<uintptr_t>(id));
}

template <class Handle>
uint64_t fromHandle(Handle h) {
    return reinterpret_cast<uintptr_t>(h);
}

Window *findWindow(State &s, HWND window);

// The encoding a depth gets when none is asked for, and whether a screen can have the pair.
FOURCC defaultEncoding(int depth);
bool screenCanHave(int depth, FOURCC encoding);
// With the mutex held: the screen's depth and encoding (0 picks the depth's usual one; depth 0 is
// no screen). False, leaving the screen as it was, for a pair it cannot have.
bool configure(State &s, int depth, FOURCC encoding);

// With the mutex held: a black window in the screen's encoding, or NULL for a bad size.
HWND createWindow(State &s, int width, int height);
// With the mutex held: forgets the window and everything bound to it.
void destroyWindow(State &s, uint64_t id);
// The number of a system pointer handle, or 0 for anything else.
LONG sysPointerId(HPOINTER pointer);
// With the mutex held: back to the default screen with no windows, instances or spaces.
void reset(State &s);

}  // namespace vscreen

#endif
