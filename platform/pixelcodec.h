// Pixel encodings of the stand-in screens and the row converters between them. Internal to the
// back ends (C++ only): a blit picks one row converter per image and encoding pair, so no
// per-pixel dispatch happens.
#ifndef SWF_PLATFORM_PIXELCODEC_H
#define SWF_PLATFORM_PIXELCODEC_H

#include <cstdint>
#include <cstring>

#include "pmtypes.h"

namespace pixelcodec {

struct Rgb {
    uint8_t r, g, b;
};

// Bytes per pixel of an encoding, 0 for one we do not know.
inline int bytesPerPixel(FOURCC encoding) {
    switch (encoding) {
        case FOURCC_LUT4:
        case FOURCC_LUT8:
            return 1;
        case FOURCC_R555:
        case FOURCC_R565:
            return 2;
        case FOURCC_RGB3:
        case FOURCC_BGR3:
            return 3;
        case FOURCC_RGB4:
        case FOURCC_BGR4:
            return 4;
        default:
            return 0;
    }
}

// The 8-bit screens' palette: index RRRGGBBB, each field spread over 0..255.
inline Rgb paletteColor(uint8_t index) {
    return Rgb{static_cast<uint8_t>((index >> 5) * 255 / 7),
               static_cast<uint8_t>(((index >> 3) & 3) * 255 / 3),
               static_cast<uint8_t>((index & 7) * 255 / 7)};
}

// Nearest palette index, channel by channel (the palette is a product of three ramps).
inline uint8_t paletteIndex(Rgb c) {
    int r = (c.r * 7 + 127) / 255;
    int g = (c.g * 3 + 127) / 255;
    int b = (c.b * 7 + 127) / 255;
    return static_cast<uint8_t>(r << 5 | g << 3 | b);
}

// Widening by bit replication keeps 0 at 0 and the maximum at 255.
inline uint8_t widen5(unsigned v) {
    return static_cast<uint8_t>(v << 3 | v >> 2);
}
inline uint8_t widen6(unsigned v) {
    return static_cast<uint8_t>(v << 2 | v >> 4);
}

struct Lut8 {
    static constexpr int kBytes = 1;
    static Rgb decode(const BYTE *p) { return paletteColor(p[0]); }
    static void encode(BYTE *p, Rgb c) { p[0] = paletteIndex(c); }
};

struct R565 {
    static constexpr int kBytes = 2;
    static Rgb decode(const BYTE *p) {
        unsigned w = p[0] | p[1] << 8;
        return Rgb{widen5(w >> 11), widen6((w >> 5) & 63), widen5(w & 31)};
    }
    static void encode(BYTE *p, Rgb c) {
        unsigned w = (c.r >> 3) << 11 | (c.g >> 2) << 5 | c.b >> 3;
        p[0] = static_cast<BYTE>(w);
        p[1] = static_cast<BYTE>(w >> 8);
    }
};

struct R555 {
    static constexpr int kBytes = 2;
    static Rgb decode(const BYTE *p) {
        unsigned w = p[0] | p[1] << 8;
        return Rgb{widen5((w >> 10) & 31), widen5((w >> 5) & 31), widen5(w & 31)};
    }
    static void encode(BYTE *p, Rgb c) {
        unsigned w = (c.r >> 3) << 10 | (c.g >> 3) << 5 | c.b >> 3;
        p[0] = static_cast<BYTE>(w);
        p[1] = static_cast<BYTE>(w >> 8);
    }
};

struct Rgb3 {
    static constexpr int kBytes = 3;
    static Rgb decode(const BYTE *p) { return Rgb{p[0], p[1], p[2]}; }
    static void encode(BYTE *p, Rgb c) {
        p[0] = c.r;
        p[1] = c.g;
        p[2] = c.b;
    }
};

struct Bgr3 {
    static constexpr int kBytes = 3;
    static Rgb decode(const BYTE *p) { return Rgb{p[2], p[1], p[0]}; }
    static void encode(BYTE *p, Rgb c) {
        p[0] = c.b;
        p[1] = c.g;
        p[2] = c.r;
    }
};

struct Rgb4 {
    static constexpr int kBytes = 4;
    static Rgb decode(const BYTE *p) { return Rgb{p[0], p[1], p[2]}; }
    static void encode(BYTE *p, Rgb c) {
        p[0] = c.r;
        p[1] = c.g;
        p[2] = c.b;
        p[3] = 0;
    }
};

struct Bgr4 {
    static constexpr int kBytes = 4;
    static Rgb decode(const BYTE *p) { return Rgb{p[2], p[1], p[0]}; }
    static void encode(BYTE *p, Rgb c) {
        p[0] = c.b;
        p[1] = c.g;
        p[2] = c.r;
        p[3] = 0;
    }
};

// Converts n pixels of one row.
using RowConverter = void (*)(const BYTE *src, BYTE *dst, int n);

template <class Src, class Dst>
void convertRow(const BYTE *src, BYTE *dst, int n) {
    for (int i = 0; i < n; ++i)
        Dst::encode(dst + i * Dst::kBytes, Src::decode(src + i * Src::kBytes));
}

// 5-6-5 to 5-5-5 is a shift of red and green, with no trip through 8-bit channels (the result
// is the same: widening green and narrowing it again drops its lowest bit).
template <>
inline void convertRow<R565, R555>(const BYTE *src, BYTE *dst, int n) {
    for (int i = 0; i < n; ++i) {
        unsigned w = src[2 * i] | src[2 * i + 1] << 8;
        unsigned out = (w >> 1 & 0x7FE0) | (w & 0x1F);
        dst[2 * i] = static_cast<BYTE>(out);
        dst[2 * i + 1] = static_cast<BYTE>(out >> 8);
    }
}

template <int Bytes>
void copyRow(const BYTE *src, BYTE *dst, int n) {
    std::memcpy(dst, src, static_cast<size_t>(n) * Bytes);
}

template <class Src>
RowConverter converterTo(FOURCC dst) {
    switch (dst) {
        case FOURCC_LUT8:
            return convertRow<Src, Lut8>;
        case FOURCC_R565:
            return convertRow<Src, R565>;
        case FOURCC_R555:
            return convertRow<Src, R555>;
        case FOURCC_RGB3:
            return convertRow<Src, Rgb3>;
        case FOURCC_BGR3:
            return convertRow<Src, Bgr3>;
        case FOURCC_RGB4:
            return convertRow<Src, Rgb4>;
        case FOURCC_BGR4:
            return convertRow<Src, Bgr4>;
        default:
            return nullptr;
    }
}

// The row converter from one encoding to another, or nullptr when either cannot take part.
// A LUT4 screen reads like LUT8 (its pixels are palette indices) but cannot be written.
inline RowConverter converter(FOURCC src, FOURCC dst) {
    if (src == dst && dst != FOURCC_LUT4) {
        switch (bytesPerPixel(src)) {
            case 1:
                return copyRow<1>;
            case 2:
                return copyRow<2>;
            case 3:
                return copyRow<3>;
            case 4:
                return copyRow<4>;
            default:
                return nullptr;
        }
    }
    switch (src) {
        case FOURCC_LUT4:
        case FOURCC_LUT8:
            return converterTo<Lut8>(dst);
        case FOURCC_R565:
            return converterTo<R565>(dst);
        case FOURCC_R555:
            return converterTo<R555>(dst);
        case FOURCC_RGB3:
            return converterTo<Rgb3>(dst);
        case FOURCC_BGR3:
            return converterTo<Bgr3>(dst);
        case FOURCC_RGB4:
            return converterTo<Rgb4>(dst);
        case FOURCC_BGR4:
            return converterTo<Bgr4>(dst);
        default:
            return nullptr;
    }
}

}  // namespace pixelcodec

#endif
