// FillStyle, Gradient and LineStyle: the style records a shape's edges carry and the rasterizer
// and fills draw with. BitmapSource: what a bitmap fill asks of the bitmap it names.
#ifndef SWF_FILLSTYLE_H
#define SWF_FILLSTYLE_H

#include <cstdint>
#include <memory>

#include "graphic.h"
#include "matrix.h"

// A bitmap fill draws a copy of its bitmap scaled and converted for the device once per render;
// the bitmap character (bitmap.h) makes that copy.
class BitmapSource {
  public:
    // A copy scaled by the matrix's a/20 and d/20, in the device's pixels after the colour
    // transform; only maxColumns columns from firstColumn and maxRows rows from firstRow of the
    // full result are made. Null when there is nothing to draw.
    virtual std::unique_ptr<DeviceImage> getScaledImage(GraphicSurface *device,
                                                        const Matrix *matrix, const Cxform *cxform,
                                                        int32_t maxColumns, int32_t maxRows,
                                                        int32_t firstRow,
                                                        int32_t firstColumn) const = 0;

  protected:
    ~BitmapSource() = default;
};

enum FillType : uint8_t {
    SolidFill = 0x00,
    LinearGradientFill = 0x10,
    RadialGradientFill = 0x12,
    TiledBitmapFill = 0x40,
    ClippedBitmapFill = 0x41,
};

struct Gradient {
    int32_t gradientCount = 0;  // at most 8
    uint8_t ratio[8] = {};
    Color color[8];
    std::unique_ptr<Color[]> ramp;  // 256 entries while prepared
    Matrix inverseMatrix;
    int32_t originX = 0;
    int32_t originY = 0;
};

struct FillStyle {
    uint8_t type = SolidFill;
    Color color;
    Gradient gradient;
    const BitmapSource *bitmap = nullptr;      // borrowed from the dictionary
    std::unique_ptr<DeviceImage> bitmapImage;  // while prepared
    int32_t bitmapX = 0;
    int32_t bitmapY = 0;
    Matrix matrix;
};

struct LineStyle {
    int32_t width = 0;  // twips
    Color color;
};

#endif
