// Gradient and bitmap fills: per-render preparation of gradient and bitmap styles (colour ramp,
// inverse matrix, scaled image), the scaling of bitmaps, and the span routines the row scan calls
// for them.
#include "fills.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "movielimits.h"
#include "span.h"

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

// Spans are clipped as the solid ones are.
bool clipTo(const Canvas &canvas, int32_t y, int32_t &x1, int32_t &x2) {
    return raster::clipSpan(canvas.width, canvas.height, y, x1, x2);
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

// Whole result pixels in a side of `full` pixels, at most limit. A side of no pixels scaled by
// infinity is not a number; it has no pixels either.
int64_t sideCount(double full, int32_t limit) {
    const double cap = static_cast<double>(std::max(limit, 0));
    if (!(full > 0.0)) return 0;
    return static_cast<int64_t>(full < cap ? full : cap);
}

}  // namespace

namespace fills {

void prepareFillStyle(const Canvas &canvas, FillStyle &fill, const Matrix &m, const Cxform *cxform,
                      MovieBudget &budget) {
    FillStyle *style = &fill;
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
        if (g.ramp) budget.releasePrepared(kRampBytes);
        g.ramp.reset();
        if (!budget.prepareFits(kRampBytes)) return;
        g.ramp = std::make_unique<Color[]>(256);
        budget.holdPrepared(kRampBytes);
        Color *ramp = g.ramp.get();
        const int32_t count = std::clamp(g.gradientCount, 0, 8);
        if (count == 0) {
            // No control points: a flat black fill.
            const uint32_t pixel = canvas.toPixel(Color{});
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
                e.pixel = canvas.toPixel(e);
                vr += stepR, vg += stepG, vb += stepB;
                wrote = true;
            }
        }
        if (!wrote) {
            Color c = pointColor(0);
            c.pixel = canvas.toPixel(c);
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
            budget.releasePrepared(imageBytes(style->bitmapImage.get()));
            style->bitmapImage.reset();
        }
        if (!budget.prepareLeft()) return;
        // Only the part up to the canvas's right and bottom edges can be seen, and nothing left
        // of or above the canvas: those are left out, and bitmapX and bitmapY move to the first
        // column and row made.
        const int32_t firstColumn = style->bitmapX < 0 ? -style->bitmapX : 0;
        style->bitmapX += firstColumn;
        const int32_t columns = saturate(int64_t{canvas.width} - style->bitmapX);
        const int32_t firstRow = style->bitmapY < 0 ? -style->bitmapY : 0;
        const int32_t rows = saturate(int64_t{canvas.height} - style->bitmapY - firstRow);
        style->bitmapImage = getScaledImage(canvas, *style->bitmap, g, cxform, std::max(columns, 0),
                                            std::max(rows, 0), firstRow, firstColumn);
        budget.holdPrepared(imageBytes(style->bitmapImage.get()));
        style->bitmapY += firstRow;
    }
}

void releaseFillStyle(FillStyle &fill, MovieBudget &budget) {
    FillStyle *style = &fill;
    if (isGradient(style->type)) {
        if (style->gradient.ramp) budget.releasePrepared(kRampBytes);
        style->gradient.ramp.reset();
    } else if (isBitmap(style->type) && style->bitmap && style->bitmapImage) {
        budget.releasePrepared(imageBytes(style->bitmapImage.get()));
        style->bitmapImage.reset();
    }
}

std::unique_ptr<DeviceImage> getScaledImage(const Canvas &canvas, const BitmapSource &bitmap,
                                            const Matrix &matrix, const Cxform *cxform,
                                            int32_t maxColumns, int32_t maxRows, int32_t firstRow,
                                            int32_t firstColumn) {
    const PaletteImage source = bitmap.getPaletteImage();
    if (!source.pixels) return nullptr;
    const int32_t width = source.width, height = source.height;
    const double xs = static_cast<double>(matrix.a) / 20.0;
    const double ys = static_cast<double>(matrix.d) / 20.0;
    // NaN counts as negative.
    if (!(xs >= 0.0) || !(ys >= 0.0)) return nullptr;
    const double fullColumns = width * xs;
    const double fullRows = height * ys;
    // Columns firstColumn .. firstColumn + maxColumns - 1 and rows firstRow .. firstRow +
    // maxRows - 1 of the full result.
    const int64_t left = std::max(firstColumn, 0);
    const int64_t columns = sideCount(fullColumns - static_cast<double>(left), maxColumns);
    const double top = std::max(firstRow, 0);
    const int64_t rows = sideCount(fullRows - top, maxRows);
    if (columns > limits::kMaxBitmapSide || rows > limits::kMaxBitmapSide ||
        columns * rows > limits::kMaxBitmapPixels)
        return nullptr;

    // Palette indices beyond the colour map (a decode that failed half way) draw black.
    uint32_t devicePixel[256];
    const uint32_t black = canvas.toPixel(Color{});
    std::fill(devicePixel, devicePixel + 256, black);
    const int32_t n = std::min(source.colorCount, 256);
    if (n > 0 && source.colors)
        for (int32_t i = 0; i < n; ++i)
            devicePixel[i] =
                canvas.toPixel(cxform ? cxform->getColor(source.colors[i]) : source.colors[i]);

    const int32_t pixelBytes = canvas.pixelBytes();
    if (pixelBytes != 1 && pixelBytes != 2 && pixelBytes != 4) return nullptr;
    if (columns == 0 || rows == 0) {
        // A zero scale gives an empty image, not none; it has no pixels to draw.
        auto empty = std::make_unique<DeviceImage>();
        empty->width = static_cast<int32_t>(columns);
        empty->height = static_cast<int32_t>(rows);
        empty->rowBytes = static_cast<int32_t>(columns) * pixelBytes;
        return empty;
    }
    std::unique_ptr<DeviceImage> image =
        allocImage(static_cast<int32_t>(columns), static_cast<int32_t>(rows), pixelBytes);
    if (!image) return nullptr;
    if (image->rowBytes < columns * pixelBytes) return nullptr;

    // 16.16 source step per result column; columns > 0 keeps xs away from 0. The source column
    // of every result column is worked out once, not per row. left * step stays below width *
    // 65536, as the full result has more than left columns.
    const int64_t step = static_cast<int64_t>(65536.0 / xs);
    std::vector<int32_t> sourceColumn(static_cast<size_t>(columns));
    int64_t pos = left * step;
    for (int64_t x = 0; x < columns; ++x, pos += step)
        sourceColumn[static_cast<size_t>(x)] =
            static_cast<int32_t>(std::min<int64_t>(pos >> 16, width - 1));
    const size_t rowBytes = static_cast<size_t>(columns) * pixelBytes;
    const auto paletteRow = canvas.routines().paletteRow;
    int64_t previousSource = -1;
    for (int64_t y = 0; y < rows; ++y) {
        const int64_t sy =
            std::min<int64_t>(static_cast<int64_t>(static_cast<double>(y + top) / ys), height - 1);
        uint8_t *dst = image->pixels.get() + y * image->rowBytes;
        // Enlarged images repeat rows: copy the row made just before.
        if (sy == previousSource) {
            std::memcpy(dst, dst - image->rowBytes, rowBytes);
            continue;
        }
        previousSource = sy;
        paletteRow(dst, source.pixels + sy * width, sourceColumn.data(), columns, devicePixel);
    }
    return image;
}

template <typename Word>
void linearSpan(const Canvas &canvas, const FillStyle &style, int32_t y, int32_t x1, int32_t x2) {
    if (!style.gradient.ramp || !canvas.pixels) return;
    if (!clipTo(canvas, y, x1, x2)) return;
    const Gradient &g = style.gradient;
    const int32_t px1 = x1 / 20, px2 = x2 / 20, n = px2 - px1;
    if (n <= 0) return;
    const int32_t end = sampleEnd(px2, canvas.width), m = end - px1;
    int32_t dx, dy;
    gradientPoint(g, px1, y, dx, dy);
    const int32_t r1 = linearRatio(g.inverseMatrix.getX(dx, dy));
    gradientPoint(g, end, y, dx, dy);
    const int32_t r2 = linearRatio(g.inverseMatrix.getX(dx, dy));
    // Stops at least one step short of r2, so v >> 16 stays between r1 and r2.
    const int64_t step = (int64_t{r2} - r1) * 65536 / (m + 1);
    const int64_t v = int64_t{r1} * 65536;
    uint8_t *row = canvas.row(y) + static_cast<size_t>(px1) * sizeof(Word);
    writeRamp<Word>(row, g.ramp.get(), n, v, step);
}

template <typename Word>
void radialSpan(const Canvas &canvas, const FillStyle &style, int32_t y, int32_t x1, int32_t x2) {
    if (!style.gradient.ramp || !canvas.pixels) return;
    if (!clipTo(canvas, y, x1, x2)) return;
    const Gradient &g = style.gradient;
    const int32_t px1 = x1 / 20, px2 = x2 / 20, n = px2 - px1;
    if (n <= 0) return;
    const int32_t end = sampleEnd(px2, canvas.width), m = end - px1;
    // The gradient square becomes -256..256. The stepping is 64-bit: a point far outside the
    // square must still come out as ratio 255, not wrap around into it.
    int32_t dx, dy;
    gradientPoint(g, px1, y, dx, dy);
    const int64_t gx1 = g.inverseMatrix.getX(dx, dy) / 64, gy1 = g.inverseMatrix.getY(dx, dy) / 64;
    gradientPoint(g, end, y, dx, dy);
    const int64_t gx2 = g.inverseMatrix.getX(dx, dy) / 64, gy2 = g.inverseMatrix.getY(dx, dy) / 64;
    const int64_t stepX = (gx2 - gx1) * 65536 / (m + 1);
    const int64_t stepY = (gy2 - gy1) * 65536 / (m + 1);
    uint8_t *row = canvas.row(y) + static_cast<size_t>(px1) * sizeof(Word);
    writeRadial<Word>(row, g.ramp.get(), n, gx1 * 65536, gy1 * 65536, stepX, stepY);
}

template <typename Word>
void paletteRow(uint8_t *dst, const uint8_t *src, const int32_t *sourceColumn, int64_t columns,
                const uint32_t *devicePixel) {
    // The row written is apart from the tables read.
    auto *__restrict d = reinterpret_cast<Word *>(dst);
    for (int64_t x = 0; x < columns; ++x)
        d[x] = static_cast<Word>(devicePixel[src[sourceColumn[x]]]);
}

template void linearSpan<uint8_t>(const Canvas &, const FillStyle &, int32_t, int32_t, int32_t);
template void linearSpan<uint16_t>(const Canvas &, const FillStyle &, int32_t, int32_t, int32_t);
template void linearSpan<uint32_t>(const Canvas &, const FillStyle &, int32_t, int32_t, int32_t);
template void radialSpan<uint8_t>(const Canvas &, const FillStyle &, int32_t, int32_t, int32_t);
template void radialSpan<uint16_t>(const Canvas &, const FillStyle &, int32_t, int32_t, int32_t);
template void radialSpan<uint32_t>(const Canvas &, const FillStyle &, int32_t, int32_t, int32_t);
template void paletteRow<uint8_t>(uint8_t *, const uint8_t *, const int32_t *, int64_t,
                                  const uint32_t *);
template void paletteRow<uint16_t>(uint8_t *, const uint8_t *, const int32_t *, int64_t,
                                   const uint32_t *);
template void paletteRow<uint32_t>(uint8_t *, const uint8_t *, const int32_t *, int64_t,
                                   const uint32_t *);

void bitmapSpan(const Canvas &canvas, const DeviceImage &image, int32_t bitmapX, int32_t bitmapY,
                int32_t y, int32_t x1, int32_t x2) {
    if (!image.pixels || !canvas.pixels) return;
    const int32_t pixelBytes = canvas.pixelBytes();
    const int64_t imageRow = int64_t{y} - bitmapY;
    if (imageRow < 0 || imageRow >= image.height) return;
    if (image.rowBytes < int64_t{image.width} * pixelBytes) return;
    if (!clipTo(canvas, y, x1, x2)) return;
    const int32_t px1 = x1 / 20;
    const int32_t px2 = x2 / 20;
    // A span that begins left of the image draws nothing at all.
    const int64_t column = int64_t{px1} - bitmapX;
    if (column < 0) return;
    // The copy reaches the image's last column and stays inside the image row.
    const int64_t count = std::min<int64_t>(int64_t{px2} - px1, image.width - column);
    if (count <= 0) return;
    std::memcpy(canvas.row(y) + static_cast<size_t>(px1) * pixelBytes,
                image.pixels.get() + imageRow * image.rowBytes + column * pixelBytes,
                static_cast<size_t>(count) * pixelBytes);
}

}  // namespace fills
