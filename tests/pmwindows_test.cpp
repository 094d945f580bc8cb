// The window services on the memory screen: a page (top-level window) holding plug-in windows
// that are moved, covered, hidden and shown; what each window's visible region and pixels are
// afterwards; the notifications around each change; the queue, painting, user words, point
// mapping, the model transform and the failures a test can ask for.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "dive.h"
#include "memscreen.h"
#include "pmwin.h"

namespace {

// Rectangles are written back to back as (left,bottom,right,top). An empty list gives the empty
// string, so a window with nothing visible reads as "", apart from the "error" and "no ps" that
// visible() returns when a call fails.
std::string describe(const std::vector<RECTL> &rects) {
    std::ostringstream out;
    for (const RECTL &r : rects)
        out << "(" << r.xLeft << "," << r.yBottom << "," << r.xRight << "," << r.yTop << ")";
    return out.str();
}

// The window's visible region as WinQueryVisibleRegion and GpiQueryRegionRects give it (parent
// coordinates, left to right and top to bottom), or "error".
std::string visible(HWND window) {
    HPS ps = WinGetPS(window);
    if (!ps) return "no ps";
    HRGN rgn = GpiCreateRegion(ps, 0, nullptr);
    // Stays "error" unless creating the region, querying it and listing its rectangles all
    // succeed. The failure test relies on this to tell a failed query from an empty region.
    std::string result = "error";
    if (rgn && WinQueryVisibleRegion(window, rgn) != RGN_ERROR) {
        RECTL rects[50];
        // Start at rectangle 1, since the count is one-based, with room for 50. The call fills in
        // crcReturned, and only that many entries of rects hold values afterwards.
        RGNRECT control{1, 50, 0, RECTDIR_LFRT_TOPBOT};
        if (GpiQueryRegionRects(ps, rgn, nullptr, &control, rects))
            result = describe(std::vector<RECTL>(rects, rects + control.crcReturned));
    }
    GpiDestroyRegion(ps, rgn);
    WinReleasePS(ps);
    return result;
}

// Messages the recording procedure saw, with the visible region at the time.
struct Seen {
    // The region is filled only for the two visible-region messages. For other recorded messages
    // it is the empty string, which there does not mean that nothing was visible.
    HWND window;
    ULONG message;
    std::string region;
};
// Guards the list below. recordingProc and takeSeen hold it only while they touch the list.
std::mutex seenMutex;
std::vector<Seen> seen;

// Records a chosen set of messages and passes every message on to the default procedure, so a
// subclassed window behaves as before. Messages outside the set leave no trace, so a test that
// counts entries counts only these kinds.
MRESULT recordingProc(HWND window, ULONG message, MPARAM param1, MPARAM param2) {
    if (message == WM_VRNDISABLED || message == WM_VRNENABLED || message == WM_DESTROY ||
        message == WM_CREATE || message == WM_SIZE || message == WM_CHAR ||
        message == WM_MOUSEMOVE || message == WM_USER) {
        // The region is read before the lock is taken, so no window service runs while the mutex
        // is held. The mutex is not recursive: a service that called back into this procedure
        // under the lock would block for good.
        std::string region =
            message == WM_VRNDISABLED || message == WM_VRNENABLED ? visible(window) : std::string();
        std::lock_guard lock(seenMutex);
        seen.push_back(Seen{window, message, region});
    }
    return WinDefWindowProc(window, message, param1, param2);
}

// Empties the list while returning it, so it also serves to discard what came before: tests call
// it just ahead of the change they want to observe.
std::vector<Seen> takeSeen() {
    std::lock_guard lock(seenMutex);
    std::vector<Seen> out;
    out.swap(seen);
    return out;
}

// Builds the layout that the expected values are worked out from: a page of 200 by 100 holding a
// plug-in window of 100 by 50 at (30, 40). Coordinates count from the bottom left, so the plug-in
// window spans x 30 to 130 and y 40 to 90 in the page.
class Windows : public ::testing::Test {
  protected:
    void SetUp() override {
        // The screen and the list of seen messages outlive a single test, so both are cleared
        // before any window is made.
        MemScreenReset();
        takeSeen();
        page = MemScreenCreateWindow(200, 100);
        ASSERT_NE(page, nullptr);
        plugin = MemScreenCreateChildWindow(page, 30, 40, 100, 50);
        ASSERT_NE(plugin, nullptr);
        // Creating the windows can leave paint messages behind. They are handled here so that the
        // queue tests start with an empty queue.
        drainQueue();
    }
    void TearDown() override { MemScreenReset(); }

    // Messages are dispatched, not just removed: a paint message comes back as long as the window
    // has an area to paint, and it is the window procedure's painting that clears that area.
    // Dropping the messages would keep the loop going.
    static void drainQueue() {
        QMSG m;
        while (WinPeekMsg(nullptr, &m, nullptr, 0, 0, PM_REMOVE)) WinDispatchMsg(nullptr, &m);
    }

    // An R, G, B pixel of a window's own pixels at window coordinates (x, y).
    static std::vector<int> pixelAt(HWND window, LONG x, LONG y) {
        int w = 0, h = 0;
        MemScreenPixels(window, &w, &h, nullptr, nullptr);
        std::vector<BYTE> rgb(static_cast<size_t>(w) * h * 3);
        MemScreenReadRGB(window, rgb.data());
        // Rows are stored top down while y counts from the bottom, so the row is h - 1 - y. In a
        // window 50 high, y = 49 is row 0 and y = 0 is row 49.
        size_t at = (static_cast<size_t>(h - 1 - y) * w + x) * 3;
        return {rgb[at], rgb[at + 1], rgb[at + 2]};
    }

    HWND page = nullptr;
    HWND plugin = nullptr;
};

TEST_F(Windows, VisibleRegionFollowsTheLayout) {
    HWND cover = MemScreenCreateChildWindow(page, 0, 0, 10, 10);
    ASSERT_NE(cover, nullptr);
    WinShowWindow(cover, FALSE);
    // The plug-in window is (30, 40)-(130, 90) in the page.
    const struct {
        // The expected strings follow from the cover's rectangle in the page. The right-half cover
        // spans x 80 to 180 and leaves 30 to 80. The one in the middle spans (60,50)-(80,70) and
        // cuts the plug-in window into three bands: a full one above, two pieces beside it and a
        // full one below, listed from the top.
        const char *name;
        LONG x, y, cx, cy;  // where the covering window goes (shown)
        const char *expected;
    } cases[] = {
        {"beside it", 150, 0, 40, 40, "(30,40,130,90)"},
        {"over its right half", 80, 0, 100, 100, "(30,40,80,90)"},
        {"over its top strip", 0, 80, 200, 20, "(30,40,130,80)"},
        {"in its middle", 60, 50, 20, 20,
         "(30,70,130,90)(30,50,60,70)(80,50,130,70)(30,40,130,50)"},
        {"over all of it", 0, 0, 200, 100, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Position, size, stacking and visibility are all set on each pass, so a case does not
        // depend on where the previous one left the cover.
        ASSERT_TRUE(WinSetWindowPos(cover, HWND_TOP, c.x, c.y, c.cx, c.cy,
                                    SWP_MOVE | SWP_SIZE | SWP_SHOW | SWP_ZORDER));
        EXPECT_EQ(visible(plugin), c.expected);
    }
    // Below the plug-in window in the stacking order, it covers nothing.
    ASSERT_TRUE(WinSetWindowPos(cover, HWND_BOTTOM, 0, 0, 0, 0, SWP_ZORDER));
    EXPECT_EQ(visible(plugin), "(30,40,130,90)");
    // The cover still has the last case's position and size, the whole page, because only
    // SWP_ZORDER was given and the zeros were ignored. Now the plug-in window cuts the hole: a
    // strip above it, one on each side and one below.
    EXPECT_EQ(visible(cover), "(0,90,200,100)(0,40,30,90)(130,40,200,90)(0,0,200,40)");
}

TEST_F(Windows, HiddenMovedAndClippedWindows) {
    const struct {
        // Each change runs on a fresh layout. Moved to (150, -20), the plug-in window spans x 150
        // to 250 and y -20 to 30, and clipping to the page leaves (150,0,200,30). A child of its
        // own counts as cover too: 50 by 50 in the lower left corner takes the full height and
        // leaves x 80 to 130.
        const char *name;
        void (*change)(HWND page, HWND plugin);
        const char *expected;
        LONG regionKind;
    } cases[] = {
        {"as made", [](HWND, HWND) {}, "(30,40,130,90)", RGN_RECT},
        {"hidden", [](HWND, HWND p) { WinShowWindow(p, FALSE); }, "", RGN_NULL},
        {"page hidden", [](HWND pg, HWND) { WinShowWindow(pg, FALSE); }, "", RGN_NULL},
        {"moved partly out of the page",
         [](HWND, HWND p) { WinSetWindowPos(p, nullptr, 150, -20, 0, 0, SWP_MOVE); },
         "(150,0,200,30)", RGN_RECT},
        {"moved wholly out of the page",
         [](HWND, HWND p) { WinSetWindowPos(p, nullptr, 300, 0, 0, 0, SWP_MOVE); }, "", RGN_NULL},
        {"with a child of its own",
         [](HWND, HWND p) { MemScreenCreateChildWindow(p, 0, 0, 50, 50); }, "(80,40,130,90)",
         RGN_RECT},
        {"under a grandchild of the page",
         [](HWND pg, HWND) {
             // The box spans x 100 to 200 of the page and is made above the plug-in window, so
             // what stays visible ends at x = 100.
             HWND box = MemScreenCreateChildWindow(pg, 100, 0, 100, 100);
             MemScreenCreateChildWindow(box, 0, 0, 10, 100);  // clipped to box: covers (100..110)
         },
         "(30,40,100,90)", RGN_RECT},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The reset throws away the windows made so far, those of SetUp included, so both handles
        // have to be assigned again before the change runs.
        MemScreenReset();
        page = MemScreenCreateWindow(200, 100);
        plugin = MemScreenCreateChildWindow(page, 30, 40, 100, 50);
        c.change(page, plugin);
        EXPECT_EQ(visible(plugin), c.expected);
        HPS ps = WinGetPS(plugin);
        HRGN rgn = GpiCreateRegion(ps, 0, nullptr);
        // The return value tells an empty region, RGN_NULL, from a failure, RGN_ERROR. The string
        // from visible() does not show which kind of region was found.
        EXPECT_EQ(WinQueryVisibleRegion(plugin, rgn), c.regionKind);
        WinReleasePS(ps);
    }
}

// Each change that alters the plug-in window's visible region is announced before it is made
// and reported after; the region the handler sees is the old one, then the new one.
TEST_F(Windows, VisibleRegionNotificationBracketsEveryChange) {
    // It spans x 150 to 190, clear of the plug-in window's right edge at 130. The steps below
    // build on one another: each expects the layout that the one before it left.
    HWND other = MemScreenCreateChildWindow(page, 150, 0, 40, 40);
    ASSERT_NE(WinSubclassWindow(plugin, recordingProc), nullptr);
    // The messages have to be asked for window by window. Subclassing alone would not bring them,
    // as the last step shows by switching them off again with the procedure still in place.
    ASSERT_TRUE(WinSetVisibleRegionNotify(plugin, TRUE));
    auto expectPair = [&](const char *name, const std::function<void()> &change,
                          const std::string &before, const std::string &after) {
        SCOPED_TRACE(name);
        takeSeen();
        change();
        // The change may also send messages such as WM_SIZE that the procedure records, so only
        // the two visible-region messages are kept before counting.
        std::vector<Seen> got = takeSeen();
        std::vector<Seen> vrn;
        for (const Seen &s : got)
            if (s.message == WM_VRNDISABLED || s.message == WM_VRNENABLED) vrn.push_back(s);
        // A failed assertion here returns from the lambda only. It also keeps the indexing below
        // within the list, and the later steps still run.
        ASSERT_EQ(vrn.size(), 2u);
        EXPECT_EQ(vrn[0].message, WM_VRNDISABLED);
        EXPECT_EQ(vrn[0].region, before);
        EXPECT_EQ(vrn[1].message, WM_VRNENABLED);
        EXPECT_EQ(vrn[1].region, after);
    };
    auto expectNothing = [&](const char *name, const std::function<void()> &change) {
        SCOPED_TRACE(name);
        takeSeen();
        change();
        for (const Seen &s : takeSeen())
            EXPECT_TRUE(s.message != WM_VRNDISABLED && s.message != WM_VRNENABLED) << s.message;
    };

    // The other window now spans (100,60)-(140,100). It takes the upper right corner, which leaves
    // a band from y 60 to 90 that ends at x = 100 and a full-width band from 40 to 60.
    expectPair(
        "another window moved over it",
        [&] { WinSetWindowPos(other, nullptr, 100, 60, 0, 0, SWP_MOVE); }, "(30,40,130,90)",
        "(30,60,100,90)(30,40,130,60)");
    expectPair(
        "that window moved away again",
        [&] { WinSetWindowPos(other, nullptr, 150, 0, 0, 0, SWP_MOVE); },
        "(30,60,100,90)(30,40,130,60)", "(30,40,130,90)");
    // From x 150 to x 160 the window stays clear of the plug-in window, whose region is unchanged,
    // so neither message may come.
    expectNothing("a move that covers nothing",
                  [&] { WinSetWindowPos(other, nullptr, 160, 0, 0, 0, SWP_MOVE); });
    // Nothing covers the window before or after, yet the region differs because it is given in the
    // parent's coordinates. A plain move therefore has to be announced as well.
    expectPair(
        "it moved", [&] { WinSetWindowPos(plugin, nullptr, 0, 0, 0, 0, SWP_MOVE); },
        "(30,40,130,90)", "(0,0,100,50)");
    expectPair(
        "it was resized", [&] { WinSetWindowPos(plugin, nullptr, 0, 0, 60, 20, SWP_SIZE); },
        "(0,0,100,50)", "(0,0,60,20)");
    expectPair(
        "it was hidden", [&] { WinShowWindow(plugin, FALSE); }, "(0,0,60,20)", "");
    expectPair(
        "it was shown", [&] { WinShowWindow(plugin, TRUE); }, "", "(0,0,60,20)");
    // The plug-in window's own state does not change here. Hiding or showing the parent alters
    // what is visible of it, and that is enough for the pair of messages.
    expectPair(
        "its page was hidden", [&] { WinShowWindow(page, FALSE); }, "(0,0,60,20)", "");
    expectPair(
        "its page was shown", [&] { WinShowWindow(page, TRUE); }, "", "(0,0,60,20)");
    expectPair(
        "a new window was made over it", [&] { MemScreenCreateChildWindow(page, 0, 10, 200, 90); },
        "(0,0,60,20)", "(0,0,60,10)");
    // The window made in the previous step was put on top and its handle was not kept, so it is
    // fetched as the page's topmost child.
    HWND lid = WinQueryWindow(page, QW_TOP);
    expectPair(
        "that window went below it",
        [&] { WinSetWindowPos(lid, HWND_BOTTOM, 0, 0, 0, 0, SWP_ZORDER); }, "(0,0,60,10)",
        "(0,0,60,20)");
    expectPair(
        "the window over it was destroyed",
        [&] {
            // Raising the window again sends a pair of its own. That pair is discarded here, so
            // the two messages counted afterwards belong to the destruction alone.
            WinSetWindowPos(lid, HWND_TOP, 0, 0, 0, 0, SWP_ZORDER);
            takeSeen();
            WinDestroyWindow(lid);
        },
        "(0,0,60,10)", "(0,0,60,20)");

    ASSERT_TRUE(WinSetVisibleRegionNotify(plugin, FALSE));
    expectNothing("notification turned off", [&] { WinShowWindow(plugin, FALSE); });
}

// Scrolling a page moves all its plug-in windows at once: one pair of messages each, and a
// refused entry changes nothing.
TEST_F(Windows, SeveralWindowsMoveAsOneChange) {
    // It spans x 140 to 190 and the plug-in window ends at 130, so neither covers the other before
    // or after the scroll, and each region depends only on its own position and the page's edges.
    HWND second = MemScreenCreateChildWindow(page, 140, 0, 50, 50);
    for (HWND w : {plugin, second}) {
        WinSubclassWindow(w, recordingProc);
        WinSetVisibleRegionNotify(w, TRUE);
    }
    takeSeen();
    SWP scroll[2] = {};
    scroll[0].hwnd = plugin;
    scroll[0].fl = SWP_MOVE;
    scroll[0].x = 30;
    scroll[0].y = 70;  // half out of the page's top
    scroll[1].hwnd = second;
    scroll[1].fl = SWP_MOVE;
    scroll[1].x = 140;
    scroll[1].y = 30;
    ASSERT_TRUE(WinSetMultWindowPos(nullptr, scroll, 2));
    std::vector<Seen> got = takeSeen();
    // Both windows are told before anything moves and both are told again once everything has
    // moved. Two separate moves would give disabled, enabled, disabled, enabled. Which window
    // comes first is not checked.
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].message, WM_VRNDISABLED);
    EXPECT_EQ(got[1].message, WM_VRNDISABLED);
    EXPECT_EQ(got[2].message, WM_VRNENABLED);
    EXPECT_EQ(got[3].message, WM_VRNENABLED);
    EXPECT_EQ(visible(plugin), "(30,70,130,100)");
    EXPECT_EQ(visible(second), "(140,30,190,80)");

    // The first entry is valid and the second names no window. The call must refuse the pair as a
    // whole: the plug-in window stays at y = 70 and not even the first message is sent.
    scroll[0].y = 0;
    scroll[1].hwnd = reinterpret_cast<HWND>(0x5000);
    EXPECT_FALSE(WinSetMultWindowPos(nullptr, scroll, 2));
    EXPECT_TRUE(takeSeen().empty());
    EXPECT_EQ(visible(plugin), "(30,70,130,100)");
}

TEST_F(Windows, PositionAndPointMapping) {
    // With the page's origin away from zero, a mapping that left out the page's position would
    // give a different result.
    ASSERT_TRUE(WinSetWindowPos(page, nullptr, 100, 200, 0, 0, SWP_MOVE));
    SWP swp{};
    ASSERT_TRUE(WinQueryWindowPos(plugin, &swp));
    EXPECT_EQ(swp.x, 30);
    EXPECT_EQ(swp.y, 40);
    EXPECT_EQ(swp.cx, 100);
    EXPECT_EQ(swp.cy, 50);
    EXPECT_EQ(swp.fl & SWP_SHOW, SWP_SHOW);
    EXPECT_EQ(swp.hwnd, plugin);
    EXPECT_EQ(WinQueryWindow(plugin, QW_PARENT), page);
    EXPECT_EQ(WinQueryWindow(page, QW_PARENT), HWND_DESKTOP);

    // The plug-in's way to its desktop origin: map its position from its own coordinates.
    POINTL p{swp.x, swp.y};
    ASSERT_TRUE(WinMapWindowPoints(plugin, HWND_DESKTOP, &p, 1));
    // The mapping adds both origins, 100 + 30 and 200 + 40, so (30, 40) becomes (160, 280). Taking
    // the starting point off again leaves the window's own origin on the desktop, (130, 240).
    EXPECT_EQ(p.x - swp.x, 130);
    EXPECT_EQ(p.y - swp.y, 240);
    POINTL points[2] = {{0, 0}, {5, 7}};
    ASSERT_TRUE(WinMapWindowPoints(page, plugin, points, 2));
    // Mapping from the page into its child subtracts the child's position: (5, 7) becomes (5 - 30,
    // 7 - 40), which is (-25, -33). Points outside the target window are valid and come out
    // negative.
    EXPECT_EQ(points[0].x, -30);
    EXPECT_EQ(points[0].y, -40);
    EXPECT_EQ(points[1].x, -25);
    EXPECT_EQ(points[1].y, -33);
    EXPECT_FALSE(WinMapWindowPoints(reinterpret_cast<HWND>(0x5000), page, points, 2));

    // The visible region is in the parent's coordinates: less the position, window coordinates.
    EXPECT_EQ(visible(plugin), "(30,40,130,90)");
    // The page's parent is the desktop, so its region is in desktop coordinates:
    // (100,200)-(300,300) with the hole the plug-in window makes at (130,240)-(230,290).
    EXPECT_EQ(visible(page),
              "(100,290,300,300)(100,240,130,290)(230,240,300,290)(100,200,300,240)");
}

TEST_F(Windows, UserWordHoldsAPointerAndProceduresChain) {
    static int anchor;
    // The address goes through an integer as wide as a pointer, and the checks below want the
    // whole value back. A 32-bit word would lose the upper half on a 64-bit build.
    uintptr_t address = reinterpret_cast<uintptr_t>(&anchor);
    EXPECT_EQ(WinQueryWindowULong(plugin, QWL_USER), 0u);
    ASSERT_TRUE(WinSetWindowULong(plugin, QWL_USER, address));
    EXPECT_EQ(WinQueryWindowULong(plugin, QWL_USER), address);
    EXPECT_EQ(WinQueryWindowPtr(plugin, QWL_USER), &anchor);
    EXPECT_FALSE(WinSetWindowULong(plugin, 4, 1));
    EXPECT_FALSE(WinSetWindowULong(reinterpret_cast<HWND>(0x5000), QWL_USER, 1));

    PFNWP original = WinSubclassWindow(plugin, recordingProc);
    EXPECT_EQ(original, &WinDefWindowProc);
    // Each call hands back the procedure it replaces. A subclassing window needs that value to
    // pass messages on and to restore the chain.
    EXPECT_EQ(WinSubclassWindow(plugin, original), &recordingProc);
    EXPECT_EQ(WinSubclassWindow(plugin, nullptr), nullptr);  // changes nothing
    WinSubclassWindow(plugin, recordingProc);
    takeSeen();
    // Sending calls the window procedure before it returns, so the message can be checked without
    // running the queue.
    WinSendMsg(plugin, WM_USER, MPFROMLONG(1), MPVOID);
    std::vector<Seen> got = takeSeen();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].window, plugin);
}

TEST_F(Windows, QueueDeliversInOrderAndEndsWithQuit) {
    WinSubclassWindow(plugin, recordingProc);
    ASSERT_TRUE(WinPostMsg(plugin, WM_USER, MPFROMLONG(1), MPVOID));
    ASSERT_TRUE(WinPostMsg(page, WM_USER + 1, MPFROMLONG(2), MPVOID));
    ASSERT_TRUE(WinPostMsg(plugin, WM_QUIT, MPVOID, MPVOID));
    EXPECT_FALSE(WinPostMsg(reinterpret_cast<HWND>(0x5000), WM_USER, MPVOID, MPVOID));

    QMSG m;
    // Peeking without removing, and with a filter on the window and on the number.
    ASSERT_TRUE(WinPeekMsg(nullptr, &m, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(m.msg, WM_USER);
    // The filter on the page skips the plug-in window's older message. Zero for both message
    // numbers means no filter on the number.
    ASSERT_TRUE(WinPeekMsg(nullptr, &m, page, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(m.msg, WM_USER + 1);
    ASSERT_TRUE(WinPeekMsg(nullptr, &m, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE));
    EXPECT_EQ(m.hwnd, plugin);

    // The peeks above removed nothing, so the first message posted is still the first one
    // delivered.
    ASSERT_TRUE(WinGetMsg(nullptr, &m, nullptr, 0, 0));
    EXPECT_EQ(m.hwnd, plugin);
    EXPECT_EQ(LONGFROMMP(m.mp1), 1u);
    WinDispatchMsg(nullptr, &m);
    ASSERT_TRUE(WinGetMsg(nullptr, &m, nullptr, 0, 0));
    EXPECT_EQ(m.hwnd, page);
    // WM_QUIT makes the call return FALSE, which is what ends a message loop, but the message is
    // still filled in and taken off the queue.
    EXPECT_FALSE(WinGetMsg(nullptr, &m, nullptr, 0, 0));
    EXPECT_EQ(m.msg, WM_QUIT);
    EXPECT_FALSE(WinPeekMsg(nullptr, &m, nullptr, 0, 0, PM_REMOVE));
    ASSERT_EQ(takeSeen().size(), 1u);  // only what was dispatched
}

TEST_F(Windows, PointerMovesCoalesceAndAFullQueueRefuses) {
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(WinPostMsg(plugin, WM_MOUSEMOVE, MPFROM2SHORT(i, 0), MPVOID));
    WinPostMsg(plugin, WM_BUTTON1DOWN, MPFROM2SHORT(4, 0), MPVOID);
    WinPostMsg(plugin, WM_MOUSEMOVE, MPFROM2SHORT(9, 0), MPVOID);
    QMSG m;
    std::vector<std::pair<ULONG, int>> got;
    while (WinPeekMsg(nullptr, &m, nullptr, 0, 0, PM_REMOVE))
        got.push_back({m.msg, SHORT1FROMMP(m.mp1)});
    // The five moves to x = 0 to 4 leave a single message with the newest position, 4. The move to
    // 9 stays separate because the button press lies between them: merging across it would change
    // where the pointer was when the button went down.
    EXPECT_EQ(got, (std::vector<std::pair<ULONG, int>>{
                       {WM_MOUSEMOVE, 4}, {WM_BUTTON1DOWN, 4}, {WM_MOUSEMOVE, 9}}));

    // The loop above left the queue empty, so the count is the queue's full capacity. The bound of
    // 100000 ends the loop should the queue never refuse.
    int posted = 0;
    while (WinPostMsg(page, WM_USER, MPVOID, MPVOID) && posted < 100000) ++posted;
    EXPECT_EQ(posted, 4096);
}

TEST_F(Windows, MessagePostedFromAnotherThreadWakesTheLoop) {
    std::thread poster([&] {
        // The delay gives the main thread time to block in WinGetMsg, so that the post has to wake
        // it. If the post came first, the result would be the same.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        WinPostMsg(plugin, WM_QUIT, MPVOID, MPVOID);
    });
    QMSG m;
    EXPECT_FALSE(WinGetMsg(nullptr, &m, nullptr, 0, 0));
    EXPECT_EQ(m.hwnd, plugin);
    // The thread uses this test's objects by reference and has to end before they do. Destroying a
    // std::thread that is still joinable would also end the program.
    poster.join();
}

// An invalidated window gets WM_PAINT from the queue; painting fills only the area to paint and
// only where the window is visible.
TEST_F(Windows, PaintingFillsTheUpdateAreaWithinTheVisibleRegion) {
    HWND cover = MemScreenCreateChildWindow(page, 80, 0, 120, 100);  // over x >= 50 of plugin
    drainQueue();
    QMSG m;
    EXPECT_FALSE(WinPeekMsg(nullptr, &m, nullptr, 0, 0, PM_NOREMOVE));

    // The area reaches x = 70 in window coordinates, 20 past the point where the cover begins.
    RECTL area{0, 0, 70, 20};
    ASSERT_TRUE(WinInvalidateRect(plugin, &area, FALSE));
    ASSERT_TRUE(WinPeekMsg(nullptr, &m, nullptr, 0, 0, PM_REMOVE));
    ASSERT_EQ(m.msg, WM_PAINT);
    ASSERT_EQ(m.hwnd, plugin);

    RECTL update{};
    HPS ps = WinBeginPaint(plugin, NULLHANDLE, &update);
    ASSERT_NE(ps, nullptr);
    // The part under the covering window was never invalid.
    EXPECT_EQ(describe({update}), "(0,0,50,20)");
    // The fill asks for the whole window, so that the limits seen below come from the presentation
    // space and not from the rectangle passed in.
    RECTL everything{0, 0, 100, 50};
    ASSERT_TRUE(WinFillRect(ps, &everything, CLR_PALEGRAY));
    ASSERT_TRUE(WinEndPaint(ps));
    EXPECT_FALSE(WinPeekMsg(nullptr, &m, nullptr, 0, 0, PM_NOREMOVE));  // painted

    const struct {
        LONG x, y;
        int grey;
    } pixels[] = {{0, 0, 0xCC}, {49, 19, 0xCC}, {50, 0, 0}, {0, 20, 0}, {99, 49, 0}};
    // The points lie on both sides of each edge: (49, 19) is the last pixel inside the painted
    // area, (50, 0) the first one under the cover and (0, 20) the first one above the area.
    for (const auto &p : pixels)
        EXPECT_EQ(pixelAt(plugin, p.x, p.y), (std::vector<int>{p.grey, p.grey, p.grey}))
            << p.x << "," << p.y;

    // Without an update area a space of WinGetPS paints all that is visible.
    ps = WinGetPS(plugin);
    ASSERT_TRUE(WinFillRect(ps, &everything, CLR_RED));
    WinReleasePS(ps);
    EXPECT_EQ(pixelAt(plugin, 49, 49), (std::vector<int>{255, 0, 0}));
    EXPECT_EQ(pixelAt(plugin, 50, 49), (std::vector<int>{0, 0, 0}));

    // Uncovering invalidates what comes into view; the default procedure paints it away.
    WinShowWindow(cover, FALSE);
    // The page is uncovered by the same change and may have a paint message too, so the peek is
    // limited to the plug-in window.
    ASSERT_TRUE(WinPeekMsg(nullptr, &m, plugin, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(m.msg, WM_PAINT);
    drainQueue();
    EXPECT_FALSE(WinPeekMsg(nullptr, &m, plugin, 0, 0, PM_NOREMOVE));
}

// What each window shows: a blit clipped to the visible rectangles a setup got from the visible
// region leaves the covering window's part alone; the page composes both.
TEST_F(Windows, BlitReachesOnlyTheVisibleRectanglesOfACoveredWindow) {
    HWND cover = MemScreenCreateChildWindow(page, 80, 0, 120, 100);
    HPS ps = WinGetPS(cover);
    RECTL all{0, 0, 120, 100};
    WinFillRect(ps, &all, CLR_BLUE);
    WinReleasePS(ps);

    ps = WinGetPS(plugin);
    HDIVE dive = nullptr;
    ASSERT_EQ(DiveOpen(&dive, FALSE, nullptr), DIVE_SUCCESS);
    HRGN rgn = GpiCreateRegion(ps, 0, nullptr);
    ASSERT_EQ(WinQueryVisibleRegion(plugin, rgn), RGN_RECT);
    RECTL rects[50];
    RGNRECT control{1, 50, 0, RECTDIR_LFRT_TOPBOT};
    ASSERT_TRUE(GpiQueryRegionRects(ps, rgn, nullptr, &control, rects));
    ASSERT_EQ(control.crcReturned, 1u);
    GpiDestroyRegion(ps, rgn);
    WinReleasePS(ps);
    // The region came in the page's coordinates and the blitter takes the window's, so the
    // position (30, 40) is taken off: (30,40,80,90) becomes (0,0,50,50). Without this the blit
    // would be clipped at the wrong place.
    rects[0].xLeft -= 30;  // to window coordinates
    rects[0].xRight -= 30;
    rects[0].yBottom -= 40;
    rects[0].yTop -= 40;

    std::vector<BYTE> image(100 * 50 * 4, 0);
    for (size_t i = 0; i < image.size(); i += 4) image[i + 1] = 255;  // green
    ULONG buffer = 0;
    ASSERT_EQ(DiveAllocImageBuffer(dive, &buffer, FOURCC_RGB4, 100, 50, 400, image.data()),
              DIVE_SUCCESS);
    SETUP_BLITTER setup{};
    setup.ulStructLen = 68;
    setup.ulNumDstRects = 1;
    setup.pVisDstRects = rects;
    ASSERT_EQ(DiveSetupBlitter(dive, &setup), DIVE_SUCCESS);
    ASSERT_EQ(DiveBlitImage(dive, buffer, DIVE_BUFFER_SCREEN), DIVE_SUCCESS);

    EXPECT_EQ(pixelAt(plugin, 49, 10), (std::vector<int>{0, 255, 0}));
    EXPECT_EQ(pixelAt(plugin, 50, 10), (std::vector<int>{0, 0, 0}));

    std::vector<BYTE> shown(200 * 100 * 3);
    ASSERT_EQ(MemScreenReadComposed(page, shown.data()), 1);
    auto composed = [&](LONG x, LONG y) {
        // The composed picture is also stored top down: y = 50 of the page is row 49. Page point
        // (79, 50) is the plug-in window's (49, 10), the last column the blit may reach.
        size_t at = (static_cast<size_t>(99 - y) * 200 + x) * 3;
        return std::vector<int>{shown[at], shown[at + 1], shown[at + 2]};
    };
    EXPECT_EQ(composed(79, 50), (std::vector<int>{0, 255, 0}));  // plug-in window
    EXPECT_EQ(composed(80, 50), (std::vector<int>{0, 0, 255}));  // covering window
    EXPECT_EQ(composed(29, 50), (std::vector<int>{0, 0, 0}));    // the page
    EXPECT_EQ(MemScreenReadComposed(plugin, shown.data()), 0);   // not a top-level window
    DiveClose(dive);
}

TEST_F(Windows, ResizeKeepsTheTopLeftPixels) {
    HPS ps = WinGetPS(plugin);
    // The single pixel in the top left corner. With y counted upwards in a window 50 high, the top
    // row is y 49 to 50.
    RECTL topLeft{0, 49, 1, 50};
    WinFillRect(ps, &topLeft, CLR_WHITE);
    WinReleasePS(ps);
    ASSERT_TRUE(WinSetWindowPos(plugin, nullptr, 0, 0, 120, 60, SWP_SIZE));
    RECTL rect;
    ASSERT_TRUE(WinQueryWindowRect(plugin, &rect));
    EXPECT_EQ(describe({rect}), "(0,0,120,60)");
    // The window grew by 10 rows and the pixel moved from y = 49 to y = 59: contents keep their
    // distance from the top edge although coordinates count from the bottom. The check below shows
    // that nothing was left at the old height.
    EXPECT_EQ(pixelAt(plugin, 0, 59), (std::vector<int>{255, 255, 255}));
    EXPECT_EQ(pixelAt(plugin, 0, 49), (std::vector<int>{0, 0, 0}));
    // A negative width and a position far out of range are refused.
    EXPECT_FALSE(WinSetWindowPos(plugin, nullptr, 0, 0, -1, 5, SWP_SIZE));
    EXPECT_FALSE(WinSetWindowPos(plugin, nullptr, 1 << 30, 0, 0, 0, SWP_MOVE));
}

TEST_F(Windows, DestroyTakesChildrenAndWhatIsBoundToThem) {
    HWND inner = MemScreenCreateChildWindow(plugin, 0, 0, 10, 10);
    WinSubclassWindow(plugin, recordingProc);
    WinSubclassWindow(inner, recordingProc);
    WinPostMsg(inner, WM_USER, MPVOID, MPVOID);
    HPS ps = WinGetPS(inner);
    takeSeen();
    ASSERT_TRUE(WinDestroyWindow(plugin));
    std::vector<Seen> got = takeSeen();
    // Only the two WM_DESTROY messages are seen. The WM_USER still waiting in the queue for the
    // inner window must not be delivered.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].window, inner);  // children first
    EXPECT_EQ(got[0].message, WM_DESTROY);
    EXPECT_EQ(got[1].window, plugin);
    EXPECT_FALSE(WinIsWindow(nullptr, plugin));
    EXPECT_FALSE(WinIsWindow(nullptr, inner));
    // The presentation space ended with its window, so the handle can no longer be released.
    EXPECT_FALSE(WinReleasePS(ps));
    QMSG m;
    while (WinPeekMsg(nullptr, &m, nullptr, 0, 0, PM_REMOVE)) {
        EXPECT_NE(m.hwnd, inner);  // its posted message went with it
        EXPECT_NE(m.hwnd, plugin);
        // The page's paint message has to be dispatched: it returns until the page is painted, and
        // this loop would not end.
        if (m.msg == WM_PAINT) WinDispatchMsg(nullptr, &m);  // the page, uncovered
    }
    EXPECT_EQ(WinQueryWindow(page, QW_TOP), nullptr);
    EXPECT_FALSE(WinDestroyWindow(plugin));
}

TEST_F(Windows, SimulatedFailuresHitTheNamedCallsOnly) {
    const struct {
        ULONG kind;
        const char *expected;
    } cases[] = {
        {MEMSCREEN_FAIL_GETPS, "no ps"},
        {MEMSCREEN_FAIL_CREATEREGION, "error"},
        {MEMSCREEN_FAIL_VISIBLEREGION, "error"},
        {MEMSCREEN_FAIL_QUERYREGIONRECTS, "error"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kind);
        // The number says how many of the next calls fail. visible() makes each of the named calls
        // once, so 2 spoils exactly two results and the third is right again. A count of -1 fails
        // until it is set back to 0.
        MemScreenSimulateFailure(c.kind, 2);
        EXPECT_EQ(visible(plugin), c.expected);
        EXPECT_EQ(visible(plugin), c.expected);
        EXPECT_EQ(visible(plugin), "(30,40,130,90)");
        MemScreenSimulateFailure(c.kind, -1);
        EXPECT_EQ(visible(plugin), c.expected);
        MemScreenSimulateFailure(c.kind, 0);
        EXPECT_EQ(visible(plugin), "(30,40,130,90)");
    }
}

TEST_F(Windows, RegionQueriesCountCutAndBound) {
    HWND cover = MemScreenCreateChildWindow(page, 60, 50, 20, 20);  // four rectangles
    (void)cover;
    HPS ps = WinGetPS(plugin);
    HRGN rgn = GpiCreateRegion(ps, 0, nullptr);
    ASSERT_EQ(WinQueryVisibleRegion(plugin, rgn), RGN_COMPLEX);
    // With room for no rectangles and no array, the call only reports how many there are. A caller
    // can use this to size its array first.
    RGNRECT control{1, 0, 0, RECTDIR_LFRT_TOPBOT};
    ASSERT_TRUE(GpiQueryRegionRects(ps, rgn, nullptr, &control, nullptr));
    EXPECT_EQ(control.crcReturned, 4u);
    RECTL rects[2];
    // Starting at 2 with room for 2 gives the second and third of the four: the pieces to the left
    // and right of the cover.
    control = RGNRECT{2, 2, 0, RECTDIR_LFRT_TOPBOT};
    ASSERT_TRUE(GpiQueryRegionRects(ps, rgn, nullptr, &control, rects));
    EXPECT_EQ(describe({rects[0], rects[1]}), "(30,50,60,70)(80,50,130,70)");
    RECTL bound{0, 0, 70, 60};
    control = RGNRECT{1, 2, 0, RECTDIR_LFRT_BOTTOP};
    // The bound cuts the rectangles and is in the same parent coordinates. The lowest band
    // (30,40,130,50) shrinks to x = 70, the left piece (30,50,60,70) to y = 60, and the right
    // piece, starting at x = 80, drops out. Bottom to top puts the lowest band first.
    ASSERT_TRUE(GpiQueryRegionRects(ps, rgn, &bound, &control, rects));
    EXPECT_EQ(describe(std::vector<RECTL>(rects, rects + control.crcReturned)),
              "(30,40,70,50)(30,50,60,60)");
    control = RGNRECT{0, 2, 0, RECTDIR_LFRT_TOPBOT};  // counts from 1
    EXPECT_FALSE(GpiQueryRegionRects(ps, rgn, nullptr, &control, rects));
    control = RGNRECT{1, 2, 0, 9};
    EXPECT_FALSE(GpiQueryRegionRects(ps, rgn, nullptr, &control, rects));
    HPS other = WinGetPS(page);
    control = RGNRECT{1, 2, 0, RECTDIR_LFRT_TOPBOT};
    EXPECT_FALSE(GpiQueryRegionRects(other, rgn, nullptr, &control, rects));  // not its region
    EXPECT_TRUE(GpiDestroyRegion(ps, rgn));
    EXPECT_FALSE(GpiDestroyRegion(ps, rgn));
    WinReleasePS(other);
    WinReleasePS(ps);
}

TEST_F(Windows, ModelTransformCombinesAsAsked) {
    HPS ps = WinGetPS(page);
    MATRIXLF m{};
    ASSERT_TRUE(GpiQueryModelTransformMatrix(ps, 9, &m));
    // The scale elements are 16.16 fixed point, so 65536 stands for 1.0, while the translation
    // elements and lM33 are plain integers.
    EXPECT_EQ(m.fxM11, 65536);
    EXPECT_EQ(m.fxM22, 65536);
    EXPECT_EQ(m.lM31, 0);
    EXPECT_EQ(m.lM33, 1);

    // The print path: query, add the window's position, set it back by replacing.
    m.lM31 += 30;
    m.lM32 += 40;
    ASSERT_TRUE(GpiSetModelTransformMatrix(ps, 9, &m, TRANSFORM_REPLACE));
    MATRIXLF scale{2 * 65536, 0, 0, 0, 2 * 65536, 0, 0, 0, 1};
    const struct {
        LONG options;
        LONG tx, ty;  // where the origin lands
    } cases[] = {
        {TRANSFORM_ADD, 60, 80},      // translate, then scale
        {TRANSFORM_PREEMPT, 30, 40},  // scale, then translate
    };
    // ADD applies the new matrix after the present one, so the translation is doubled too: (30,
    // 40) becomes (60, 80). PREEMPT applies it first: the origin scales to itself and then moves
    // to (30, 40).
    for (const auto &c : cases) {
        // Each case starts from the same translation, set by replacing, because the result of the
        // case before would otherwise be combined in.
        MATRIXLF start{65536, 0, 0, 0, 65536, 0, 30, 40, 1};
        ASSERT_TRUE(GpiSetModelTransformMatrix(ps, 9, &start, TRANSFORM_REPLACE));
        ASSERT_TRUE(GpiSetModelTransformMatrix(ps, 9, &scale, c.options));
        ASSERT_TRUE(GpiQueryModelTransformMatrix(ps, 9, &m));
        EXPECT_EQ(m.fxM11, 2 * 65536) << c.options;
        EXPECT_EQ(m.lM31, c.tx) << c.options;
        EXPECT_EQ(m.lM32, c.ty) << c.options;
    }
    // Fewer elements: the rest of the given matrix is the identity.
    MATRIXLF shortForm{3 * 65536, 0, 0, 0, 0, 0, 0, 0, 0};
    // A count of 1 means that only fxM11 is read. The zero that shortForm holds for fxM22 is
    // ignored and the identity's 65536 takes its place.
    ASSERT_TRUE(GpiSetModelTransformMatrix(ps, 1, &shortForm, TRANSFORM_REPLACE));
    ASSERT_TRUE(GpiQueryModelTransformMatrix(ps, 9, &m));
    EXPECT_EQ(m.fxM11, 3 * 65536);
    EXPECT_EQ(m.fxM22, 65536);
    EXPECT_FALSE(GpiSetModelTransformMatrix(ps, 10, &m, TRANSFORM_REPLACE));
    EXPECT_FALSE(GpiSetModelTransformMatrix(ps, 9, &m, 7));
    WinReleasePS(ps);
    EXPECT_FALSE(GpiQueryModelTransformMatrix(ps, 9, &m));
}

// The player thread blits while the window thread moves a window over the plug-in window and
// rebuilds the setup on each notification, as the plug-in does.
HDIVE sharedDive = nullptr;
// The procedure receives nothing but the window and the message, so the blitter handle and the
// rectangles it works on live outside the test.
RECTL sharedRects[50];

MRESULT resettingProc(HWND window, ULONG message, MPARAM param1, MPARAM param2) {
    // Withdraws the setup before the layout changes, so that the player thread does not go on
    // blitting with rectangles that are about to be out of date.
    if (message == WM_VRNDISABLED) DiveSetupBlitter(sharedDive, nullptr);
    if (message == WM_VRNENABLED) {
        HPS ps = WinGetPS(window);
        HRGN rgn = GpiCreateRegion(ps, 0, nullptr);
        WinQueryVisibleRegion(window, rgn);
        RGNRECT control{1, 50, 0, RECTDIR_LFRT_TOPBOT};
        GpiQueryRegionRects(ps, rgn, nullptr, &control, sharedRects);
        GpiDestroyRegion(ps, rgn);
        WinReleasePS(ps);
        SWP swp;
        WinQueryWindowPos(window, &swp);
        // Turns the page's coordinates into the window's. The position is queried anew each time,
        // since the window itself may have moved.
        for (ULONG i = 0; i < control.crcReturned; ++i) {
            sharedRects[i].xLeft -= swp.x;
            sharedRects[i].xRight -= swp.x;
            sharedRects[i].yBottom -= swp.y;
            sharedRects[i].yTop -= swp.y;
        }
        SETUP_BLITTER setup{};
        setup.ulStructLen = 68;
        setup.ulNumDstRects = control.crcReturned;
        setup.pVisDstRects = sharedRects;
        DiveSetupBlitter(sharedDive, &setup);
    }
    return WinDefWindowProc(window, message, param1, param2);
}

TEST_F(Windows, BlitsFromAPlayerThreadWhileTheWindowThreadRebuildsTheSetup) {
    HWND cover = MemScreenCreateChildWindow(page, 0, 0, 40, 100);
    HPS ps = WinGetPS(plugin);
    ASSERT_EQ(DiveOpen(&sharedDive, FALSE, nullptr), DIVE_SUCCESS);
    WinReleasePS(ps);
    std::vector<BYTE> image(100 * 50 * 4, 255);
    ULONG buffer = 0;
    ASSERT_EQ(DiveAllocImageBuffer(sharedDive, &buffer, FOURCC_RGB4, 100, 50, 400, image.data()),
              DIVE_SUCCESS);
    // The procedure uses sharedDive, so the blitter is opened before the window is subclassed and
    // notification is turned on.
    WinSubclassWindow(plugin, resettingProc);
    WinSetVisibleRegionNotify(plugin, TRUE);
    std::atomic<bool> stop{false};
    std::thread player([&] {
        while (!stop) DiveBlitImage(sharedDive, buffer, DIVE_BUFFER_SCREEN);
    });
    // The cover is 40 wide and steps through x 0 to 159, so it passes on, across and off the
    // plug-in window, which spans 30 to 130. Moves that alter its visible region run the withdraw
    // and rebuild steps while the other thread keeps blitting.
    for (int i = 0; i < 200; ++i) WinSetWindowPos(cover, nullptr, (i * 7) % 160, 0, 0, 0, SWP_MOVE);
    // The player is stopped and joined before the setup is changed by hand, so the checks that
    // follow do not depend on timing.
    stop = true;
    player.join();
    // Clear the window, then let the last setup (the cover over x >= 50) clip one more blit.
    std::vector<BYTE> black(100 * 50 * 4, 0);
    ULONG blackBuffer = 0;
    DiveAllocImageBuffer(sharedDive, &blackBuffer, FOURCC_RGB4, 100, 50, 400, black.data());
    SETUP_BLITTER all{};
    all.ulStructLen = 68;
    // Lifts the clipping for one blit, so that black also reaches the part under the cover, which
    // would otherwise keep whatever the loop had left there.
    all.ulNumDstRects = DIVE_FULLY_VISIBLE;
    DiveSetupBlitter(sharedDive, &all);
    DiveBlitImage(sharedDive, blackBuffer, DIVE_BUFFER_SCREEN);
    WinSetWindowPos(cover, nullptr, 81, 0, 0, 0, SWP_MOVE);
    // Changing the visible region again brings the notification pair, and the rebuild replaces the
    // fully visible setup from above. At page x = 80 the cover begins at the window's x = 50, so
    // white must reach 49 and leave 50 black.
    WinSetWindowPos(cover, nullptr, 80, 0, 0, 0, SWP_MOVE);
    ASSERT_EQ(DiveBlitImage(sharedDive, buffer, DIVE_BUFFER_SCREEN), DIVE_SUCCESS);
    EXPECT_EQ(pixelAt(plugin, 49, 0), (std::vector<int>{255, 255, 255}));
    EXPECT_EQ(pixelAt(plugin, 50, 0), (std::vector<int>{0, 0, 0}));
    DiveClose(sharedDive);
}

}  // namespace
