// GraphicSurface: construction over a window and its blitter, the pixel formats, the view
// matrix, the frame operations, the hit map and the pointer switch.
#include "graphic.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "movielimits.h"

// Canvas pixels are stored as native 16- and 32-bit words while the encodings handed to the
// blitter are little-endian.
static_assert(std::endian::native == std::endian::little, "canvas words assume little-endian");

namespace {

uint32_t pixel332(const GraphicSurface &device, uint32_t red, uint32_t green, uint32_t blue) {
    return device.colorTable[(red >> 5) << 5 | (green >> 6) << 3 | (blue >> 5)];
}

uint32_t pixel565(const GraphicSurface &, uint32_t red, uint32_t green, uint32_t blue) {
    return (red >> 3) << 11 | (green >> 2) << 5 | (blue >> 3);
}

// Bytes R, G, B, x in memory.
uint32_t pixelRgb4(const GraphicSurface &, uint32_t red, uint32_t green, uint32_t blue) {
    return red | green << 8 | blue << 16;
}

// Bytes B, G, R, x in memory: the word follows the masks, so red lands where redMask says.
uint32_t pixelBgr4(const GraphicSurface &, uint32_t red, uint32_t green, uint32_t blue) {
    return red << 16 | green << 8 | blue;
}

uint32_t clampComponent(int32_t v) {
    return static_cast<uint32_t>(std::clamp(v, 0, 255));
}

bool validSide(int32_t side) {
    return side > 0 && side <= limits::kMaxCanvasSide;
}

int32_t saturate(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

}  // namespace

// Until a palette screen says otherwise, a 3-3-2 cell's byte is its own code, so that devices
// whose fields are set by hand convert 1-byte colours too.
static void identityColorTable(uint8_t *table) {
    for (int i = 0; i < 256; ++i) table[i] = static_cast<uint8_t>(i);
}

GraphicSurface::GraphicSurface(HWND w) {
    identityColorTable(colorTable);
    DIVE_CAPS caps{};
    BYTE formats[120];
    caps.ulStructLen = sizeof(caps);
    caps.ulFormatLength = sizeof(formats);
    caps.pFormatData = formats;
    if (DiveQueryCaps(&caps, DIVE_BUFFER_SCREEN) != DIVE_SUCCESS) return;
    int64_t depthBytes = (int64_t{caps.ulDepth} + 1) / 8;

    window = w;
    presentationSpace = WinGetPS(w);
    if (!presentationSpace) {
        release();  // a window the screen does not know
        return;
    }
    if (DiveOpen(&diveInstance, FALSE, &frameBufferAddress) != DIVE_SUCCESS) {
        diveInstance = nullptr;
        release();
        return;
    }
    RECTL rect{};
    if (!WinQueryWindowRect(w, &rect) || !validSide(rect.xRight) || !validSide(rect.yTop)) {
        release();
        return;
    }
    width = rect.xRight;
    height = rect.yTop;
    zoom = 20;
    movieWidth = width;
    movieHeight = height;
    colorEncoding = caps.fccColorEncoding;

    if (depthBytes < 1 || depthBytes > 4 ||
        !setupPixelFormat(static_cast<int32_t>(depthBytes), caps.fccColorEncoding)) {
        release();
        return;
    }
    if (pixelBytes == 1) fillColorTable();

    canvas = std::make_unique<uint8_t[]>(static_cast<size_t>(rowBytes) * height);
    if (DiveAllocImageBuffer(diveInstance, &imageBuffer, colorEncoding, width, height, rowBytes,
                             canvas.get()) != DIVE_SUCCESS) {
        imageBuffer = 0;
        release();
        return;
    }

    buttonPointer = WinQuerySysPointer(HWND_DESKTOP, SPTR_TEXT, TRUE);
    pointerShown = 0;
    hitMap = std::make_unique<uint8_t[]>(static_cast<size_t>(width) * height);
    resetHitMap();
    viewMatrix = Matrix{};
    foregroundColor.red = foregroundColor.green = foregroundColor.blue = 0;
    backgroundColor.red = backgroundColor.green = backgroundColor.blue = 0;
    WinReleasePS(presentationSpace);
    presentationSpace = nullptr;
}

GraphicSurface::GraphicSurface(int32_t w, int32_t h, int32_t depthBytes, FOURCC screenEncoding) {
    identityColorTable(colorTable);
    if (!validSide(w) || !validSide(h)) return;
    width = w;
    height = h;
    movieWidth = w;
    movieHeight = h;
    if (!setupPixelFormat(depthBytes, screenEncoding)) {
        release();
        return;
    }
    canvas = std::make_unique<uint8_t[]>(static_cast<size_t>(rowBytes) * height);
    hitMap = std::make_unique<uint8_t[]>(static_cast<size_t>(width) * height);
    resetHitMap();
}

GraphicSurface::~GraphicSurface() {
    release();
}

void GraphicSurface::release() {
    if (diveInstance) {
        if (imageBuffer) DiveFreeImageBuffer(diveInstance, imageBuffer);
        DiveClose(diveInstance);
    }
    if (presentationSpace) WinReleasePS(presentationSpace);
    presentationSpace = nullptr;
    diveInstance = nullptr;
    imageBuffer = 0;
    frameBufferAddress = nullptr;
    blitEnabled = 0;
    canvas.reset();
    hitMap.reset();
    width = height = 0;
    rowBytes = pixelBytes = 0;
    pixelConverter = nullptr;
    window = nullptr;
    buttonPointer = nullptr;
    pointerShown = 0;
}

bool GraphicSurface::setupPixelFormat(int32_t depthBytes, FOURCC screenEncoding) {
    switch (depthBytes) {
        case 1:
            colorEncoding = screenEncoding;
            pixelBytes = 1;
            rowBytes = (width + 3) & ~3;
            redMask = 0xE0;
            greenMask = 0x18;
            blueMask = 0x07;
            pixelConverter = pixel332;
            identityColorTable(colorTable);
            return true;
        case 2:
            // 15- and 16-bit screens both get 5-6-5 pixels; naming the canvas "R565" lets the
            // blitter convert for a 5-5-5 screen instead of showing 5-6-5 words as 5-5-5.
            colorEncoding = FOURCC_R565;
            pixelBytes = 2;
            rowBytes = (2 * width + 3) & ~3;
            redMask = 0xF800;
            greenMask = 0x07E0;
            blueMask = 0x001F;
            pixelConverter = pixel565;
            return true;
        case 3:
        case 4: {
            FOURCC encoding = screenEncoding;
            // A 24-bit screen is served by a 32-bit canvas; the blitter drops the fourth byte.
            if (depthBytes == 3)
                encoding = screenEncoding == FOURCC_RGB3 ? FOURCC_RGB4 : FOURCC_BGR4;
            colorEncoding = encoding;
            pixelBytes = 4;
            rowBytes = 4 * width;
            if (encoding == FOURCC_RGB4) {
                redMask = 0x0000FF;
                greenMask = 0x00FF00;
                blueMask = 0xFF0000;
                pixelConverter = pixelRgb4;
            } else {
                redMask = 0xFF0000;
                greenMask = 0x00FF00;
                blueMask = 0x0000FF;
                pixelConverter = pixelBgr4;
            }
            return true;
        }
        default:
            return false;
    }
}

// Every 3-3-2 cell asks the screen which colour it would really show for the cell's colour and
// stores that colour's own 3-3-2 code, which the screen's palette shows as that colour. All 256
// cells are asked: the conversion indexes every one of them.
void GraphicSurface::fillColorTable() {
    for (int r = 0; r < 8; ++r) {
        for (int g = 0; g < 4; ++g) {
            for (int b = 0; b < 8; ++b) {
                int cell = r << 5 | g << 3 | b;
                LONG wanted = (r * 255 / 7) << 16 | (g * 255 / 3) << 8 | (b * 255 / 7);
                LONG index = GpiQueryColorIndex(presentationSpace, 0, wanted);
                if (index < 0) continue;
                LONG shown = GpiQueryRGBColor(presentationSpace, LCOLOPT_REALIZED, index);
                if (shown < 0) continue;
                uint32_t red = (shown >> 16) & 0xFF, green = (shown >> 8) & 0xFF,
                         blue = shown & 0xFF;
                colorTable[cell] =
                    static_cast<uint8_t>((red >> 5) << 5 | (green >> 6) << 3 | blue >> 5);
            }
        }
    }
}

MovieBudget *GraphicSurface::useBudget(MovieBudget *movieBudget) {
    MovieBudget *before = budget;
    budget = movieBudget ? movieBudget : &ownBudget;
    return before;
}

void GraphicSurface::setMovieSize(int32_t newWidth, int32_t newHeight) {
    movieWidth = newWidth;
    movieHeight = newHeight;
    // A damaged header may give a zero or negative frame size; the scale then follows the other
    // side, or stays as it was, rather than becoming infinite.
    bool useX = newWidth > 0, useY = newHeight > 0;
    if (!useX && !useY) return;
    float sx =
        useX ? static_cast<float>(int64_t{width} * zoom) / static_cast<float>(newWidth) : 0.0f;
    float sy =
        useY ? static_cast<float>(int64_t{height} * zoom) / static_cast<float>(newHeight) : 0.0f;
    float scale = !useX ? sy : !useY ? sx : (sx < sy ? sx : sy);
    viewMatrix.a = scale;
    viewMatrix.d = scale;
}

void GraphicSurface::setZoomFactor(int32_t factor) {
    int64_t z = int64_t{factor} * 20;
    if (z <= 0 || z > 100) return;
    zoom = static_cast<int32_t>(z);
    setMovieSize(movieWidth, movieHeight);
    resetHitMap();
}

void GraphicSurface::setViewOffset(int32_t x, int32_t y) {
    viewMatrix.tx = saturate(-int64_t{zoom} * x);
    viewMatrix.ty = saturate(-int64_t{zoom} * y);
    resetHitMap();
}

uint32_t GraphicSurface::colorToPixel(Color color) const {
    PixelConverter convert = pixelConverter;
    if (!convert) {
        // Fields set by hand: take the format they describe.
        switch (pixelBytes) {
            case 1:
                convert = pixel332;
                break;
            case 2:
                convert = pixel565;
                break;
            case 4:
                convert = redMask == 0xFF0000 ? pixelBgr4 : pixelRgb4;
                break;
            default:
                return 0;
        }
    }
    return convert(*this, clampComponent(color.red), clampComponent(color.green),
                   clampComponent(color.blue));
}

std::unique_ptr<Color[]> GraphicSurface::convertColorTable(const Color *colors, int32_t n,
                                                           const Cxform *cxform) const {
    if (!colors || n <= 0) return nullptr;
    auto table = std::make_unique<Color[]>(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        Color c = cxform ? cxform->getColor(colors[i]) : colors[i];
        c.pixel = colorToPixel(c);
        table[i] = c;
    }
    return table;
}

std::unique_ptr<DeviceImage> GraphicSurface::allocImage(int32_t w, int32_t h) const {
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

namespace {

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
template <class Word>
void fillRows(uint8_t *canvas, int32_t rowBytes, int32_t width, int32_t height, Word pixel) {
    size_t rowPixels = static_cast<size_t>(width);
    if (static_cast<size_t>(rowBytes) == rowPixels * sizeof(Word)) {
        fillWords(canvas, rowPixels * height, pixel);
        return;
    }
    fillWords(canvas, rowPixels, pixel);
    for (int32_t y = 1; y < height; ++y)
        std::memcpy(canvas + static_cast<size_t>(y) * rowBytes, canvas, rowPixels * sizeof(Word));
}

}  // namespace

void GraphicSurface::fillBackground() {
    if (!canvas || width <= 0 || height <= 0) return;
    uint32_t pixel = colorToPixel(backgroundColor);
    switch (pixelBytes) {
        case 1:
            fillRows(canvas.get(), rowBytes, width, height, static_cast<uint8_t>(pixel));
            break;
        case 2:
            fillRows(canvas.get(), rowBytes, width, height, static_cast<uint16_t>(pixel));
            break;
        case 4:
            fillRows(canvas.get(), rowBytes, width, height, pixel);
            break;
        default:
            break;
    }
}

void GraphicSurface::flush() {
    if (blitEnabled && diveInstance && imageBuffer)
        DiveBlitImage(diveInstance, imageBuffer, DIVE_BUFFER_SCREEN);
}

void GraphicSurface::setBlitEnabled(int32_t flag) {
    blitEnabled = flag;
    flush();
}

int32_t GraphicSurface::registerHitId(int32_t id) {
    for (int slot = 1; slot < 256; ++slot)
        if (hitSlots[slot] == id) return 0;
    for (int slot = 1; slot < 256; ++slot) {
        if (hitSlots[slot] == 0) {
            hitSlots[slot] = id;
            hitAreas[slot] = HitArea{};
            return slot;
        }
    }
    return 0;
}

void GraphicSurface::unregisterHitId(int32_t id) {
    if (id == 0) return;  // 0 marks a free slot
    for (int slot = 1; slot < 256; ++slot) {
        if (hitSlots[slot] != id) continue;
        hitSlots[slot] = 0;
        const HitArea area = hitAreas[slot];
        hitAreas[slot] = HitArea{};
        if (!hitMap || area.x1 <= area.x0 || area.y1 <= area.y0) return;
        const int32_t x0 = std::max(area.x0, 0), x1 = std::min(area.x1, width);
        const int32_t y0 = std::max(area.y0, 0), y1 = std::min(area.y1, height);
        for (int32_t y = y0; y < y1; ++y) {
            uint8_t *row = hitMap.get() + static_cast<size_t>(y) * width;
            std::replace(row + x0, row + x1, static_cast<uint8_t>(slot), uint8_t{0});
        }
        return;
    }
}

int32_t GraphicSurface::hitTest(int32_t id, int32_t x, int32_t y) const {
    if (!hitMap || id == 0) return 0;
    if (x < 0 || y < 0 || x >= width || y >= height) return 0;
    uint8_t slot = hitMap[static_cast<size_t>(y) * width + x];
    return slot != 0 && hitSlots[slot] == id ? 1 : 0;
}

void GraphicSurface::noteHitArea(uint8_t slot, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    if (x1 <= x0 || y1 <= y0) return;
    HitArea &a = hitAreas[slot];
    if (a.x1 <= a.x0) {
        a = HitArea{x0, y0, x1, y1};
        return;
    }
    a.x0 = std::min(a.x0, x0);
    a.y0 = std::min(a.y0, y0);
    a.x1 = std::max(a.x1, x1);
    a.y1 = std::max(a.y1, y1);
}

void GraphicSurface::resetHitMap() {
    std::fill(std::begin(hitSlots), std::end(hitSlots), 0);
    std::fill(std::begin(hitAreas), std::end(hitAreas), HitArea{});
    if (hitMap && width > 0 && height > 0)
        std::memset(hitMap.get(), 0, static_cast<size_t>(width) * height);
    setButtonCursor(0);
}

void GraphicSurface::setButtonCursor(int32_t flag) {
    if (flag && !pointerShown) {
        WinSetPointer(window, buttonPointer);
        pointerShown = 1;
    } else if (!flag && pointerShown) {
        WinSetPointer(window, WinQuerySysPointer(HWND_DESKTOP, SPTR_ARROW, FALSE));
        pointerShown = 0;
    }
}
