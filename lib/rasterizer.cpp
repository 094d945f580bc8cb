// Placeholder: replaced by the polygon rasterizer.
#include "graphic.h"

void GraphicSurface::addEdge(Segment **, int32_t, FillStyle *, FillStyle *, int32_t, int32_t,
                             int32_t, int32_t, int32_t) {}
void GraphicSurface::scanRows(Segment **, int32_t, uint8_t) {}
int32_t GraphicSurface::clipSpan(int32_t, int32_t &, int32_t &) const { return 0; }
void GraphicSurface::fillSolidSpan(uint32_t, int32_t, int32_t, int32_t, int32_t) {}
void GraphicSurface::fillHitSpan(uint8_t, int32_t, int32_t, int32_t) {}
uint32_t GraphicSurface::mixColors(uint32_t c1, uint32_t, int32_t) const { return c1; }
void GraphicSurface::drawLine(int32_t, int32_t, int32_t, int32_t, int32_t) {}
