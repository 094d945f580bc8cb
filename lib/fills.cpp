// Gradient and bitmap fills: per-render preparation of gradient and bitmap styles (colour ramp,
// inverse matrix, scaled image) and the span routines the row scan calls for them. Solid styles
// are prepared by the shape code.
#include <algorithm>
#include <array>
#include <cstring>

#include "fillstyle.h"
#include "graphic.h"
#include "movielimits.h"

namespace {

// floor(sqrt(i)) for i = 0..65535, and 255 for 65536: the radial ratio of a squared distance in
// the gradient square scaled to -256..256.
constexpr std::array<uint8_t, 65537> makeSqrtTable() {
    std::array<uint8_t, 65537> t{};
    int32_t r = 0;
    for (int32_t i = 0; i <= 65536; ++i) {
        while ((r + 1) * (r + 1) <= i) ++r;
        t[static_cast<size_t>(i)] = static_cast<uint8_t>(r > 255 ? 255 : r);
    }
    return t;
}

constexpr std::array<uint8_t, 65537> kSqrtTable = makeSqrtTable();

int32_t saturate(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// The device point at the left edge of column px and the top of row y, relative to the
// gradient's origin, in device twips.
void gradientPoint(const Gradient &g, int32_t px, int32_t y, int32_t &dx, int32_t &dy) {
    dx = saturate(int64_t{px} * 20 - g.originX);
    dy = saturate(int64_t{y} * 20 - g.originY);
}

// Ramp index of a linear gradient at gradient x: -16384..16384 maps to 0..255.
int32_t linearRatio(int32_t gx) {
    return static_cast<int32_t>(std::clamp<int64_t>((int64_t{gx} + 16384) / 128, 0, 255));
}

// The column at whose left edge a gradient span is sampled for its end: the span's end column,
// or, for a span that reaches the canvas's right edge, its last column. The end pixels then take
// no sample from outside the canvas, and a span cut at the edge steps as it did when the canvas's
// last column was left out; it just takes one more step, still short of the sampled end.
int32_t sampleEnd(int32_t px2, int32_t width) {
    return px2 < width ? px2 : width - 1;
}

bool isGradient(uint8_t type) {
    return type == LinearGradientFill || type == RadialGradientFill;
}
bool isBitmap(uint8_t type) {
    return type == TiledBitmapFill || type == ClippedBitmapFill;
}

template <typename Pixel>
void writeRamp(uint8_t *row, const Color *ramp, int32_t n, int64_t v, int64_t step) {
    auto *dst = reinterpret_cast<Pixel *>(row);
    for (int32_t i = 0; i < n; ++i, v += step) dst[i] = static_cast<Pixel>(ramp[v >> 16].pixel);
}

template <typename Pixel>
void writeRadial(uint8_t *row, const Color *ramp, int32_t n, int64_t x, int64_t y, int64_t dx,
                 int64_t dy) {
    auto *dst = reinterpret_cast<Pixel *>(row);
    for (int32_t i = 0; i < n; ++i, x += dx, y += dy) {
        const int64_t a = x >> 16, b = y >> 16;
        const int64_t d = a * a + b * b;
        const uint8_t ratio = d > 65536 ? 255 : kSqrtTable[static_cast<size_t>(d)];
        dst[i] = static_cast<Pixel>(ramp[ratio].pixel);
    }
}

}  // namespace

namespace {

constexpr int64_t kRampBytes = 256 * int64_t{sizeof(Color)};

int64_t imageBytes(const DeviceImage *image) {
    return image ? int64_t{image->rowBytes} * image->height : 0;
}

}  // namespace

void GraphicSurface::prepareFillStyle(FillStyle *style, const Matrix &m, const Cxform *cxform) {
    if (!style) return;
    if (isGradient(style->type)) {
        Gradient &g = style->gradient;
        const Matrix inverse = (m * style->matrix).invert();
        g.originX = inverse.tx;
        g.originY = inverse.ty;
        g.inverseMatrix = inverse;
        g.inverseMatrix.tx = 0;
        g.inverseMatrix.ty = 0;

        // A shape can hold tens of thousands of styles, all prepared together: past the
        // surface's budget a style stays unprepared and draws nothing.
        if (g.ramp) budget->releasePrepared(kRampBytes);
        g.ramp.reset();
        if (!budget->prepareFits(kRampBytes)) return;
        g.ramp = std::make_unique<Color[]>(256);
        budget->holdPrepared(kRampBytes);
        Color *ramp = g.ramp.get();
        const int32_t count = std::clamp(g.gradientCount, 0, 8);
        if (count == 0) {
            // No control points: a flat black fill.
            const uint32_t pixel = colorToPixel(Color{});
            for (int32_t k = 0; k < 256; ++k) ramp[k].pixel = pixel;
            return;
        }
        auto pointColor = [&](int32_t j) {
            return cxform ? cxform->getColor(g.color[j]) : g.color[j];
        };
        bool wrote = false;
        for (int32_t j = 0; j + 1 < count; ++j) {
            const int32_t r1 = g.ratio[j], r2 = g.ratio[j + 1];
            const int32_t d = r2 - r1;
            if (d == 0) continue;
            const Color c1 = pointColor(j), c2 = pointColor(j + 1);
            // 64-bit: colours after a colour transform are not bounded to 0..255.
            const int64_t stepR = (int64_t{c2.red} - c1.red) * 65536 / d;
            const int64_t stepG = (int64_t{c2.green} - c1.green) * 65536 / d;
            const int64_t stepB = (int64_t{c2.blue} - c1.blue) * 65536 / d;
            int64_t vr = int64_t{c1.red} * 65536, vg = int64_t{c1.green} * 65536,
                    vb = int64_t{c1.blue} * 65536;
            // Ratios that go down write nothing, as the loop has no steps to take.
            for (int32_t k = r1; k <= r2; ++k) {
                Color &e = ramp[k];
                e.red = saturate(vr >> 16);
                e.green = saturate(vg >> 16);
                e.blue = saturate(vb >> 16);
                e.pixel = colorToPixel(e);
                vr += stepR, vg += stepG, vb += stepB;
                wrote = true;
            }
        }
        if (!wrote) {
            Color c = pointColor(0);
            c.pixel = colorToPixel(c);
            ramp[g.ratio[0]] = c;
        }
        const uint32_t first = ramp[g.ratio[0]].pixel;
        for (int32_t k = 0; k < g.ratio[0]; ++k) ramp[k].pixel = first;
        const int32_t lastRatio = g.ratio[count - 1];
        const uint32_t last = ramp[lastRatio].pixel;
        for (int32_t k = lastRatio; k < 256; ++k) ramp[k].pixel = last;
        return;
    }
    if (isBitmap(style->type) && style->bitmap) {
        const Matrix g = m * style->matrix;
        style->bitmapX = g.getX(0, 0) / 20;
        style->bitmapY = g.getY(0, 0) / 20;
        if (style->bitmapImage) {
            budget->releasePrepared(imageBytes(style->bitmapImage.get()));
            freeImage(std::move(style->bitmapImage));
        }
        if (!budget->prepareLeft()) return;
        // Only the part up to the canvas's right and bottom edges can be seen, and nothing left
        // of or above the canvas: those are left out, and bitmapX and bitmapY move to the first
        // column and row made.
        const int32_t firstColumn = style->bitmapX < 0 ? -style->bitmapX : 0;
        style->bitmapX += firstColumn;
        const int32_t columns = saturate(int64_t{width} - style->bitmapX);
        const int32_t firstRow = style->bitmapY < 0 ? -style->bitmapY : 0;
        const int32_t rows = saturate(int64_t{height} - style->bitmapY - firstRow);
        style->bitmapImage = style->bitmap->getScaledImage(
            this, &g, cxform, std::max(columns, 0), std::max(rows, 0), firstRow, firstColumn);
        budget->holdPrepared(imageBytes(style->bitmapImage.get()));
        style->bitmapY += firstRow;
    }
}

void GraphicSurface::releaseFillStyle(FillStyle *style) {
    if (!style) return;
    if (isGradient(style->type)) {
        if (style->gradient.ramp) budget->releasePrepared(kRampBytes);
        style->gradient.ramp.reset();
    } else if (isBitmap(style->type) && style->bitmap && style->bitmapImage) {
        budget->releasePrepared(imageBytes(style->bitmapImage.get()));
        freeImage(std::move(style->bitmapImage));
        style->bitmapImage = nullptr;
    }
}

void GraphicSurface::fillLinearSpan(FillStyle *style, int32_t y, int32_t x1, int32_t x2) {
    // A style that reaches the scan unprepared draws nothing.
    if (!style || !style->gradient.ramp || !canvas) return;
    if (!clipSpan(y, x1, x2)) return;
    const Gradient &g = style->gradient;
    const int32_t px1 = x1 / 20, px2 = x2 / 20, n = px2 - px1;
    if (n <= 0) return;
    const int32_t end = sampleEnd(px2, width), m = end - px1;
    int32_t dx, dy;
    gradientPoint(g, px1, y, dx, dy);
    const int32_t r1 = linearRatio(g.inverseMatrix.getX(dx, dy));
    gradientPoint(g, end, y, dx, dy);
    const int32_t r2 = linearRatio(g.inverseMatrix.getX(dx, dy));
    // Stops at least one step short of r2, so v >> 16 stays between r1 and r2.
    const int64_t step = (int64_t{r2} - r1) * 65536 / (m + 1);
    const int64_t v = int64_t{r1} * 65536;
    uint8_t *row =
        canvas.get() + static_cast<size_t>(y) * rowBytes + static_cast<size_t>(px1) * pixelBytes;
    const Color *ramp = g.ramp.get();
    switch (pixelBytes) {
        case 1:
            writeRamp<uint8_t>(row, ramp, n, v, step);
            break;
        case 2:
            writeRamp<uint16_t>(row, ramp, n, v, step);
            break;
        case 4:
            writeRamp<uint32_t>(row, ramp, n, v, step);
            break;
        default:
            break;
    }
}

void GraphicSurface::fillRadialSpan(FillStyle *style, int32_t y, int32_t x1, int32_t x2) {
    if (!style || !style->gradient.ramp || !canvas) return;
    if (!clipSpan(y, x1, x2)) return;
    const Gradient &g = style->gradient;
    const int32_t px1 = x1 / 20, px2 = x2 / 20, n = px2 - px1;
    if (n <= 0) return;
    const int32_t end = sampleEnd(px2, width), m = end - px1;
    // The gradient square becomes -256..256. The stepping is 64-bit: a point far outside the
    // square must still come out as ratio 255, not wrap around into it.
    int32_t dx, dy;
    gradientPoint(g, px1, y, dx, dy);
    const int64_t gx1 = g.inverseMatrix.getX(dx, dy) / 64, gy1 = g.inverseMatrix.getY(dx, dy) / 64;
    gradientPoint(g, end, y, dx, dy);
    const int64_t gx2 = g.inverseMatrix.getX(dx, dy) / 64, gy2 = g.inverseMatrix.getY(dx, dy) / 64;
    const int64_t stepX = (gx2 - gx1) * 65536 / (m + 1);
    const int64_t stepY = (gy2 - gy1) * 65536 / (m + 1);
    uint8_t *row =
        canvas.get() + static_cast<size_t>(y) * rowBytes + static_cast<size_t>(px1) * pixelBytes;
    const Color *ramp = g.ramp.get();
    const int64_t x = gx1 * 65536, yy = gy1 * 65536;
    switch (pixelBytes) {
        case 1:
            writeRadial<uint8_t>(row, ramp, n, x, yy, stepX, stepY);
            break;
        case 2:
            writeRadial<uint16_t>(row, ramp, n, x, yy, stepX, stepY);
            break;
        case 4:
            writeRadial<uint32_t>(row, ramp, n, x, yy, stepX, stepY);
            break;
        default:
            break;
    }
}

void GraphicSurface::fillBitmapSpan(const DeviceImage *image, int32_t bitmapX, int32_t bitmapY,
                                    int32_t y, int32_t x1, int32_t x2) {
    if (!image || !image->pixels || !canvas) return;
    const int64_t imageRow = int64_t{y} - bitmapY;
    if (imageRow < 0 || imageRow >= image->height) return;
    if (image->rowBytes < int64_t{image->width} * pixelBytes) return;
    if (!clipSpan(y, x1, x2)) return;
    const int32_t px1 = x1 / 20;
    const int32_t px2 = x2 / 20;
    // A span that begins left of the image draws nothing at all.
    const int64_t column = int64_t{px1} - bitmapX;
    if (column < 0) return;
    // The copy reaches the image's last column and stays inside the image row.
    const int64_t count = std::min<int64_t>(int64_t{px2} - px1, image->width - column);
    if (count <= 0) return;
    std::memcpy(
        canvas.get() + static_cast<size_t>(y) * rowBytes + static_cast<size_t>(px1) * pixelBytes,
        image->pixels.get() + imageRow * image->rowBytes + column * pixelBytes,
        static_cast<size_t>(count) * pixelBytes);
}
