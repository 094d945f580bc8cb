// The memory back end: windows that exist only as pixel stores, read back by tests and tools.
#include "memscreen.h"

#include "pixelcodec.h"
#include "pmwin.h"
#include "virtualscreen.h"

using namespace vscreen;

extern "C" {

// Lets tests set up the virtual screen, make windows, read pixels back, inject failures and steer
// the clock. The functions share the State that state() returns, and those that touch it here hold
// its mutex until they return. The child-window and destroy calls go through the Win functions
// instead. Configure the screen before making windows, since the setting applies to later ones.
int MemScreenConfigure(int bitsPerPixel, FOURCC encoding) {
    State &s = state();
    std::lock_guard lock(s.mutex);
    return configure(s, bitsPerPixel, encoding) ? 1 : 0;
}

void MemScreenReset(void) {
    State &s = state();
    std::lock_guard lock(s.mutex);
    reset(s);
}

HWND MemScreenCreateWindow(int width, int height) {
    State &s = state();
    std::lock_guard lock(s.mutex);
    return createWindow(s, width, height);
}

HWND MemScreenCreateChildWindow(HWND parent, int x, int y, int width, int height) {
    return WinCreateWindow(parent, nullptr, nullptr, WS_VISIBLE, x, y, width, height, nullptr,
                           HWND_TOP, 0, nullptr, nullptr);
}

void MemScreenDestroyWindow(HWND window) {
    WinDestroyWindow(window);
}

int MemScreenReadComposed(HWND topLevel, BYTE *rgb) {
    if (!rgb) return 0;
    State &s = state();
    std::lock_guard lock(s.mutex);
    auto node = s.layout.find(fromHandle(topLevel));
    if (node == s.layout.end()) return 0;
    // The last argument is the row stride: a width of 5 gives 15 bytes, with no padding.
    return compose(s, node->first, FOURCC_RGB3, rgb, static_cast<size_t>(node->second.width) * 3)
               ? 1
               : 0;
}

void MemScreenSimulateFailure(ULONG kinds, int count) {
    State &s = state();
    std::lock_guard lock(s.mutex);
    // Bit k selects failures[k]: kinds 0x05 with count 2 sets entries 0 and 2 and leaves 1 and 3
    // alone. Any negative count becomes -1.
    for (int kind = 0; kind < 4; ++kind)
        if (kinds & (1u << kind)) s.failures[kind] = count < 0 ? -1 : count;
}

const BYTE *MemScreenPixels(HWND window, int *width, int *height, int *rowBytes, FOURCC *encoding) {
    State &s = state();
    std::lock_guard lock(s.mutex);
    Window *w = findWindow(s, window);
    if (!w) return nullptr;
    if (width) *width = w->width;
    if (height) *height = w->height;
    if (rowBytes) *rowBytes = w->rowBytes;
    if (encoding) *encoding = w->encoding;
    // This is the window's own storage, not a copy, and the lock ends on return.
    return w->pixels.data();
}

int MemScreenReadRGB(HWND window, BYTE *rgb) {
    if (!rgb) return 0;
    State &s = state();
    std::lock_guard lock(s.mutex);
    Window *w = findWindow(s, window);
    if (!w) return 0;
    pixelcodec::RowConverter convert = pixelcodec::converter(w->encoding, FOURCC_RGB3);
    // Source rows step by rowBytes, output rows by width * 3, so the two strides may differ.
    for (int y = 0; y < w->height; ++y)
        convert(w->pixels.data() + static_cast<size_t>(y) * w->rowBytes,
                rgb + static_cast<size_t>(y) * w->width * 3, w->width);
    return 1;
}

int MemScreenBlitCount(HWND window) {
    State &s = state();
    std::lock_guard lock(s.mutex);
    Window *w = findWindow(s, window);
    return w ? w->blitCount : 0;
}

HPOINTER MemScreenCurrentPointer(HWND window) {
    State &s = state();
    std::lock_guard lock(s.mutex);
    Window *w = findWindow(s, window);
    return w ? w->pointer : nullptr;
}

void MemScreenSetClock(ULONG milliseconds) {
    State &s = state();
    std::lock_guard lock(s.mutex);
    s.manualClock = true;
    s.manualTime = milliseconds;
}

void MemScreenAdvanceClock(ULONG milliseconds) {
    State &s = state();
    std::lock_guard lock(s.mutex);
    // Moves only the manual time and does not select it: MemScreenSetClock must come first, and
    // overwrites earlier advances. Set 1000, advance 16: 1016.
    s.manualTime += milliseconds;
}

void MemScreenRealClock(void) {
    State &s = state();
    std::lock_guard lock(s.mutex);
    s.manualClock = false;
}
}
