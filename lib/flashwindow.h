/* The window adapter of the engine interface: a movie shown in a window of the window system,
 * through its blitter, with the window's clock. The plug-in uses these; every other host binds a
 * buffer of its own (FlashSetBuffer in flash.h). Usable from C and C++. */
#ifndef SWF_FLASHWINDOW_H
#define SWF_FLASHWINDOW_H

#include <stdint.h>

#include "flash.h"
#include "pmtypes.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Draws the movie into a frame buffer of the window's size, in the screen's format, shown through
 * a blitter instance; ticks are timed by the window's clock unless the host set one
 * (FlashSetClock). An attached window replaces a bound buffer and the other way round. Returns 1,
 * or 0 for a null handle; a window the screen cannot serve leaves a movie that draws nothing. */
int32_t FlashAttachWindow(FlashHandle handle, HWND window);
/* The encoding the frame buffer is shown in; 0 without a window. */
FOURCC FlashPixelFormat(FlashHandle handle);
/* The blitter instance (an HDIVE); NULL without a window. */
void *FlashBlitterHandle(FlashHandle handle);
/* Showing on the window on or off (off after FlashAttachWindow); on shows the frame at once. */
void FlashEnableBlit(FlashHandle handle);
void FlashDisableBlit(FlashHandle handle);

#ifdef __cplusplus
}
#endif

#endif
