#include "surface_fixture.h"

#include <cstring>

namespace swftest {

std::unique_ptr<GraphicSurface> makeSurface(int width, int height, int pixelBytes) {
    auto s = std::make_unique<GraphicSurface>(nullptr);
    s->width = width;
    s->height = height;
    s->movieWidth = width * 20;
    s->movieHeight = height * 20;
    s->zoom = 20;
    s->pixelBytes = pixelBytes;
    switch (pixelBytes) {
        case 1:
            s->rowBytes = (width + 3) & ~3;
            s->redMask = 0xE0, s->greenMask = 0x18, s->blueMask = 0x07;
            for (int i = 0; i < 256; i++) s->colorTable[i] = static_cast<uint8_t>(i);
            break;
        case 2:
            s->rowBytes = (2 * width + 3) & ~3;
            s->redMask = 0xF800, s->greenMask = 0x07E0, s->blueMask = 0x001F;
            break;
        default:
            s->pixelBytes = 4;
            s->rowBytes = 4 * width;
            s->redMask = 0x0000FF, s->greenMask = 0x00FF00, s->blueMask = 0xFF0000;
            break;
    }
    const size_t canvasBytes = static_cast<size_t>(s->rowBytes) * height;
    s->canvas = std::make_unique<uint8_t[]>(canvasBytes > 0 ? canvasBytes : 1);
    const size_t hitBytes = static_cast<size_t>(width) * height;
    s->hitMap = std::make_unique<uint8_t[]>(hitBytes > 0 ? hitBytes : 1);
    s->viewMatrix = Matrix{};
    return s;
}

namespace {

int clamp8(int v) {
    return v < 0 ? 0 : v > 255 ? 255 : v;
}

}  // namespace

uint32_t fixturePixel(const GraphicSurface &surface, int red, int green, int blue) {
    red = clamp8(red), green = clamp8(green), blue = clamp8(blue);
    switch (surface.pixelBytes) {
        case 1:
            return surface.colorTable[(red >> 5) << 5 | (green >> 6) << 3 | (blue >> 5)];
        case 2:
            return static_cast<uint32_t>((red >> 3) << 11 | (green >> 2) << 5 | (blue >> 3));
        default:
            return static_cast<uint32_t>(red | green << 8 | blue << 16);
    }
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
