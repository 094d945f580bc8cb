// Placeholder: replaced by the graphic surface implementation.
#include "graphic.h"

GraphicSurface::GraphicSurface(HWND w) : window(w) {}
GraphicSurface::~GraphicSurface() = default;
void GraphicSurface::setMovieSize(int32_t, int32_t) {}
void GraphicSurface::setZoomFactor(int32_t) {}
void GraphicSurface::setViewOffset(int32_t, int32_t) {}
uint32_t GraphicSurface::colorToPixel(Color) const {
    return 0;
}
std::unique_ptr<Color[]> GraphicSurface::convertColorTable(const Color *, int32_t n,
                                                           const Cxform *) const {
    return std::make_unique<Color[]>(n > 0 ? n : 1);
}
std::unique_ptr<DeviceImage> GraphicSurface::allocImage(int32_t, int32_t) const {
    return nullptr;
}
void GraphicSurface::fillBackground() {}
void GraphicSurface::flush() {}
void GraphicSurface::setBlitEnabled(int32_t flag) {
    blitEnabled = flag;
}
int32_t GraphicSurface::registerHitId(int32_t) {
    return 0;
}
void GraphicSurface::unregisterHitId(int32_t) {}
int32_t GraphicSurface::hitTest(int32_t, int32_t, int32_t) const {
    return 0;
}
void GraphicSurface::resetHitMap() {}
void GraphicSurface::setButtonCursor(int32_t) {}
