// Geometry and colour value types: Matrix, Cxform, Rect and Color.
#ifndef SWF_MATRIX_H
#define SWF_MATRIX_H

#include <cstdint>

// 2x3 affine transform. A point (x, y) maps to (a x + b y + tx, c x + d y + ty); translations
// are twips. Every conversion to an integer truncates toward zero.
struct Matrix {
    float a = 1.0f;
    float b = 0.0f;
    float c = 0.0f;
    float d = 1.0f;
    int32_t tx = 0;
    int32_t ty = 0;

    int32_t getX(int32_t x, int32_t y) const;
    int32_t getY(int32_t x, int32_t y) const;
    // Inverse of the linear part; tx and ty are copied unchanged.
    Matrix invert() const;
    bool operator==(const Matrix &other) const = default;
};

// this * inner: inner is applied first.
Matrix operator*(const Matrix &outer, const Matrix &inner);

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
