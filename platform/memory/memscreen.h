/* The memory back end: a virtual screen and windows held in memory, so that tests and headless
 * tools can show frames and read back exactly what was shown. Usable from C and C++.
 *
 * A blitter instance blits to the window whose presentation space was obtained (WinGetPS) most
 * recently before DiveOpen, until a DiveSetupBlitter names another in hwndTarget. The image lands
 * at the window's top-left corner, cut to the window and to the visible rectangles of the last
 * setup; scaling and destination positions are not modelled. The palette of 8-bit screens is the
 * 3-3-2 one: index RRRGGBBB shows red (index >> 5) * 255 / 7, green ((index >> 3) & 3) * 255 / 3
 * and blue (index & 7) * 255 / 7. Every call may come from any thread. */
#ifndef SWF_PLATFORM_MEMSCREEN_H
#define SWF_PLATFORM_MEMSCREEN_H

#include "pmtypes.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Sets the virtual screen's depth and encoding: 4 LUT4, 8 LUT8, 15 R555, 16 R565, 24 RGB3 or BGR3,
 * 32 RGB4 or BGR4. 0 for the encoding picks the first one listed for the depth. Windows made
 * later use it. Returns 1, or 0 (and changes nothing) for a combination the screen cannot have.
 * The default is 32-bit RGB4. Depth 0 means no screen: DiveQueryCaps and DiveOpen fail. */
int MemScreenConfigure(int bitsPerPixel, FOURCC encoding);
/* Destroys every window, presentation space, region and blitter instance, empties the message
 * queue, clears simulated failures, and restores the default screen and the monotonic clock.
 * Handles given out before are unknown afterwards. */
void MemScreenReset(void);

/* A top-level window of the given client size in pixels (0 is allowed), black, shown, at (0, 0)
 * on the desktop, with the procedure WinDefWindowProc and all of it to paint (a WM_PAINT waits in
 * the queue); or NULL when too large. Top-level windows never cover one another. */
HWND MemScreenCreateWindow(int width, int height);
/* A shown child window of `parent` at (x, y) in the parent's coordinates (lower-left corner, y
 * up), on top of its siblings: WinCreateWindow with WS_VISIBLE. NULL for an unknown parent or a
 * bad size. */
HWND MemScreenCreateChildWindow(HWND parent, int x, int y, int width, int height);
/* Destroys a window of either kind with its children (WinDestroyWindow). */
void MemScreenDestroyWindow(HWND window);

/* The window's pixels as last blitted, in the screen's encoding, row 0 at the top; valid until
 * the window is destroyed. NULL for an unknown window. Any out-pointer may be NULL. */
const BYTE *MemScreenPixels(HWND window, int *width, int *height, int *rowBytes, FOURCC *encoding);
/* Converts the window's pixels to 8-bit R, G, B triples (width * height * 3 bytes, rows packed).
 * Returns 1, or 0 for an unknown window. */
int MemScreenReadRGB(HWND window, BYTE *rgb);
/* What a top-level window shows: its own pixels with every shown descendant drawn over them
 * within its visible region, as 8-bit R, G, B triples (width * height * 3 bytes, rows packed, row
 * 0 at the top). Returns 1, or 0 for an unknown or child window. */
int MemScreenReadComposed(HWND topLevel, BYTE *rgb);
/* How many blits reached the window since it was made. */
int MemScreenBlitCount(HWND window);
/* The pointer last set on the window (NULL before any). */
HPOINTER MemScreenCurrentPointer(HWND window);

/* Failures a test can make the window services report: the next `count` calls of the named
 * kinds fail (count -1: until cleared; 0 clears). A WinGetPS failure returns NULL, a region
 * failure 0 from GpiCreateRegion, a visible-region failure RGN_ERROR, a rectangle failure FALSE
 * from GpiQueryRegionRects. */
#define MEMSCREEN_FAIL_GETPS 0x01u
#define MEMSCREEN_FAIL_CREATEREGION 0x02u
#define MEMSCREEN_FAIL_VISIBLEREGION 0x04u
#define MEMSCREEN_FAIL_QUERYREGIONRECTS 0x08u
void MemScreenSimulateFailure(ULONG kinds, int count);

/* Replaces the clock by a manual one at the given time (milliseconds); MemScreenAdvanceClock moves
 * it on. MemScreenRealClock returns to the monotonic clock. */
void MemScreenSetClock(ULONG milliseconds);
void MemScreenAdvanceClock(ULONG milliseconds);
void MemScreenRealClock(void);

#ifdef __cplusplus
}
#endif

#endif
