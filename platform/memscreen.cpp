// Placeholder: replaced by the memory back end.
#include "dive.h"
#include "memscreen.h"
#include "pmwin.h"

extern "C" {
// Stubs that behave as a machine without a screen. Capability queries, opening and buffer
// allocation fail with DIVE_ERR_NO_SCREEN, while setup, blit, free and close return 0, so cleanup
// code meets no error. No state is kept, so the order of calls does not matter.
ULONG DiveQueryCaps(DIVE_CAPS *, ULONG) { return DIVE_ERR_NO_SCREEN; }
ULONG DiveOpen(HDIVE *, BOOL, void **) { return DIVE_ERR_NO_SCREEN; }
ULONG DiveAllocImageBuffer(HDIVE, ULONG *, FOURCC, ULONG, ULONG, ULONG, BYTE *) {
    return DIVE_ERR_NO_SCREEN;
}
ULONG DiveFreeImageBuffer(HDIVE, ULONG) { return 0; }
ULONG DiveSetupBlitter(HDIVE, SETUP_BLITTER *) { return 0; }
ULONG DiveBlitImage(HDIVE, ULONG, ULONG) { return 0; }
ULONG DiveClose(HDIVE) { return 0; }
HPS WinGetPS(HWND) { return nullptr; }
BOOL WinReleasePS(HPS) { return TRUE; }
BOOL WinQueryWindowRect(HWND, RECTL *) { return FALSE; }
HPOINTER WinQuerySysPointer(HWND, LONG, BOOL) { return nullptr; }
BOOL WinSetPointer(HWND, HPOINTER) { return TRUE; }
HAB WinQueryAnchorBlock(HWND) { return nullptr; }
ULONG WinGetCurrentTime(HAB) { return 0; }
LONG GpiQueryColorIndex(HPS, ULONG, LONG) { return 0; }
LONG GpiQueryRGBColor(HPS, ULONG, LONG) { return 0; }
// Refuses every combination, the default one included.
int MemScreenConfigure(int, FOURCC) { return 0; }
HWND MemScreenCreateWindow(int, int) { return nullptr; }
void MemScreenDestroyWindow(HWND) {}
const BYTE *MemScreenPixels(HWND, int *, int *, int *, FOURCC *) { return nullptr; }
// Returns 0 without writing to the buffer.
int MemScreenReadRGB(HWND, BYTE *) { return 0; }
int MemScreenBlitCount(HWND) { return 0; }
HPOINTER MemScreenCurrentPointer(HWND) { return nullptr; }
// The clock calls have no effect: WinGetCurrentTime stays at 0.
void MemScreenSetClock(ULONG) {}
void MemScreenAdvanceClock(ULONG) {}
void MemScreenRealClock(void) {}
}
