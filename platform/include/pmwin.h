/* Window services of the stand-in: windows in a tree with positions, sizes, visibility and
 * stacking; user words and window procedures; the message queue; painting; visible regions and
 * their notification; presentation spaces with a model transform; pointers; the millisecond clock
 * and colour-index queries for palette screens. Usable from C and C++.
 *
 * Coordinates are the window system's own: a window's origin is its lower-left corner, x counts
 * to the right and y up, in pixels. A window's pixel row 0 (the top row of its pixel store) is
 * y = height - 1. Rectangles are left, bottom, right, top, with right and top exclusive.
 *
 * Windows. A top-level window (parent HWND_DESKTOP) is made by the back end (MemScreenCreateWindow,
 * SdlScreenCreateWindow); windows inside it are made with WinCreateWindow on both back ends. A
 * child is clipped to its parent, covers its parent, and covers the siblings below it in the
 * stacking order (a new child goes on top unless told otherwise). Top-level windows never cover
 * one another: each stands for a screen of its own.
 *
 * Threads. Every call may come from any thread. Window procedures are called without any lock
 * held, on the thread that calls WinDispatchMsg or WinSendMsg, or that makes the change a
 * notification reports. Window geometry is meant to be changed from one thread (the window
 * thread) at a time. */
#ifndef SWF_PLATFORM_PMWIN_H
#define SWF_PLATFORM_PMWIN_H

#include "pmtypes.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Message parameters and results ---------------------------------------------------- */

typedef void *MPARAM;  /* a message parameter: a pointer or a packed integer */
typedef void *MRESULT; /* a message result, packed the same way */
typedef MRESULT (*PFNWP)(HWND window, ULONG message, MPARAM param1, MPARAM param2);

typedef int16_t SHORT;
typedef uint16_t USHORT;
typedef struct PmRegion *HRGN; /* a region of a presentation space */
typedef struct PmQueue *HMQ;   /* the message queue */

#define NULLHANDLE 0

/* Packing: an integer travels in the pointer's bits; two 16-bit halves as low and high word. */
#define MPVOID ((MPARAM)0)
#define MPFROMP(p) ((MPARAM)(void *)(p))
#define MPFROMLONG(l) ((MPARAM)(uintptr_t)(ULONG)(l))
#define MPFROMSHORT(s) ((MPARAM)(uintptr_t)(USHORT)(s))
#define MPFROM2SHORT(lo, hi) \
    ((MPARAM)(uintptr_t)((ULONG)(USHORT)(lo) | ((ULONG)(USHORT)(hi) << 16)))
#define MPFROMSH2CH(s, c1, c2)                                            \
    ((MPARAM)(uintptr_t)((ULONG)(USHORT)(s) | ((ULONG)(BYTE)(c1) << 16) | \
                         ((ULONG)(BYTE)(c2) << 24)))
#define PVOIDFROMMP(mp) ((void *)(mp))
#define LONGFROMMP(mp) ((ULONG)(uintptr_t)(mp))
#define SHORT1FROMMP(mp) ((USHORT)(uintptr_t)(mp))
#define SHORT2FROMMP(mp) ((USHORT)((uintptr_t)(mp) >> 16))
#define CHAR1FROMMP(mp) ((BYTE)(uintptr_t)(mp))
#define CHAR2FROMMP(mp) ((BYTE)((uintptr_t)(mp) >> 8))
#define CHAR3FROMMP(mp) ((BYTE)((uintptr_t)(mp) >> 16))
#define CHAR4FROMMP(mp) ((BYTE)((uintptr_t)(mp) >> 24))
#define MRFROMLONG(l) ((MRESULT)(uintptr_t)(ULONG)(l))
#define MRFROMP(p) ((MRESULT)(void *)(p))
#define LONGFROMMR(mr) ((ULONG)(uintptr_t)(mr))

/* ---- Messages --------------------------------------------------------------------------- */

#define WM_NULL 0x0000u
#define WM_CREATE 0x0001u  /* sent by WinCreateWindow once the window exists */
#define WM_DESTROY 0x0002u /* sent by WinDestroyWindow before the window goes (children first) */
#define WM_SHOW 0x0005u    /* sent after the window's own visibility changed; param1 TRUE: shown */
#define WM_SIZE 0x0007u    /* sent after a size change: param1 old (cx, cy), param2 new (cx, cy) */
#define WM_MOVE 0x0006u    /* sent after the window moved in its parent */
#define WM_PAINT 0x0023u   /* the window has an area to paint (see WinBeginPaint) */
#define WM_CLOSE                                                                                \
    0x0029u             /* the user asked to close the top-level window; WinDefWindowProc posts \
                           WM_QUIT */
#define WM_QUIT 0x002Au /* ends the message loop: WinGetMsg returns FALSE for it */
#define WM_ERASEBACKGROUND 0x004Fu
/* Pointer messages: param1 = MPFROM2SHORT(x, y) in the receiving window's coordinates (y up
 * from its lower-left corner), param2 = MPFROM2SHORT(hit-test result 0, KC_ modifier flags). */
#define WM_MOUSEMOVE 0x0070u
#define WM_BUTTON1DOWN 0x0071u
#define WM_BUTTON1UP 0x0072u
/* Keys: param1 = MPFROMSH2CH(KC_ flags, repeat count, scan code); param2 =
 * MPFROM2SHORT(character, virtual key). The character is set with KC_CHAR, the virtual key
 * with KC_VIRTUALKEY. A key that types a character sends one WM_CHAR with KC_CHAR when pressed
 * and one with KC_KEYUP (and no KC_CHAR) when released. */
#define WM_CHAR 0x007Au
/* Visible-region notification (WinSetVisibleRegionNotify): WM_VRNDISABLED is sent before the
 * window's visible region changes, WM_VRNENABLED after; both with zero parameters. */
#define WM_VRNDISABLED 0x007Eu
#define WM_VRNENABLED 0x007Fu
/* Back ends and hosts number their own messages from here. */
#define WM_USER 0x1000u

/* Key flags of WM_CHAR (low 16 bits of param1). */
#define KC_NONE 0x0000u
#define KC_CHAR 0x0001u
#define KC_VIRTUALKEY 0x0002u
#define KC_SCANCODE 0x0004u
#define KC_SHIFT 0x0008u
#define KC_CTRL 0x0010u
#define KC_ALT 0x0020u
#define KC_KEYUP 0x0040u
#define KC_PREVDOWN 0x0080u /* a repeat: the key was already down */

/* Virtual keys of WM_CHAR (high 16 bits of param2). */
#define VK_BACKSPACE 0x05u
#define VK_TAB 0x06u
#define VK_NEWLINE 0x08u /* the Return key */
#define VK_SHIFT 0x09u
#define VK_CTRL 0x0Au
#define VK_ALT 0x0Bu
#define VK_ESC 0x0Fu
#define VK_SPACE 0x10u
#define VK_PAGEUP 0x11u
#define VK_PAGEDOWN 0x12u
#define VK_END 0x13u
#define VK_HOME 0x14u
#define VK_LEFT 0x15u
#define VK_UP 0x16u
#define VK_RIGHT 0x17u
#define VK_DOWN 0x18u
#define VK_INSERT 0x1Au
#define VK_DELETE 0x1Bu
#define VK_F1 0x20u /* F1 to F12 are 0x20 to 0x2B */

/* ---- Anchor block and message queue ------------------------------------------------------ */

/* The process has one message queue. Messages posted to any window wait in it; WinGetMsg and
 * WinPeekMsg take them out on whatever thread calls them (normally the window thread alone).
 * WinInitialize and WinCreateMsgQueue are accepted for the usual start-up sequence but are not
 * needed: the queue always exists. */
HAB WinInitialize(ULONG options);
BOOL WinTerminate(HAB anchor);
HMQ WinCreateMsgQueue(HAB anchor, LONG size);
BOOL WinDestroyMsgQueue(HMQ queue);

typedef struct {
    HWND hwnd; /* the window the message is for; NULL for a message to the queue itself */
    ULONG msg;
    MPARAM mp1;
    MPARAM mp2;
    ULONG time; /* WinGetCurrentTime when posted */
    POINTL ptl; /* unused: 0, 0 */
    ULONG reserved;
} QMSG;

#define PM_NOREMOVE 0x0000u
#define PM_REMOVE 0x0001u

/* Puts a message at the end of the queue for the window and returns at once: TRUE, or FALSE for
 * an unknown window or a full queue (4096 messages). A pointer move for the window whose
 * move is last in the queue replaces that one. NULL for the window posts to the queue. */
BOOL WinPostMsg(HWND window, ULONG message, MPARAM param1, MPARAM param2);
/* Calls the window's procedure at once, on the calling thread, and returns its result; 0 for an
 * unknown window. */
MRESULT WinSendMsg(HWND window, ULONG message, MPARAM param1, MPARAM param2);
/* Waits for the next message for the window `filter` (NULL: any) whose number lies in
 * [first, last] (0, 0: any) and takes it out of the queue. When no posted message matches, a
 * window with an area to paint yields WM_PAINT, again and again until WinBeginPaint (or
 * WinDefWindowProc) takes the area. Returns FALSE when the message is WM_QUIT, TRUE
 * otherwise. On the desktop back end, the desktop's events are turned into messages while it
 * waits. */
BOOL WinGetMsg(HAB anchor, QMSG *message, HWND filter, ULONG first, ULONG last);
/* As WinGetMsg without waiting: TRUE with a message (left in the queue with PM_NOREMOVE), FALSE
 * when none matches. */
BOOL WinPeekMsg(HAB anchor, QMSG *message, HWND filter, ULONG first, ULONG last, ULONG options);
/* Hands the message to its window's procedure and returns the result (0 without a window). */
MRESULT WinDispatchMsg(HAB anchor, const QMSG *message);

/* ---- Windows ----------------------------------------------------------------------------- */

/* Styles. */
#define WS_VISIBLE 0x80000000u

/* Stacking positions for WinCreateWindow and WinSetWindowPos. */
#define HWND_TOP ((HWND)3)
#define HWND_BOTTOM ((HWND)4)

/* A child window of `parent` (a window, not HWND_DESKTOP: top-level windows come from the back
 * end) at (x, y) in the parent's coordinates, cx by cy pixels, black, with the procedure
 * WinDefWindowProc, stacked above the sibling `behind` names (HWND_TOP or NULL: on top of all;
 * HWND_BOTTOM: below all). className, name, owner, id, controlData and presParams are kept for
 * the usual call shape and not used. Shown when style has WS_VISIBLE. Sends WM_CREATE. NULL for
 * an unknown parent or a size the screen cannot hold. */
HWND WinCreateWindow(HWND parent, const char *className, const char *name, ULONG style, LONG x,
                     LONG y, LONG cx, LONG cy, HWND owner, HWND behind, ULONG id, void *controlData,
                     void *presParams);
/* Destroys the window and its children (each gets WM_DESTROY first, children before parents),
 * with everything bound to them (presentation spaces, regions, queued messages). A top-level
 * window may be destroyed this way too; the back end's own destroy call does the same. */
BOOL WinDestroyWindow(HWND window);
BOOL WinIsWindow(HAB anchor, HWND window);

/* Relations for WinQueryWindow. */
#define QW_NEXT 0   /* the sibling just below */
#define QW_PREV 1   /* the sibling just above */
#define QW_TOP 2    /* the topmost child */
#define QW_BOTTOM 3 /* the bottom child */
#define QW_PARENT 5 /* HWND_DESKTOP for a top-level window */
HWND WinQueryWindow(HWND window, LONG relation);

/* Position, size, stacking and visibility. */
#define SWP_SIZE 0x0001u
#define SWP_MOVE 0x0002u
#define SWP_ZORDER 0x0004u
#define SWP_SHOW 0x0008u
#define SWP_HIDE 0x0010u

typedef struct {
    ULONG fl; /* WinQueryWindowPos: SWP_SHOW or SWP_HIDE, the window's own visibility flag */
    LONG cy;
    LONG cx;
    LONG y; /* lower-left corner in the parent's coordinates */
    LONG x;
    HWND hwndInsertBehind; /* the sibling just above, or HWND_TOP */
    HWND hwnd;
    ULONG reserved1;
    ULONG reserved2;
} SWP;

/* Changes what `flags` name (SWP_MOVE: x, y; SWP_SIZE: cx, cy; SWP_ZORDER: stacked just below
 * `behind`, or HWND_TOP / HWND_BOTTOM; SWP_SHOW or SWP_HIDE) in one step. Every window whose
 * visible region this changes and that asked for notification gets WM_VRNDISABLED before the
 * change and WM_VRNENABLED after it; areas that become visible are invalidated. Resizing keeps
 * the pixels the old and new sizes share at the top-left corner; new pixels are black. FALSE for
 * an unknown window or a bad size. */
BOOL WinSetWindowPos(HWND window, HWND behind, LONG x, LONG y, LONG cx, LONG cy, ULONG flags);
/* Several windows' changes as one (each SWP names its window in hwnd, its flags in fl, and
 * hwndInsertBehind, x, y, cx, cy as WinSetWindowPos takes them): each window whose visible region
 * the whole changes gets one WM_VRNDISABLED before and one WM_VRNENABLED after, as a page scrolled
 * under several plug-in windows needs. FALSE, changing nothing, when any entry is refused. */
BOOL WinSetMultWindowPos(HAB anchor, const SWP *positions, ULONG count);
BOOL WinShowWindow(HWND window, BOOL show);
/* The window's own visibility flag and position in its parent (see SWP). */
BOOL WinQueryWindowPos(HWND window, SWP *position);
/* TRUE when the window and all its ancestors are shown. */
BOOL WinIsWindowVisible(HWND window);
/* (0, 0, width, height). HWND_DESKTOP gives the virtual desktop's size. */
BOOL WinQueryWindowRect(HWND window, RECTL *rect);
/* Converts points from the coordinates of window `from` to those of window `to` (either may be
 * HWND_DESKTOP). A top-level window sits on the desktop at the position WinSetWindowPos gave it
 * (memory back end, initially 0, 0) or where the desktop shows it (desktop back end). */
BOOL WinMapWindowPoints(HWND from, HWND to, POINTL *points, LONG count);

/* ---- Window words, procedures, focus ----------------------------------------------------- */

/* The user word: one pointer-sized value per window, 0 until set. */
#define QWL_USER 0
BOOL WinSetWindowULong(HWND window, LONG index, uintptr_t value);
uintptr_t WinQueryWindowULong(HWND window, LONG index);
/* The same word as a pointer. */
BOOL WinSetWindowPtr(HWND window, LONG index, void *value);
void *WinQueryWindowPtr(HWND window, LONG index);

/* Installs `procedure` as the window's procedure and returns the one it replaces (NULL for an
 * unknown window or a NULL procedure, which change nothing). */
PFNWP WinSubclassWindow(HWND window, PFNWP procedure);
/* What a window does with a message nobody else handles: WM_PAINT validates the window,
 * WM_CLOSE posts WM_QUIT, WM_ERASEBACKGROUND answers FALSE; everything else answers 0. */
MRESULT WinDefWindowProc(HWND window, ULONG message, MPARAM param1, MPARAM param2);

/* The window that receives WM_CHAR. On the desktop back end a button-1 press also moves the focus
 * to the window under the pointer. Without a focus window, keys go to the top-level window. */
BOOL WinSetFocus(HWND desktop, HWND window);
HWND WinQueryFocus(HWND desktop);

/* ---- Painting ---------------------------------------------------------------------------- */

/* Marks an area of the window (NULL: all of it) as needing paint; with includeChildren its
 * children's parts of the area too. WM_PAINT follows from the queue. Only shown windows collect
 * areas to paint. */
BOOL WinInvalidateRect(HWND window, const RECTL *rect, BOOL includeChildren);
/* Starts painting: returns a presentation space clipped to the area to paint and to the visible
 * region, writes the bounding rectangle of the area to paint into `update` (may be NULL; empty
 * when nothing was invalid), and marks the window as painted. `ps` must be NULLHANDLE. NULL for
 * an unknown window. */
HPS WinBeginPaint(HWND window, HPS ps, RECTL *update);
BOOL WinEndPaint(HPS ps);

/* Colour indices for WinFillRect. */
#define CLR_WHITE (-2)
#define CLR_BLACK (-1)
#define CLR_BACKGROUND 0
#define CLR_BLUE 1
#define CLR_RED 2
#define CLR_PINK 3
#define CLR_GREEN 4
#define CLR_CYAN 5
#define CLR_YELLOW 6
#define CLR_NEUTRAL 7
#define CLR_DARKGRAY 8
#define CLR_DARKBLUE 9
#define CLR_DARKRED 10
#define CLR_DARKPINK 11
#define CLR_DARKGREEN 12
#define CLR_DARKCYAN 13
#define CLR_BROWN 14
#define CLR_PALEGRAY 15 /* 0xCCCCCC */

/* Fills the rectangle (window coordinates) of the presentation space's window with the colour,
 * within the space's clip: the visible region, and for a space of WinBeginPaint the area to paint.
 */
BOOL WinFillRect(HPS ps, const RECTL *rect, LONG color);

/* A presentation space over the window, clipped to its visible region; NULL for an unknown
 * window. The memory back end can make this fail on purpose (MemScreenSimulateFailure). */
HPS WinGetPS(HWND window);
BOOL WinReleasePS(HPS ps);

/* ---- Regions ----------------------------------------------------------------------------- */

/* Results of WinQueryVisibleRegion. */
#define RGN_ERROR 0
#define RGN_NULL 1
#define RGN_RECT 2
#define RGN_COMPLEX 3

/* Orders of GpiQueryRegionRects. */
#define RECTDIR_LFRT_TOPBOT 1 /* left to right, top to bottom */
#define RECTDIR_RTLF_TOPBOT 2
#define RECTDIR_LFRT_BOTTOP 3
#define RECTDIR_RTLF_BOTTOP 4

typedef struct {
    ULONG ircStart;    /* first rectangle wanted, counting from 1 */
    ULONG crc;         /* room in the caller's array */
    ULONG crcReturned; /* rectangles written */
    ULONG ulDirection; /* RECTDIR_ order */
} RGNRECT;

/* A region of `count` rectangles (0: empty), owned by the space; 0 on failure. */
HRGN GpiCreateRegion(HPS ps, LONG count, const RECTL *rects);
BOOL GpiDestroyRegion(HPS ps, HRGN region);
/* Replaces the region's contents by the window's visible region: its rectangle minus every
 * shown sibling above it, the same for each ancestor, cut to each ancestor, minus its own shown
 * children; empty while it or an ancestor is hidden. The rectangles are in the coordinates of the
 * window's parent (the window's own coordinates moved by its position, x and y of
 * WinQueryWindowPos), so that subtracting the position gives window coordinates. Returns an
 * RGN_ value. */
LONG WinQueryVisibleRegion(HWND window, HRGN region);
/* Writes rectangles of the region (the part inside `bound` when it is not NULL) in the order
 * control->ulDirection asks, starting at rectangle control->ircStart, at most control->crc of
 * them, into rects (may be NULL to count: crcReturned then gives the total). The rectangles do
 * not overlap; each band of rows is one run of rectangles from left to right. FALSE for a bad
 * space, region or control record. */
BOOL GpiQueryRegionRects(HPS ps, HRGN region, const RECTL *bound, RGNRECT *control, RECTL *rects);

/* Asks for WM_VRNDISABLED / WM_VRNENABLED around every change of the window's visible region
 * (TRUE), or stops them (FALSE). */
BOOL WinSetVisibleRegionNotify(HWND window, BOOL enable);

/* ---- Model transform (printing) ---------------------------------------------------------- */

typedef LONG FIXED; /* 16.16 fixed point */
#define MAKEFIXED(whole, fraction) ((FIXED)(((whole) << 16) | (USHORT)(fraction)))

/* Maps (x, y) to (x * fxM11 + y * fxM21 + lM31, x * fxM12 + y * fxM22 + lM32); lM13 and lM23 are
 * 0 and lM33 is 1. */
typedef struct {
    FIXED fxM11;
    FIXED fxM12;
    LONG lM13;
    FIXED fxM21;
    FIXED fxM22;
    LONG lM23;
    LONG lM31;
    LONG lM32;
    LONG lM33;
} MATRIXLF;

#define TRANSFORM_REPLACE 0 /* the new matrix replaces the old */
#define TRANSFORM_ADD 1     /* the new matrix applies after the old */
#define TRANSFORM_PREEMPT 2 /* the new matrix applies before the old */

/* The space's model transform: the first `count` of the nine elements (identity for a new space).
 */
BOOL GpiQueryModelTransformMatrix(HPS ps, LONG count, MATRIXLF *matrix);
/* Combines the first `count` elements of `matrix` (the rest taken from the identity) with the
 * space's transform as `options` says. */
BOOL GpiSetModelTransformMatrix(HPS ps, LONG count, const MATRIXLF *matrix, LONG options);

/* ---- Pointers, clock, colours ------------------------------------------------------------ */

/* System pointer numbers. */
#define SPTR_ARROW 1
#define SPTR_TEXT 2

/* Options of the colour queries. */
#define LCOLOPT_REALIZED 0x0001u
#define LCOLOPT_INDEX 0x0002u

HPOINTER WinQuerySysPointer(HWND desktop, LONG id, BOOL copy);
BOOL WinSetPointer(HWND window, HPOINTER pointer);
HAB WinQueryAnchorBlock(HWND window);
/* Milliseconds on a monotonic clock (the memory back end's manual clock when it is set). */
ULONG WinGetCurrentTime(HAB anchor);
/* The palette index the screen would use for an RGB value (0xRRGGBB). */
LONG GpiQueryColorIndex(HPS ps, ULONG options, LONG rgb);
/* The RGB value (0xRRGGBB) of a palette index. */
LONG GpiQueryRGBColor(HPS ps, ULONG options, LONG index);

#ifdef __cplusplus
}
#endif

#endif
