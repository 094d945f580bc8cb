// Bitmap decoding and bitmap fills at the limits of their arithmetic: scale factors that overflow
// to infinity, images placed far beyond the canvas, the rows and columns of a scaled copy, and
// JPEG images that declare far more pixels than their data holds.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "bitmap.h"
#include "graphic.h"
#include "jpeg_fixture.h"
#include "memscreen.h"
#include "shape.h"
#include "windowbinding.h"

using namespace swftest;

namespace {

// A 32-bit surface of w x h pixels on a memory window.
struct Screen {
    Screen(int w, int h) {
        MemScreenConfigure(32, 0);
        window = MemScreenCreateWindow(w, h);
        surface = makeWindowSurface(window);
    }
    ~Screen() {
        surface.reset();
        MemScreenDestroyWindow(window);
        MemScreenConfigure(32, 0);
    }
    HWND window = nullptr;
    std::unique_ptr<GraphicSurface> surface;
};

Matrix scale(float a, float d, int32_t tx = 0, int32_t ty = 0) {
    Matrix m;
    m.a = a, m.d = d, m.tx = tx, m.ty = ty;
    return m;
}

// A lossless bitmap from raw (uncompressed) bitmap data.
std::unique_ptr<Bitmap> lossless(const Bytes &raw, int w, int h, int format, int tableSize = 0) {
    auto b = std::make_unique<Bitmap>(1);
    const Bytes z = deflateBytes(raw);
    EXPECT_EQ(b->decodeLossless(z.data(), static_cast<uint32_t>(z.size()), w, h, format, tableSize),
              0);
    return b;
}

}  // namespace

// A scale factor that overflowed to infinity (nested placements can multiply scales past the
// float range) meets a side of zero pixels: 0 x infinity is not a number, which must give no
// columns rather than a size cast from NaN. A fuzzer found this through a bitmap fill.
TEST(BitmapScaledImage, InfiniteScaleOfAnEmptySideGivesAnEmptyImage) {
    Screen screen(16, 16);
    ASSERT_TRUE(screen.surface->isValid());
    const float inf = std::numeric_limits<float>::infinity();
    // Format 5, 0 x 3 pixels: no data at all, but the bitmap has (empty) pixels.
    const auto narrow = lossless({}, 0, 3, 5);
    ASSERT_NE(narrow->getPixels(), nullptr);
    const auto flat = lossless({}, 3, 0, 5);
    ASSERT_NE(flat->getPixels(), nullptr);
    struct Case {
        const char *what;
        const Bitmap *bitmap;
        Matrix m;
        int32_t maxColumns, maxRows;  // the part that can be seen, as a fill asks for it
    } cases[] = {
        {"no columns, infinite x scale", narrow.get(), scale(inf, 20), INT32_MAX, INT32_MAX},
        {"no columns, both infinite", narrow.get(), scale(inf, inf), INT32_MAX, INT32_MAX},
        {"no rows, infinite y scale", flat.get(), scale(20, inf), INT32_MAX, INT32_MAX},
        {"no columns, both infinite, 16 x 16 seen", narrow.get(), scale(inf, inf), 16, 16},
        {"no columns, both 1e30, 16 x 16 seen", narrow.get(), scale(1e30f, 1e30f), 16, 16},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto image =
            screen.surface->getScaledImage(c.bitmap, &c.m, nullptr, c.maxColumns, c.maxRows);
        if (image) {
            EXPECT_EQ(int64_t{image->width} * image->height, 0);
        }
    }
}

// --- Bitmap fills placed far from the canvas ---------------------------------------------------

namespace {

// Format 3, 4 x 2, palette index x + 4 y at (x, y), colour (index * 10, 0, 0).
std::unique_ptr<Bitmap> indexBitmap() {
    Bytes raw;
    for (int i = 0; i < 8; ++i) raw.insert(raw.end(), {uint8_t(i * 10), 0, 0});  // palette
    for (int i = 0; i < 8; ++i) raw.push_back(static_cast<uint8_t>(i));          // 2 rows of 4
    return lossless(raw, 4, 2, 3, 7);
}

uint32_t canvasAt(const GraphicSurface &s, int x, int y) {
    uint32_t v;
    std::memcpy(&v, s.getCanvas().pixels.get() + y * s.getCanvas().rowBytes + x * 4, 4);
    return v;
}

void clearCanvas(GraphicSurface &s, uint32_t v) {
    for (int y = 0; y < s.getHeight(); ++y)
        for (int x = 0; x < s.getWidth(); ++x)
            std::memcpy(s.getCanvas().pixels.get() + y * s.getCanvas().rowBytes + x * 4, &v, 4);
}

FillStyle bitmapStyle(Bitmap *b, const Matrix &m) {
    FillStyle style;
    style.type = ClippedBitmapFill;
    style.bitmap = b;
    style.matrix = m;
    return style;
}

constexpr uint32_t kUntouched = 0xDEAD;

}  // namespace

// Enlarged 8192 times, the bitmap is 32768 pixels wide; placed 20000 pixels left of the canvas,
// its third column covers the whole canvas. The part that can be seen is small, so it is drawn.
TEST(FillBitmap, AnEnlargedBitmapFarLeftOfTheCanvasStillDraws) {
    Screen screen(64, 8);
    ASSERT_TRUE(screen.surface->isValid());
    GraphicSurface &s = *screen.surface;
    auto b = indexBitmap();
    FillStyle style = bitmapStyle(b.get(), scale(20 * 8192.0f, 20, -20000 * 20, 0));
    s.prepareFillStyle(&style, Matrix{}, nullptr);
    ASSERT_NE(style.bitmapImage, nullptr);
    clearCanvas(s, kUntouched);
    s.fillBitmapSpan(style.bitmapImage.get(), style.bitmapX, style.bitmapY, 0, 0, 64 * 20);
    // Source column (20000 + x) * 8 >> 16 = 2 for every canvas column, the last one included.
    const uint32_t third = s.colorToPixel(Color{20, 0, 0, 1.0f, 0});
    for (int x = 0; x < 64; ++x) EXPECT_EQ(canvasAt(s, x, 0), third) << x;
    s.releaseFillStyle(&style);
}

// Preparation makes only the part of the image that can be seen. Whatever it leaves out, every
// span must draw what it would draw from the whole scaled image: the same image columns, up to
// the image's last one.
TEST(FillBitmap, SpansDrawAsFromTheWholeImageWhereverItLies) {
    Screen screen(16, 4);
    ASSERT_TRUE(screen.surface->isValid());
    GraphicSurface &s = *screen.surface;
    auto b = indexBitmap();
    const int kSpans[][2] = {{0, 16 * 20},          {0, 100},
                             {5 * 20, 16 * 20},     {-400, 400},
                             {9 * 20 + 7, 14 * 20}, {15 * 20, 16 * 20}};
    // x scales give images of 2, 12, 16, 17, 20 and 40 columns; the rows are 2.
    for (float xs : {10.0f, 60.0f, 80.0f, 85.0f, 100.0f, 200.0f}) {
        const Matrix fullMatrix = scale(xs, 20);
        const auto whole = s.getScaledImage(b.get(), &fullMatrix, nullptr);
        ASSERT_NE(whole, nullptr);
        for (int bitmapX :
             {-45, -41, -40, -39, -21, -20, -19, -17, -16, -15, -5, -2, -1, 0, 1, 3, 14, 15, 16}) {
            for (int bitmapY : {-1, 0, 1}) {
                SCOPED_TRACE(testing::Message()
                             << "x scale " << xs << ", bitmap at " << bitmapX << "," << bitmapY);
                FillStyle style = bitmapStyle(b.get(), scale(xs, 20, bitmapX * 20, bitmapY * 20));
                s.prepareFillStyle(&style, Matrix{}, nullptr);
                for (const auto &span : kSpans) {
                    for (int y = 0; y < 4; ++y) {
                        clearCanvas(s, kUntouched);
                        if (style.bitmapImage)
                            s.fillBitmapSpan(style.bitmapImage.get(), style.bitmapX, style.bitmapY,
                                             y, span[0], span[1]);
                        // The whole image, drawn by the span rules themselves.
                        std::vector<uint32_t> expected(16, kUntouched);
                        int x1 = span[0], x2 = span[1];
                        const int row = y - bitmapY;
                        if (row >= 0 && row < whole->height && s.clipSpan(y, x1, x2)) {
                            const int px1 = x1 / 20;
                            const int px2 = x2 / 20;
                            const int column = px1 - bitmapX;
                            for (int x = px1; column >= 0 && x < px2; ++x)
                                if (column + x - px1 < whole->width)
                                    std::memcpy(&expected[x],
                                                whole->pixels.get() + row * whole->rowBytes +
                                                    (column + x - px1) * 4,
                                                4);
                        }
                        for (int x = 0; x < 16; ++x)
                            ASSERT_EQ(canvasAt(s, x, y), expected[x])
                                << "span " << span[0] << ".." << span[1] << ", row " << y
                                << ", column " << x;
                    }
                }
                s.releaseFillStyle(&style);
            }
        }
    }
}

// --- JPEG sizes against the data that carries them ------------------------------------------

namespace {

// The offset of a JPEG marker (0xFF, code) in a stream.
size_t markerAt(const Bytes &s, uint8_t code) {
    for (size_t i = 0; i + 1 < s.size(); ++i)
        if (s[i] == 0xFF && s[i + 1] == code) return i;
    return s.size();
}

}  // namespace

// A frame header can declare a large image over a few hundred bytes of data: the library would
// decode the missing data as flat blocks, at the full cost in time and memory, for every such
// tag of a movie. Real data needs at least a bit for each 8 x 8 block; the flattest images still
// decode.
TEST(BitmapJpeg, ImagesFarLargerThanTheirDataAreRefused) {
    // A 16 x 16 picture whose frame header (FF C0, length, precision, height, width) claims
    // 2048 x 2048: 4 Mpixels over about 700 bytes.
    Bytes claimed = encodeJpeg(quadrantPicture(16, 16), 80);
    const size_t sof = markerAt(claimed, 0xC0);
    ASSERT_LT(sof + 9, claimed.size());
    claimed[sof + 5] = 0x08, claimed[sof + 6] = 0x00;  // height 2048
    claimed[sof + 7] = 0x08, claimed[sof + 8] = 0x00;  // width 2048
    ASSERT_LT(claimed.size(), 2000u);
    Bitmap b(1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(b.decodeJpeg(claimed.data(), static_cast<uint32_t>(claimed.size())), -1);
    // The library's own text for data that ends too soon.
    const std::string message = testing::internal::GetCapturedStderr();
    EXPECT_NE(message.find("Premature end of input file"), std::string::npos) << message;
    EXPECT_EQ(b.getPixels(), nullptr);

    // Flat grey and flat colour, 1024 x 1024, sequential and progressive: the most compressible
    // pictures the standard tables make (up to about 250 pixels a byte).
    for (int components : {1, 3})
        for (bool progressive : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << components << " components, progressive " << progressive);
            JpegPicture flat;
            flat.width = flat.height = 1024, flat.components = components;
            flat.samples.assign(size_t{1024} * 1024 * components, 0x80);
            const Bytes jpeg = encodeJpeg(flat, 50, progressive);
            Bitmap f(2);
            EXPECT_EQ(f.decodeJpeg(jpeg.data(), static_cast<uint32_t>(jpeg.size())), 0);
            EXPECT_EQ(f.getWidth(), 1024);
        }
}
