// Canvas: the pixel formats' table of routines, the colour conversions, the background fill and
// the canvas's storage.
#include "canvas.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "fills.h"
#include "movielimits.h"
#include "rasterizer.h"

// Canvas pixels are stored as native 16- and 32-bit words while the encodings handed to the
// blitter are little-endian.
static_assert(std::endian::native == std::endian::little, "canvas words assume little-endian");

namespace {

uint32_t noPixel(const uint8_t *, uint32_t, uint32_t, uint32_t) {
    return 0;
}

uint32_t pixel332(const uint8_t *colorTable, uint32_t red, uint32_t green, uint32_t blue) {
    return colorTable[(red >> 5) << 5 | (green >> 6) << 3 | (blue >> 5)];
}

uint32_t pixel565(const uint8_t *, uint32_t red, uint32_t green, uint32_t blue) {
    return (red >> 3) << 11 | (green >> 2) << 5 | (blue >> 3);
}

// Bytes R, G, B, x in memory.
uint32_t pixelRgb4(const uint8_t *, uint32_t red, uint32_t green, uint32_t blue) {
    return red | green << 8 | blue << 16;
}

// Bytes B, G, R, x in memory: the word follows the masks, so red lands where redMask says.
uint32_t pixelBgr4(const uint8_t *, uint32_t red, uint32_t green, uint32_t blue) {
    return red << 16 | green << 8 | blue;
}

uint32_t clampComponent(int32_t v) {
    return static_cast<uint32_t>(std::clamp(v, 0, 255));
}

// Fills count words at out: a first block word by word, then copies of that block, which the C
// library makes with the widest stores the machine has (a portable word loop cannot). The block
// stays small so that the copies read from the first-level cache.
template <class Word>
void fillWords(uint8_t *out, size_t count, Word pixel) {
    constexpr size_t kBlockBytes = 16 * 1024;
    size_t total = count * sizeof(Word);
    size_t block = std::min(total, kBlockBytes);
    std::fill_n(reinterpret_cast<Word *>(out), block / sizeof(Word), pixel);
    for (size_t done = block; done < total; done += block)
        std::memcpy(out + done, out, std::min(block, total - done));
}

// Packed rows are one run; padded rows are filled one by one, leaving the padding alone.
// The canvas's fields are copied first: the stores may alias them.
template <class Word>
void fillRows(const Canvas &canvas, uint32_t value) {
    uint8_t *const out = canvas.pixels.get();
    const int32_t height = canvas.height;
    const size_t rowBytes = static_cast<size_t>(canvas.rowBytes);
    if (!out || canvas.width <= 0 || height <= 0) return;
    const Word pixel = static_cast<Word>(value);
    const size_t rowPixels = static_cast<size_t>(canvas.width);
    if (rowBytes == rowPixels * sizeof(Word)) {
        fillWords(out, rowPixels * height, pixel);
        return;
    }
    fillWords(out, rowPixels, pixel);
    for (int32_t y = 1; y < height; ++y)
        std::memcpy(out + static_cast<size_t>(y) * rowBytes, out, rowPixels * sizeof(Word));
}

template <class Word>
constexpr PixelRoutines routinesOf(uint32_t red, uint32_t green, uint32_t blue,
                                   uint32_t (*toPixel)(const uint8_t *, uint32_t, uint32_t,
                                                       uint32_t)) {
    return PixelRoutines{static_cast<int32_t>(sizeof(Word)),
                         red,
                         green,
                         blue,
                         toPixel,
                         fillRows<Word>,
                         raster::renderScan<Word>,
                         raster::solidSpan<Word>,
                         raster::lineRuns<Word>,
                         fills::linearSpan<Word>,
                         fills::radialSpan<Word>,
                         fills::paletteRow<Word>};
}

// Indexed by PixelFormat.
const PixelRoutines kRoutines[] = {
    {0, 0, 0, 0, noPixel, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    routinesOf<uint8_t>(0xE0, 0x18, 0x07, pixel332),
    routinesOf<uint16_t>(0xF800, 0x07E0, 0x001F, pixel565),
    routinesOf<uint32_t>(0x0000FF, 0x00FF00, 0xFF0000, pixelRgb4),
    routinesOf<uint32_t>(0xFF0000, 0x00FF00, 0x0000FF, pixelBgr4),
};

// Until a palette screen says otherwise, a 3-3-2 cell's byte is its own code.
void identityColorTable(uint8_t *table) {
    for (int i = 0; i < 256; ++i) table[i] = static_cast<uint8_t>(i);
}

}  // namespace

const PixelRoutines &pixelRoutines(PixelFormat format) {
    const size_t index = static_cast<size_t>(format);
    return index < std::size(kRoutines) ? kRoutines[index] : kRoutines[0];
}

Canvas::Canvas() : routineEntry(&kRoutines[0]) {
    identityColorTable(colorTable);
}

void Canvas::setFormat(PixelFormat newFormat, int32_t newWidth, int32_t newHeight) {
    format = newFormat;
    routineEntry = &pixelRoutines(newFormat);
    width = newWidth;
    height = newHeight;
    const int64_t bytes = int64_t{routineEntry->pixelBytes} * newWidth;
    // Rows of 1- and 2-byte pixels are padded to a multiple of 4 bytes.
    rowBytes = static_cast<int32_t>(routineEntry->pixelBytes == 4 ? bytes : (bytes + 3) & ~3);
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
    if (reinterpret_cast<uintptr_t>(hostPixels) % static_cast<uintptr_t>(size) != 0) return false;
    if (hostRowBytes % size != 0 || hostRowBytes / size < width) return false;
    pixels =
        std::unique_ptr<uint8_t[], CanvasPixelsRelease>(hostPixels, CanvasPixelsRelease(false));
    rowBytes = hostRowBytes;
    return true;
}

void Canvas::release() {
    pixels.reset();
    format = PixelFormat::None;
    routineEntry = &kRoutines[0];
    width = height = rowBytes = 0;
}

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
    image->rowBytes = w * pixelBytes;
    image->pixels = std::make_unique<uint8_t[]>(static_cast<size_t>(image->rowBytes) * h);
    return image;
}
