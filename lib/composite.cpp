// Blending over each pixel format: a format reads a pixel as 8-bit red, green and blue and
// writes them back; the blend itself is one routine for all of them.
#include "composite.h"

#include <algorithm>
#include <cstring>

namespace {

// Blends straight-alpha colours into the rows of a canvas. Each format struct converts a pixel to
// 8-bit channels and back; the run templates do the rest, and routinesOf gathers their instances
// into the table compositeRoutines picks from. Opacity is coverage times the colour's alpha: 0
// leaves the pixel alone, 255 stores the colour without reading what was there, and values between
// go through blendPixel. PaletteColors::build must have run on the canvas's table before a palette
// canvas is blended, since load takes its colours from there.
struct Rgb {
    uint32_t r, g, b;
};

// d + (s - d) * a / 255 for each channel, rounded.
inline uint32_t blendChannel(uint32_t s, uint32_t d, uint32_t a) {
    // The 128 and the added t >> 8 turn the shift into a rounded division by 255: s 200 over d 100
    // at a 128 gives t 38428 and the result 150.
    const uint32_t t = s * a + d * (255 - a) + 128;
    return (t + (t >> 8)) >> 8;
}

struct Rgb4Format {
    using Pixel = uint32_t;
    static Rgb load(Pixel p, const PaletteColors &) {
        return {p & 0xFF, (p >> 8) & 0xFF, (p >> 16) & 0xFF};
    }
    static Pixel store(Rgb c, const Canvas &) { return c.r | c.g << 8 | c.b << 16; }
};

struct Bgr4Format {
    using Pixel = uint32_t;
    static Rgb load(Pixel p, const PaletteColors &) {
        return {(p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF};
    }
    static Pixel store(Rgb c, const Canvas &) { return c.r << 16 | c.g << 8 | c.b; }
};

struct Rgb565Format {
    using Pixel = uint16_t;
    static Rgb load(Pixel p, const PaletteColors &) {
        const uint32_t r = (p >> 11) & 31, g = (p >> 5) & 63, b = p & 31;
        // The high bits are repeated in the low ones so that the full range is reached: a 5-bit 31
        // becomes 255, and 16 becomes 132, which store turns back into 16.
        return {r << 3 | r >> 2, g << 2 | g >> 4, b << 3 | b >> 2};
    }
    // The nearest 5-6-5 value of each channel.
    static Pixel store(Rgb c, const Canvas &) {
        // Adding 127 before the division rounds to the nearest step: red 128 gives 4095 / 255 =
        // 16, where plain truncation would give 15.
        const uint32_t r = (c.r * 31 + 127) / 255, g = (c.g * 63 + 127) / 255,
                       b = (c.b * 31 + 127) / 255;
        return static_cast<Pixel>(r << 11 | g << 5 | b);
    }
};

struct Palette332Format {
    using Pixel = uint8_t;
    static Rgb load(Pixel p, const PaletteColors &palette) {
        const Rgba &c = palette.color[p];
        return {c.r, c.g, c.b};
    }
    // The nearest 3-3-2 cell, then the byte the screen shows it with.
    static Pixel store(Rgb c, const Canvas &canvas) {
        // Red 255, green 128 and blue 0 become 7, 2 and 0, which is cell 240 of the table.
        const uint32_t r = (c.r * 7 + 127) / 255, g = (c.g * 3 + 127) / 255,
                       b = (c.b * 7 + 127) / 255;
        return canvas.colorTable[r << 5 | g << 3 | b];
    }
};

template <typename F>
typename F::Pixel *rowOf(const Canvas &canvas, int32_t y, int32_t x) {
    return reinterpret_cast<typename F::Pixel *>(canvas.row(y)) + x;
}

template <typename F>
inline void blendPixel(typename F::Pixel *p, const Canvas &canvas, const PaletteColors &palette,
                       Rgba c, uint32_t a) {
    const Rgb d = F::load(*p, palette);
    *p = F::store({blendChannel(c.r, d.r, a), blendChannel(c.g, d.g, a), blendChannel(c.b, d.b, a)},
                  canvas);
}

template <typename F>
void solidRun(const Canvas &canvas, const PaletteColors &palette, int32_t y, int32_t x, int32_t n,
              Rgba c, uint32_t coverage) {
    const uint32_t a = composite::mul255(coverage, c.a);
    // A faint run can round to nothing: coverage 1 at alpha 100 gives 0.
    if (a == 0 || n <= 0) return;
    typename F::Pixel *p = rowOf<F>(canvas, y, x);
    if (a == 255) {
        std::fill_n(p, n, F::store({c.r, c.g, c.b}, canvas));
        return;
    }
    // A run has one colour under it more often than not: the last blend is reused.
    typename F::Pixel lastIn = 0, lastOut = 0;
    // Needed for the first pixel, because the 0 that lastIn starts with is also a real pixel
    // value.
    bool have = false;
    for (int32_t i = 0; i < n; i++) {
        if (have && p[i] == lastIn) {
            p[i] = lastOut;
            continue;
        }
        // Saved before the blend, which overwrites the pixel in place.
        lastIn = p[i];
        blendPixel<F>(p + i, canvas, palette, c, a);
        lastOut = p[i];
        have = true;
    }
}

template <typename F>
void solidMasked(const Canvas &canvas, const PaletteColors &palette, int32_t y, int32_t x,
                 int32_t n, Rgba c, const uint8_t *coverage) {
    typename F::Pixel *p = rowOf<F>(canvas, y, x);
    const typename F::Pixel opaque = F::store({c.r, c.g, c.b}, canvas);
    for (int32_t i = 0; i < n; i++) {
        const uint32_t a = composite::mul255(coverage[i], c.a);
        if (a == 0) continue;
        // The product is 255 only when coverage and alpha both are, so nothing of the background
        // would show through.
        if (a == 255)
            p[i] = opaque;
        else
            blendPixel<F>(p + i, canvas, palette, c, a);
    }
}

template <typename F>
void colorsRun(const Canvas &canvas, const PaletteColors &palette, int32_t y, int32_t x, int32_t n,
               const Rgba *colors, uint32_t coverage, const uint8_t *coverages) {
    typename F::Pixel *p = rowOf<F>(canvas, y, x);
    for (int32_t i = 0; i < n; i++) {
        const Rgba c = colors[i];
        // A coverage per pixel takes the place of the single one; the two are not multiplied.
        const uint32_t a = composite::mul255(coverages ? coverages[i] : coverage, c.a);
        if (a == 0) continue;
        if (a == 255)
            p[i] = F::store({c.r, c.g, c.b}, canvas);
        else
            blendPixel<F>(p + i, canvas, palette, c, a);
    }
}

template <typename F>
void sweepSolid(const Canvas &canvas, const PaletteColors &palette, CoverageRaster &raster,
                Rgba c) {
    const typename F::Pixel opaque = F::store({c.r, c.g, c.b}, canvas);
    uint8_t *const base = canvas.pixels.get();
    const size_t rowBytes = static_cast<size_t>(canvas.rowBytes);
    struct Sink {
        uint8_t *base;
        size_t rowBytes;
        int32_t width;
        typename F::Pixel opaque;
        Rgba c;
        const Canvas &canvas;
        const PaletteColors &palette;
        // Runs arrive already cut to the raster's width, so nothing is clipped here: the raster
        // must have been begun at the canvas's size, or the writes would miss their rows.
        void operator()(int32_t y, int32_t x, int32_t n, uint32_t coverage) const {
            typename F::Pixel *p =
                reinterpret_cast<typename F::Pixel *>(base + static_cast<size_t>(y) * rowBytes) + x;
            const uint32_t a = composite::mul255(coverage, c.a);
            if (a == 255) {
                if (n < 8) {
                    for (int32_t i = 0; i < n; i++) p[i] = opaque;
                } else {
                    std::fill_n(p, n, opaque);
                }
                return;
            }
            if (a == 0) return;
            for (int32_t i = 0; i < n; i++) blendPixel<F>(p + i, canvas, palette, c, a);
        }
        // The pixels under the next row's edges are read back for their blend: fetched now,
        // while this row is drawn.
        void nextRow(int32_t y, int32_t first, int32_t last) const {
            // A row no edge touched still has its reset bounds, INT32_MAX and -1.
            if (first > last) return;
            const auto *row = reinterpret_cast<const typename F::Pixel *>(
                base + static_cast<size_t>(y) * rowBytes);
            // The raster keeps width + 2 cells per row, so a touched cell may lie past the last
            // pixel; both ends are capped to a real column.
            __builtin_prefetch(row + std::min(first, width - 1), 1);
            __builtin_prefetch(row + std::min(last, width - 1), 1);
        }
    };
    raster.sweep(Sink{base, rowBytes, canvas.width, opaque, c, canvas, palette});
}

void noSolidRun(const Canvas &, const PaletteColors &, int32_t, int32_t, int32_t, Rgba, uint32_t) {}
void noSolidMasked(const Canvas &, const PaletteColors &, int32_t, int32_t, int32_t, Rgba,
                   const uint8_t *) {}
void noColorsRun(const Canvas &, const PaletteColors &, int32_t, int32_t, int32_t, const Rgba *,
                 uint32_t, const uint8_t *) {}
// Sweeping is what clears the cells, so the raster ends up empty here just as it does after the
// drawing routines.
void noSweepSolid(const Canvas &, const PaletteColors &, CoverageRaster &raster, Rgba) {
    raster.sweep([](int32_t, int32_t, int32_t, uint32_t) {});
}

template <typename F>
constexpr CompositeRoutines routinesOf() {
    return {solidRun<F>, solidMasked<F>, colorsRun<F>, sweepSolid<F>};
}

// Indexed by PixelFormat.
const CompositeRoutines kRoutines[] = {
    {noSolidRun, noSolidMasked, noColorsRun, noSweepSolid},
    routinesOf<Palette332Format>(),
    routinesOf<Rgb565Format>(),
    routinesOf<Rgb4Format>(),
    routinesOf<Bgr4Format>(),
};

}  // namespace

void PaletteColors::build(const Canvas &canvas) {
    bool seen[256] = {};
    // Bytes that no cell maps to stay opaque black.
    for (Rgba &c : color) c = Rgba{};
    for (uint32_t cell = 0; cell < 256; cell++) {
        const uint8_t byte = canvas.colorTable[cell];
        if (seen[byte]) continue;
        seen[byte] = true;
        const uint32_t r = cell >> 5, g = (cell >> 3) & 3, b = cell & 7;
        // Each channel is stretched to 0..255: cell 240 has r 7, g 2 and b 0 and gives 255, 170,
        // 0.
        color[byte] = Rgba{static_cast<uint8_t>(r * 255 / 7), static_cast<uint8_t>(g * 255 / 3),
                           static_cast<uint8_t>(b * 255 / 7), 255};
    }
}

// A value beyond the table falls back to the first row, whose routines draw nothing.
const CompositeRoutines &compositeRoutines(PixelFormat format) {
    const size_t index = static_cast<size_t>(format);
    return index < std::size(kRoutines) ? kRoutines[index] : kRoutines[0];
}
