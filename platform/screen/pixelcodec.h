// Pixel encodings of the stand-in screens and the row converters between them. Internal to the
// back ends (C++ only): a blit picks one row converter per image and encoding pair, so no
// per-pixel dispatch happens.
#ifndef SWF_PLATFORM_PIXELCODEC_H
#define SWF_PLATFORM_PIXELCODEC_H

#include <cstdint>
#include <cstring>

#include "pmtypes.h"

#if defined(__x86_64__) || defined(__i386__)
#include <tmmintrin.h>
#endif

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

// The conversion through 8-bit channels, pixel by pixel: every pair of encodings has it, and the
// fast conversions below must give the same bytes.
template <class Src, class Dst>
void convertRowByChannels(const BYTE *src, BYTE *dst, int n) {
    for (int i = 0; i < n; ++i)
        Dst::encode(dst + i * Dst::kBytes, Src::decode(src + i * Src::kBytes));
}

template <class Src, class Dst>
void convertRow(const BYTE *src, BYTE *dst, int n) {
    convertRowByChannels<Src, Dst>(src, dst, n);
}

// Unaligned words over byte buffers, allowed to alias them.
typedef uint16_t __attribute__((may_alias, aligned(1))) Word16;
typedef uint32_t __attribute__((may_alias, aligned(1))) Word32;

#if defined(__x86_64__) || defined(__i386__)
// Sixteen pixels at a time with byte shuffles, on processors that have them; returns how many
// pixels it converted (a multiple of 16, or 0 without the instructions).
template <bool Swap>
__attribute__((target("ssse3"))) inline int dropFourthByteShuffled(const BYTE *src, BYTE *dst,
                                                                   int n) {
    // Pixel bytes 0..2 of four pixels packed into the low 12 bytes; a mask byte of -1 gives 0.
    const __m128i keep =
        Swap ? _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1)
             : _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    int i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m128i *in = reinterpret_cast<const __m128i *>(src + 4 * i);
        __m128i q0 = _mm_shuffle_epi8(_mm_loadu_si128(in), keep);
        __m128i q1 = _mm_shuffle_epi8(_mm_loadu_si128(in + 1), keep);
        __m128i q2 = _mm_shuffle_epi8(_mm_loadu_si128(in + 2), keep);
        __m128i q3 = _mm_shuffle_epi8(_mm_loadu_si128(in + 3), keep);
        // 12 useful bytes each, laid end to end in three 16-byte stores.
        __m128i *out = reinterpret_cast<__m128i *>(dst + 3 * i);
        _mm_storeu_si128(out, _mm_or_si128(q0, _mm_slli_si128(q1, 12)));
        _mm_storeu_si128(out + 1, _mm_or_si128(_mm_srli_si128(q1, 4), _mm_slli_si128(q2, 8)));
        _mm_storeu_si128(out + 2, _mm_or_si128(_mm_srli_si128(q2, 8), _mm_slli_si128(q3, 4)));
    }
    return i;
}

template <bool Swap>
inline int dropFourthByteVector(const BYTE *src, BYTE *dst, int n) {
    static const bool shuffles = __builtin_cpu_supports("ssse3");
    return shuffles ? dropFourthByteShuffled<Swap>(src, dst, n) : 0;
}
#endif

// 5-6-5 to 5-5-5 is a shift of red and green, with no trip through 8-bit channels (the result
// is the same: widening green and narrowing it again drops its lowest bit). Eight pixels at a
// time where the processor has 16-byte vectors (every x86-64 one does), the rest one by one.
inline void shiftR565ToR555(const BYTE *src, BYTE *dst, int n) {
    int i = 0;
#if defined(__SSE2__)
    const __m128i redGreen = _mm_set1_epi16(0x7FE0);
    const __m128i blue = _mm_set1_epi16(0x001F);
    auto shift8 = [&](int at) {
        const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + 2 * at));
        const __m128i v =
            _mm_or_si128(_mm_and_si128(_mm_srli_epi16(w, 1), redGreen), _mm_and_si128(w, blue));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + 2 * at), v);
    };
    for (; i + 32 <= n; i += 32) {
        shift8(i);
        shift8(i + 8);
        shift8(i + 16);
        shift8(i + 24);
    }
    for (; i + 8 <= n; i += 8) shift8(i);
#endif
    const Word16 *in = reinterpret_cast<const Word16 *>(src);
    Word16 *out = reinterpret_cast<Word16 *>(dst);
    for (; i < n; ++i) {
        unsigned w = in[i];
        out[i] = static_cast<uint16_t>((w >> 1 & 0x7FE0) | (w & 0x1F));
    }
}

template <>
inline void convertRow<R565, R555>(const BYTE *src, BYTE *dst, int n) {
    shiftR565ToR555(src, dst, n);
}

// 4-byte pixels to 3-byte ones: the first three bytes of every pixel, kept in order (Swap
// false) or reversed (Swap true). Four pixels make three words.
template <bool Swap>
inline void dropFourthByte(const BYTE *src, BYTE *dst, int n) {
    auto pixel = [src](int i) {
        uint32_t v = reinterpret_cast<const Word32 *>(src)[i];
        return Swap ? __builtin_bswap32(v) >> 8 : v & 0xFFFFFF;
    };
    int i = 0;
#if defined(__x86_64__) || defined(__i386__)
    i = dropFourthByteVector<Swap>(src, dst, n);
#endif
    for (; i + 4 <= n; i += 4) {
        uint32_t a = pixel(i), b = pixel(i + 1), c = pixel(i + 2), d = pixel(i + 3);
        Word32 *out = reinterpret_cast<Word32 *>(dst + 3 * i);
        out[0] = a | b << 24;
        out[1] = b >> 8 | c << 16;
        out[2] = c >> 16 | d << 8;
    }
    for (; i < n; ++i) {
        uint32_t v = pixel(i);
        dst[3 * i] = static_cast<BYTE>(v);
        dst[3 * i + 1] = static_cast<BYTE>(v >> 8);
        dst[3 * i + 2] = static_cast<BYTE>(v >> 16);
    }
}

template <>
inline void convertRow<Rgb4, Rgb3>(const BYTE *src, BYTE *dst, int n) {
    dropFourthByte<false>(src, dst, n);
}
template <>
inline void convertRow<Bgr4, Bgr3>(const BYTE *src, BYTE *dst, int n) {
    dropFourthByte<false>(src, dst, n);
}
template <>
inline void convertRow<Rgb4, Bgr3>(const BYTE *src, BYTE *dst, int n) {
    dropFourthByte<true>(src, dst, n);
}
template <>
inline void convertRow<Bgr4, Rgb3>(const BYTE *src, BYTE *dst, int n) {
    dropFourthByte<true>(src, dst, n);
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
