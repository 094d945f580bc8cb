// FillStyle, Gradient and LineStyle: the style records a shape's edges carry and the rasterizer
// and fills draw with. BitmapSource: what a bitmap fill reads of the bitmap it names.
#ifndef SWF_FILLSTYLE_H
#define SWF_FILLSTYLE_H

#include <cstdint>
#include <memory>

#include "canvas.h"
#include "matrix.h"

// What a bitmap fill reads of the bitmap it names: a palette image and its colours. The fills
// scale and convert it for the device once per render (fills.h).
struct PaletteImage {
    const uint8_t *pixels = nullptr;  // width * height palette indices, top row first; null: none
    int32_t width = 0;
    int32_t height = 0;
    const Color *colors = nullptr;  // colorCount entries
    int32_t colorCount = 0;
};

class BitmapSource {
  public:
    // The image as decoded; a decode still waiting is finished first.
    virtual PaletteImage getPaletteImage() const = 0;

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
