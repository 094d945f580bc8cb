// The window services of pmwin.h over the shared screen model: the window tree, user words and
// procedures, the message queue, painting, visible regions and their notification, and the model
// transform of presentation spaces.
//
// Window procedures are never called with the model's mutex held: a procedure may call any
// service. A layout change is therefore made in three steps: tried on a copy of the layout to
// learn whose visible regions it changes, WM_VRNDISABLED sent to those, the change made, and
// WM_VRNENABLED sent.
#include <algorithm>
#include <cstring>
#include <functional>

#include "pixelcodec.h"
#include "pmwin.h"
#include "virtualscreen.h"

namespace vscreen {

// Climbs the parent links to the node whose parent is 0, which marks a top-level window. An
// unknown id gives 0, so 0 also serves as "no window".
uint64_t topLevelOf(const Layout &layout, uint64_t id) {
    for (;;) {
        auto it = layout.find(id);
        if (it == layout.end()) return 0;
        if (!it->second.parent) return id;
        id = it->second.parent;
    }
}

// Adds up the offsets on the way to the top-level window but leaves out that window's own
// position, which is on the desktop. A window at (10, 20) inside a child at (5, 5) gives (15, 25),
// wherever the top-level window is.
POINTL originInTop(const Layout &layout, uint64_t id) {
    POINTL origin{0, 0};
    for (auto it = layout.find(id); it != layout.end() && it->second.parent;
         it = layout.find(it->second.parent)) {
        origin.x += it->second.x;
        origin.y += it->second.y;
    }
    return origin;
}

namespace {

// The id must be in the layout, as at() throws otherwise. The right and top edges are exclusive.
RECTL rectInTop(const Layout &layout, uint64_t id) {
    const Node &n = layout.at(id);
    POINTL o = originInTop(layout, id);
    return RECTL{o.x, o.y, o.x + n.width, o.y + n.height};
}

// A window counts as shown when it and all its ancestors have the flag; one hidden ancestor hides
// the whole subtree.
bool shownChain(const Layout &layout, uint64_t id) {
    for (auto it = layout.find(id); it != layout.end(); it = layout.find(it->second.parent)) {
        if (!it->second.shown) return false;
        if (!it->second.parent) return true;
    }
    return false;
}

}  // namespace

// The part of a window that nothing hides, in its top-level window's coordinates: its rectangle
// cut to each ancestor's, less its shown children and less the shown windows stacked above it or
// above one of its ancestors. A 100 by 100 window with a 20 by 20 child inside keeps 9600 pixels.
// Since children are taken out of their parent, no pixel belongs to two windows of a tree.
region::Rects visibleInTop(const Layout &layout, uint64_t id) {
    if (!shownChain(layout, id)) return {};
    RECTL clip = rectInTop(layout, id);
    region::Rects covering;
    for (uint64_t child : layout.at(id).children)
        if (layout.at(child).shown) covering.push_back(rectInTop(layout, child));
    for (uint64_t n = id; layout.at(n).parent; n = layout.at(n).parent) {
        uint64_t parent = layout.at(n).parent;
        clip = region::intersection(clip, rectInTop(layout, parent));
        const std::vector<uint64_t> &siblings = layout.at(parent).children;
        // Children are listed from bottom to top, so the siblings after this one lie above it.
        auto above = std::find(siblings.begin(), siblings.end(), n);
        if (above != siblings.end()) ++above;
        for (; above != siblings.end(); ++above)
            if (layout.at(*above).shown) covering.push_back(rectInTop(layout, *above));
    }
    // Leaves early for a window that lies wholly outside an ancestor.
    if (region::isEmpty(clip)) return {};
    // Most windows of a page cover nothing of this one; only those that do take part.
    std::erase_if(covering,
                  [&](const RECTL &r) { return region::isEmpty(region::intersection(r, clip)); });
    return region::subtract({clip}, covering);
}

void markChanged(State &s, uint64_t id) {
    // The flag is kept on the top-level window because compose builds the picture of a whole tree.
    // An id that is no longer in the layout leads to 0, which finds no window, and nothing is
    // marked.
    auto it = s.windows.find(topLevelOf(s.layout, id));
    if (it != s.windows.end()) it->second.dirty = true;
}

// Draws a top-level window and its descendants into one buffer, which must hold the window's
// height in rows of pitch bytes. Visible regions do not overlap, so the order in which windows are
// taken does not matter and each pixel is copied at most once.
bool compose(State &s, uint64_t top, FOURCC encoding, BYTE *out, size_t pitch) {
    auto topNode = s.layout.find(top);
    if (topNode == s.layout.end() || topNode->second.parent) return false;
    int height = topNode->second.height;
    int outBytes = pixelcodec::bytesPerPixel(encoding);
    // Cleared first because a window whose encoding has no converter is skipped below, and its
    // area would otherwise keep what the buffer held before.
    for (int y = 0; y < height; ++y)
        std::memset(out + static_cast<size_t>(y) * pitch, 0,
                    static_cast<size_t>(topNode->second.width) * outBytes);
    std::vector<uint64_t> pending{top};
    while (!pending.empty()) {
        uint64_t id = pending.back();
        pending.pop_back();
        const Node &node = s.layout.at(id);
        pending.insert(pending.end(), node.children.begin(), node.children.end());
        const Window &w = s.windows.at(id);
        pixelcodec::RowConverter convert = pixelcodec::converter(w.encoding, encoding);
        if (!convert) continue;
        int inBytes = pixelcodec::bytesPerPixel(w.encoding);
        POINTL o = originInTop(s.layout, id);
        for (const RECTL &r : visibleInTop(s.layout, id)) {
            // Rows count down from the top of each window; y counts up from its bottom.
            for (LONG y = r.yBottom; y < r.yTop; ++y) {
                // In a top-level window 100 high, y = 0 is the last row, 99. For a child 30 high
                // whose origin is at y = 20, the same formula on y - 20 makes y = 20 its row 29.
                size_t outRow = static_cast<size_t>(height - 1 - y);
                size_t inRow = static_cast<size_t>(w.height - 1 - (y - o.y));
                convert(w.pixels.data() + inRow * w.rowBytes +
                            static_cast<size_t>(r.xLeft - o.x) * inBytes,
                        out + outRow * pitch + static_cast<size_t>(r.xLeft) * outBytes,
                        r.xRight - r.xLeft);
            }
        }
    }
    return true;
}

// Finds the deepest shown window under a point given in the top-level window's coordinates, or 0
// when the point is outside. It goes down one level at a time and enters a child only from a
// parent that holds the point, so a child's part beyond its parent's edge is not hit.
uint64_t windowAt(const Layout &layout, uint64_t top, LONG x, LONG y) {
    auto inside = [&](uint64_t id) {
        RECTL r = rectInTop(layout, id);
        return layout.at(id).shown && x >= r.xLeft && x < r.xRight && y >= r.yBottom && y < r.yTop;
    };
    if (!layout.count(top) || !inside(top)) return 0;
    uint64_t found = top;
    for (bool deeper = true; deeper;) {
        deeper = false;
        const std::vector<uint64_t> &children = layout.at(found).children;
        // Walks from the topmost child down, so where siblings overlap the upper one wins.
        for (auto child = children.rbegin(); child != children.rend(); ++child) {
            if (inside(*child)) {
                found = *child;
                deeper = true;
                break;
            }
        }
    }
    return found;
}

}  // namespace vscreen

using namespace vscreen;

namespace {

// How long WinGetMsg lets the desktop back end wait for events at a time.
constexpr int kPumpWaitMs = 50;
// Rectangles a region may be made of by GpiCreateRegion.
constexpr LONG kMaxRegionRects = 1 << 16;

HWND handleOf(uint64_t id) {
    return toHandle<HWND>(id);
}

region::Rects visibleLocal(const Layout &layout, uint64_t id) {
    // Moves the region so that the window's own bottom-left corner is (0, 0), the system in which
    // WinFillRect and the update areas work.
    POINTL o = originInTop(layout, id);
    return region::translated(visibleInTop(layout, id), -o.x, -o.y);
}

// Where the window can be seen on the desktop: a change of it is a change of the visible region
// (the window moved, or its top-level window did, or something covers more or less of it).
region::Rects visibleOnDesktop(const Layout &layout, uint64_t id) {
    const Node &top = layout.at(topLevelOf(layout, id));
    return region::translated(visibleInTop(layout, id), top.x, top.y);
}

bool validSize(LONG cx, LONG cy) {
    // The product is taken in 64 bits, so two large sides cannot overflow before the limit on
    // pixels is checked.
    return cx >= 0 && cy >= 0 && cx <= kMaxWindowSide && cy <= kMaxWindowSide &&
           int64_t{cx} * cy <= kMaxWindowPixels;
}

bool validPosition(LONG x, LONG y) {
    return x >= -kMaxPosition && x <= kMaxPosition && y >= -kMaxPosition && y <= kMaxPosition;
}

// Keeps what the old and new store share at the top-left corner.
void resizeStore(Window &w, int width, int height) {
    // The new store starts out zeroed, so a window that grows has zero bytes in its new columns
    // and rows. Stored rows run from the top down, which is why the shared corner is the top-left
    // one although y counts from the bottom.
    int bytes = pixelcodec::bytesPerPixel(w.encoding);
    int rowBytes = width * bytes;
    std::vector<BYTE> pixels(static_cast<size_t>(rowBytes) * height, 0);
    int rows = std::min(height, w.height);
    size_t copy = static_cast<size_t>(std::min(rowBytes, w.rowBytes));
    for (int y = 0; y < rows; ++y)
        std::memcpy(pixels.data() + static_cast<size_t>(y) * rowBytes,
                    w.pixels.data() + static_cast<size_t>(y) * w.rowBytes, copy);
    w.pixels = std::move(pixels);
    w.width = width;
    w.height = height;
    w.rowBytes = rowBytes;
}

// Wakes whoever waits for messages; call after unlocking.
struct Waker {
    void (*wake)() = nullptr;
    void operator()() const {
        if (wake) wake();
    }
};

// Call with the mutex held, after any change that may give a waiting thread a message. Threads on
// the condition variable are woken here; the pump thread waits inside the pump instead, so it
// needs the returned Waker, unless it is the caller itself.
Waker queueChanged(State &s) {
    s.queueChanged.notify_all();
    Waker w;
    if (s.wakePump && std::this_thread::get_id() != s.pumpThread) w.wake = s.wakePump;
    return w;
}

// Copies of a window's node before and after a change, so that its messages can be sent once the
// mutex is released, when the layout may have moved on.
struct SizeNote {
    uint64_t id;
    Node before;
    Node after;
};

// Makes a layout change (see the top of the file). `apply` must give the same answer each time
// it runs on the same layout; false refuses the change.
bool changeLayout(const std::function<bool(Layout &)> &apply) {
    State &s = state();
    std::vector<uint64_t> warned;
    {
        std::lock_guard lock(s.mutex);
        // The trial runs on a copy, so a change refused here has touched nothing and no window has
        // been told of it.
        Layout next = s.layout;
        if (!apply(next)) return false;
        // Each window that asked for notification is compared, not just those being moved, since a
        // change in one place can cover or uncover another. Windows the change removes are not
        // warned.
        for (auto &[id, w] : s.windows)
            if (w.notify && next.count(id) &&
                !region::sameArea(visibleOnDesktop(next, id), w.lastOnDesktop))
                warned.push_back(id);
    }
    for (uint64_t id : warned) WinSendMsg(handleOf(id), WM_VRNDISABLED, MPVOID, MPVOID);

    std::vector<uint64_t> late, enabled;
    std::vector<SizeNote> notes;
    Waker wake;
    bool made = false;
    {
        std::lock_guard lock(s.mutex);
        Layout before = s.layout;
        // Applied anew to the present layout and not taken from the trial copy: the mutex was free
        // while the procedures ran, and they or other threads may have changed the layout. The
        // answer can therefore differ from the trial's.
        made = apply(s.layout);
        if (made) {
            std::vector<uint64_t> gone;
            for (auto &[id, w] : s.windows)
                if (!s.layout.count(id)) gone.push_back(id);
            // The ids were gathered first, so that forgetWindow does not run inside the walk over
            // the windows.
            for (uint64_t id : gone) {
                auto old = before.find(id);
                if (old != before.end() && old->second.parent && s.layout.count(old->second.parent))
                    markChanged(s, old->second.parent);
                forgetWindow(s, id);
            }
            for (auto &[id, node] : s.layout) {
                Window &w = s.windows.at(id);
                // The pixel store follows the node's size here, before the visible region is used;
                // compose and WinFillRect index the store by that region.
                if (node.width != w.width || node.height != w.height)
                    resizeStore(w, node.width, node.height);
                auto old = before.find(id);
                if (old != before.end() &&
                    (old->second.width != node.width || old->second.height != node.height ||
                     old->second.x != node.x || old->second.y != node.y ||
                     old->second.shown != node.shown))
                    notes.push_back(SizeNote{id, old->second, node});
                region::Rects inTop = visibleInTop(s.layout, id);
                POINTL o = originInTop(s.layout, id);
                const Node &top = s.layout.at(topLevelOf(s.layout, id));
                region::Rects visible = region::translated(inTop, -o.x, -o.y);
                // What can be seen now and could not before has to be painted. Uncovering the left
                // 40 columns of a window adds x from 0 to 40; moving a window that stays fully
                // visible adds nothing, as local coordinates do not change. The update area is a
                // single rectangle, so it may take in more than was exposed.
                RECTL exposed = region::bounds(region::subtract(visible, w.lastVisible));
                w.update = region::unite(w.update, exposed);
                w.lastVisible = std::move(visible);
                region::Rects onDesktop = region::translated(std::move(inTop), top.x, top.y);
                if (!region::sameArea(onDesktop, w.lastOnDesktop)) {
                    // The trial did not foresee a change for this window, so it got no
                    // WM_VRNDISABLED yet; it is sent below, just ahead of its WM_VRNENABLED.
                    if (w.notify && std::find(warned.begin(), warned.end(), id) == warned.end())
                        late.push_back(id);
                    w.lastOnDesktop = std::move(onDesktop);
                }
                if (!node.parent) w.dirty = true;
            }
        }
        // Done even when the second run refused the change: a warned window that still exists must
        // get its WM_VRNENABLED, or it would go on waiting for it.
        for (uint64_t id : warned)
            if (s.windows.count(id)) enabled.push_back(id);
        enabled.insert(enabled.end(), late.begin(), late.end());
        wake = queueChanged(s);
    }
    wake();
    // A change that another thread made in between: still a pair, if a late one.
    for (uint64_t id : late) WinSendMsg(handleOf(id), WM_VRNDISABLED, MPVOID, MPVOID);
    for (uint64_t id : enabled) WinSendMsg(handleOf(id), WM_VRNENABLED, MPVOID, MPVOID);
    // Sent last, from the saved copies, when the layout is in place and the visible regions have
    // been announced as valid again.
    for (const SizeNote &n : notes) {
        HWND h = handleOf(n.id);
        if (n.before.width != n.after.width || n.before.height != n.after.height)
            WinSendMsg(h, WM_SIZE, MPFROM2SHORT(n.before.width, n.before.height),
                       MPFROM2SHORT(n.after.width, n.after.height));
        if (n.before.x != n.after.x || n.before.y != n.after.y)
            WinSendMsg(h, WM_MOVE, MPVOID, MPVOID);
        if (n.before.shown != n.after.shown)
            WinSendMsg(h, WM_SHOW, MPFROMLONG(n.after.shown ? TRUE : FALSE), MPVOID);
    }
    return made;
}

// Places `id` among its parent's children just below `behind` (HWND_TOP / NULL: on top;
// HWND_BOTTOM: at the bottom). False when `behind` is no sibling.
bool restack(Layout &layout, uint64_t id, HWND behind) {
    // The window must have a parent, as at() throws for a top-level one.
    std::vector<uint64_t> &siblings = layout.at(layout.at(id).parent).children;
    // Worked out on a copy, so a refusal leaves the stacking as it was. With A, B, C from bottom
    // to top, placing A behind C gives B, A, C. Naming the window itself as behind is refused,
    // because it has already been taken out of the list.
    std::vector<uint64_t> order = siblings;
    std::erase(order, id);
    auto at = order.end();
    if (behind == HWND_BOTTOM) {
        at = order.begin();
    } else if (behind && behind != HWND_TOP) {
        at = std::find(order.begin(), order.end(), fromHandle(behind));
        if (at == order.end()) return false;
    }
    order.insert(at, id);
    siblings = std::move(order);
    return true;
}

// A null filter takes messages of all windows, and otherwise the handle must be the same one;
// messages of its children do not match. A range of 0 to 0 means all messages.
bool matches(const QMSG &m, HWND filter, ULONG first, ULONG last) {
    if (filter && m.hwnd != filter) return false;
    if (first == 0 && last == 0) return true;
    return m.msg >= first && m.msg <= last;
}

// With the mutex held: the next message for the filter, taken out of the queue with `remove`.
// WM_PAINT comes last, for a shown window with an area to paint, and stays until it is painted.
bool nextMessage(State &s, QMSG *out, HWND filter, ULONG first, ULONG last, bool remove) {
    for (auto it = s.queue.begin(); it != s.queue.end(); ++it) {
        if (!matches(*it, filter, first, last)) continue;
        *out = *it;
        if (remove) s.queue.erase(it);
        return true;
    }
    // WM_PAINT is never stored in the queue but made up from the update areas, so several
    // invalidations give one message. Taking it changes nothing; it comes again until
    // WinBeginPaint empties the area.
    QMSG paint{};
    paint.msg = WM_PAINT;
    for (auto &[id, w] : s.windows) {
        // A hidden window keeps its update area, and the message comes once it is shown.
        if (region::isEmpty(w.update) || !shownChain(s.layout, id)) continue;
        paint.hwnd = handleOf(id);
        if (!matches(paint, filter, first, last)) continue;
        paint.time = currentTime(s);
        *out = paint;
        return true;
    }
    return false;
}

// Holds the mutex just long enough to read the pointer, so that WinSendMsg can call the procedure
// without it.
PFNWP procedureOf(HWND window) {
    State &s = state();
    std::lock_guard lock(s.mutex);
    Window *w = findWindow(s, window);
    return w ? w->procedure : nullptr;
}

// RGB values of the colour indices of WinFillRect, from CLR_WHITE (-2) to CLR_PALEGRAY (15).
constexpr LONG kColours[] = {0xFFFFFF, 0x000000, 0xFFFFFF, 0x0000FF, 0xFF0000, 0xFF00FF,
                             0x00FF00, 0x00FFFF, 0xFFFF00, 0x000000, 0x808080, 0x000080,
                             0x800000, 0x800080, 0x008000, 0x008080, 0x808000, 0xCCCCCC};

// Puts the elements in a fixed order, row by row, so that the transform calls can treat the first
// count of them as an array. fromArray must use the same order.
void toArray(const MATRIXLF &m, LONG *out) {
    const LONG values[9] = {m.fxM11, m.fxM12, m.lM13, m.fxM21, m.fxM22,
                            m.lM23,  m.lM31,  m.lM32, m.lM33};
    std::memcpy(out, values, sizeof(values));
}

MATRIXLF fromArray(const LONG *v) {
    return MATRIXLF{v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]};
}

// Keeps an overflowing element at the end of the 32-bit range; a plain cast could turn a huge
// scale into one of the opposite sign.
LONG clampToLong(int64_t v) {
    return static_cast<LONG>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// The transform that applies a, then b.
MATRIXLF product(const MATRIXLF &a, const MATRIXLF &b) {
    auto mul = [](int64_t p, int64_t q) { return p * q; };
    MATRIXLF c{};
    // The four scale and rotation elements are fixed point with 65536 as 1.0, so a product carries
    // the factor twice and the shift takes one out. A scale of 2 and one of a half: 131072 * 32768
    // >> 16 = 65536, which is 1.0.
    c.fxM11 = clampToLong((mul(a.fxM11, b.fxM11) + mul(a.fxM12, b.fxM21)) >> 16);
    c.fxM12 = clampToLong((mul(a.fxM11, b.fxM12) + mul(a.fxM12, b.fxM22)) >> 16);
    c.fxM21 = clampToLong((mul(a.fxM21, b.fxM11) + mul(a.fxM22, b.fxM21)) >> 16);
    c.fxM22 = clampToLong((mul(a.fxM21, b.fxM12) + mul(a.fxM22, b.fxM22)) >> 16);
    // The translation of a passes through the matrix of b, and b's own is then added. Translations
    // are whole units, so after the shift both terms are in the same scale. A move by 10 followed
    // by doubling becomes a move by 20.
    c.lM31 = clampToLong(((mul(a.lM31, b.fxM11) + mul(a.lM32, b.fxM21)) >> 16) + b.lM31);
    c.lM32 = clampToLong(((mul(a.lM31, b.fxM12) + mul(a.lM32, b.fxM22)) >> 16) + b.lM32);
    c.lM33 = 1;
    return c;
}

}  // namespace

extern "C" {

HAB WinInitialize(ULONG) {
    return WinQueryAnchorBlock(HWND_DESKTOP);
}

BOOL WinTerminate(HAB) {
    return TRUE;
}

// The one queue of the process has a fixed handle.
HMQ WinCreateMsgQueue(HAB, LONG) {
    return toHandle<HMQ>(0x7E000002u);
}

// Just checks the handle: messages still queued stay where they are.
BOOL WinDestroyMsgQueue(HMQ queue) {
    return fromHandle(queue) == 0x7E000002u ? TRUE : FALSE;
}

// Queues a message and returns without waiting for it to be handled. A null window is accepted and
// makes a message that belongs to none, which WinDispatchMsg later ignores.
BOOL WinPostMsg(HWND window, ULONG message, MPARAM param1, MPARAM param2) {
    State &s = state();
    Waker wake;
    {
        std::lock_guard lock(s.mutex);
        if (window && !findWindow(s, window)) return FALSE;
        QMSG m{window, message, param1, param2, currentTime(s), POINTL{0, 0}, 0};
        // Mouse moves in a row for one window shrink to the newest, so a slow reader does not fill
        // the queue with them. Just the last entry is looked at, so a move never overtakes a click
        // posted after it, and a replacement works even when the queue is full.
        if (message == WM_MOUSEMOVE && !s.queue.empty() && s.queue.back().msg == WM_MOUSEMOVE &&
            s.queue.back().hwnd == window) {
            s.queue.back() = m;
        } else {
            if (s.queue.size() >= kQueueLimit) return FALSE;
            s.queue.push_back(m);
        }
        wake = queueChanged(s);
    }
    wake();
    return TRUE;
}

// Calls the procedure directly on the calling thread, past the queue, and gives back its result. A
// window that is unknown or has no procedure gives a null result. Do not call it with the model's
// mutex held, since procedureOf locks it.
MRESULT WinSendMsg(HWND window, ULONG message, MPARAM param1, MPARAM param2) {
    PFNWP procedure = procedureOf(window);
    return procedure ? procedure(window, message, param1, param2) : nullptr;
}

BOOL WinGetMsg(HAB, QMSG *message, HWND filter, ULONG first, ULONG last) {
    if (!message) return FALSE;
    State &s = state();
    std::unique_lock lock(s.mutex);
    for (;;) {
        // WM_QUIT is taken out and handed over like the others, but the FALSE ends the caller's
        // message loop.
        if (nextMessage(s, message, filter, first, last, true)) return message->msg != WM_QUIT;
        if (s.pump && std::this_thread::get_id() == s.pumpThread) {
            int (*pump)(int) = s.pump;
            // The pump runs unlocked, because the events it brings in are posted through services
            // that take the mutex. The function pointer was copied while the mutex was still held.
            lock.unlock();
            pump(kPumpWaitMs);
            lock.lock();
        } else {
            // Being woken does not mean that there is a message for this filter, so the loop looks
            // again each time.
            s.queueChanged.wait(lock);
        }
    }
}

BOOL WinPeekMsg(HAB, QMSG *message, HWND filter, ULONG first, ULONG last, ULONG options) {
    if (!message) return FALSE;
    State &s = state();
    std::unique_lock lock(s.mutex);
    bool remove = (options & PM_REMOVE) != 0;
    if (nextMessage(s, message, filter, first, last, remove)) return TRUE;
    // Events can be brought in just on the pump's own thread; elsewhere the queue as it stands is
    // the answer.
    if (!s.pump || std::this_thread::get_id() != s.pumpThread) return FALSE;
    int (*pump)(int) = s.pump;
    lock.unlock();
    // A wait of 0 keeps this call from blocking. The second look then finds what the pump has just
    // posted.
    pump(0);
    lock.lock();
    return nextMessage(s, message, filter, first, last, remove) ? TRUE : FALSE;
}

MRESULT WinDispatchMsg(HAB, const QMSG *message) {
    if (!message || !message->hwnd) return nullptr;
    return WinSendMsg(message->hwnd, message->msg, message->mp1, message->mp2);
}

// Makes child windows: a desktop parent is refused. The class name, title, owner, id and data
// arguments are not used, and the window gets its procedure later through WinSubclassWindow.
HWND WinCreateWindow(HWND parent, const char *, const char *, ULONG style, LONG x, LONG y, LONG cx,
                     LONG cy, HWND, HWND behind, ULONG, void *, void *) {
    if (!validSize(cx, cy) || !validPosition(x, y)) return nullptr;
    State &s = state();
    HWND created = nullptr;
    {
        std::lock_guard lock(s.mutex);
        if (parent == HWND_DESKTOP || !findWindow(s, parent)) return nullptr;
        created = createWindow(s, cx, cy);
        if (!created) return nullptr;
        uint64_t id = fromHandle(created);
        Window &w = s.windows.at(id);
        // The window starts with nothing visible and nothing to paint. When it is first shown,
        // changeLayout finds its whole visible region newly exposed and asks for it to be painted.
        w.update = RECTL{0, 0, 0, 0};
        w.lastVisible.clear();
        Node &node = s.layout.at(id);
        node.parent = fromHandle(parent);
        node.x = x;
        node.y = y;
        node.shown = false;  // shown below, through the notifying path
        s.layout.at(node.parent).children.push_back(id);
        // A behind that is no sibling does not fail the call; the window goes on top.
        if (!restack(s.layout, id, behind)) restack(s.layout, id, HWND_TOP);
    }
    // Sent after the mutex is released and before the window is shown; the result does not stop
    // the creation.
    WinSendMsg(created, WM_CREATE, MPVOID, MPVOID);
    if (style & WS_VISIBLE) WinShowWindow(created, TRUE);
    return created;
}

BOOL WinDestroyWindow(HWND window) {
    State &s = state();
    // The ids are listed first and the messages sent afterwards, unlocked, while the windows still
    // exist and can be queried by their procedures.
    std::vector<uint64_t> doomed;  // children before parents
    {
        std::lock_guard lock(s.mutex);
        uint64_t id = fromHandle(window);
        if (!s.layout.count(id)) return FALSE;
        std::vector<uint64_t> pending{id};
        while (!pending.empty()) {
            uint64_t next = pending.back();
            pending.pop_back();
            doomed.push_back(next);
            const std::vector<uint64_t> &children = s.layout.at(next).children;
            pending.insert(pending.end(), children.begin(), children.end());
        }
        // The walk lists a window before its descendants, so the reverse puts children first: for
        // window 1 with children 2 and 3 it goes 1, 3, 2 and becomes 2, 3, 1.
        std::reverse(doomed.begin(), doomed.end());
    }
    for (uint64_t id : doomed) WinSendMsg(handleOf(id), WM_DESTROY, MPVOID, MPVOID);
    uint64_t id = fromHandle(window);
    // The subtree is walked afresh, since a procedure may have changed it while handling
    // WM_DESTROY. If the window is already gone by then, the change is refused and the call still
    // answers TRUE.
    changeLayout([id](Layout &layout) {
        auto it = layout.find(id);
        if (it == layout.end()) return false;
        // The parent's list must lose the id together with the node, because visibleInTop looks up
        // each listed child with at(), which throws for a missing one.
        if (it->second.parent) std::erase(layout.at(it->second.parent).children, id);
        std::vector<uint64_t> pending{id};
        while (!pending.empty()) {
            uint64_t next = pending.back();
            pending.pop_back();
            auto found = layout.find(next);
            if (found == layout.end()) continue;
            pending.insert(pending.end(), found->second.children.begin(),
                           found->second.children.end());
            layout.erase(found);
        }
        return true;
    });
    return TRUE;
}

BOOL WinIsWindow(HAB, HWND window) {
    State &s = state();
    std::lock_guard lock(s.mutex);
    return findWindow(s, window) ? TRUE : FALSE;
}

HWND WinQueryWindow(HWND window, LONG relation) {
    State &s = state();
    std::lock_guard lock(s.mutex);
    auto it = s.layout.find(fromHandle(window));
    if (it == s.layout.end()) return nullptr;
    const Node &node = it->second;
    switch (relation) {
        case QW_PARENT:
            // A top-level window reports the desktop as its parent, though its node stores 0.
            return node.parent ? handleOf(node.parent) : HWND_DESKTOP;
        case QW_TOP:
            return node.children.empty() ? nullptr : handleOf(node.children.back());
        case QW_BOTTOM:
            return node.children.empty() ? nullptr : handleOf(node.children.front());
        case QW_NEXT:
        case QW_PREV: {
            if (!node.parent) return nullptr;
            const std::vector<uint64_t> &siblings = s.layout.at(node.parent).children;
            auto at = std::find(siblings.begin(), siblings.end(), it->first);
            // Next means the one below. Children are listed from bottom to top, so the next window
            // has the smaller index, and following QW_NEXT from QW_TOP visits the siblings from
            // top to bottom.
            if (relation == QW_NEXT) return at == siblings.begin() ? nullptr : handleOf(*(at - 1));
            return at + 1 == siblings.end() ? nullptr : handleOf(*(at + 1));
        }
        default:
            return nullptr;
    }
}

BOOL WinSetWindowPos(HWND window, HWND behind, LONG x, LONG y, LONG cx, LONG cy, ULONG flags) {
    SWP one{};
    one.fl = flags;
    one.cy = cy;
    one.cx = cx;
    one.y = y;
    one.x = x;
    one.hwndInsertBehind = behind;
    one.hwnd = window;
    // Goes through the call for several windows with a list of one, so that both follow the same
    // checks and notifications.
    return WinSetMultWindowPos(nullptr, &one, 1);
}

BOOL WinSetMultWindowPos(HAB, const SWP *positions, ULONG count) {
    if (count > 0 && !positions) return FALSE;
    // A private copy, because the change is applied twice with window procedures run in between,
    // and the caller's array could be altered by then.
    std::vector<SWP> changes(positions, positions + count);
    // Sizes and positions are checked for the whole list before anything is tried. Values whose
    // flag is not set are ignored, so they may hold anything.
    for (const SWP &c : changes) {
        if ((c.fl & SWP_SIZE) && !validSize(c.cx, c.cy)) return FALSE;
        if ((c.fl & SWP_MOVE) && !validPosition(c.x, c.y)) return FALSE;
    }
    // The whole list is one layout change, so a window affected by several entries gets one pair
    // of visible region messages, and in-between states are not announced.
    bool made = changeLayout([&changes](Layout &layout) {
        for (const SWP &c : changes) {
            uint64_t id = fromHandle(c.hwnd);
            auto it = layout.find(id);
            if (it == layout.end()) return false;
            Node &node = it->second;
            // The order flag is ignored for top-level windows, which have no sibling list.
            if ((c.fl & SWP_ZORDER) && node.parent && !restack(layout, id, c.hwndInsertBehind))
                return false;
            if (c.fl & SWP_SIZE) {
                node.width = c.cx;
                node.height = c.cy;
            }
            if (c.fl & SWP_MOVE) {
                node.x = c.x;
                node.y = c.y;
            }
            // With both flags set, hiding wins because it comes last.
            if (c.fl & SWP_SHOW) node.shown = true;
            if (c.fl & SWP_HIDE) node.shown = false;
        }
        return true;
    });
    return made ? TRUE : FALSE;
}

BOOL WinShowWindow(HWND window, BOOL show) {
    // The zeros have no effect, as neither SWP_MOVE nor SWP_SIZE is given.
    return WinSetWindowPos(window, nullptr, 0, 0, 0, 0, show ? SWP_SHOW : SWP_HIDE);
}

BOOL WinQueryWindowPos(HWND window, SWP *position) {
    if (!position) return FALSE;
    State &s = state();
    std::lock_guard lock(s.mutex);
    auto it = s.layout.find(fromHandle(window));
    if (it == s.layout.end()) return FALSE;
    const Node &node = it->second;
    *position = SWP{};
    position->fl = node.shown ? SWP_SHOW : SWP_HIDE;
    position->cx = node.width;
    position->cy = node.height;
    position->x = node.x;
    position->y = node.y;
    position->hwnd = window;
    // Reports the sibling directly above, or HWND_TOP for the topmost window. Given back to
    // WinSetWindowPos with SWP_ZORDER, it puts the window in the same place. The flags filled in
    // here tell just whether the window is shown, so a caller adds the ones it needs.
    position->hwndInsertBehind = HWND_TOP;
    if (node.parent) {
        const std::vector<uint64_t> &siblings = s.layout.at(node.parent).children;
        auto at = std::find(siblings.begin(), siblings.end(), it->first);
        if (at + 1 != siblings.end()) position->hwndInsertBehind = handleOf(*(at + 1));
    }
    return TRUE;
}

// Looks at the shown flags alone: a window that is wholly covered or outside its parent still
// counts as visible.
BOOL WinIsWindowVisible(HWND window) {
    State &s = state();
    std::lock_guard lock(s.mutex);
    return shownChain(s.layout, fromHandle(window)) ? TRUE : FALSE;
}

BOOL WinMapWindowPoints(HWND from, HWND to, POINTL *points, LONG count) {
    if (count < 0 || (count > 0 && !points)) return FALSE;
    State &s = state();
    std::lock_guard lock(s.mutex);
    // Each window's origin on the desktop: its top-level window's position plus its offset there.
    auto desktopOrigin = [&](HWND h, POINTL *origin) {
        if (h == HWND_DESKTOP) {
            *origin = POINTL{0, 0};
            return true;
        }
        uint64_t id = fromHandle(h);
        uint64_t top = topLevelOf(s.layout, id);
        if (!top) return false;
        POINTL o = originInTop(s.layout, id);
        *origin = POINTL{o.x + s.layout.at(top).x, o.y + s.layout.at(top).y};
        return true;
    };
    POINTL a, b;
    // Both windows are resolved before a point is written, so a failure leaves the caller's points
    // as they were.
    if (!desktopOrigin(from, &a) || !desktopOrigin(to, &b)) return FALSE;
    // Points far out wrap as the 32-bit coordinates they are, rather than overflow.
    for (LONG i = 0; i < count; ++i) {
        // From a window at (100, 50) on the desktop to one at (80, 40), the point (5, 5) becomes
        // (25, 15).
        points[i].x = static_cast<LONG>(int64_t{points[i].x} + a.x - b.x);
        points[i].y = static_cast<LONG>(int64_t{points[i].y} + a.y - b.y);
    }
    return TRUE;
}

BOOL WinSetWindowULong(HWND window, LONG index, uintptr_t value) {
    State &s = state();
    std::lock_guard lock(s.mutex);
    Window *w = findWindow(s, window);
    // There is one user word per window, under QWL_USER; other indices are refused.
    // WinSetWindowPtr uses the same word, so a pointer and a number cannot both be kept.
    if (!w || index != QWL_USER) return FALSE;
    w->userWord = value;
    return TRUE;
}

uintptr_t WinQueryWindowULong(HWND window, LONG index) {
    State &s = state();
    std::lock_guard lock(s.mutex);
    Window *w = findWindow(s, window);
    return w && index == QWL_USER ? w->userWord : 0;
}

BOOL WinSetWindowPtr(HWND window, LONG index, void *value) {
    return WinSetWindowULong(window, index, reinterpret_cast<uintptr_t>(value));
}

void *WinQueryWindowPtr(HWND window, LONG index) {
    return reinterpret_cast<void *>(WinQueryWindowULong(window, index));
}

PFNWP WinSubclassWindow(HWND window, PFNWP procedure) {
    if (!procedure) return nullptr;
    State &s = state();
    std::lock_guard lock(s.mutex);
    Window *w = findWindow(s, window);
    if (!w) return nullptr;
    // The former procedure is returned so that the new one can pass on the messages it does not
    // handle. It is null if the window had none.
    PFNWP old = w->procedure;
    w->procedure = procedure;
    return old;
}

MRESULT WinDefWindowProc(HWND window, ULONG message, MPARAM, MPARAM) {
    switch (message) {
        case WM_PAINT:
            // Taking and ending a paint without drawing empties the update area; otherwise
            // nextMessage would offer the same WM_PAINT again and again.
            WinEndPaint(WinBeginPaint(window, NULLHANDLE, nullptr));
            return nullptr;
        case WM_CLOSE:
            // Closing does not destroy the window; it ends the message loop through WinGetMsg.
            WinPostMsg(window, WM_QUIT, MPVOID, MPVOID);
            return nullptr;
        default:
            return nullptr;  // WM_ERASEBACKGROUND: FALSE, no erasing
    }
}

BOOL WinSetFocus(HWND desktop, HWND window) {
    if (desktop != HWND_DESKTOP) return FALSE;
    State &s = state();
    std::lock_guard lock(s.mutex);
    // A null window is allowed and takes the focus away from whoever has it. No message tells
    // either window of the change.
    if (window && !findWindow(s, window)) return FALSE;
    s.focus = fromHandle(window);
    return TRUE;
}

HWND WinQueryFocus(HWND) {
    State &s = state();
    std::lock_guard lock(s.mutex);
    return s.focus ? handleOf(s.focus) : nullptr;
}

BOOL WinInvalidateRect(HWND window, const RECTL *rect, BOOL includeChildren) {
    State &s = state();
    Waker wake;
    {
        std::lock_guard lock(s.mutex);
        uint64_t id = fromHandle(window);
        if (!findWindow(s, window)) return FALSE;
        const Node &node = s.layout.at(id);
        RECTL area{0, 0, node.width, node.height};
        if (rect) area = region::intersection(area, *rect);
        // Offsets of the windows whose parts of the area are marked, from `window`'s origin.
        std::vector<std::pair<uint64_t, POINTL>> marked{{id, POINTL{0, 0}}};
        // The list grows while it is walked, so it also reaches grandchildren. It goes by index
        // and copies each entry, because adding to the vector may move its elements.
        for (size_t i = 0; includeChildren && i < marked.size(); ++i) {
            auto [parent, offset] = marked[i];
            for (uint64_t child : s.layout.at(parent).children) {
                const Node &c = s.layout.at(child);
                marked.push_back({child, POINTL{offset.x + c.x, offset.y + c.y}});
            }
        }
        for (auto [each, offset] : marked) {
            Window &w = s.windows.at(each);
            // The area is brought into each window's own coordinates: for a child at (30, 40), x
            // from 0 to 100 becomes -30 to 70. Cutting it to the bounds of what can be seen drops
            // the part outside, and a window with nothing visible gets nothing to paint.
            RECTL local = region::moved(area, -offset.x, -offset.y);
            RECTL visible = region::bounds(w.lastVisible);
            w.update = region::unite(w.update, region::intersection(local, visible));
        }
        wake = queueChanged(s);
    }
    wake();
    return TRUE;
}

HPS WinBeginPaint(HWND window, HPS ps, RECTL *update) {
    if (update) *update = RECTL{0, 0, 0, 0};
    // A presentation space passed in by the caller is refused; each paint gets a new one.
    if (ps) return nullptr;
    State &s = state();
    std::lock_guard lock(s.mutex);
    Window *w = findWindow(s, window);
    if (!w) return nullptr;
    uint64_t id = s.nextHandle++;
    PresentationSpace &space = s.presentationSpaces[id];
    space.window = fromHandle(window);
    space.painting = true;
    // The update area moves into the presentation space and is emptied in the window under one
    // lock. What is invalidated during the painting therefore collects anew and brings another
    // WM_PAINT.
    space.paintArea = w->update;
    w->update = RECTL{0, 0, 0, 0};
    if (update) *update = space.paintArea;
    return toHandle<HPS>(id);
}

BOOL WinEndPaint(HPS ps) {
    State &s = state();
    std::lock_guard lock(s.mutex);
    uint64_t id = fromHandle(ps);
    auto it = s.presentationSpaces.find(id);
    if (it == s.presentationSpaces.end() || !it->second.painting) return FALSE;
    // Regions belong to the presentation space they were made for and go with it, so their handles
    // must not be used after this.
    std::erase_if(s.regions, [id](const auto &entry) { return entry.second.ps == id; });
    s.presentationSpaces.erase(it);
    return TRUE;
}

BOOL WinFillRect(HPS ps, const RECTL *rect, LONG color) {
    // The range check also guards the table lookup below: CLR_WHITE is entry 0 and CLR_PALEGRAY
    // entry 17, the last of 18.
    if (!rect || color < CLR_WHITE || color > CLR_PALEGRAY) return FALSE;
    State &s = state();
    std::lock_guard lock(s.mutex);
    auto it = s.presentationSpaces.find(fromHandle(ps));
    if (it == s.presentationSpaces.end()) return FALSE;
    const PresentationSpace &space = it->second;
    Window &w = s.windows.at(space.window);
    pixelcodec::RowConverter convert = pixelcodec::converter(FOURCC_RGB3, w.encoding);
    if (!convert) return FALSE;
    LONG rgb = kColours[color - CLR_WHITE];
    const BYTE triple[3] = {static_cast<BYTE>(rgb >> 16), static_cast<BYTE>(rgb >> 8),
                            static_cast<BYTE>(rgb)};
    BYTE pixel[4] = {};
    // The colour is converted once, as a row of one pixel, and the resulting bytes are then copied
    // to each pixel.
    convert(triple, pixel, 1);
    int bytes = pixelcodec::bytesPerPixel(w.encoding);

    region::Rects clip = visibleLocal(s.layout, space.window);
    // During a paint, drawing is held to the area taken by WinBeginPaint as well as to the visible
    // region. Parts covered by other windows keep their stored bytes, and they are counted as
    // exposed when uncovered.
    if (space.painting) clip = region::clipped(clip, space.paintArea);
    for (const RECTL &r : region::clipped(clip, *rect)) {
        for (LONG y = r.yBottom; y < r.yTop; ++y) {
            BYTE *row = w.pixels.data() + static_cast<size_t>(w.height - 1 - y) * w.rowBytes;
            for (LONG x = r.xLeft; x < r.xRight; ++x)
                std::memcpy(row + static_cast<size_t>(x) * bytes, pixel, bytes);
        }
    }
    markChanged(s, space.window);
    return TRUE;
}

HRGN GpiCreateRegion(HPS ps, LONG count, const RECTL *rects) {
    if (count < 0 || count > kMaxRegionRects || (count > 0 && !rects)) return nullptr;
    State &s = state();
    std::lock_guard lock(s.mutex);
    if (!s.presentationSpaces.count(fromHandle(ps)) || failureDue(s, 1)) return nullptr;
    uint64_t id = s.nextHandle++;
    Region &r = s.regions[id];
    r.ps = fromHandle(ps);
    // Stored in normalised form, so the caller's rectangles need not come back as they were given.
    // A count of 0 makes an empty region.
    r.rects = region::normalised(region::Rects(rects, rects + count));
    return toHandle<HRGN>(id);
}

BOOL GpiDestroyRegion(HPS ps, HRGN handle) {
    State &s = state();
    std::lock_guard lock(s.mutex);
    auto it = s.regions.find(fromHandle(handle));
    if (it == s.regions.end() || it->second.ps != fromHandle(ps)) return FALSE;
    s.regions.erase(it);
    return TRUE;
}

LONG WinQueryVisibleRegion(HWND window, HRGN handle) {
    State &s = state();
    std::lock_guard lock(s.mutex);
    auto r = s.regions.find(fromHandle(handle));
    uint64_t id = fromHandle(window);
    if (r == s.regions.end() || !s.layout.count(id) || failureDue(s, 2)) return RGN_ERROR;
    const Node &node = s.layout.at(id);
    // The result is in the parent's coordinates, or the desktop's for a top-level window: a fully
    // visible window 100 wide at x = 30 gives 30 to 130. What the region held before is replaced.
    r->second.rects = region::translated(visibleLocal(s.layout, id), node.x, node.y);
    size_t n = r->second.rects.size();
    return n == 0 ? RGN_NULL : n == 1 ? RGN_RECT : RGN_COMPLEX;
}

BOOL GpiQueryRegionRects(HPS ps, HRGN handle, const RECTL *bound, RGNRECT *control, RECTL *rects) {
    if (!control || control->ircStart < 1 || control->ulDirection < RECTDIR_LFRT_TOPBOT ||
        control->ulDirection > RECTDIR_RTLF_BOTTOP)
        return FALSE;
    State &s = state();
    std::lock_guard lock(s.mutex);
    auto r = s.regions.find(fromHandle(handle));
    if (r == s.regions.end() || r->second.ps != fromHandle(ps) || failureDue(s, 3)) return FALSE;
    region::Rects list = bound ? region::clipped(r->second.rects, *bound) : r->second.rects;
    // Sorted anew on each call, so a caller that fetches the list in pieces must keep the same
    // direction and bound for the pieces to fit together.
    list = region::ordered(std::move(list), control->ulDirection);
    // The start counts from 1. With 10 rectangles and a start of 4, 7 are left; room for 5 returns
    // 5, and a further call from 9 returns the last 2. A start beyond the end returns 0 and still
    // succeeds.
    size_t start = control->ircStart - 1;
    size_t left = start < list.size() ? list.size() - start : 0;
    // Without room for rectangles the call reports how many there are from the start on, so that
    // the caller can size its array.
    if (!rects || control->crc == 0) {
        control->crcReturned = static_cast<ULONG>(left);
        return TRUE;
    }
    size_t n = std::min<size_t>(left, control->crc);
    std::copy_n(list.begin() + static_cast<std::ptrdiff_t>(start), n, rects);
    control->crcReturned = static_cast<ULONG>(n);
    return TRUE;
}

BOOL WinSetVisibleRegionNotify(HWND window, BOOL enable) {
    State &s = state();
    std::lock_guard lock(s.mutex);
    Window *w = findWindow(s, window);
    if (!w) return FALSE;
    // Sends nothing by itself. changeLayout records the desktop region of windows that are not
    // notified too, so the first comparison after switching on is against the present state.
    w->notify = enable != FALSE;
    return TRUE;
}

BOOL GpiQueryModelTransformMatrix(HPS ps, LONG count, MATRIXLF *matrix) {
    if (count < 0 || count > 9 || (count > 0 && !matrix)) return FALSE;
    State &s = state();
    std::lock_guard lock(s.mutex);
    auto it = s.presentationSpaces.find(fromHandle(ps));
    if (it == s.presentationSpaces.end()) return FALSE;
    LONG values[9];
    toArray(it->second.transform, values);
    if (count > 0) {
        LONG out[9];
        // Starts from the caller's own matrix so that elements beyond count keep their values: a
        // count of 2 changes just fxM11 and fxM12.
        toArray(*matrix, out);
        std::copy_n(values, count, out);
        *matrix = fromArray(out);
    }
    return TRUE;
}

BOOL GpiSetModelTransformMatrix(HPS ps, LONG count, const MATRIXLF *matrix, LONG options) {
    if (count < 0 || count > 9 || (count > 0 && !matrix)) return FALSE;
    if (options != TRANSFORM_REPLACE && options != TRANSFORM_ADD && options != TRANSFORM_PREEMPT)
        return FALSE;
    State &s = state();
    std::lock_guard lock(s.mutex);
    auto it = s.presentationSpaces.find(fromHandle(ps));
    if (it == s.presentationSpaces.end()) return FALSE;
    LONG values[9];
    // Elements that are not given come from the identity. A count of 0 with TRANSFORM_REPLACE thus
    // resets the transform, and a count of 1 with 131072 doubles x and leaves y alone.
    toArray(MATRIXLF{65536, 0, 0, 0, 65536, 0, 0, 0, 1}, values);
    if (count > 0) {
        LONG given[9];
        toArray(*matrix, given);
        std::copy_n(given, count, values);
    }
    MATRIXLF m = fromArray(values);
    if (m.lM13 != 0 || m.lM23 != 0 || m.lM33 != 1) return FALSE;  // only affine transforms
    MATRIXLF &current = it->second.transform;
    // TRANSFORM_ADD applies the new transform after the present one, TRANSFORM_PREEMPT before it.
    // With a present move by 10 and a new doubling, x = 1 goes to 22 with the first and to 12 with
    // the second.
    if (options == TRANSFORM_REPLACE)
        current = m;
    else if (options == TRANSFORM_ADD)
        current = product(current, m);
    else
        current = product(m, current);
    return TRUE;
}
}
