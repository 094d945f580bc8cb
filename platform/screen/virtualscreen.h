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

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "dive.h"
#include "pmwin.h"
#include "region.h"

namespace vscreen {

// Sides and area of a window; far above any real plug-in window, and small enough that the
// pixel store of the largest window stays well inside memory.
constexpr int kMaxWindowSide = 1 << 20;
constexpr int64_t kMaxWindowPixels = 64ll * 1024 * 1024;

// Positions of windows in their parents stay within this distance of the origin, so that no sum
// of coordinates overflows.
constexpr LONG kMaxPosition = 1 << 24;
// Messages the queue holds before WinPostMsg refuses more.
constexpr size_t kQueueLimit = 4096;

// System pointers are numbered 1..kMaxSysPointer; their handles are kPointerBase + number.
constexpr LONG kMaxSysPointer = 255;
constexpr uintptr_t kPointerBase = 0x7F000000u;

// Where a window sits in the tree. Kept apart from the pixels so that a change can be tried on a
// copy of the layout first (to learn which visible regions it changes) and then made.
struct Node {
    uint64_t parent = 0;             // 0: a top-level window, on the desktop
    std::vector<uint64_t> children;  // bottom to top
    LONG x = 0;                      // lower-left corner in the parent's coordinates
    LONG y = 0;
    int width = 0;
    int height = 0;
    bool shown = true;
};
using Layout = std::map<uint64_t, Node>;

struct Window {
    int width = 0;  // of the pixel store; follows the node's size
    int height = 0;
    FOURCC encoding = 0;
    int rowBytes = 0;
    std::vector<BYTE> pixels;
    int blitCount = 0;
    bool dirty = false;  // top-level: something in it changed since the back end last showed it
    HPOINTER pointer = nullptr;
    uintptr_t userWord = 0;
    PFNWP procedure = nullptr;
    bool notify = false;          // sends the visible-region messages
    RECTL update{0, 0, 0, 0};     // bounds of the area to paint, window coordinates
    region::Rects lastVisible;    // visible region at the last change, window coordinates
    region::Rects lastOnDesktop;  // the same on the desktop: what the notification follows
};

struct PresentationSpace {
    uint64_t window = 0;
    bool painting = false;  // from WinBeginPaint: clipped to `paintArea` too
    RECTL paintArea{0, 0, 0, 0};
    MATRIXLF transform{65536, 0, 0, 0, 65536, 0, 0, 0, 1};
};

struct Region {
    uint64_t ps = 0;
    region::Rects rects;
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
    Layout layout;  // one node per window
    std::map<uint64_t, PresentationSpace> presentationSpaces;
    std::map<uint64_t, Region> regions;
    std::map<uint64_t, Instance> instances;
    uint64_t lastPsWindow = 0;
    uint64_t focus = 0;
    bool manualClock = false;
    ULONG manualTime = 0;

    std::deque<QMSG> queue;
    std::condition_variable queueChanged;
    // The desktop back end's part in waiting for messages: on `pumpThread`, WinGetMsg pumps the
    // desktop (without the mutex) instead of sleeping; a post from another thread wakes it.
    int (*pump)(int timeoutMs) = nullptr;
    void (*wakePump)() = nullptr;
    std::thread::id pumpThread;

    // Failures of MemScreenSimulateFailure still to report, per kind (-1: until cleared).
    int failures[4] = {0, 0, 0, 0};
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

// With the mutex held: a black top-level window in the screen's encoding, shown, with the
// default procedure; or NULL for a bad size.
HWND createWindow(State &s, int width, int height);
// With the mutex held: forgets the window, its children and everything bound to them, sending
// nothing (WinDestroyWindow is the form that sends messages).
void destroyWindow(State &s, uint64_t id);
// With the mutex held: forgets the window's pixels and everything bound to it (presentation
// spaces, their regions, queued messages, blitter bindings, focus), but not its node.
void forgetWindow(State &s, uint64_t id);
// With the mutex held: the top-level window a window belongs to (itself for a top-level one), 0
// for an unknown one.
uint64_t topLevelOf(const Layout &layout, uint64_t id);
// With the mutex held: the window's visible region in the coordinates of its top-level window.
region::Rects visibleInTop(const Layout &layout, uint64_t id);
// The window's lower-left corner in its top-level window's coordinates.
POINTL originInTop(const Layout &layout, uint64_t id);
// With the mutex held: marks the top-level window of `id` as changed, for the back end to show.
void markChanged(State &s, uint64_t id);
// With the mutex held: what a top-level window shows, its own pixels and its shown descendants
// within their visible regions, converted to `encoding` rows of `pitch` bytes. False for an unknown
// or child window or an encoding without a converter.
bool compose(State &s, uint64_t top, FOURCC encoding, BYTE *out, size_t pitch);
// With the mutex held: the deepest shown window under the point (top-level coordinates), or 0.
uint64_t windowAt(const Layout &layout, uint64_t top, LONG x, LONG y);
// With the mutex held: whether a simulated failure of the kind (index 0..3) is due, using it up.
bool failureDue(State &s, int kind);
// With the mutex held: the clock of WinGetCurrentTime.
ULONG currentTime(State &s);
// The number of a system pointer handle, or 0 for anything else.
LONG sysPointerId(HPOINTER pointer);
// With the mutex held: back to the default screen with no windows, instances or spaces.
void reset(State &s);

}  // namespace vscreen

#endif
