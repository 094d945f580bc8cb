// Placeholder: replaced by the gradient and bitmap fills.
#include "graphic.h"

void GraphicSurface::prepareFillStyle(FillStyle *, const Matrix &, const Cxform *) {}
void GraphicSurface::releaseFillStyle(FillStyle *) {}
void GraphicSurface::fillLinearSpan(FillStyle *, int32_t, int32_t, int32_t) {}
void GraphicSurface::fillRadialSpan(FillStyle *, int32_t, int32_t, int32_t) {}
void GraphicSurface::fillBitmapSpan(const DeviceImage *, int32_t, int32_t, int32_t, int32_t,
                                    int32_t) {}
