// Canvas: the canvas's storage and format, and the colour conversion through its format's entry.
#include "canvas.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "movielimits.h"

namespace {

// Lets toPixel be called on a canvas without a format, where the other routines are null.
uint32_t noPixel(const uint8_t *, uint32_t, uint32_t, uint32_t) {
    return 0;
}

const PixelRoutines kNoRoutines{PixelFormat::None, 0,       0,       0,       0,
                                noPixel,           nullptr, nullptr, nullptr, nullptr,
                                nullptr,           nullptr, nullptr};

uint32_t clampComponent(int32_t v) {
    return static_cast<uint32_t>(std::clamp(v, 0, 255));
}

// Until a palette screen says otherwise, a 3-3-2 cell's byte is its own code.
void identityColorTable(uint8_t *table) {
    for (int i = 0; i < 256; ++i) table[i] = static_cast<uint8_t>(i);
}

}  // namespace

const PixelRoutines &noPixelRoutines() {
    return kNoRoutines;
}

Canvas::Canvas() : routineEntry(&kNoRoutines) {
    identityColorTable(colorTable);
}

// Must come before allocate or borrow, which rely on the size and format set here. Only a pointer
// to the entry is kept, so the entry has to outlive its use by the canvas.
void Canvas::setFormat(const PixelRoutines &formatRoutines, int32_t newWidth, int32_t newHeight) {
    format = formatRoutines.format;
    routineEntry = &formatRoutines;
    width = newWidth;
    height = newHeight;
    // Five 2-byte pixels take 10 bytes, and (10 + 3) & ~3 makes the row 12; 4-byte pixels are
    // aligned already.
    const int64_t bytes = int64_t{routineEntry->pixelBytes} * newWidth;
    // Rows of 1- and 2-byte pixels are padded to a multiple of 4 bytes.
    rowBytes = static_cast<int32_t>(routineEntry->pixelBytes == 4 ? bytes : (bytes + 3) & ~3);
    // Drops any palette installed earlier, so a screen's own table has to be filled in after this
    // call.
    identityColorTable(colorTable);
}

bool Canvas::allocate() {
    if (format == PixelFormat::None) return false;
    pixels = std::make_unique<uint8_t[]>(static_cast<size_t>(rowBytes) * height);
    return true;
}

bool Canvas::borrow(uint8_t *hostPixels, int32_t hostRowBytes) {
    const int32_t size = routineEntry->pixelBytes;
    if (format == PixelFormat::None || !hostPixels || size <= 0) return false;
    // Pixels are written as whole words, so the start and, below, the row length must be multiples
    // of the pixel size.
    if (reinterpret_cast<uintptr_t>(hostPixels) % static_cast<uintptr_t>(size) != 0) return false;
    if (hostRowBytes % size != 0 || hostRowBytes / size < width) return false;
    // The assignment frees the former block under its own deleter, then takes the one that leaves
    // host pixels alone.
    pixels =
        std::unique_ptr<uint8_t[], CanvasPixelsRelease>(hostPixels, CanvasPixelsRelease(false));
    // Replaces the length setFormat worked out; host rows need no padding to 4 bytes.
    rowBytes = hostRowBytes;
    return true;
}

void Canvas::release() {
    pixels.reset();
    format = PixelFormat::None;
    routineEntry = &kNoRoutines;
    width = height = rowBytes = 0;
}

// Components are signed and may lie outside the byte range: 300 becomes 255 and -20 becomes 0.
uint32_t Canvas::toPixel(const Color &color) const {
    return routineEntry->toPixel(colorTable, clampComponent(color.red), clampComponent(color.green),
                                 clampComponent(color.blue));
}

std::unique_ptr<DeviceImage> allocImage(int32_t w, int32_t h, int32_t pixelBytes) {
    if (w < 0 || h < 0 || w > limits::kMaxBitmapSide || h > limits::kMaxBitmapSide) return nullptr;
    if (int64_t{w} * h > limits::kMaxBitmapPixels) return nullptr;
    if (pixelBytes != 1 && pixelBytes != 2 && pixelBytes != 4) return nullptr;
    auto image = std::make_unique<DeviceImage>();
    image->width = w;
    image->height = h;
    // Rows are packed without the padding a canvas adds: 5 pixels of 2 bytes take 10 bytes here.
    image->rowBytes = w * pixelBytes;
    image->pixels = std::make_unique<uint8_t[]>(static_cast<size_t>(image->rowBytes) * h);
    return image;
}
