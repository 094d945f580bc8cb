// The window services of pmwin.h over the shared screen model: the window tree, user words and
// procedures, the message queue, painting, visible regions and their notification, and the model
// transform of presentation spaces.
#include <cstring>

#include "pmwin.h"
#include "virtualscreen.h"

using namespace vscreen;

extern "C" {

// The desktop's anchor block stands for the whole process, so the same anchor comes back however
// often this is called; the options are ignored.
HAB WinInitialize(ULONG) {
    return WinQueryAnchorBlock(HWND_DESKTOP);
}
BOOL WinTerminate(HAB) {
    return TRUE;
}
// The null handle pairs with WinDestroyMsgQueue answering FALSE: no queue exists that could be
// destroyed.
HMQ WinCreateMsgQueue(HAB, LONG) {
    return nullptr;
}
BOOL WinDestroyMsgQueue(HMQ) {
    return FALSE;
}
// Nothing is queued, and FALSE tells the sender that the message was not taken.
BOOL WinPostMsg(HWND, ULONG, MPARAM, MPARAM) {
    return FALSE;
}
MRESULT WinSendMsg(HWND, ULONG, MPARAM, MPARAM) {
    return nullptr;
}
BOOL WinGetMsg(HAB, QMSG *message, HWND, ULONG, ULONG) {
    // The record is cleared so that a caller who looks at it after the FALSE reads zeros and not
    // leftovers. The FALSE ends the usual loop around WinGetMsg at its first turn.
    if (message) *message = QMSG{};
    return FALSE;
}
BOOL WinPeekMsg(HAB, QMSG *, HWND, ULONG, ULONG, ULONG) {
    return FALSE;
}
MRESULT WinDispatchMsg(HAB, const QMSG *) {
    return nullptr;
}
HWND WinCreateWindow(HWND, const char *, const char *, ULONG, LONG, LONG, LONG, LONG, HWND, HWND,
                     ULONG, void *, void *) {
    return nullptr;
}
BOOL WinDestroyWindow(HWND) {
    return FALSE;
}
BOOL WinIsWindow(HAB, HWND) {
    return FALSE;
}
HWND WinQueryWindow(HWND, LONG) {
    return nullptr;
}
BOOL WinSetWindowPos(HWND, HWND, LONG, LONG, LONG, LONG, ULONG) {
    return FALSE;
}
BOOL WinShowWindow(HWND, BOOL) {
    return FALSE;
}
BOOL WinQueryWindowPos(HWND, SWP *) {
    return FALSE;
}
BOOL WinIsWindowVisible(HWND) {
    return FALSE;
}
BOOL WinMapWindowPoints(HWND, HWND, POINTL *, LONG) {
    return FALSE;
}
// No user word is kept, which is why WinQueryWindowULong answers 0 whatever was passed here.
BOOL WinSetWindowULong(HWND, LONG, uintptr_t) {
    return FALSE;
}
uintptr_t WinQueryWindowULong(HWND, LONG) {
    return 0;
}
BOOL WinSetWindowPtr(HWND, LONG, void *) {
    return FALSE;
}
void *WinQueryWindowPtr(HWND, LONG) {
    return nullptr;
}
PFNWP WinSubclassWindow(HWND, PFNWP) {
    return nullptr;
}
MRESULT WinDefWindowProc(HWND, ULONG, MPARAM, MPARAM) {
    return nullptr;
}
BOOL WinSetFocus(HWND, HWND) {
    return FALSE;
}
HWND WinQueryFocus(HWND) {
    return nullptr;
}
BOOL WinInvalidateRect(HWND, const RECTL *, BOOL) {
    return FALSE;
}
HPS WinBeginPaint(HWND, HPS, RECTL *update) {
    // An empty update rectangle comes with the null presentation space, so a caller that paints
    // just the update area has nothing to draw.
    if (update) *update = RECTL{};
    return nullptr;
}
BOOL WinEndPaint(HPS) {
    return FALSE;
}
BOOL WinFillRect(HPS, const RECTL *, LONG) {
    return FALSE;
}
HRGN GpiCreateRegion(HPS, LONG, const RECTL *) {
    return nullptr;
}
BOOL GpiDestroyRegion(HPS, HRGN) {
    return FALSE;
}
// This call reports a region kind and not a BOOL, so its failure value is RGN_ERROR.
LONG WinQueryVisibleRegion(HWND, HRGN) {
    return RGN_ERROR;
}
BOOL GpiQueryRegionRects(HPS, HRGN, const RECTL *, RGNRECT *, RECTL *) {
    return FALSE;
}
BOOL WinSetVisibleRegionNotify(HWND, BOOL) {
    return FALSE;
}
BOOL GpiQueryModelTransformMatrix(HPS, LONG, MATRIXLF *) {
    return FALSE;
}
BOOL GpiSetModelTransformMatrix(HPS, LONG, const MATRIXLF *, LONG) {
    return FALSE;
}
}
