// Geometry and colour value types: Matrix, Cxform, Rect and Color.
#ifndef SWF_MATRIX_H
#define SWF_MATRIX_H

#include <cstdint>

// The arithmetic behind Matrix: every result is the one of extended-precision (long double)
// evaluation. Products of a float and an int below 2^29 are exact in double, so whenever the sums
// of those products are exact in double as well, double gives the extended result; the check of
// each sum (the rounding error of an addition, computed without rounding) costs a few additions,
// and the rare sum that is not exact goes the extended way, out of line. The engine is built
// without floating-point contraction, which would break the check.
struct Matrix;

namespace matrixmath {

// The exact sum s = p + q in double; false when it had to be rounded (or is not finite).
[[gnu::always_inline]] inline bool exactSum(double p, double q, double &s) {
    s = p + q;
    const double back = s - p;
    const double error = (p - (s - back)) + (q - back);
    return error == 0.0;
}

// trunc(a x + b y + t) in extended precision, saturated to int32; NaN gives 0.
int32_t affineExtended(float a, float b, int32_t t, int32_t x, int32_t y);
// float(a1 b1 + a2 b2) with the products and the sum in extended precision.
float productSumExtended(float a1, float b1, float a2, float b2);

[[gnu::always_inline]] inline int32_t affine(float a, float b, int32_t t, int32_t x, int32_t y) {
    constexpr int32_t kExact = 1 << 29;
    if (x > -kExact && x < kExact && y > -kExact && y < kExact) {
        double s, r;
        if (exactSum(static_cast<double>(a) * x, static_cast<double>(b) * y, s) &&
            exactSum(s, static_cast<double>(t), r) && r > -2147483648.0 && r < 2147483648.0)
            return static_cast<int32_t>(r);
    }
    return affineExtended(a, b, t, x, y);
}

[[gnu::always_inline]] inline float productSum(float a1, float b1, float a2, float b2) {
    double s;
    // Products of two floats are exact in double.
    if (exactSum(static_cast<double>(a1) * b1, static_cast<double>(a2) * b2, s))
        return static_cast<float>(s);
    return productSumExtended(a1, b1, a2, b2);
}

// One coordinate of a matrix (a x + b y + t) prepared for transforming many points: for every
// point with |x| and |y| up to a bound worked out from a, b and t, each term is a multiple of the
// coarsest power of two that divides a, b and 1, and the sum stays below 2^53 of those and below
// 2^31, so plain double arithmetic is exact and equals the extended result. Points beyond the
// bound take affine().
class AffineCoordinate {
  public:
    AffineCoordinate(float a, float b, int32_t t);
    [[gnu::always_inline]] int32_t apply(int32_t x, int32_t y) const {
        if (static_cast<uint64_t>(int64_t{x} + bound) <= span &&
            static_cast<uint64_t>(int64_t{y} + bound) <= span)
            return static_cast<int32_t>(da * x + db * y + dt);
        return affine(a, b, t, x, y);
    }

    int64_t getBound() const { return bound; }

  private:
    float a, b;
    int32_t t;
    double da, db, dt;
    // |x|, |y| <= bound take the double way: x + bound lies in [0, span] as an unsigned number.
    // When no point may, bound is so negative that x + bound never does.
    int64_t bound;
    uint64_t span;  // 2 * bound
};

// Both coordinates of a matrix prepared for transforming many points, in one vector operation
// where both of a point's coordinates are within their bounds (as AffineCoordinate).
class AffinePoint {
  public:
    explicit AffinePoint(const Matrix &m);
    [[gnu::always_inline]] void apply(int32_t x, int32_t y, int32_t &outX, int32_t &outY) const {
        if (static_cast<uint64_t>(int64_t{x} + bound) <= span &&
            static_cast<uint64_t>(int64_t{y} + bound) <= span) {
            typedef double Pair __attribute__((vector_size(16)));
            typedef int32_t Ints __attribute__((vector_size(8)));
            const Pair v =
                scaleX * static_cast<double>(x) + scaleY * static_cast<double>(y) + shift;
            const Ints r = __builtin_convertvector(v, Ints);
            outX = r[0];
            outY = r[1];
            return;
        }
        outX = toX.apply(x, y);
        outY = toY.apply(x, y);
    }

  private:
    typedef double Pair __attribute__((vector_size(16)));
    AffineCoordinate toX, toY;
    Pair scaleX, scaleY, shift;  // (a, c), (b, d), (tx, ty)
    int64_t bound;               // the smaller of the two coordinates' bounds
    uint64_t span;
};

}  // namespace matrixmath

// 2x3 affine transform. A point (x, y) maps to (a x + b y + tx, c x + d y + ty); translations
// are twips. Every conversion to an integer truncates toward zero.
struct Matrix {
    float a = 1.0f;
    float b = 0.0f;
    float c = 0.0f;
    float d = 1.0f;
    int32_t tx = 0;
    int32_t ty = 0;

    int32_t getX(int32_t x, int32_t y) const { return matrixmath::affine(a, b, tx, x, y); }
    int32_t getY(int32_t x, int32_t y) const { return matrixmath::affine(c, d, ty, x, y); }
    // Inverse of the linear part; tx and ty are copied unchanged.
    Matrix invert() const;
    bool operator==(const Matrix &other) const = default;
};

// this * inner: inner is applied first.
inline Matrix operator*(const Matrix &m, const Matrix &n) {
    using matrixmath::productSum;
    Matrix r;
    r.a = productSum(m.a, n.a, m.b, n.c);
    r.b = productSum(m.a, n.b, m.b, n.d);
    r.c = productSum(m.c, n.a, m.d, n.c);
    r.d = productSum(m.c, n.b, m.d, n.d);
    r.tx = m.getX(n.tx, n.ty);
    r.ty = m.getY(n.tx, n.ty);
    return r;
}

struct Color {
    int32_t red = 0;
    int32_t green = 0;
    int32_t blue = 0;
    float alpha = 1.0f;
    uint32_t pixel = 0;  // device pixel, set by GraphicSurface::colorToPixel
};

// Colour transform: a float multiplier and an integer addend per channel.
struct Cxform {
    float alphaMul = 1.0f;
    int32_t alphaAdd = 0;
    float redMul = 1.0f;
    int32_t redAdd = 0;
    float greenMul = 1.0f;
    int32_t greenAdd = 0;
    float blueMul = 1.0f;
    int32_t blueAdd = 0;

    // Transformed red, green and blue, capped at 255 but not below 0; alpha and pixel are copied.
    Color getColor(const Color &color) const;
    // Also appends "getAlpha(%f)\n" to graph.txt.
    float getAlpha(float alpha) const;
};

struct Rect {
    int32_t xmin = 0;
    int32_t xmax = 0;
    int32_t ymin = 0;
    int32_t ymax = 0;
};

// Pen arithmetic on twips wraps instead of overflowing: the moves, curve points and advances of a
// damaged file may take the pen anywhere.
inline int32_t wrapAdd(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

#endif
