#include "matrix.h"

#include <cmath>
#include <cstdio>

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
