// Gradient and bitmap fills: ramps, the linear and radial span stepping with its clamping, and
// bitmap spans at and beyond the image's edges.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bitmap.h"
#include "core_fixture.h"
#include "corpus.h"
#include "flash.h"
#include "flashwindow.h"
#include "golden.h"
#include "graphic.h"
#include "jpeg_fixture.h"
#include "memscreen.h"
#include "shape.h"
#include "surface_fixture.h"
#include "swfwriter.h"
#include "windowbinding.h"

namespace {

// A surface of w x h pixels on a memory window. The span tests read the canvas as ramp or image
// indices, so they fill ramps and images with their own index values.
struct SpanCanvas {
    SpanCanvas(int w, int h, int bits = 32) {
        MemScreenConfigure(bits, 0);
        window = MemScreenCreateWindow(w, h);
        surface = makeWindowSurface(window);
        real = surface->isValid() && surface->getWidth() == w && surface->getHeight() == h;
        // A window the screen cannot serve: a windowless canvas of the 4-byte format.
        if (!real) surface = makeScreenSurface(w, h, 4, FOURCC_BGR4);
        clear(kUntouched);
    }
    ~SpanCanvas() {
        surface.reset();
        MemScreenDestroyWindow(window);
        MemScreenConfigure(32, 0);
    }
    static constexpr uint32_t kUntouched = 0xDEAD;
    void clear(uint32_t v) {
        for (int y = 0; y < surface->getHeight(); ++y)
            for (int x = 0; x < surface->getWidth(); ++x) set(x, y, v);
    }
    uint32_t at(int x, int y) const {
        const GraphicSurface &s = *surface;
        const uint8_t *p = s.getCanvas().pixels.get() + y * s.getCanvas().rowBytes +
                           x * s.getCanvas().pixelBytes();
        switch (s.getCanvas().pixelBytes()) {
            case 1:
                return *p;
            case 2: {
                uint16_t v;
                std::memcpy(&v, p, 2);
                return v;
            }
            default: {
                uint32_t v;
                std::memcpy(&v, p, 4);
                return v;
            }
        }
    }
    void set(int x, int y, uint32_t v) {
        GraphicSurface &s = *surface;
        uint8_t *p = s.getCanvas().pixels.get() + y * s.getCanvas().rowBytes +
                     x * s.getCanvas().pixelBytes();
        if (s.getCanvas().pixelBytes() == 1) *p = static_cast<uint8_t>(v);
        if (s.getCanvas().pixelBytes() == 2) {
            const uint16_t v16 = static_cast<uint16_t>(v);
            std::memcpy(p, &v16, 2);
        }
        if (s.getCanvas().pixelBytes() == 4) std::memcpy(p, &v, 4);
    }
    std::vector<uint32_t> row(int y, int from, int to) const {
        std::vector<uint32_t> out;
        for (int x = from; x < to; ++x) out.push_back(at(x, y));
        return out;
    }
    HWND window = nullptr;
    std::unique_ptr<GraphicSurface> surface;
    bool real = false;  // the surface laid out its own canvas
};

Color rgb(int r, int g, int b) {
    return Color{r, g, b, 1.0f, 0};
}

// A gradient style with control points (ratio, colour) and the given style matrix.
FillStyle gradientStyle(uint8_t type, std::initializer_list<std::pair<int, Color>> points,
                        Matrix matrix = {}) {
    FillStyle s;
    s.type = type;
    s.matrix = matrix;
    for (const auto &[ratio, color] : points) {
        s.gradient.ratio[s.gradient.gradientCount] = static_cast<uint8_t>(ratio);
        s.gradient.color[s.gradient.gradientCount] = color;
        ++s.gradient.gradientCount;
    }
    return s;
}

// Replaces every ramp pixel by its index, so the canvas shows which entry each pixel took.
void indexRamp(FillStyle &s) {
    for (int k = 0; k < 256; ++k) s.gradient.ramp[k].pixel = static_cast<uint32_t>(k);
}

Matrix scaled(float a, float d, int32_t tx, int32_t ty) {
    Matrix m;
    m.a = a, m.d = d, m.tx = tx, m.ty = ty;
    return m;
}

}  // namespace

// --- Ramps ------------------------------------------------------------------------------------

TEST(FillRamp, BlackToWhiteStepsExactlyOneLevelPerEntry) {
    SpanCanvas c(8, 8);
    GraphicSurface &s = *c.surface;
    FillStyle style =
        gradientStyle(LinearGradientFill, {{0, rgb(0, 0, 0)}, {255, rgb(255, 255, 255)}});
    s.prepareFillStyle(&style, Matrix{}, nullptr);
    ASSERT_NE(style.gradient.ramp, nullptr);
    for (int k = 0; k < 256; ++k) {
        SCOPED_TRACE(k);
        const Color &e = style.gradient.ramp[k];
        EXPECT_EQ(e.red, k);
        EXPECT_EQ(e.green, k);
        EXPECT_EQ(e.blue, k);
        EXPECT_EQ(e.pixel, s.colorToPixel(rgb(k, k, k)));
    }
    s.releaseFillStyle(&style);
    EXPECT_EQ(style.gradient.ramp, nullptr);
}

TEST(FillRamp, EntriesOutsideTheControlPointsTakeTheEndPixels) {
    SpanCanvas c(8, 8);
    GraphicSurface &s = *c.surface;
    FillStyle style =
        gradientStyle(LinearGradientFill, {{64, rgb(200, 0, 0)}, {192, rgb(0, 0, 200)}});
    s.prepareFillStyle(&style, Matrix{}, nullptr);
    const Color *ramp = style.gradient.ramp.get();
    EXPECT_EQ(ramp[64].red, 200);
    EXPECT_EQ(ramp[192].blue, 200);
    EXPECT_EQ(ramp[128].red, 100);  // half way: (0 - 200) * 65536 / 128 per entry
    EXPECT_EQ(ramp[128].blue, 100);
    for (int k = 0; k < 64; ++k) EXPECT_EQ(ramp[k].pixel, ramp[64].pixel) << k;
    for (int k = 192; k < 256; ++k) EXPECT_EQ(ramp[k].pixel, ramp[192].pixel) << k;
}

TEST(FillRamp, SharedControlPointTakesTheNextPairsColour) {
    SpanCanvas c(8, 8);
    GraphicSurface &s = *c.surface;
    // Three points; the middle one is written by both pairs, the second time as the start of
    // the second pair. Equal ratios are skipped.
    FillStyle style = gradientStyle(
        LinearGradientFill,
        {{0, rgb(0, 0, 0)}, {100, rgb(100, 0, 0)}, {100, rgb(0, 100, 0)}, {200, rgb(0, 0, 100)}});
    s.prepareFillStyle(&style, Matrix{}, nullptr);
    const Color *ramp = style.gradient.ramp.get();
    EXPECT_EQ(ramp[50].red, 50);
    EXPECT_EQ(ramp[100].red, 0);
    EXPECT_EQ(ramp[100].green, 100);
    EXPECT_EQ(ramp[150].green, 50);
    EXPECT_EQ(ramp[150].blue, 50);
}

TEST(FillRamp, OnePointOrOneRatioIsAFlatFill) {
    SpanCanvas c(8, 8);
    GraphicSurface &s = *c.surface;
    struct Case {
        const char *what;
        FillStyle style;
    } cases[] = {
        {"one point", gradientStyle(RadialGradientFill, {{30, rgb(10, 20, 30)}})},
        {"all at one ratio",
         gradientStyle(RadialGradientFill, {{30, rgb(10, 20, 30)}, {30, rgb(99, 99, 99)}})},
    };
    for (Case &k : cases) {
        SCOPED_TRACE(k.what);
        s.prepareFillStyle(&k.style, Matrix{}, nullptr);
        const uint32_t pixel = s.colorToPixel(rgb(10, 20, 30));
        for (int i = 0; i < 256; ++i) EXPECT_EQ(k.style.gradient.ramp[i].pixel, pixel) << i;
    }
}

TEST(FillRamp, NoControlPointsIsBlackAndColourTransformApplies) {
    SpanCanvas c(8, 8);
    GraphicSurface &s = *c.surface;
    FillStyle none = gradientStyle(LinearGradientFill, {});
    s.prepareFillStyle(&none, Matrix{}, nullptr);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(none.gradient.ramp[i].pixel, s.colorToPixel(Color{}));

    FillStyle style = gradientStyle(LinearGradientFill, {{0, rgb(0, 0, 0)}, {255, rgb(0, 0, 255)}});
    Cxform cx;
    cx.redAdd = 255;    // red to full
    cx.blueMul = 0.5f;  // blue halved
    s.prepareFillStyle(&style, Matrix{}, &cx);
    EXPECT_EQ(style.gradient.ramp[0].red, 255);
    // 0 to 127 over 255 entries: the truncated step (127 * 65536 / 255) ends just short of 127.
    EXPECT_EQ(style.gradient.ramp[255].blue, 126);
    EXPECT_EQ(style.gradient.ramp[255].pixel, s.colorToPixel(rgb(255, 0, 126)));
}

TEST(FillRamp, InverseMatrixAndOriginComeFromTheDeviceAndStyleMatrices) {
    SpanCanvas c(8, 8);
    GraphicSurface &s = *c.surface;
    // Device matrix scales by 2 and moves by (100, 50); the style matrix scales by 1/4 and
    // moves by (40, 20): together x' = 0.5 x + 180, y' = 0.5 y + 90.
    FillStyle style =
        gradientStyle(LinearGradientFill, {{0, rgb(0, 0, 0)}}, scaled(0.25f, 0.25f, 40, 20));
    s.prepareFillStyle(&style, scaled(2, 2, 100, 50), nullptr);
    EXPECT_EQ(style.gradient.originX, 180);
    EXPECT_EQ(style.gradient.originY, 90);
    EXPECT_EQ(style.gradient.inverseMatrix.a, 2.0f);
    EXPECT_EQ(style.gradient.inverseMatrix.d, 2.0f);
    EXPECT_EQ(style.gradient.inverseMatrix.tx, 0);
    EXPECT_EQ(style.gradient.inverseMatrix.ty, 0);
}

// --- Linear spans -----------------------------------------------------------------------------

// A 64-pixel-wide canvas with the gradient square scaled by 1/16 and centred on pixel 32: the
// square spans 2048 twips, and pixel column px samples gradient x = 320 px - 16384, i.e. ramp
// entry 2.5 px at the column's left edge.
TEST(FillLinear, SpanStepsFromEndToEndAndStopsOneStepShort) {
    SpanCanvas c(64, 4);
    GraphicSurface &s = *c.surface;
    FillStyle style =
        gradientStyle(LinearGradientFill, {{0, rgb(0, 0, 0)}, {255, rgb(255, 255, 255)}},
                      scaled(1.0f / 16, 1.0f / 16, 1024, 0));
    s.prepareFillStyle(&style, Matrix{}, nullptr);
    indexRamp(style);

    // Columns 0..10 (twips 0..220): r1 = 0, r2 = 27 (2.5 * 11 = 27.5); step 27 * 65536 / 12.
    s.fillLinearSpan(&style, 1, 0, 220);
    EXPECT_EQ(c.row(1, 0, 12), (std::vector<uint32_t>{0, 2, 4, 6, 9, 11, 13, 15, 18, 20, 22,
                                                      SpanCanvas::kUntouched}));
    // Reversed ends are swapped by the clipping.
    c.clear(SpanCanvas::kUntouched);
    s.fillLinearSpan(&style, 1, 220, 0);
    EXPECT_EQ(c.at(10, 1), 22u);
    // Other rows, and rows outside the canvas, are left alone.
    s.fillLinearSpan(&style, -1, 0, 220);
    s.fillLinearSpan(&style, 4, 0, 220);
    EXPECT_EQ(c.at(0, 0), SpanCanvas::kUntouched);
    EXPECT_EQ(c.at(0, 3), SpanCanvas::kUntouched);
}

TEST(FillLinear, BeyondTheGradientSquareClampsToTheEndEntries) {
    SpanCanvas c(64, 4);
    GraphicSurface &s = *c.surface;
    // The square scaled by 1/256 is 128 twips (6.4 pixels) wide around pixel 32.
    FillStyle style =
        gradientStyle(LinearGradientFill, {{0, rgb(0, 0, 0)}, {255, rgb(255, 255, 255)}},
                      scaled(1.0f / 256, 1.0f / 256, 640, 0));
    s.prepareFillStyle(&style, Matrix{}, nullptr);
    indexRamp(style);
    s.fillLinearSpan(&style, 0, 0, 400);       // columns 0..19, all left of the square
    s.fillLinearSpan(&style, 1, 800, 1280);    // columns 40..63, all right of it
    s.fillLinearSpan(&style, 2, -5000, 5000);  // clipped to the canvas: r1 = 0, r2 = 255
    for (int x = 0; x < 20; ++x) EXPECT_EQ(c.at(x, 0), 0u) << x;
    for (int x = 40; x < 64; ++x) EXPECT_EQ(c.at(x, 1), 255u) << x;
    EXPECT_EQ(c.at(0, 2), 0u);
    EXPECT_EQ(c.at(62, 2), 247u);  // 62 steps of 255 / 64
    // The canvas's last column is filled too, one more step on, still short of 255.
    EXPECT_EQ(c.at(63, 2), 251u);
}

TEST(FillLinear, ExtremeMatricesStayInsideTheRamp) {
    SpanCanvas c(64, 4);
    GraphicSurface &s = *c.surface;
    // Each would map the span far beyond the 16.16 range, or (singular) to one point.
    const Matrix styles[] = {
        scaled(1e-7f, 1e-7f, 0, 0),
        scaled(1e-7f, 1e-7f, INT32_MAX, INT32_MIN),
        scaled(0, 0, 0, 0),
        scaled(3e38f, 3e38f, 0, 0),
    };
    for (const Matrix &m : styles) {
        for (uint8_t type : {LinearGradientFill, RadialGradientFill}) {
            FillStyle style =
                gradientStyle(type, {{0, rgb(0, 0, 0)}, {255, rgb(255, 255, 255)}}, m);
            s.prepareFillStyle(&style, scaled(1, 1, INT32_MIN / 2, 0), nullptr);
            indexRamp(style);
            c.clear(SpanCanvas::kUntouched);
            if (type == LinearGradientFill)
                s.fillLinearSpan(&style, 0, -100000, 100000);
            else
                s.fillRadialSpan(&style, 0, -100000, 100000);
            for (int x = 0; x < 63; ++x) EXPECT_LE(c.at(x, 0), 255u) << x;
        }
    }
}

TEST(FillLinear, UnpreparedStyleDrawsNothing) {
    SpanCanvas c(16, 2);
    FillStyle style = gradientStyle(LinearGradientFill, {{0, rgb(0, 0, 0)}});
    c.surface->fillLinearSpan(&style, 0, 0, 300);
    c.surface->fillRadialSpan(&style, 0, 0, 300);
    EXPECT_EQ(c.row(0, 0, 16), std::vector<uint32_t>(16, SpanCanvas::kUntouched));
}

TEST(FillLinear, EveryPixelSizeGetsTheSamePixels) {
    for (int bits : {8, 16, 32}) {
        SCOPED_TRACE(bits);
        SpanCanvas c(64, 2, bits);
        GraphicSurface &s = *c.surface;
        if (!c.real) GTEST_SKIP() << "no " << bits << "-bit surface";
        FillStyle style =
            gradientStyle(LinearGradientFill, {{0, rgb(0, 0, 0)}, {255, rgb(255, 255, 255)}},
                          scaled(1.0f / 16, 1.0f / 16, 1024, 0));
        s.prepareFillStyle(&style, Matrix{}, nullptr);
        indexRamp(style);
        s.fillLinearSpan(&style, 0, 0, 220);
        EXPECT_EQ(c.row(0, 0, 11), (std::vector<uint32_t>{0, 2, 4, 6, 9, 11, 13, 15, 18, 20, 22}));
    }
}

// --- Radial spans -----------------------------------------------------------------------------

// The square scaled by 1/16 around pixel (32, 32): after the division by 64 a twip of device
// distance is a quarter of a gradient unit, and the span at column px has X = 5 (px - 32).
TEST(FillRadial, CentreHasRatioZeroAndDistanceGrowsAlongTheSpan) {
    SpanCanvas c(64, 64);
    GraphicSurface &s = *c.surface;
    FillStyle style =
        gradientStyle(RadialGradientFill, {{0, rgb(0, 0, 0)}, {255, rgb(255, 255, 255)}},
                      scaled(1.0f / 16, 1.0f / 16, 640, 640));
    s.prepareFillStyle(&style, Matrix{}, nullptr);
    indexRamp(style);
    // From the centre column to 40: X1 = 0, X2 = 40, dX = 40 * 65536 / 9.
    s.fillRadialSpan(&style, 32, 640, 800);
    EXPECT_EQ(c.row(32, 32, 41),
              (std::vector<uint32_t>{0, 4, 8, 13, 17, 22, 26, 31, SpanCanvas::kUntouched}));
    // Leftwards the same distances: negative X, floored by the shift.
    s.fillRadialSpan(&style, 32, 480, 640);
    EXPECT_EQ(c.at(24, 32), 40u);
    EXPECT_EQ(c.at(31, 32), 9u);  // X = floor(-40 + 7 * 40 / 9) = -9
    // A row above the centre: Y = -5 * 16 = -80 (row 16), ratio = floor(sqrt(X^2 + 6400)).
    s.fillRadialSpan(&style, 16, 640, 660);
    EXPECT_EQ(c.at(32, 16), 80u);
}

TEST(FillRadial, DistanceOfTheSquaresEdgeOrMoreIsTheLastEntry) {
    SpanCanvas c(64, 64);
    GraphicSurface &s = *c.surface;
    // Scaled by 1/32 the square's radius is 512 twips (25.6 pixels).
    FillStyle style =
        gradientStyle(RadialGradientFill, {{0, rgb(0, 0, 0)}, {255, rgb(255, 255, 255)}},
                      scaled(1.0f / 32, 1.0f / 32, 640, 640));
    s.prepareFillStyle(&style, Matrix{}, nullptr);
    indexRamp(style);
    s.fillRadialSpan(&style, 0, 0, 1260);  // row 0 lies 32 pixels from the centre
    for (int x = 0; x < 63; ++x) EXPECT_EQ(c.at(x, 0), 255u) << x;
    // On the centre row X runs from -320 in steps of 320 / 33: columns 0..6 are at distance 256
    // or more, column 7 (X = -253) is inside.
    s.fillRadialSpan(&style, 32, 0, 640);
    for (int x = 0; x <= 6; ++x) EXPECT_EQ(c.at(x, 32), 255u) << x;
    EXPECT_LT(c.at(7, 32), 255u);
}

// --- Bitmap spans -----------------------------------------------------------------------------

namespace {

// A 4 x 2 image in the canvas's 4-byte format whose pixel (x, y) is 100 + x + 10 y.
std::unique_ptr<DeviceImage> smallImage() {
    auto image = std::make_unique<DeviceImage>();
    image->width = 4, image->height = 2, image->rowBytes = 16;
    image->pixels = std::make_unique<uint8_t[]>(32);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) {
            const uint32_t v = 100 + x + 10 * y;
            std::memcpy(image->pixels.get() + y * 16 + x * 4, &v, 4);
        }
    return image;
}

}  // namespace

TEST(FillBitmap, SpansCopyImageRowsAndNeverLeaveTheImage) {
    const auto image = smallImage();
    constexpr uint32_t U = SpanCanvas::kUntouched;
    // The image's top-left corner is at pixel (5, 3).
    struct Case {
        const char *what;
        int y, x1, x2;                  // row and span ends in twips
        std::vector<uint32_t> columns;  // canvas columns 3..12 of that row afterwards
    } cases[] = {
        {"inside", 3, 120, 160, {U, U, U, 101, 102, U, U, U, U, U}},
        {"second image row", 4, 100, 180, {U, U, 110, 111, 112, 113, U, U, U, U}},
        {"row above the image", 2, 100, 180, {U, U, U, U, U, U, U, U, U, U}},
        {"row below the image", 5, 100, 180, {U, U, U, U, U, U, U, U, U, U}},
        {"begins one pixel left of the image", 3, 80, 180, {U, U, U, U, U, U, U, U, U, U}},
        // As long as the image or longer: every column of the image, its last one too.
        {"as long as the image", 3, 100, 180, {U, U, 100, 101, 102, 103, U, U, U, U}},
        {"longer than the image", 3, 100, 240, {U, U, 100, 101, 102, 103, U, U, U, U}},
        // Starting inside and running past the right edge: the copy stops at the edge.
        {"past the right edge", 3, 140, 200, {U, U, U, U, 102, 103, U, U, U, U}},
        {"starts right of the image", 3, 200, 240, {U, U, U, U, U, U, U, U, U, U}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        SpanCanvas c(16, 8);
        c.surface->fillBitmapSpan(image.get(), 5, 3, k.y, k.x1, k.x2);
        EXPECT_EQ(c.row(k.y, 3, 13), k.columns);
    }
    SpanCanvas c(16, 8);
    c.surface->fillBitmapSpan(nullptr, 5, 3, 3, 100, 180);
    EXPECT_EQ(c.at(5, 3), U);
}

TEST(FillBitmap, PreparationPlacesAndScalesTheImageAndReleaseFreesIt) {
    SpanCanvas c(32, 16);
    GraphicSurface &s = *c.surface;
    if (!c.real) GTEST_SKIP() << "needs a surface that allocates images";
    // A 2 x 2 palette bitmap: indices 0 1 / 2 3.
    Bitmap bitmap(5);
    std::vector<uint8_t> data;
    {
        // Palette of 4 colours, then two rows of 4 bytes (2 pixels, 2 of padding).
        const uint8_t plain[] = {10, 0, 0, 20, 0, 0, 30, 0, 0, 40, 0, 0, 0, 1, 0, 0, 2, 3, 0, 0};
        uLongf size = compressBound(sizeof plain);
        data.resize(size);
        compress(data.data(), &size, plain, sizeof plain);
        data.resize(size);
    }
    ASSERT_EQ(bitmap.decodeLossless(data.data(), static_cast<uint32_t>(data.size()), 2, 2, 3, 3),
              0);

    FillStyle style;
    style.type = ClippedBitmapFill;
    style.bitmap = &bitmap;
    // Bitmap pixels are 20 twips in the style's space; scaled by 3 and placed at pixel (4, 2).
    style.matrix = scaled(60, 60, 80, 40);
    s.prepareFillStyle(&style, Matrix{}, nullptr);
    ASSERT_NE(style.bitmapImage, nullptr);
    EXPECT_EQ(style.bitmapX, 4);
    EXPECT_EQ(style.bitmapY, 2);
    // The palette image is 4 wide after its row rounding; times 3.
    EXPECT_EQ(style.bitmapImage->width, 12);
    EXPECT_EQ(style.bitmapImage->height, 6);
    s.fillBitmapSpan(style.bitmapImage.get(), style.bitmapX, style.bitmapY, 5, 80, 400);
    // The truncated 16.16 step (65536 / 3) keeps result column 3 on source column 0.
    EXPECT_EQ(c.at(4, 5), s.colorToPixel(rgb(30, 0, 0)));
    EXPECT_EQ(c.at(7, 5), s.colorToPixel(rgb(30, 0, 0)));
    EXPECT_EQ(c.at(8, 5), s.colorToPixel(rgb(40, 0, 0)));
    s.releaseFillStyle(&style);
    EXPECT_EQ(style.bitmapImage, nullptr);

    // A negative scale makes no image: the style draws nothing.
    style.matrix = scaled(-60, 60, 80, 40);
    s.prepareFillStyle(&style, Matrix{}, nullptr);
    EXPECT_EQ(style.bitmapImage, nullptr);

    // Above and left of the canvas: scaled by 3 at pixel (-2, -4). Rows above the canvas and
    // columns left of it are not made: the image begins at canvas column 0, row 0.
    style.matrix = scaled(60, 60, -40, -80);
    s.prepareFillStyle(&style, Matrix{}, nullptr);
    ASSERT_NE(style.bitmapImage, nullptr);
    EXPECT_EQ(style.bitmapX, 0);
    EXPECT_EQ(style.bitmapY, 0);
    EXPECT_EQ(style.bitmapImage->width, 10);
    EXPECT_EQ(style.bitmapImage->height, 2);
    c.clear(SpanCanvas::kUntouched);
    for (int y = 0; y < 3; ++y)
        s.fillBitmapSpan(style.bitmapImage.get(), style.bitmapX, style.bitmapY, y, 0, 400);
    // SpanCanvas (0, 0) is full-image pixel (2, 4): source column 0, row 1.
    EXPECT_EQ(c.at(0, 0), s.colorToPixel(rgb(30, 0, 0)));
    EXPECT_EQ(c.at(2, 1), s.colorToPixel(rgb(40, 0, 0)));
    EXPECT_EQ(c.at(0, 2), SpanCanvas::kUntouched);
    s.releaseFillStyle(&style);
}

// --- Real movies ------------------------------------------------------------------------------

// Every uncompressed corpus movie with bitmaps or gradient and bitmap fills is read and played
// for a few frames into a window on every pixel size; none may crash or read out of bounds (the
// sanitizer build checks the latter).
TEST(FillCorpus, MoviesWithBitmapsAndGradientsPlay) {
    std::string why;
    swftest::Corpus corpus;
    if (!swftest::readCorpus(&corpus, &why)) GTEST_SKIP() << why;
    ASSERT_TRUE(corpus.hasColumn("jpeg_notes"));
    int played = 0;
    for (const swftest::CorpusEntry &f : corpus.entries) {
        if (!f.complete || f.signature() != "FWS") continue;
        const std::string &fills = f.field("fill_types");
        const bool wanted = fills.find("linear") != std::string::npos ||
                            fills.find("radial") != std::string::npos ||
                            fills.find("bitmap") != std::string::npos ||
                            f.field("bitmap_formats") != "-" || f.field("jpeg_notes") != "-";
        if (!wanted) continue;
        SCOPED_TRACE(f.name);
        swftest::Bytes bytes;
        ASSERT_TRUE(f.readBytes(&bytes)) << "cannot open";
        for (int bits : {32, 16, 8}) {
            testing::internal::CaptureStdout();
            testing::internal::CaptureStderr();
            unsigned char *buffer = swftest::mallocCopy(bytes);
            FlashHandle movie = FlashCreate(buffer, static_cast<uint32_t>(bytes.size()));
            if (!movie) {
                std::free(buffer);
            } else {
                MemScreenConfigure(bits, 0);
                HWND window = MemScreenCreateWindow(160, 120);
                FlashAttachWindow(movie, window);
                uint32_t wakeUp = 0;
                for (int i = 0; i < 12; ++i) FlashRun(movie, RUN_ADVANCE, nullptr, &wakeUp);
                FlashDestroy(movie);
                MemScreenDestroyWindow(window);
                MemScreenConfigure(32, 0);
            }
            testing::internal::GetCapturedStdout();
            testing::internal::GetCapturedStderr();
        }
        ++played;
    }
    EXPECT_GT(played, 0);
}

// --- Shapes with gradient and bitmap fills, read from tags and drawn (golden images) ----------

namespace {

using swftest::Bytes;
using swftest::Writer;

// DefineShape (2) of one rectangle in twips filled (fill style 0) with the one style that
// writeStyle appends to the fill style array.
template <typename WriteStyle>
Bytes filledRect(uint16_t id, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                 WriteStyle &&writeStyle) {
    Writer w;
    w.u16(id).rect(x0, x1, y0, y1);
    w.u8(1);  // one fill style
    writeStyle(w);
    w.u8(0);                  // no line styles
    w.bits(1, 4).bits(0, 4);  // fill index bits 1, line index bits 0
    // Style change: fill style 0 = 1, move to (x0, y0).
    w.bits(0, 1).bits(0, 1).bits(0, 1).bits(0, 1).bits(1, 1).bits(1, 1);
    w.bits(16, 5).sbits(x0, 16).sbits(y0, 16).bits(1, 1);
    // Four straight edges, clockwise on the screen: general lines of 16-bit deltas.
    const int32_t edges[4][2] = {{x1 - x0, 0}, {0, y1 - y0}, {x0 - x1, 0}, {0, y0 - y1}};
    for (const auto &e : edges)
        w.bits(1, 1).bits(1, 1).bits(16 - 2, 4).bits(1, 1).sbits(e[0], 16).sbits(e[1], 16);
    w.bits(0, 6);  // end of shape
    return swftest::tag(TagDefineShape, w);
}

struct Stop {
    uint8_t ratio, r, g, b;
};

// A gradient fill style: type, matrix, count, then (ratio, red, green, blue) per point.
auto gradientFill(uint8_t type, std::vector<Stop> stops, double a, double b, double c, double d,
                  int32_t tx, int32_t ty) {
    return [=](Writer &w) {
        w.u8(type).matrix(a, b, c, d, tx, ty).u8(static_cast<uint32_t>(stops.size()));
        for (const Stop &s : stops) w.u8(s.ratio).rgb(s.r, s.g, s.b);
    };
}

// Reads the tags and draws the shapes with the given ids, in order, on a white 160 x 120 canvas.
RgbImage drawShapes(std::initializer_list<Bytes> tags, std::initializer_list<int32_t> ids,
                    int pixelBytes = 4) {
    std::vector<Bytes> all(tags);
    all.push_back(swftest::showFrame());
    all.push_back(swftest::end());
    swftest::MovieHeader h;
    h.xmax = 3200, h.ymax = 2400;
    testing::internal::CaptureStdout();
    swftest::LoadedMovie m = swftest::loadMovie(swftest::movie(h, all));
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(m.accepted);
    auto surface = swftest::makeSurface(160, 120, pixelBytes);
    swftest::clearCanvas(*surface, 255, 255, 255);
    for (int32_t id : ids) {
        Character *c = m.parser->getCharacter(id);
        EXPECT_NE(c, nullptr) << id;
        if (!c) continue;
        Matrix identity;
        c->execute(surface.get(), &identity, nullptr);
    }
    return swftest::canvasToRgb(*surface);
}

// A 12 x 8 true-colour bitmap (DefineBitsLossless, format 5): a colour ramp with a dark
// diagonal and a white first row, so that edges and orientation show.
Bytes patternBitmap(uint16_t id) {
    Bytes argb;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 12; ++x) {
            const bool white = y == 0, dark = x == y;
            argb.insert(argb.end(), {255,
                                     uint8_t(white  ? 255
                                             : dark ? 0
                                                    : x * 21),
                                     uint8_t(white  ? 255
                                             : dark ? 0
                                                    : y * 32),
                                     uint8_t(white  ? 255
                                             : dark ? 0
                                                    : 160)});
        }
    Writer w;
    w.u16(id).u8(5).u16(12).u16(8).bytes(swftest::deflateBytes(argb));
    return swftest::tag(TagDefineBitsLossless, w);
}

}  // namespace

TEST(FillGolden, LinearGradientTurnedAcrossARectangle) {
    // Three points: red, yellow at the middle, blue. The square of 32768 twips scaled to
    // 2800 twips (140 pixels), turned by 30 degrees, centred on the canvas.
    const double s = 2800.0 / 32768, cs = s * 0.8660254, sn = s * 0.5;
    const Bytes shape =
        filledRect(1, 200, 200, 3000, 2200,
                   gradientFill(0x10, {{0, 255, 0, 0}, {128, 255, 255, 0}, {255, 0, 0, 255}}, cs,
                                -sn, sn, cs, 1600, 1200));
    EXPECT_TRUE(swftest::matchesGolden("fill_linear", drawShapes({shape}, {1})));
    EXPECT_TRUE(swftest::matchesGolden("fill_linear_16bit", drawShapes({shape}, {1}, 2)));
}

TEST(FillGolden, RadialGradientSquashedOverTheWholeFrame) {
    // White at the centre, orange at a third, dark blue at the edge; 100 x 60 pixels across.
    const Bytes shape =
        filledRect(1, 0, 0, 3200, 2400,
                   gradientFill(0x12, {{0, 255, 255, 255}, {85, 255, 128, 0}, {255, 0, 0, 64}},
                                2000.0 / 32768, 0, 0, 1200.0 / 32768, 1400, 1100));
    EXPECT_TRUE(swftest::matchesGolden("fill_radial", drawShapes({shape}, {1})));
}

TEST(FillGolden, BitmapFillsScaledIntoRectangles) {
    // The bitmap 5 times as large at pixel (10, 10) in a clipped fill, and a second shape with a
    // tiled fill of the same bitmap 3 x 2 times as large at (90, 70). Nothing repeats: outside
    // the image the canvas stays white, and a row's span that covers the image's whole width
    // draws its last column too.
    const Bytes clipped = filledRect(2, 200, 200, 1600, 1200, [](Writer &w) {
        w.u8(0x41).u16(1).matrix(100, 0, 0, 100, 200, 200);
    });
    const Bytes tiled = filledRect(3, 1800, 1400, 3200, 2400, [](Writer &w) {
        w.u8(0x40).u16(1).matrix(60, 0, 0, 40, 1800, 1400);
    });
    EXPECT_TRUE(swftest::matchesGolden("fill_bitmap",
                                       drawShapes({patternBitmap(1), clipped, tiled}, {2, 3})));
}
