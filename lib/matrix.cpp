#include "matrix.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Float-to-int conversion that truncates toward zero and saturates instead of overflowing, so a
// damaged matrix can never produce undefined behaviour.
int32_t truncToInt(long double v) {
    if (!(v == v)) return 0;  // NaN
    if (v >= 2147483647.0L) return INT32_MAX;
    if (v <= -2147483648.0L) return INT32_MIN;
    return static_cast<int32_t>(v);
}

}  // namespace

int32_t matrixmath::affineExtended(float a, float b, int32_t t, int32_t x, int32_t y) {
    return truncToInt(static_cast<long double>(a) * x + static_cast<long double>(b) * y + t);
}

namespace {

// The largest power of two that divides the float (its lowest set mantissa bit), 0 for zero,
// -1 when it is not finite.
double granularity(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    const uint32_t exponent = (bits >> 23) & 0xFF;
    uint32_t mantissa = bits & 0x7FFFFF;
    if (exponent == 0xFF) return -1.0;
    if (exponent == 0 && mantissa == 0) return 0.0;
    int32_t scale = exponent == 0 ? -149 : static_cast<int32_t>(exponent) - 150;
    if (exponent != 0) mantissa |= 0x800000;
    return std::ldexp(1.0, scale + std::countr_zero(mantissa));
}

}  // namespace

matrixmath::AffineCoordinate::AffineCoordinate(float a, float b, int32_t t)
    : a(a), b(b), t(t), da(a), db(b), dt(t), bound(-(int64_t{1} << 40)), span(0) {
    const double ga = granularity(a), gb = granularity(b);
    if (ga < 0 || gb < 0) return;
    double g = 1.0;
    if (ga > 0 && ga < g) g = ga;
    if (gb > 0 && gb < g) g = gb;
    // Below this every multiple of g is a double, and the result fits an int32.
    const double limit = std::min(std::ldexp(g, 53), 2147483648.0);
    const double room = limit - std::fabs(dt);
    if (room <= 1.0) return;
    const double weight = std::fabs(da) + std::fabs(db);
    constexpr int64_t kMax = int64_t{1} << 30;
    double reach = weight > 0 ? room / weight : static_cast<double>(kMax);
    // A margin for the rounding of this estimate itself.
    reach = reach * (1.0 - 1.0 / (1 << 20)) - 1.0;
    if (!(reach >= 0)) return;
    bound = reach >= static_cast<double>(kMax) ? kMax : static_cast<int64_t>(reach);
    span = static_cast<uint64_t>(2 * bound);
}

matrixmath::AffinePoint::AffinePoint(const Matrix &m)
    : toX(m.a, m.b, m.tx),
      toY(m.c, m.d, m.ty),
      scaleX{static_cast<double>(m.a), static_cast<double>(m.c)},
      scaleY{static_cast<double>(m.b), static_cast<double>(m.d)},
      shift{static_cast<double>(m.tx), static_cast<double>(m.ty)},
      bound(std::min(toX.getBound(), toY.getBound())),
      span(bound < 0 ? 0 : static_cast<uint64_t>(2 * bound)) {}

float matrixmath::productSumExtended(float a1, float b1, float a2, float b2) {
    using ld = long double;
    return static_cast<float>(ld(a1) * b1 + ld(a2) * b2);
}

Matrix Matrix::invert() const {
    Matrix r;
    float det =
        static_cast<float>(static_cast<long double>(a) * d - static_cast<long double>(b) * c);
    // A singular matrix has no inverse; a zero linear part maps every device point to the origin
    // of fill space, which keeps gradient and bitmap lookups defined.
    if (det == 0.0f || !std::isfinite(det)) {
        r.a = r.b = r.c = r.d = 0.0f;
    } else {
        r.a = d / det;
        r.b = -b / det;
        r.c = -c / det;
        r.d = a / det;
    }
    r.tx = tx;
    r.ty = ty;
    return r;
}

Color Cxform::getColor(const Color &color) const {
    auto channel = [](int32_t v, float mul, int32_t add) {
        int32_t r = truncToInt(static_cast<long double>(v) * mul + add);
        return r > 255 ? 255 : r;
    };
    Color out = color;
    out.red = channel(color.red, redMul, redAdd);
    out.green = channel(color.green, greenMul, greenAdd);
    out.blue = channel(color.blue, blueMul, blueAdd);
    return out;
}

float Cxform::getAlpha(float alpha) const {
    if (FILE *f = std::fopen("graph.txt", "a")) {
        std::fprintf(f, "getAlpha(%f)\n", static_cast<double>(alpha));
        std::fflush(f);
        std::fclose(f);
    }
    return alpha * alphaMul + static_cast<float>(alphaAdd);
}
