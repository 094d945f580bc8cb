// The table of pixel routines, one entry per format (PixelRoutines, canvas.h), built above the
// rasterizer and the fills, whose routines it holds.
#ifndef SWF_PIXELROUTINES_H
#define SWF_PIXELROUTINES_H

#include "canvas.h"

// The entry of the format; PixelFormat::None's (noPixelRoutines) for None or a value out of range.
const PixelRoutines &pixelRoutines(PixelFormat format);

#endif
