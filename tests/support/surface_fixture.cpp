#include "surface_fixture.h"

#include <cstring>

namespace swftest {

std::unique_ptr<GraphicSurface> makeSurface(int width, int height, int pixelBytes) {
    const FOURCC encoding = pixelBytes == 1   ? FOURCC_LUT8
                            : pixelBytes == 2 ? FOURCC_R565
                                              : FOURCC_RGB4;
    auto s = std::make_unique<GraphicSurface>(
        width, height, pixelBytes == 1 || pixelBytes == 2 ? pixelBytes : 4, encoding);
    if (s->isValid()) {
        std::memset(s->canvas.get(), 0, static_cast<size_t>(s->rowBytes) * height);
        std::memset(s->hitMap.get(), 0, static_cast<size_t>(width) * height);
    }
    return s;
}

uint32_t fixturePixel(const GraphicSurface &surface, int red, int green, int blue) {
    Color c;
    c.red = red, c.green = green, c.blue = blue;
    return surface.colorToPixel(c);
}

void clearCanvas(GraphicSurface &surface, int red, int green, int blue) {
    const uint32_t pixel = fixturePixel(surface, red, green, blue);
    for (int y = 0; y < surface.height; y++) {
        uint8_t *row = surface.canvas.get() + static_cast<size_t>(y) * surface.rowBytes;
        for (int x = 0; x < surface.width; x++)
            std::memcpy(row + static_cast<size_t>(x) * surface.pixelBytes, &pixel,
                        static_cast<size_t>(surface.pixelBytes));
    }
}

RgbImage canvasToRgb(const GraphicSurface &surface) {
    RgbImage image;
    image.width = surface.width;
    image.height = surface.height;
    image.rgb.resize(static_cast<size_t>(surface.width) * surface.height * 3);
    uint8_t *out = image.rgb.data();
    for (int y = 0; y < surface.height; y++) {
        const uint8_t *row = surface.canvas.get() + static_cast<size_t>(y) * surface.rowBytes;
        for (int x = 0; x < surface.width; x++, out += 3) {
            uint32_t v = 0;
            std::memcpy(&v, row + static_cast<size_t>(x) * surface.pixelBytes,
                        static_cast<size_t>(surface.pixelBytes));
            switch (surface.pixelBytes) {
                case 1:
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
    RgbImage image;
    image.width = surface.width;
    image.height = surface.height;
    image.rgb.resize(static_cast<size_t>(surface.width) * surface.height * 3);
    for (size_t i = 0; i < static_cast<size_t>(surface.width) * surface.height; i++) {
        const uint8_t slot = surface.hitMap[i];
        image.rgb[i * 3 + 0] = slot ? static_cast<uint8_t>(64 + (slot * 67) % 192) : 0;
        image.rgb[i * 3 + 1] = slot ? static_cast<uint8_t>(64 + (slot * 131) % 192) : 0;
        image.rgb[i * 3 + 2] = slot ? static_cast<uint8_t>(64 + (slot * 29) % 192) : 0;
    }
    return image;
}

}  // namespace swftest
