// The pixel formats' table of routines: for each format the colour conversion, the background
// fill, and the routines the rasterizer and the fills make for its pixel word. Built here, above
// both, so that neither they nor the canvas include one another for it.
#include "pixelroutines.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "fills.h"
#include "rasterizer.h"

// Canvas pixels are stored as native 16- and 32-bit words while the encodings handed to the
// blitter are little-endian.
static_assert(std::endian::native == std::endian::little, "canvas words assume little-endian");

namespace {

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
constexpr PixelRoutines routinesOf(PixelFormat format, uint32_t red, uint32_t green, uint32_t blue,
                                   uint32_t (*toPixel)(const uint8_t *, uint32_t, uint32_t,
                                                       uint32_t)) {
    return PixelRoutines{format,
                         static_cast<int32_t>(sizeof(Word)),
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

// Indexed by PixelFormat, from Palette332 on.
const PixelRoutines kRoutines[] = {
    routinesOf<uint8_t>(PixelFormat::Palette332, 0xE0, 0x18, 0x07, pixel332),
    routinesOf<uint16_t>(PixelFormat::Rgb565, 0xF800, 0x07E0, 0x001F, pixel565),
    routinesOf<uint32_t>(PixelFormat::Rgb4, 0x0000FF, 0x00FF00, 0xFF0000, pixelRgb4),
    routinesOf<uint32_t>(PixelFormat::Bgr4, 0xFF0000, 0x00FF00, 0x0000FF, pixelBgr4),
};

}  // namespace

const PixelRoutines &pixelRoutines(PixelFormat format) {
    const size_t index = static_cast<size_t>(format);
    if (index == 0 || index > std::size(kRoutines)) return noPixelRoutines();
    return kRoutines[index - 1];
}
