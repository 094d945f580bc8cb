/*
 * Makes zeroed off-screen surfaces for tests, paints them and reads them back as plain RGB images.
 * A surface starts in makeSurface; addGuardBytes then swaps both of its buffers for longer ones,
 * which drops earlier drawing, so it belongs before any painting. clearCanvas asks the surface
 * itself for the device pixel, while canvasToRgb unpacks the bits by pixel size alone, so its
 * result is right only for the layouts that makeSurface picks.
 */
#include "surface_fixture.h"

#include <cstring>

#include "windowbinding.h"

namespace swftest {

std::unique_ptr<GraphicSurface> makeSurface(int width, int height, int pixelBytes) {
    const FOURCC encoding = pixelBytes == 1   ? FOURCC_LUT8
                            : pixelBytes == 2 ? FOURCC_R565
                                              : FOURCC_RGB4;
    // A size other than 1 or 2 becomes 4 here, just as the encoding falls back to RGB4, so the two
    // always describe one format.
    auto s = makeScreenSurface(width, height, pixelBytes == 1 || pixelBytes == 2 ? pixelBytes : 4,
                               encoding);
    // An invalid surface is returned untouched, so the caller has to check isValid before drawing.
    if (s->isValid()) {
        Canvas &canvas = s->getCanvas();
        // rowBytes covers any padding at the end of a row; the hit map has one byte per pixel and
        // none.
        std::memset(canvas.pixels.get(), 0, static_cast<size_t>(canvas.rowBytes) * height);
        std::memset(s->getHitMap().data(), 0, static_cast<size_t>(width) * height);
    }
    return s;
}

void addGuardBytes(GraphicSurface &surface, size_t guard, uint8_t fill) {
    Canvas &canvas = surface.getCanvas();
    const size_t canvasBytes = static_cast<size_t>(canvas.rowBytes) * canvas.height;
    // make_unique zeroes the whole block, so only the guard needs filling. The old buffer is freed
    // here, and row pointers taken earlier no longer hold.
    canvas.pixels = std::make_unique<uint8_t[]>(canvasBytes + guard);
    std::memset(canvas.pixels.get() + canvasBytes, fill, guard);
    HitMap &hitMap = surface.getHitMap();
    const int32_t width = hitMap.getWidth(), height = hitMap.getHeight();
    hitMap.allocate(width, height, guard);
    std::memset(hitMap.data() + static_cast<size_t>(width) * height, fill, guard);
}

uint32_t fixturePixel(const GraphicSurface &surface, int red, int green, int blue) {
    Color c;
    c.red = red, c.green = green, c.blue = blue;
    return surface.colorToPixel(c);
}

void clearCanvas(GraphicSurface &surface, int red, int green, int blue) {
    const uint32_t pixel = fixturePixel(surface, red, green, blue);
    const Canvas &canvas = surface.getCanvas();
    // Only the first pixelBytes bytes of the 32-bit value are copied into each pixel, which are
    // its low bytes on a little-endian machine.
    const size_t pixelBytes = static_cast<size_t>(canvas.pixelBytes());
    for (int y = 0; y < canvas.height; y++) {
        uint8_t *row = canvas.row(y);
        for (int x = 0; x < canvas.width; x++)
            std::memcpy(row + static_cast<size_t>(x) * pixelBytes, &pixel, pixelBytes);
    }
}

RgbImage canvasToRgb(const GraphicSurface &surface) {
    const Canvas &canvas = surface.getCanvas();
    const int pixelBytes = canvas.pixelBytes();
    RgbImage image;
    image.width = canvas.width;
    image.height = canvas.height;
    image.rgb.resize(static_cast<size_t>(canvas.width) * canvas.height * 3);
    uint8_t *out = image.rgb.data();
    for (int y = 0; y < canvas.height; y++) {
        const uint8_t *row = canvas.row(y);
        for (int x = 0; x < canvas.width; x++, out += 3) {
            // Starts at zero because the copy below fills only 1 or 2 of the 4 bytes for the
            // smaller formats.
            uint32_t v = 0;
            std::memcpy(&v, row + static_cast<size_t>(x) * pixelBytes,
                        static_cast<size_t>(pixelBytes));
            switch (pixelBytes) {
                case 1:
                    // Scaling by the channel's maximum keeps both ends exact: red 7 gives 255, and
                    // green 2 of 3 gives 170.
                    out[0] = static_cast<uint8_t>(((v >> 5) & 7) * 255 / 7);
                    out[1] = static_cast<uint8_t>(((v >> 3) & 3) * 255 / 3);
                    out[2] = static_cast<uint8_t>((v & 7) * 255 / 7);
                    break;
                case 2:
                    out[0] = static_cast<uint8_t>(((v >> 11) & 31) * 255 / 31);
                    out[1] = static_cast<uint8_t>(((v >> 5) & 63) * 255 / 63);
                    out[2] = static_cast<uint8_t>((v & 31) * 255 / 31);
                    break;
                default:
                    out[0] = static_cast<uint8_t>(v);
                    out[1] = static_cast<uint8_t>(v >> 8);
                    out[2] = static_cast<uint8_t>(v >> 16);
                    break;
            }
        }
    }
    return image;
}

RgbImage hitMapToRgb(const GraphicSurface &surface) {
    const HitMap &hitMap = surface.getHitMap();
    RgbImage image;
    image.width = hitMap.getWidth();
    image.height = hitMap.getHeight();
    image.rgb.resize(static_cast<size_t>(image.width) * image.height * 3);
    for (size_t i = 0; i < static_cast<size_t>(image.width) * image.height; i++) {
        const uint8_t slot = hitMap.data()[i];
        // The floor of 64 keeps a used slot from looking black; slot 1 becomes 131, 195, 93.
        image.rgb[i * 3 + 0] = slot ? static_cast<uint8_t>(64 + (slot * 67) % 192) : 0;
        image.rgb[i * 3 + 1] = slot ? static_cast<uint8_t>(64 + (slot * 131) % 192) : 0;
        image.rgb[i * 3 + 2] = slot ? static_cast<uint8_t>(64 + (slot * 29) % 192) : 0;
    }
    return image;
}

}  // namespace swftest
