/* The memory back end: a virtual screen and windows held in memory, so that tests and headless
 * tools can show frames and read back exactly what was shown. Usable from C and C++. */
#ifndef SWF_PLATFORM_MEMSCREEN_H
#define SWF_PLATFORM_MEMSCREEN_H

#include "pmtypes.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Sets the virtual screen's depth (8, 15, 16, 24 or 32 bits) and encoding (LUT8, R565, RGB3,
 * BGR3, RGB4 or BGR4). 0 for the encoding picks the usual one for the depth. Windows made later
 * use it. Returns 1, or 0 for a combination the screen cannot have. The default is 32-bit RGB4.
 * depth 0 makes DiveQueryCaps fail (no screen). */
int MemScreenConfigure(int bitsPerPixel, FOURCC encoding);

/* A window of the given client size in pixels, or NULL. */
HWND MemScreenCreateWindow(int width, int height);
void MemScreenDestroyWindow(HWND window);

/* The window's pixels as last blitted, in the screen's encoding, row 0 at the top. */
const BYTE *MemScreenPixels(HWND window, int *width, int *height, int *rowBytes,
                            FOURCC *encoding);
/* Converts the window's pixels to 8-bit R, G, B triples (width * height * 3 bytes). */
int MemScreenReadRGB(HWND window, BYTE *rgb);
/* How many blits reached the window since it was made. */
int MemScreenBlitCount(HWND window);
/* The pointer last set on the window (NULL before any). */
HPOINTER MemScreenCurrentPointer(HWND window);

/* Replaces the clock by a manual one at the given time (milliseconds); MemScreenAdvanceClock moves
 * it on. MemScreenRealClock returns to the monotonic clock. */
void MemScreenSetClock(ULONG milliseconds);
void MemScreenAdvanceClock(ULONG milliseconds);
void MemScreenRealClock(void);

#ifdef __cplusplus
}
#endif

#endif
