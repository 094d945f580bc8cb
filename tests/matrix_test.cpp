// Matrix, colour transform: truncation toward zero and composition order.
#include "matrix.h"

#include <gtest/gtest.h>

#include <cstdint>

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
    EXPECT_EQ(r.tx, 1);  // the inner translation goes through the outer truncation
    Matrix rot;
    rot.a = 0, rot.b = -1, rot.c = 1, rot.d = 0;  // 90 degrees
    Matrix scale;
    scale.a = 2, scale.d = 3;
    Matrix rs = rot * scale;  // scale first
    EXPECT_EQ(rs.getX(1, 0), rot.getX(scale.getX(1, 0), scale.getY(1, 0)));
    EXPECT_EQ(rs.getY(1, 0), rot.getY(scale.getX(1, 0), scale.getY(1, 0)));
    EXPECT_EQ(rs.getX(0, 1), rot.getX(scale.getX(0, 1), scale.getY(0, 1)));
}

TEST(Matrix, InvertKeepsTheTranslation) {
    Matrix m;
    m.a = 2, m.d = 4, m.tx = 100, m.ty = 50;
    Matrix inv = m.invert();
    EXPECT_FLOAT_EQ(inv.a, 0.5f);
    EXPECT_FLOAT_EQ(inv.d, 0.25f);
    EXPECT_EQ(inv.tx, 100);
    EXPECT_EQ(inv.ty, 50);
    Matrix singular;
    singular.a = 0, singular.d = 0;
    Matrix s = singular.invert();
    EXPECT_EQ(s.a, 0.0f);
    EXPECT_EQ(s.d, 0.0f);
}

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
        EXPECT_EQ(out.green, 40);
        EXPECT_EQ(out.alpha, 0.25f);
        EXPECT_EQ(out.pixel, 99u);
    }
}
