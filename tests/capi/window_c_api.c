/* The window services used from C, as a plug-in shell written in C would use them: a child
 * window subclassed with a procedure that keeps its instance in the user word, a message posted
 * and dispatched, the visible region read as rectangles. Exit status 0 when everything answered
 * as expected. */
#include <stdio.h>

#include "dive.h"
#include "memscreen.h"
#include "pmwin.h"

static PFNWP oldProc;
static int painted;

static MRESULT shellProc(HWND window, ULONG message, MPARAM param1, MPARAM param2) {
    int *instance = (int *)WinQueryWindowPtr(window, QWL_USER);
    if (message == WM_USER && instance) *instance = (int)LONGFROMMP(param1);
    if (message == WM_PAINT) {
        RECTL update;
        HPS ps = WinBeginPaint(window, NULLHANDLE, &update);
        WinFillRect(ps, &update, CLR_PALEGRAY);
        WinEndPaint(ps);
        painted = 1;
        return (MRESULT)0;
    }
    return oldProc(window, message, param1, param2);
}

#define CHECK(condition)                                 \
    do {                                                 \
        if (!(condition)) {                              \
            fprintf(stderr, "failed: %s\n", #condition); \
            return 1;                                    \
        }                                                \
    } while (0)

int main(void) {
    int instance = 0;
    QMSG message;
    HWND page = MemScreenCreateWindow(100, 80);
    HWND plugin = MemScreenCreateChildWindow(page, 30, 40, 50, 20);
    HWND cover = MemScreenCreateChildWindow(page, 60, 0, 40, 80);
    HPS ps;
    HRGN region;
    RGNRECT control;
    RECTL rects[50];
    SWP position;
    CHECK(page && plugin && cover);

    oldProc = WinSubclassWindow(plugin, shellProc);
    CHECK(oldProc == WinDefWindowProc);
    CHECK(WinSetWindowPtr(plugin, QWL_USER, &instance));
    CHECK(WinPostMsg(plugin, WM_USER, MPFROMLONG(7), MPVOID));
    /* Posted messages come first; the windows' paint (they were just made) after them. */
    while (WinPeekMsg(NULL, &message, NULLHANDLE, 0, 0, PM_REMOVE)) WinDispatchMsg(NULL, &message);
    CHECK(instance == 7);
    CHECK(painted);
    CHECK(WinPostMsg(plugin, WM_QUIT, MPVOID, MPVOID));
    CHECK(!WinGetMsg(NULL, &message, NULLHANDLE, 0, 0) && message.hwnd == plugin);

    ps = WinGetPS(plugin);
    region = GpiCreateRegion(ps, 0, NULL);
    CHECK(WinQueryVisibleRegion(plugin, region) == RGN_RECT);
    control.ircStart = 1;
    control.crc = 50;
    control.crcReturned = 0;
    control.ulDirection = RECTDIR_LFRT_TOPBOT;
    CHECK(GpiQueryRegionRects(ps, region, NULL, &control, rects));
    GpiDestroyRegion(ps, region);
    WinReleasePS(ps);
    CHECK(WinQueryWindowPos(plugin, &position));
    CHECK(control.crcReturned == 1);
    CHECK(rects[0].xLeft - position.x == 0 && rects[0].xRight - position.x == 30);
    CHECK(rects[0].yBottom - position.y == 0 && rects[0].yTop - position.y == 20);
    MemScreenReset();
    return 0;
}
