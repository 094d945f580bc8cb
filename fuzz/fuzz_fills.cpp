// Bitmap decoders and fills called directly: JPEG and lossless data, gradient and bitmap
// spans. The first byte picks the path; the rest is the tag data as a movie would hand it over:
//   0: DefineBitsJPEG2/3 data (one stream, or tables then image)
//   1: JPEGTables body, then DefineBits data (u16 length of the tables first)
//   2: DefineBitsLossless: format u8, width u16, height u16, table size u8, zlib data
//   3: a gradient fill: type u8, up to 8 (ratio, r, g, b), then six matrix floats, spans
// Each decoded bitmap is then scaled and drawn on a small surface with a matrix from the input.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "bitmap.h"
#include "graphic.h"
#include "memscreen.h"
#include "shape.h"
#include "windowbinding.h"

namespace {

struct Input {
    const uint8_t *p;
    size_t left;
    uint32_t u8() {
        if (!left) return 0;
        --left;
        return *p++;
    }
    uint32_t u16() { return u8() | u8() << 8; }
    float f32() {
        uint32_t v = u16() | u16() << 16;
        float f;
        std::memcpy(&f, &v, 4);
        return f;
    }
    int32_t s32() { return static_cast<int32_t>(u16() | u16() << 16); }
};

GraphicSurface &surface() {
    static HWND window = [] {
        MemScreenConfigure(32, 0);
        return MemScreenCreateWindow(96, 64);
    }();
    static const std::unique_ptr<GraphicSurface> s = [] {
        auto onWindow = makeWindowSurface(window);
        return onWindow->isValid() ? std::move(onWindow)
                                   : makeScreenSurface(96, 64, 4, FOURCC_BGR4);
    }();
    return *s;
}

Matrix readMatrix(Input &in) {
    Matrix m;
    m.a = in.f32(), m.b = in.f32(), m.c = in.f32(), m.d = in.f32();
    m.tx = in.s32(), m.ty = in.s32();
    return m;
}

// Prepares the style with a matrix from the input and fills a few spans with it.
void drawStyle(FillStyle &style, Input &in) {
    GraphicSurface &s = surface();
    const Matrix device = readMatrix(in);
    s.prepareFillStyle(&style, device, nullptr);
    for (int i = 0; i < 8; ++i) {
        const int32_t y = static_cast<int32_t>(in.u8()) - 8;
        const int32_t x1 = in.s32(), x2 = in.s32();
        switch (style.type) {
            case LinearGradientFill:
                s.fillLinearSpan(&style, y, x1, x2);
                break;
            case RadialGradientFill:
                s.fillRadialSpan(&style, y, x1, x2);
                break;
            default:
                s.fillBitmapSpan(style.bitmapImage.get(), style.bitmapX, style.bitmapY, y, x1, x2);
        }
    }
    s.releaseFillStyle(&style);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) return 0;
    const uint8_t mode = data[0] % 4;
    Input in{data + 1, size - 1};
    Bitmap bitmap(1);
    switch (mode) {
        case 0:
            bitmap.decodeJpeg(in.p, static_cast<uint32_t>(in.left));
            break;
        case 1: {
            size_t tablesLength = std::min<size_t>(in.u16(), in.left);
            std::unique_ptr<JpegTables, JpegTablesDeleter> tables;
            Bitmap::loadJpegTables(in.p, static_cast<uint32_t>(tablesLength), tables);
            bitmap.decodeJpegWithTables(tables.get(), in.p + tablesLength,
                                        static_cast<uint32_t>(in.left - tablesLength));
            break;
        }
        case 2: {
            const int32_t format = static_cast<int32_t>(in.u8());
            const int32_t w = static_cast<int32_t>(in.u16()), h = static_cast<int32_t>(in.u16());
            const int32_t table = static_cast<int32_t>(in.u8());
            // The matrix and spans come from the front so that the zlib data runs to the end.
            Input tail = in;
            const size_t drawBytes = std::min<size_t>(in.left, 24 + 8 * 9);
            in.p += drawBytes, in.left -= drawBytes;
            bitmap.decodeLossless(in.p, static_cast<uint32_t>(in.left), w, h, format, table);
            in = tail;
            break;
        }
        default: {
            FillStyle style;
            style.type = in.u8() & 1 ? RadialGradientFill : LinearGradientFill;
            style.gradient.gradientCount = static_cast<int32_t>(in.u8() % 10);
            for (int i = 0; i < 8; ++i) {
                style.gradient.ratio[i] = static_cast<uint8_t>(in.u8());
                style.gradient.color[i] =
                    Color{static_cast<int32_t>(in.u8()), static_cast<int32_t>(in.u8()),
                          static_cast<int32_t>(in.u8()), 1.0f, 0};
            }
            style.matrix = readMatrix(in);
            drawStyle(style, in);
            return 0;
        }
    }
    if (bitmap.getPixels()) {
        FillStyle style;
        style.type = ClippedBitmapFill;
        style.bitmap = &bitmap;
        style.matrix = readMatrix(in);
        drawStyle(style, in);
    }
    return 0;
}
