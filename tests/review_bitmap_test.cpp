// Bitmap decoding and bitmap fills at the edges of their arithmetic: scale factors that overflow
// to infinity, images placed far beyond the canvas, and the rows and columns of a scaled copy.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "bitmap.h"
#include "graphic.h"
#include "jpeg_fixture.h"
#include "memscreen.h"
#include "shape.h"

using namespace swftest;

namespace {

// A 32-bit surface of w x h pixels on a memory window.
struct Screen {
    Screen(int w, int h) {
        MemScreenConfigure(32, 0);
        window = MemScreenCreateWindow(w, h);
        surface = std::make_unique<GraphicSurface>(window);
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

// A scale factor that overflowed to infinity meets a side of zero pixels: 0 x infinity is not a
// number, which must give no columns rather than a size cast from NaN.
TEST(ReviewBitmapScaled, InfiniteScaleOfAnEmptySideGivesAnEmptyImage) {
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
    } cases[] = {
        {"no columns, infinite x scale", narrow.get(), scale(inf, 20)},
        {"no columns, both infinite", narrow.get(), scale(inf, inf)},
        {"no rows, infinite y scale", flat.get(), scale(20, inf)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto image = c.bitmap->getScaledImage(screen.surface.get(), &c.m, nullptr);
        if (image) {
            EXPECT_EQ(int64_t{image->width} * image->height, 0);
        }
    }
}
