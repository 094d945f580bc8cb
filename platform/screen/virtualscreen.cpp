// The blitter, window and colour services over the shared screen model.
#include "virtualscreen.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "pixelcodec.h"
#include "pmwin.h"

namespace vscreen {

namespace {

// Keeps one process-wide screen model and answers the blitter, window and colour calls from it.
// Exported calls that touch the state lock its mutex and hand the State to helpers that take no
// lock; std::mutex is not recursive, so a helper must not call an exported function. A frame runs
// through several calls: WinGetPS records the window, DiveOpen binds a new instance to it,
// DiveAllocImageBuffer registers the caller's pixels, and DiveBlitImage converts them row by row
// into the window's pixel store and marks it changed. DiveSetupBlitter may rebind the instance or
// limit the rectangles drawn in between.
ULONG monotonicMilliseconds() {
    using namespace std::chrono;
    // Set on the first call, so the clock counts from then and its first reading is close to 0.
    static const steady_clock::time_point start = steady_clock::now();
    auto elapsed = duration_cast<milliseconds>(steady_clock::now() - start).count();
    // Wraps after 49 days, as the system clock it stands for does.
    return static_cast<ULONG>(elapsed);
}

}  // namespace

// Built on first use, which C++ makes thread-safe, so a caller can reach the mutex inside it
// without earlier setup.
State &state() {
    static State s;
    return s;
}

// The pointer leads into a std::map node: adding or erasing other windows leaves it valid, erasing
// this one does not. Use it only while the mutex is held.
Window *findWindow(State &s, HWND h) {
    auto it = s.windows.find(fromHandle(h));
    return it == s.windows.end() ? nullptr : &it->second;
}

FOURCC defaultEncoding(int depth) {
    switch (depth) {
        case 4:
            return FOURCC_LUT4;
        case 8:
            return FOURCC_LUT8;
        case 15:
            return FOURCC_R555;
        case 16:
            return FOURCC_R565;
        case 24:
            return FOURCC_RGB3;
        case 32:
            return FOURCC_RGB4;
        default:
            // An unknown depth gives 0, which screenCanHave rejects.
            return 0;
    }
}

bool screenCanHave(int depth, FOURCC encoding) {
    switch (depth) {
        case 24:
            return encoding == FOURCC_RGB3 || encoding == FOURCC_BGR3;
        case 32:
            return encoding == FOURCC_RGB4 || encoding == FOURCC_BGR4;
        default:
            // The test against 0 matters for unknown depths: for depth 12 defaultEncoding gives 0,
            // and an encoding of 0 would otherwise count as a match.
            return encoding != 0 && encoding == defaultEncoding(depth);
    }
}

// Checks the pair before writing either field. Windows already made keep the encoding and pixels
// they have; a change reaches only those created later.
bool configure(State &s, int depth, FOURCC encoding) {
    if (depth == 0) {
        // The old encoding stays behind here, which is why createWindow tests the depth before
        // using it.
        s.depth = 0;
        return true;
    }
    if (encoding == 0) encoding = defaultEncoding(depth);
    if (!screenCanHave(depth, encoding)) return false;
    s.depth = depth;
    s.encoding = encoding;
    return true;
}

HWND createWindow(State &s, int width, int height) {
    if (width < 0 || height < 0 || width > kMaxWindowSide || height > kMaxWindowSide)
        return nullptr;
    // Widened before multiplying: two sides of 1 << 20 pass the test above, but their product,
    // 2^40, does not fit an int. 8192 x 8192 is exactly the limit and is accepted; 8192 x 8193 is
    // refused.
    if (int64_t{width} * height > kMaxWindowPixels) return nullptr;
    // A window made while there is no screen still needs an encoding for its pixels.
    FOURCC encoding = s.depth == 0 ? FOURCC_RGB4 : s.encoding;
    uint64_t id = s.nextHandle++;
    Window &w = s.windows[id];
    w.width = width;
    w.height = height;
    w.encoding = encoding;
    w.rowBytes = width * pixelcodec::bytesPerPixel(encoding);
    w.pixels.assign(static_cast<size_t>(w.rowBytes) * height, 0);
    w.procedure = WinDefWindowProc;
    // Window and node share one id, and the node's default parent of 0 makes this a top-level
    // window.
    Node &node = s.layout[id];
    node.width = width;
    node.height = height;
    // Shown at once, with everything to paint.
    if (width > 0 && height > 0) {
        // An empty window skips this, because a region in banded form holds no empty rectangles;
        // its lists stay empty and it has nothing to paint.
        w.update = RECTL{0, 0, width, height};
        w.lastVisible = {w.update};
        w.lastOnDesktop = w.lastVisible;
    }
    return toHandle<HWND>(id);
}

// Clears what refers to the id elsewhere in the state. Blitter instances outlive the window with
// their image buffers but lose the binding, so their next blit reports DIVE_ERR_NO_SCREEN until
// DiveSetupBlitter names another target.
void forgetWindow(State &s, uint64_t id) {
    s.windows.erase(id);
    for (auto it = s.presentationSpaces.begin(); it != s.presentationSpaces.end();) {
        if (it->second.window == id) {
            uint64_t ps = it->first;
            // Regions belong to a presentation space, not to the window, so they have to be found
            // through the space's id before that entry is erased.
            std::erase_if(s.regions, [ps](const auto &entry) { return entry.second.ps == ps; });
            it = s.presentationSpaces.erase(it);
        } else {
            ++it;
        }
    }
    std::erase_if(s.queue, [id](const QMSG &m) { return fromHandle(m.hwnd) == id; });
    for (auto &[handle, inst] : s.instances)
        if (inst.window == id) inst.window = 0;
    if (s.lastPsWindow == id) s.lastPsWindow = 0;
    if (s.focus == id) s.focus = 0;
}

namespace {

// Works depth first, so each child is gone before its parent's node is erased. The children lists
// are not edited on the way, since the nodes holding them go too; destroyWindow unlinks only the
// root of the subtree.
void forgetSubtree(State &s, uint64_t id) {
    auto it = s.layout.find(id);
    if (it == s.layout.end()) return;
    std::vector<uint64_t> children = it->second.children;
    for (uint64_t child : children) forgetSubtree(s, child);
    forgetWindow(s, id);
    s.layout.erase(id);
}

}  // namespace

void destroyWindow(State &s, uint64_t id) {
    auto it = s.layout.find(id);
    if (it == s.layout.end()) return;
    uint64_t parent = it->second.parent;
    if (parent) {
        // The parent shows through where the child was, so its top-level window needs showing
        // again. A top-level window has no parent to mark.
        markChanged(s, parent);
        std::erase(s.layout[parent].children, id);
    }
    forgetSubtree(s, id);
}

// A positive count is used up one call at a time and a negative one stays: 2 gives true, true,
// then false, while -1 gives true until it is cleared. The kind indexes the array directly and
// must be 0 to 3.
bool failureDue(State &s, int kind) {
    int &left = s.failures[kind];
    if (left == 0) return false;
    if (left > 0) --left;
    return true;
}

ULONG currentTime(State &s) {
    return s.manualClock ? s.manualTime : monotonicMilliseconds();
}

LONG sysPointerId(HPOINTER pointer) {
    uintptr_t value = reinterpret_cast<uintptr_t>(pointer);
    // The base itself is excluded because numbers start at 1: kPointerBase + 1 gives 1,
    // kPointerBase + 255 gives 255, and kPointerBase or kPointerBase + 256 gives 0.
    if (value <= kPointerBase || value > kPointerBase + kMaxSysPointer) return 0;
    return static_cast<LONG>(value - kPointerBase);
}

// Leaves the pump hooks and the pump thread alone: they belong to the back end, not to the
// screen's contents.
void reset(State &s) {
    s.depth = 32;
    s.encoding = FOURCC_RGB4;
    s.windows.clear();
    s.layout.clear();
    s.presentationSpaces.clear();
    s.regions.clear();
    s.instances.clear();
    s.queue.clear();
    s.lastPsWindow = 0;
    s.focus = 0;
    for (int &f : s.failures) f = 0;
    s.manualClock = false;
    s.manualTime = 0;
    // nextHandle keeps counting, so no old handle ever names a new object.
}

}  // namespace vscreen

using namespace vscreen;

namespace {

// Visible rectangles one blitter setup may carry.
constexpr ULONG kMaxVisibleRects = 4096;
// Size the virtual screen reports; windows may be larger.
constexpr ULONG kScreenWidth = 1920;
constexpr ULONG kScreenHeight = 1080;
// The anchor block every known window answers with.
constexpr uintptr_t kAnchor = 0x7E000001u;

Instance *findInstance(State &s, HDIVE h) {
    auto it = s.instances.find(fromHandle(h));
    return it == s.instances.end() ? nullptr : &it->second;
}

// Encodings an image buffer may have, in the order DiveQueryCaps lists them.
constexpr FOURCC kImageEncodings[] = {FOURCC_LUT8, FOURCC_R555, FOURCC_R565, FOURCC_RGB3,
                                      FOURCC_BGR3, FOURCC_RGB4, FOURCC_BGR4};

// FOURCC_LUT4 is not in the list, so a 4-bit screen can exist but an image buffer cannot have its
// encoding.
bool isImageEncoding(FOURCC encoding) {
    return std::find(std::begin(kImageEncodings), std::end(kImageEncodings), encoding) !=
           std::end(kImageEncodings);
}

// Copies the rectangle [x0, x1) x [y0, y1) (top-down rows) of the image onto the window.
void blitRect(const ImageBuffer &image, Window &window, pixelcodec::RowConverter convert, int x0,
              int y0, int x1, int y1) {
    // The same x and y address both image and window, so pixels are neither scaled nor shifted.
    // The caller must already have clipped the rectangle to both.
    int srcBytes = pixelcodec::bytesPerPixel(image.encoding);
    int dstBytes = pixelcodec::bytesPerPixel(window.encoding);
    for (int y = y0; y < y1; ++y) {
        // Rows step by lineBytes, which may be larger than the pixels need. With 1280 bytes a line
        // and 2 bytes a pixel, x0 = 10 in row 2 starts at 2 * 1280 + 10 * 2 = 2580.
        const BYTE *src = image.image + static_cast<size_t>(y) * image.lineBytes +
                          static_cast<size_t>(x0) * srcBytes;
        BYTE *dst = window.pixels.data() + static_cast<size_t>(y) * window.rowBytes +
                    static_cast<size_t>(x0) * dstBytes;
        convert(src, dst, x1 - x0);
    }
}

}  // namespace

extern "C" {

ULONG DiveQueryCaps(DIVE_CAPS *caps, ULONG bufferNumber) {
    if (!caps) return DIVE_ERR_INVALID_ARGUMENT;
    if (bufferNumber != DIVE_BUFFER_SCREEN) return DIVE_ERR_INVALID_BUFFER;
    // A structure that is too short is refused before any field is written.
    if (caps->ulStructLen < sizeof(DIVE_CAPS)) return DIVE_ERR_INSUFFICIENT_LENGTH;
    State &s = state();
    std::lock_guard lock(s.mutex);
    if (s.depth == 0) return DIVE_ERR_NO_SCREEN;
    ULONG bytes = static_cast<ULONG>(pixelcodec::bytesPerPixel(s.encoding));
    caps->ulPlaneCount = 1;
    caps->fScreenDirect = TRUE;
    caps->fBankSwitched = FALSE;
    caps->ulDepth = static_cast<ULONG>(s.depth);
    caps->ulHorizontalResolution = kScreenWidth;
    caps->ulVerticalResolution = kScreenHeight;
    caps->ulScanLineBytes = kScreenWidth * bytes;
    caps->fccColorEncoding = s.encoding;
    caps->ulApertureSize = kScreenWidth * bytes * kScreenHeight;
    constexpr ULONG count = sizeof(kImageEncodings) / sizeof(kImageEncodings[0]);
    caps->ulInputFormats = count;
    caps->ulOutputFormats = count;
    // Without a format array the call still succeeds, so a caller can read the number of formats
    // first and come back with room for them.
    if (!caps->pFormatData) return DIVE_SUCCESS;
    if (caps->ulFormatLength < count * sizeof(FOURCC)) {
        // Hands back the length needed; the other fields are already filled in by now.
        caps->ulFormatLength = count * sizeof(FOURCC);
        return DIVE_ERR_INSUFFICIENT_LENGTH;
    }
    std::memcpy(caps->pFormatData, kImageEncodings, sizeof(kImageEncodings));
    caps->ulFormatLength = count * sizeof(FOURCC);
    return DIVE_SUCCESS;
}

// Succeeds even when no window can be bound; the instance then waits for DiveSetupBlitter to name
// one. Both outputs are cleared first, so a call failing for lack of a screen leaves null in them.
ULONG DiveOpen(HDIVE *instance, BOOL nonScreenInstance, void **frameBuffer) {
    if (!instance) return DIVE_ERR_INVALID_ARGUMENT;
    *instance = nullptr;
    if (frameBuffer) *frameBuffer = nullptr;
    State &s = state();
    std::lock_guard lock(s.mutex);
    if (s.depth == 0) return DIVE_ERR_NO_SCREEN;
    uint64_t id = s.nextHandle++;
    Instance &created = s.instances[id];
    if (!nonScreenInstance) {
        auto it = s.windows.find(s.lastPsWindow);
        if (it != s.windows.end()) {
            created.window = it->first;
            // Points straight into the window's pixel store, so it is valid only as long as that
            // store exists and is not reallocated.
            if (frameBuffer) *frameBuffer = it->second.pixels.data();
        }
    }
    *instance = toHandle<HDIVE>(id);
    return DIVE_SUCCESS;
}

// Records the caller's memory without copying it: the image must stay alive, and each blit reads
// what it holds at that moment.
ULONG DiveAllocImageBuffer(HDIVE instance, ULONG *bufferNumber, FOURCC colorEncoding, ULONG width,
                           ULONG height, ULONG lineBytes, BYTE *image) {
    State &s = state();
    std::lock_guard lock(s.mutex);
    Instance *inst = findInstance(s, instance);
    if (!inst) return DIVE_ERR_INVALID_INSTANCE;
    if (!bufferNumber || !image || !isImageEncoding(colorEncoding))
        return DIVE_ERR_INVALID_ARGUMENT;
    if (width == 0 || height == 0 || width > kMaxWindowSide || height > kMaxWindowSide)
        return DIVE_ERR_INVALID_ARGUMENT;
    // The shortest line that holds a row: 640 pixels of FOURCC_R565 need 1280 bytes, so 1279 is
    // refused, and so is 0.
    uint64_t minLine = static_cast<uint64_t>(width) * pixelcodec::bytesPerPixel(colorEncoding);
    if (lineBytes < minLine) return DIVE_ERR_INVALID_ARGUMENT;
    ULONG number = inst->nextBuffer++;
    inst->buffers[number] = ImageBuffer{colorEncoding, static_cast<int>(width),
                                        static_cast<int>(height), lineBytes, image};
    *bufferNumber = number;
    return DIVE_SUCCESS;
}

ULONG DiveFreeImageBuffer(HDIVE instance, ULONG bufferNumber) {
    State &s = state();
    std::lock_guard lock(s.mutex);
    Instance *inst = findInstance(s, instance);
    if (!inst) return DIVE_ERR_INVALID_INSTANCE;
    return inst->buffers.erase(bufferNumber) ? DIVE_SUCCESS : DIVE_ERR_INVALID_BUFFER;
}

// Everything is checked before the instance changes, so a refused call leaves the previous setup
// in force. A null setup turns the blitter off until the next successful call.
ULONG DiveSetupBlitter(HDIVE instance, SETUP_BLITTER *setup) {
    State &s = state();
    std::lock_guard lock(s.mutex);
    Instance *inst = findInstance(s, instance);
    if (!inst) return DIVE_ERR_INVALID_INSTANCE;
    if (!setup) {
        inst->blitterActive = false;
        return DIVE_SUCCESS;
    }
    uint64_t target = 0;
    // The target is read only if the caller's structure is long enough to contain it; with a
    // shorter one, or a null target, the instance keeps its window.
    if (setup->ulStructLen >= sizeof(SETUP_BLITTER) && setup->hwndTarget) {
        target = fromHandle(setup->hwndTarget);
        if (!s.windows.count(target)) return DIVE_ERR_INVALID_ARGUMENT;
    }
    // DIVE_FULLY_VISIBLE is a marker in the count field, so it is told apart before the count is
    // tested against the limit. A real count of 0 is accepted and makes later blits draw nothing.
    bool fully = setup->ulNumDstRects == DIVE_FULLY_VISIBLE;
    if (!fully && setup->ulNumDstRects > kMaxVisibleRects) return DIVE_ERR_INVALID_ARGUMENT;
    if (!fully && setup->ulNumDstRects > 0 && !setup->pVisDstRects)
        return DIVE_ERR_INVALID_ARGUMENT;
    if (target) inst->window = target;
    inst->fullyVisible = fully;
    if (fully)
        inst->visibleRects.clear();
    else
        inst->visibleRects.assign(setup->pVisDstRects, setup->pVisDstRects + setup->ulNumDstRects);
    inst->blitterActive = true;
    return DIVE_SUCCESS;
}

ULONG DiveBlitImage(HDIVE instance, ULONG sourceBuffer, ULONG destinationBuffer) {
    State &s = state();
    std::lock_guard lock(s.mutex);
    Instance *inst = findInstance(s, instance);
    if (!inst) return DIVE_ERR_INVALID_INSTANCE;
    if (destinationBuffer != DIVE_BUFFER_SCREEN) return DIVE_ERR_INVALID_BUFFER;
    auto buffer = inst->buffers.find(sourceBuffer);
    if (buffer == inst->buffers.end()) return DIVE_ERR_INVALID_BUFFER;
    // A new instance starts active and fully visible, so this fails only after a null setup, not
    // for want of a first one.
    if (!inst->blitterActive) return DIVE_ERR_BLITTER_NOT_SETUP;
    auto found = s.windows.find(inst->window);
    // An unbound instance holds 0, which no window has because handles count up from 0x100, so it
    // ends here too.
    if (found == s.windows.end()) return DIVE_ERR_NO_SCREEN;
    Window &window = found->second;
    const ImageBuffer &image = buffer->second;
    pixelcodec::RowConverter convert = pixelcodec::converter(image.encoding, window.encoding);
    if (!convert) return DIVE_ERR_INVALID_ARGUMENT;
    // The image is aligned to the window's top left corner; whatever is larger gets cut off on the
    // right and at the bottom.
    int w = std::min(image.width, window.width);
    int h = std::min(image.height, window.height);
    if (inst->fullyVisible) {
        blitRect(image, window, convert, 0, 0, w, h);
    } else {
        for (const RECTL &r : inst->visibleRects) {
            // Rectangles count rows from the bottom of the window; rows of the image count
            // from the top.
            int64_t x0 = std::max<int64_t>(r.xLeft, 0);
            int64_t x1 = std::min<int64_t>(r.xRight, w);
            // The top edge becomes the first row. In a window 200 high, a rectangle from yBottom
            // 150 to yTop 190 covers rows 10 up to but not including 50; an image 30 high cuts
            // that to 10 to 30. The 64-bit arithmetic keeps extreme coordinates from overflowing.
            int64_t y0 = std::max<int64_t>(int64_t{window.height} - r.yTop, 0);
            int64_t y1 = std::min<int64_t>(int64_t{window.height} - r.yBottom, h);
            if (x0 < x1 && y0 < y1)
                blitRect(image, window, convert, static_cast<int>(x0), static_cast<int>(y0),
                         static_cast<int>(x1), static_cast<int>(y1));
        }
    }
    // Counts the call, even when clipping left nothing to draw.
    ++window.blitCount;
    markChanged(s, found->first);
    return DIVE_SUCCESS;
}

// Drops the instance with its buffer records; the image memory remains the caller's.
ULONG DiveClose(HDIVE instance) {
    State &s = state();
    std::lock_guard lock(s.mutex);
    return s.instances.erase(fromHandle(instance)) ? DIVE_SUCCESS : DIVE_ERR_INVALID_INSTANCE;
}

HPS WinGetPS(HWND window) {
    State &s = state();
    std::lock_guard lock(s.mutex);
    // The window is looked up first, so an unknown handle does not use up a simulated failure.
    if (!findWindow(s, window) || failureDue(s, 0)) return nullptr;
    uint64_t id = s.nextHandle++;
    s.presentationSpaces[id].window = fromHandle(window);
    // DiveOpen binds to this window, so the latest WinGetPS before it decides where a new instance
    // draws.
    s.lastPsWindow = fromHandle(window);
    return toHandle<HPS>(id);
}

BOOL WinReleasePS(HPS ps) {
    State &s = state();
    std::lock_guard lock(s.mutex);
    uint64_t id = fromHandle(ps);
    auto it = s.presentationSpaces.find(id);
    // A space that is marked as painting cannot be released here.
    if (it == s.presentationSpaces.end() || it->second.painting) return FALSE;
    std::erase_if(s.regions, [id](const auto &entry) { return entry.second.ps == id; });
    s.presentationSpaces.erase(it);
    return TRUE;
}

BOOL WinQueryWindowRect(HWND window, RECTL *rect) {
    if (!rect) return FALSE;
    State &s = state();
    std::lock_guard lock(s.mutex);
    if (window == HWND_DESKTOP) {
        *rect = RECTL{0, 0, static_cast<LONG>(kScreenWidth), static_cast<LONG>(kScreenHeight)};
        return TRUE;
    }
    Window *w = findWindow(s, window);
    if (!w) return FALSE;
    *rect = RECTL{0, 0, w->width, w->height};
    return TRUE;
}

HPOINTER WinQuerySysPointer(HWND desktop, LONG id, BOOL) {
    if (desktop != HWND_DESKTOP || id < 1 || id > kMaxSysPointer) return nullptr;
    return toHandle<HPOINTER>(kPointerBase + static_cast<uintptr_t>(id));
}

BOOL WinSetPointer(HWND window, HPOINTER pointer) {
    State &s = state();
    std::lock_guard lock(s.mutex);
    // Accepted for the desktop, but nothing is stored.
    if (window == HWND_DESKTOP) return TRUE;
    Window *w = findWindow(s, window);
    if (!w) return FALSE;
    w->pointer = pointer;
    return TRUE;
}

HAB WinQueryAnchorBlock(HWND window) {
    State &s = state();
    std::lock_guard lock(s.mutex);
    if (window != HWND_DESKTOP && !findWindow(s, window)) return nullptr;
    return toHandle<HAB>(kAnchor);
}

ULONG WinGetCurrentTime(HAB) {
    State &s = state();
    std::lock_guard lock(s.mutex);
    return currentTime(s);
}

LONG GpiQueryColorIndex(HPS ps, ULONG, LONG rgb) {
    State &s = state();
    std::lock_guard lock(s.mutex);
    // Colours are packed as 0xRRGGBB, so anything above 0xFFFFFF is refused. 0x3366CC splits into
    // 0x33, 0x66 and 0xCC, each cast dropping the higher bits.
    if (!s.presentationSpaces.count(fromHandle(ps)) || rgb < 0 || rgb > 0xFFFFFF) return -1;
    pixelcodec::Rgb c{static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8),
                      static_cast<uint8_t>(rgb)};
    return pixelcodec::paletteIndex(c);
}

LONG GpiQueryRGBColor(HPS ps, ULONG, LONG index) {
    State &s = state();
    std::lock_guard lock(s.mutex);
    if (!s.presentationSpaces.count(fromHandle(ps)) || index < 0 || index > 255) return -1;
    pixelcodec::Rgb c = pixelcodec::paletteColor(static_cast<uint8_t>(index));
    // Packs the palette entry in the layout GpiQueryColorIndex takes, so the result is never
    // negative and -1 can only mean an error.
    return c.r << 16 | c.g << 8 | c.b;
}
}
