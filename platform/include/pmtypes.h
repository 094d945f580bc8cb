/* Basic types of the window-system stand-in. Handles are opaque pointers; numbers are the fixed
 * widths the calls use. Usable from C and C++. */
#ifndef SWF_PLATFORM_PMTYPES_H
#define SWF_PLATFORM_PMTYPES_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef uint32_t ULONG;
typedef int32_t LONG;
typedef uint8_t BYTE;
typedef uint32_t BOOL;
typedef uint32_t FOURCC;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

typedef struct PmWindow *HWND;      /* a window */
typedef struct PmPresSpace *HPS;    /* a presentation space of a window */
typedef struct PmAnchor *HAB;       /* the context the clock is read through */
typedef struct PmPointer *HPOINTER; /* a mouse pointer shape */

/* The desktop: parent of every window, owner of the system pointers. */
#define HWND_DESKTOP ((HWND)1)

typedef struct {
    LONG xLeft;
    LONG yBottom;
    LONG xRight;
    LONG yTop;
} RECTL;

typedef struct {
    LONG x;
    LONG y;
} POINTL;

/* Four-character code, first character in the lowest byte. */
#define SWF_FOURCC(a, b, c, d)                                                  \
    ((FOURCC)(BYTE)(a) | ((FOURCC)(BYTE)(b) << 8) | ((FOURCC)(BYTE)(c) << 16) | \
     ((FOURCC)(BYTE)(d) << 24))

/* Pixel encodings. In memory, "RGB4" is bytes R, G, B, unused; "BGR4" is B, G, R, unused;
 * "RGB3" is R, G, B; "BGR3" is B, G, R; "R565" is a little-endian 16-bit word with red in the top
 * five bits; "R555" the same with five bits of green and the top bit unused; "LUT8" is one
 * palette index per pixel; "LUT4" is a 16-colour palette screen the blitter cannot draw on. */
#define FOURCC_LUT4 SWF_FOURCC('L', 'U', 'T', '4')
#define FOURCC_LUT8 SWF_FOURCC('L', 'U', 'T', '8')
#define FOURCC_R555 SWF_FOURCC('R', '5', '5', '5')
#define FOURCC_R565 SWF_FOURCC('R', '5', '6', '5')
#define FOURCC_RGB3 SWF_FOURCC('R', 'G', 'B', '3')
#define FOURCC_BGR3 SWF_FOURCC('B', 'G', 'R', '3')
#define FOURCC_RGB4 SWF_FOURCC('R', 'G', 'B', '4')
#define FOURCC_BGR4 SWF_FOURCC('B', 'G', 'R', '4')

#ifdef __cplusplus
}
#endif

#endif
