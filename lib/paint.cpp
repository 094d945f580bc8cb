// Paints: the colour ramp of a gradient with its alpha, the inverse mapping of pixel centres into
// the gradient square or the bitmap, and the per-run colour makers.
#include "paint.h"

#include <algorithm>
#include <cmath>

namespace {

// The negated test also sends NaN to 0, since casting a NaN to an integer is undefined. Values in
// between round to nearest: 99.5 gives 100.
uint8_t clamp255(double v) {
    if (!(v > 0)) return 0;
    if (v >= 255) return 255;
    return static_cast<uint8_t>(v + 0.5);
}

// Fixed-point steps of the inverse mapping along a row: 16 fraction bits.
constexpr double kFixed = 65536.0;
// 2^46 is 2^30 whole units. A start and a step at this bound can be added up for about 131,000
// pixels before an int64_t overflows.
constexpr int64_t kFixedLimit = int64_t{1} << 46;

// Clamps before the cast, which is undefined for a double out of range; NaN ends at the lower
// limit.
int64_t toFixed(double v) {
    const double f = v * kFixed;
    if (!(f > -static_cast<double>(kFixedLimit))) return -kFixedLimit;
    if (f > static_cast<double>(kFixedLimit)) return kFixedLimit;
    return static_cast<int64_t>(f);
}

// floor(sqrt(i)) for i = 0..65536.
struct SqrtTable {
    uint16_t v[65537];
    SqrtTable() {
        int32_t r = 0;
        for (int32_t i = 0; i <= 65536; i++) {
            while ((r + 1) * (r + 1) <= i) r++;
            v[i] = static_cast<uint16_t>(r);
        }
    }
};

// Built on the first call, so that only a radial gradient pays for the table.
const SqrtTable &sqrtTable() {
    static const SqrtTable table;
    return table;
}

// The weight runs to 256, not 255, so that both ends are exact: 0 gives a and 256 gives b. The 128
// rounds: 0 and 255 at w = 128 give 32768 >> 8 = 128.
Rgba lerp(Rgba a, Rgba b, uint32_t w) {  // w in 0..256
    auto mix = [w](uint32_t p, uint32_t q) {
        return static_cast<uint8_t>((p * (256 - w) + q * w + 128) >> 8);
    };
    return {mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b), mix(a.a, b.a)};
}

}  // namespace

namespace paint {

Rgba transform(const Color &color, const Cxform *cxform) {
    double r = color.red, g = color.green, b = color.blue;
    // Alpha is scaled to 0..255 first, so that alphaAdd counts in the same units as the other
    // addends. Clamping waits until the end, so a product above 255 can still be brought down by a
    // negative addend.
    double a = static_cast<double>(color.alpha) * 255.0;
    if (cxform) {
        r = r * cxform->redMul + cxform->redAdd;
        g = g * cxform->greenMul + cxform->greenAdd;
        b = b * cxform->blueMul + cxform->blueAdd;
        a = a * cxform->alphaMul + cxform->alphaAdd;
    }
    return {clamp255(r), clamp255(g), clamp255(b), clamp255(a)};
}

}  // namespace paint

// A style that cannot be drawn returns early with the other fields stale or half set, so valid has
// to be checked before colors is called.
void Paint::setup(const FillStyle &style, const Matrix &m, const Cxform *cxform) {
    valid = true;
    if (style.type == SolidFill) {
        setSolid(paint::transform(style.color, cxform));
        return;
    }
    const bool gradient = style.type == LinearGradientFill || style.type == RadialGradientFill;
    const bool bitmap = style.type == TiledBitmapFill || style.type == ClippedBitmapFill;
    if (!gradient && !bitmap) {
        valid = false;
        return;
    }
    // Device twips from the style's own space.
    const Matrix full = m * style.matrix;
    const double a = full.a, b = full.b, c = full.c, d = full.d;
    // The inverse divides by the determinant, so zero, tiny, infinite and NaN values are refused
    // here.
    const double det = a * d - b * c;
    if (!(std::fabs(det) > 1e-12) || !std::isfinite(det)) {
        valid = false;
        return;
    }
    // Inverse of twips = full (p) + t, with twips = 20 (pixel x + 1/2).
    const double ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
    const double tx = full.tx, ty = full.ty;
    // Column x has its centre at 20x + 10 twips: the 20 goes into the steps and the 10 into the
    // constants. With a = 20 and no turn or offset, ua = 1 and uc = 0.5, so pixel 0 samples at
    // 0.5.
    ua = ia * 20;
    ub = ib * 20;
    uc = ia * (10 - tx) + ib * (10 - ty);
    va = ic * 20;
    vb = id * 20;
    vc = ic * (10 - tx) + id * (10 - ty);
    if (gradient) {
        kind = style.type == LinearGradientFill ? Linear : Radial;
        const Gradient &g = style.gradient;
        const int32_t count = std::clamp(g.gradientCount, 0, 8);
        if (count == 0) {
            for (Rgba &e : ramp) e = Rgba{0, 0, 0, 255};
            return;
        }
        Rgba stops[8];
        for (int32_t i = 0; i < count; i++) stops[i] = paint::transform(g.color[i], cxform);
        for (int32_t k = 0; k < 256; k++) {
            // j becomes the first stop at or beyond k, which relies on ascending ratios. Positions
            // outside the stops take the nearest end colour.
            int32_t j = 0;
            while (j < count && g.ratio[j] < k) j++;
            if (j == 0) {
                ramp[k] = stops[0];
            } else if (j == count) {
                ramp[k] = stops[count - 1];
            } else {
                const int32_t r1 = g.ratio[j - 1], r2 = g.ratio[j];
                // For ratios 0 and 255, k = 128 gives 32768 / 255 = 128, about half of each, and k
                // = 255 gives 256, exactly the second stop.
                const uint32_t w =
                    r2 > r1 ? static_cast<uint32_t>((k - r1) * 256 / (r2 - r1)) : 256;
                ramp[k] = lerp(stops[j - 1], stops[j], w);
            }
        }
        return;
    }
    kind = Bitmap;
    tiled = style.type == TiledBitmapFill;
    if (!style.bitmap) {
        valid = false;
        return;
    }
    image = style.bitmap->getPaletteImage();
    if (!image.pixels || image.width <= 0 || image.height <= 0 || image.colorCount <= 0) {
        valid = false;
        return;
    }
    // The bitmap's colours through the transform; its pixels are opaque.
    const int32_t colors = std::min(image.colorCount, 256);
    // Entries past the palette's own colours are filled too, so that a pixel index beyond them
    // finds no colour left from an earlier setup.
    for (int32_t i = 0; i < 256; i++) {
        Color source = i < colors ? image.colors[i] : Color{};
        source.alpha = 1.0f;
        ramp[i] = paint::transform(source, cxform);
    }
    // Drawn one bitmap pixel to one device pixel without turning: no smoothing is needed.
    smooth = !(std::fabs(a - 20) < 1e-4 && std::fabs(d - 20) < 1e-4 && b == 0 && c == 0);
}

void Paint::colors(int32_t y, int32_t x, int32_t n, Rgba *out) const {
    if (kind == Solid) {
        std::fill_n(out, n, color);
        return;
    }
    // Each run computes its start afresh in floating point, so the truncation of the steps, under
    // 1/65536 a pixel, adds up only within one run.
    int64_t u = toFixed(ua * x + ub * y + uc), v = toFixed(va * x + vb * y + vc);
    const int64_t du = toFixed(ua), dv = toFixed(va);
    if (kind == Linear) {
        for (int32_t i = 0; i < n; i++, u += du) {
            const int64_t gx = u >> 16;
            // Maps -16384..16384 onto the ramp: 0 gives 127, and positions outside the square keep
            // the end colours.
            const int64_t k = std::clamp<int64_t>((gx + 16384) * 255 / 32768, 0, 255);
            out[i] = ramp[k];
        }
        return;
    }
    if (kind == Radial) {
        const SqrtTable &table = sqrtTable();
        for (int32_t i = 0; i < n; i++, u += du, v += dv) {
            // 256 at the gradient circle's edge.
            const int64_t a = u >> 22, b = v >> 22;
            // The shift by 22 drops the fraction and divides by 64, so 8192 along one axis gives a
            // = 128, q = 16384 and k = 128. The bound on q is tested before the table is indexed.
            const int64_t q = a * a + b * b;
            const int64_t k = q >= 65536 ? 255 : std::min<int64_t>(table.v[q], 255);
            out[i] = ramp[k];
        }
        return;
    }
    // Bitmap pixels: u and v in bitmap pixels, 16 fraction bits.
    const int64_t w = image.width, h = image.height;
    auto wrap = [this](int64_t p, int64_t size) {
        if (tiled) {
            // The remainder keeps the sign of p: -1 in a width of 10 gives -1, which becomes 9.
            p %= size;
            return p < 0 ? p + size : p;
        }
        // A clipped bitmap repeats its edge pixels outwards.
        return std::clamp<int64_t>(p, 0, size - 1);
    };
    auto at = [&](int64_t px, int64_t py) {
        return ramp[image.pixels[static_cast<size_t>(wrap(py, h) * w + wrap(px, w))]];
    };
    for (int32_t i = 0; i < n; i++, u += du, v += dv) {
        if (!smooth) {
            out[i] = at(u >> 16, v >> 16);
            continue;
        }
        // Bilinear between the four pixels around the sample, pixel centres at half steps.
        const int64_t su = u - 32768, sv = v - 32768;
        // A sample at 3.0 becomes 2.5 after the half step: px = 2 and fx = 128, an even mix of
        // pixels 2 and 3. At 2.5 it becomes 2.0, pixel 2 alone. Left of zero the shift still
        // rounds down, so the fraction stays in 0..255.
        const int64_t px = su >> 16, py = sv >> 16;
        const uint32_t fx = static_cast<uint32_t>((su >> 8) & 255);
        const uint32_t fy = static_cast<uint32_t>((sv >> 8) & 255);
        const Rgba top = lerp(at(px, py), at(px + 1, py), fx);
        const Rgba bottom = lerp(at(px, py + 1), at(px + 1, py + 1), fx);
        out[i] = lerp(top, bottom, fy);
    }
}
