/* Window services of the stand-in: presentation spaces, window rectangles, pointers, the
 * millisecond clock and colour-index queries for palette screens. Usable from C and C++. */
#ifndef SWF_PLATFORM_PMWIN_H
#define SWF_PLATFORM_PMWIN_H

#include "pmtypes.h"

#ifdef __cplusplus
extern "C" {
#endif

/* System pointer numbers. */
#define SPTR_ARROW 1
#define SPTR_TEXT 2

/* Options of the colour queries. */
#define LCOLOPT_REALIZED 0x0001u
#define LCOLOPT_INDEX 0x0002u

HPS WinGetPS(HWND window);
BOOL WinReleasePS(HPS ps);
BOOL WinQueryWindowRect(HWND window, RECTL *rect);
HPOINTER WinQuerySysPointer(HWND desktop, LONG id, BOOL copy);
BOOL WinSetPointer(HWND window, HPOINTER pointer);
HAB WinQueryAnchorBlock(HWND window);
/* Milliseconds on a monotonic clock. */
ULONG WinGetCurrentTime(HAB anchor);
/* The palette index the screen would use for an RGB value (0xRRGGBB). */
LONG GpiQueryColorIndex(HPS ps, ULONG options, LONG rgb);
/* The RGB value (0xRRGGBB) of a palette index. */
LONG GpiQueryRGBColor(HPS ps, ULONG options, LONG index);

#ifdef __cplusplus
}
#endif

#endif
