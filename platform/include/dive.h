/* Direct image blitting: an instance per client, image buffers registered over client memory, and
 * a blit of a registered buffer onto the screen. Usable from C and C++. */
#ifndef SWF_PLATFORM_DIVE_H
#define SWF_PLATFORM_DIVE_H

#include "pmtypes.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct DiveInstance *HDIVE;

#define DIVE_SUCCESS 0u
#define DIVE_ERR_INVALID_INSTANCE 0x1001u
#define DIVE_ERR_INVALID_BUFFER 0x1002u
#define DIVE_ERR_INVALID_ARGUMENT 0x1003u
#define DIVE_ERR_INSUFFICIENT_LENGTH 0x1004u
#define DIVE_ERR_NO_SCREEN 0x1005u
#define DIVE_ERR_BLITTER_NOT_SETUP 0x1006u

/* The buffer number that names the screen itself. */
#define DIVE_BUFFER_SCREEN 0u

/* What the screen can do. The caller sets ulStructLen to the size it allocated and points
 * pFormatData at ulFormatLength bytes, which receive the FOURCCs the blitter accepts. */
typedef struct {
    ULONG ulStructLen;
    ULONG ulPlaneCount;
    BOOL fScreenDirect;
    BOOL fBankSwitched;
    ULONG ulDepth; /* bits per pixel of the screen */
    ULONG ulHorizontalResolution;
    ULONG ulVerticalResolution;
    ULONG ulScanLineBytes;
    FOURCC fccColorEncoding; /* the screen's own encoding */
    ULONG ulApertureSize;
    ULONG ulInputFormats;
    ULONG ulOutputFormats;
    ULONG ulFormatLength;
    BYTE *pFormatData;
} DIVE_CAPS;

/* Where a blit goes: the window, its position on the screen and its visible rectangles
 * (in window coordinates, origin bottom-left, right and top exclusive). ulNumDstRects
 * DIVE_FULLY_VISIBLE means the whole window is visible and pVisDstRects is not read. */
#define DIVE_FULLY_VISIBLE 0xFFFFFFFFu
typedef struct {
    ULONG ulStructLen;
    ULONG fInvert;
    FOURCC fccSrcColorFormat;
    ULONG ulSrcWidth;
    ULONG ulSrcHeight;
    ULONG ulSrcPosX;
    ULONG ulSrcPosY;
    ULONG ulDitherType;
    FOURCC fccDstColorFormat;
    ULONG ulDstWidth;
    ULONG ulDstHeight;
    LONG lDstPosX;
    LONG lDstPosY;
    LONG lScreenPosX;
    LONG lScreenPosY;
    ULONG ulNumDstRects;
    RECTL *pVisDstRects;
    /* Window the instance blits to from now on; NULL keeps the current one. Read only when
     * ulStructLen is at least sizeof(SETUP_BLITTER). */
    HWND hwndTarget;
} SETUP_BLITTER;

ULONG DiveQueryCaps(DIVE_CAPS *caps, ULONG bufferNumber);
ULONG DiveOpen(HDIVE *instance, BOOL nonScreenInstance, void **frameBuffer);
ULONG DiveAllocImageBuffer(HDIVE instance, ULONG *bufferNumber, FOURCC colorEncoding, ULONG width,
                           ULONG height, ULONG lineBytes, BYTE *image);
ULONG DiveFreeImageBuffer(HDIVE instance, ULONG bufferNumber);
/* NULL for setup stops blitting until the next setup. */
ULONG DiveSetupBlitter(HDIVE instance, SETUP_BLITTER *setup);
ULONG DiveBlitImage(HDIVE instance, ULONG sourceBuffer, ULONG destinationBuffer);
ULONG DiveClose(HDIVE instance);

#ifdef __cplusplus
}
#endif

#endif
