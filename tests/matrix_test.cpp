// Matrix, colour transform: truncation toward zero and composition order.
#include "matrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

// Pins down the arithmetic of the affine matrix and the colour transform, first on small cases
// worked by hand and then on random input. A coordinate is computed as a*x + b*y + tx (c, d and ty
// for the other axis), cut toward zero and held to the int32 range. The random test feeds the same
// operands to the matrix, to its prepared forms and to two long double reference functions, and
// demands equal results, so a faster formula may replace the matrix code only if it gives the same
// answers.
TEST(Matrix, MapsAndTruncatesTowardZero) {
    Matrix id;
    EXPECT_EQ(id.getX(1, 1), 1);
    EXPECT_EQ(id.getY(-7, 4), 4);
    Matrix half;
    half.a = 0.5f;
    half.d = 0.5f;
    EXPECT_EQ(half.getX(-3, 0), -1);  // -1.5 truncated, not -2
    EXPECT_EQ(half.getY(0, 3), 1);
    Matrix m;
    m.a = 2.0f, m.b = 3.0f, m.c = -1.0f, m.d = 0.25f, m.tx = 10, m.ty = -10;
    EXPECT_EQ(m.getX(1, 2), 2 + 6 + 10);
    EXPECT_EQ(m.getY(4, 2), -13);  // -4 + 0.5 - 10 = -13.5, truncated toward zero
}

// 1e30 and -1e30 do not fit an int32_t, and a plain cast of such a value is undefined in C++, so
// the mapping has to clamp before it converts.
TEST(Matrix, HugeValuesSaturate) {
    Matrix m;
    m.a = 1e30f;
    EXPECT_EQ(m.getX(1, 0), INT32_MAX);
    EXPECT_EQ(m.getX(-1, 0), INT32_MIN);
}

TEST(Matrix, CompositionAppliesTheInnerFirst) {
    Matrix outer, inner;
    outer.a = 0.5f;
    inner.tx = 3;
    Matrix r = outer * inner;
    // 0.5 * 3 = 1.5 is stored as the integer 1.
    EXPECT_EQ(r.tx, 1);  // the inner translation goes through the outer truncation
    Matrix rot;
    rot.a = 0, rot.b = -1, rot.c = 1, rot.d = 0;  // 90 degrees
    Matrix scale;
    scale.a = 2, scale.d = 3;
    Matrix rs = rot * scale;  // scale first
    // Scale first sends (1, 0) to (2, 0) and the rotation turns that into (0, 2); the reverse
    // order would give (0, 3), so these checks tell the two orders apart.
    EXPECT_EQ(rs.getX(1, 0), rot.getX(scale.getX(1, 0), scale.getY(1, 0)));
    EXPECT_EQ(rs.getY(1, 0), rot.getY(scale.getX(1, 0), scale.getY(1, 0)));
    EXPECT_EQ(rs.getX(0, 1), rot.getX(scale.getX(0, 1), scale.getY(0, 1)));
}

TEST(Matrix, InvertKeepsTheTranslation) {
    Matrix m;
    m.a = 2, m.d = 4, m.tx = 100, m.ty = 50;
    // Only the 2 x 2 part is inverted; tx and ty come over as they are, so the result alone does
    // not map a point back when the translation is not zero.
    Matrix inv = m.invert();
    EXPECT_FLOAT_EQ(inv.a, 0.5f);
    EXPECT_FLOAT_EQ(inv.d, 0.25f);
    EXPECT_EQ(inv.tx, 100);
    EXPECT_EQ(inv.ty, 50);
    Matrix singular;
    // With a and d at 0 the determinant is 0, and the result has to hold zeros instead of the
    // infinities a division would give.
    singular.a = 0, singular.d = 0;
    Matrix s = singular.invert();
    EXPECT_EQ(s.a, 0.0f);
    EXPECT_EQ(s.d, 0.0f);
}

// The sums of the rows are 310, -290, 127.5, -3, 400 and 77: those over 255 are capped, negative
// ones pass through, and the fraction is dropped.
TEST(Cxform, CapsAboveButNotBelow) {
    struct Case {
        float mul;
        int32_t add;
        int32_t in, out;
    } cases[] = {
        {1.0f, 300, 10, 255}, {1.0f, -300, 10, -290}, {0.5f, 0, 255, 127},
        {-1.0f, 0, 3, -3},    {2.0f, 0, 200, 255},    {1.0f, 0, 77, 77},
    };
    for (const Case &c : cases) {
        Cxform cx;
        cx.redMul = c.mul;
        cx.redAdd = c.add;
        Color in;
        in.red = c.in;
        in.green = 40;
        in.alpha = 0.25f;
        in.pixel = 99;
        Color out = cx.getColor(in);
        EXPECT_EQ(out.red, c.out) << c.mul << " " << c.add;
        // Only red was given a transform, so the other channels and the pixel field must come out
        // as they went in.
        EXPECT_EQ(out.green, 40);
        EXPECT_EQ(out.alpha, 0.25f);
        EXPECT_EQ(out.pixel, 99u);
    }
}

namespace {

// The extended-precision evaluation the matrix operations are defined by, written out plainly.
int32_t extendedAffine(float a, float b, int32_t t, int32_t x, int32_t y) {
    // Widening before the multiplication matters: a 24-bit float significand times a 32-bit
    // integer can need 56 bits, more than the 53 of a double.
    long double v = static_cast<long double>(a) * x + static_cast<long double>(b) * y + t;
    // Only NaN differs from itself; it arises here from a NaN factor, from infinity times 0 or
    // from opposite infinities, and maps to 0.
    if (!(v == v)) return 0;
    // Both range checks must come before the cast, which is defined only for values that fit.
    if (v >= 2147483647.0L) return INT32_MAX;
    if (v <= -2147483648.0L) return INT32_MIN;
    return static_cast<int32_t>(v);
}

float extendedProductSum(float a1, float b1, float a2, float b2) {
    using ld = long double;
    return static_cast<float>(ld(a1) * b1 + ld(a2) * b2);
}

}  // namespace

TEST(Matrix, FastArithmeticEqualsTheExtendedOneOnRandomInput) {
    // Floats of every magnitude (sums of far-apart exponents are the ones double cannot hold),
    // integers from small twips to the int32 ends, and the odd NaN and infinity.
    const uint32_t seed = std::random_device{}();
    // The seed differs on each run, so a failure is replayed by putting the printed seed here.
    std::mt19937 rng(seed);
    auto anyFloat = [&]() -> float {
        switch (rng() % 16) {
            case 0:
                return std::numeric_limits<float>::quiet_NaN();
            case 1:
                return (rng() & 1) ? INFINITY : -INFINITY;
            case 2:
                return 0.0f;
            case 3:
            case 4:
                // As the file stores them: 16.16 fixed point.
                return static_cast<float>(static_cast<int32_t>(rng()) >> (rng() % 16)) / 65536.0f;
            default: {
                // The mantissa lies between -1 and 1 and ldexp scales it by 2^-40 to 2^39.
                const float m = static_cast<float>(static_cast<int32_t>(rng())) / 2147483648.0f;
                return std::ldexp(m, static_cast<int>(rng() % 80) - 40);
            }
        }
    };
    auto anyInt = [&]() -> int32_t {
        switch (rng() % 6) {
            case 0:
                return static_cast<int32_t>(rng());
            case 1:
                return (rng() & 1) ? INT32_MAX - static_cast<int32_t>(rng() % 3)
                                   : INT32_MIN + static_cast<int32_t>(rng() % 3);
            case 2:
                return static_cast<int32_t>(rng() % (1u << 30)) - (1 << 29);
            default:
                return static_cast<int32_t>(rng() % 400001) - 200000;
        }
    };
    for (int i = 0; i < 300000; i++) {
        Matrix m;
        // The comma operators fix the order of the draws, which keeps a seed reproducible.
        m.a = anyFloat(), m.b = anyFloat(), m.c = anyFloat(), m.d = anyFloat();
        m.tx = anyInt(), m.ty = anyInt();
        const int32_t x = anyInt(), y = anyInt();
        ASSERT_EQ(m.getX(x, y), extendedAffine(m.a, m.b, m.tx, x, y))
            << "a " << m.a << " b " << m.b << " tx " << m.tx << " at " << x << "," << y << ", seed "
            << seed;
        ASSERT_EQ(m.getY(x, y), extendedAffine(m.c, m.d, m.ty, x, y)) << "seed " << seed;
        // The prepared forms, at this point and at points of every size around it.
        const matrixmath::AffineCoordinate prepared(m.a, m.b, m.tx);
        const matrixmath::AffinePoint both(m);
        for (int32_t shift : {0, 1, 4, 9, 13, 17, 21, 26}) {
            const int32_t px = x >> shift;
            // Odd shifts take the other sign too (a shift of 1 or more brings -INT32_MIN in range).
            const int32_t py = static_cast<int32_t>((shift & 1 ? -int64_t{y} : y) >> shift);
            ASSERT_EQ(prepared.apply(px, py), extendedAffine(m.a, m.b, m.tx, px, py))
                << "prepared a " << m.a << " b " << m.b << " tx " << m.tx << " at " << px << ","
                << py << ", seed " << seed;
            int32_t bx = 0, by = 0;
            both.apply(px, py, bx, by);
            ASSERT_EQ(bx, extendedAffine(m.a, m.b, m.tx, px, py)) << "point x, seed " << seed;
            ASSERT_EQ(by, extendedAffine(m.c, m.d, m.ty, px, py)) << "point y, seed " << seed;
        }
        Matrix n;
        n.a = anyFloat(), n.b = anyFloat(), n.c = anyFloat(), n.d = anyFloat();
        // With x and y as the inner translation, the product's tx must equal the outer matrix
        // applied to (x, y), which the last check uses.
        n.tx = x, n.ty = y;
        const Matrix p = m * n;
        const float expected[4] = {
            extendedProductSum(m.a, n.a, m.b, n.c), extendedProductSum(m.a, n.b, m.b, n.d),
            extendedProductSum(m.c, n.a, m.d, n.c), extendedProductSum(m.c, n.b, m.d, n.d)};
        const float got[4] = {p.a, p.b, p.c, p.d};
        // Comparing bytes lets a NaN match an identical NaN and tells -0 from +0, neither of which
        // == on floats would do.
        for (int k = 0; k < 4; k++)
            ASSERT_EQ(std::memcmp(&got[k], &expected[k], sizeof(float)), 0)
                << "entry " << k << ": " << got[k] << " against " << expected[k] << ", seed "
                << seed;
        ASSERT_EQ(p.tx, extendedAffine(m.a, m.b, m.tx, x, y)) << "seed " << seed;
    }
}
