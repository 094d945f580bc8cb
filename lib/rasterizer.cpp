// The polygon rasterizer: edge setup, active-edge row scan, span filling with the edge blend, hit
// spans, and one-pixel lines.
#include "rasterizer.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "fills.h"
#include "fillstyle.h"

namespace {

using raster::clipTo;
using raster::kTwips;

// A span end as an int32 twip value. Clamping to [-1, 20 * width] keeps every decision of
// clipSpan (swap, reject, clamp) as it would be for the unclamped value.
int32_t spanEnd(int64_t fixedX, int64_t limit) {
    int64_t x = fixedX >> 16;
    if (x < -1) return -1;
    if (x > limit) return static_cast<int32_t>(limit);
    return static_cast<int32_t>(x);
}

void insertIntoBucket(Segment *&head, Segment *s) {
    Segment **link = &head;
    while (*link && (*link)->X <= s->X) link = &(*link)->nextInRow;
    s->nextInRow = *link;
    *link = s;
}

// Drops the segments whose lower end lies above sample row y and steps the others down one row.
// Retired segments are handed to retire.
template <typename Retire>
void advanceRow(Segment *&active, int32_t y, Retire retire) {
    const int64_t sampleY = static_cast<int64_t>(y) * kTwips;
    Segment **link = &active;
    while (Segment *s = *link) {
        if (s->y1 < sampleY) {
            *link = s->nextActive;
            retire(s);
        } else {
            s->X += kTwips * s->dX;
            link = &s->nextActive;
        }
    }
}

}  // namespace

namespace {

// The blend of mixColors for one span end, with each channel shifted down to its low bits
// first. floor(N * 2^s / 20) >> s equals floor(N / 20), so the result is the same as blending
// the masked values in place, with a constant divisor.
struct Blend {
    uint32_t mask[3];
    int shift[3];

    explicit Blend(const PixelRoutines &r) {
        const uint32_t m[3] = {r.redMask, r.greenMask, r.blueMask};
        for (int i = 0; i < 3; i++) {
            mask[i] = m[i];
            shift[i] = m[i] ? std::countr_zero(m[i]) : 0;
        }
    }
    // c1 weighs (20 - w) / 20, c2 weighs w / 20.
    uint32_t mix(uint32_t c1, uint32_t c2, int32_t w) const {
        uint32_t out = 0;
        const uint64_t w1 = static_cast<uint64_t>(kTwips - w), w2 = static_cast<uint64_t>(w);
        for (int i = 0; i < 3; i++) {
            const uint64_t a = (c1 & mask[i]) >> shift[i];
            const uint64_t b = (c2 & mask[i]) >> shift[i];
            out |= static_cast<uint32_t>(((w1 * a + w2 * b) / kTwips) << shift[i]) & mask[i];
        }
        return out;
    }
};

// The blend of 32-bit pixels whose three channels are whole bytes: red and blue are weighed
// together, each lane below 2^16, and x / 20 is (x * 3277) >> 16, exact for x <= 20 * 255.
uint32_t mixBytes(uint32_t c1, uint32_t c2, int32_t w) {
    const uint32_t w1 = static_cast<uint32_t>(kTwips - w), w2 = static_cast<uint32_t>(w);
    const uint32_t rb = w1 * (c1 & 0xFF00FF) + w2 * (c2 & 0xFF00FF);
    const uint32_t g = w1 * ((c1 >> 8) & 0xFF) + w2 * ((c2 >> 8) & 0xFF);
    return ((rb & 0xFFFF) * 3277 >> 16) | ((g * 3277 >> 16) << 8) |
           (((rb >> 16) * 3277 >> 16) << 16);
}

// Both end blends of a span at once: *left becomes mixBytes(pixel, *left, f1) and, unless the
// span leaves its right end alone (right is then left), *right becomes mixBytes(*right, pixel,
// f2). The same arithmetic in 16-bit lanes, one lane per channel and end.
[[gnu::always_inline]] inline void mixEnds(uint32_t *left, uint32_t *right, uint32_t pixel,
                                           int32_t f1, int32_t f2) {
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i oldLeft = _mm_cvtsi32_si128(static_cast<int>(*left));
    const __m128i oldRight = _mm_cvtsi32_si128(static_cast<int>(*right));
    const __m128i p = _mm_cvtsi32_si128(static_cast<int>(pixel));
    // Lanes 0..3 the left end's channels, 4..7 the right end's.
    const __m128i first = _mm_unpacklo_epi8(_mm_unpacklo_epi32(p, oldRight), zero);
    const __m128i second = _mm_unpacklo_epi8(_mm_unpacklo_epi32(oldLeft, p), zero);
    // f1 in lanes 0..3, f2 in lanes 4..7.
    __m128i w2 = _mm_cvtsi32_si128(f1 | f2 << 16);
    w2 = _mm_unpacklo_epi16(w2, w2);
    w2 = _mm_unpacklo_epi32(w2, w2);
    const __m128i w1 = _mm_sub_epi16(_mm_set1_epi16(kTwips), w2);
    const __m128i sum = _mm_add_epi16(_mm_mullo_epi16(first, w1), _mm_mullo_epi16(second, w2));
    const __m128i mixed = _mm_mulhi_epu16(sum, _mm_set1_epi16(3277));
    const __m128i packed = _mm_packus_epi16(mixed, zero);
    *left = static_cast<uint32_t>(_mm_cvtsi128_si32(packed)) & 0xFFFFFF;
    if (right != left)
        *right = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(packed, 4))) & 0xFFFFFF;
#else
    *left = mixBytes(pixel, *left, f1);
    if (right != left) *right = mixBytes(*right, pixel, f2);
#endif
}

// What the span routines need of the canvas, worked out once per scan rather than per span.
// The 32-bit formats have whole bytes for channels, so their ends blend with mixBytes and
// mixEnds; the 16-bit one blends by its masks.
struct SpanTarget {
    explicit SpanTarget(const Canvas &c)
        : canvas(c.pixels.get()),
          rowBytes(c.rowBytes),
          width(c.width),
          height(c.height),
          right(kTwips * c.width),
          blend(c.routines()) {}

    uint8_t *canvas;  // borrowed from the canvas
    int32_t rowBytes;
    int32_t width;
    int32_t height;
    int32_t right;  // the canvas's right edge, where spans end at the latest
    Blend blend;
};

template <typename Pixel>
void solidSpanIn(const SpanTarget &t, int32_t y, uint32_t pixel, int32_t x1, int32_t x2,
                 bool blend) {
    uint8_t *rowStart = t.canvas + static_cast<size_t>(y) * static_cast<size_t>(t.rowBytes);
    Pixel *row = reinterpret_cast<Pixel *>(rowStart);
    const Pixel p = static_cast<Pixel>(pixel);
    // Clipped ends are never negative; unsigned division by the constant is the cheaper one.
    const uint32_t u1 = static_cast<uint32_t>(x1), u2 = static_cast<uint32_t>(x2);
    const uint32_t c1 = u1 / kTwips, c2 = u2 / kTwips;
    const int32_t f1 = static_cast<int32_t>(u1 - c1 * kTwips);
    const int32_t f2 = static_cast<int32_t>(u2 - c2 * kTwips);
    // A span ending at the right edge has its end column outside the canvas: not blended.
    const uint32_t w = static_cast<uint32_t>(t.width);
    if (!blend) {
        std::fill(row + c1, row + c2, p);
        return;
    }
    // Edges are continuous, so the next row's span ends lie near these columns: fetching
    // their cache lines now hides most of the latency of the read-modify-write of the ends.
    if (y + 1 < t.height) {
        const Pixel *next = reinterpret_cast<const Pixel *>(rowStart + t.rowBytes);
        __builtin_prefetch(next + c1, 1);
        __builtin_prefetch(next + c2, 1);
    }
    if constexpr (sizeof(Pixel) == 4) {
        row[c1] = static_cast<Pixel>(mixBytes(pixel, row[c1], f1));
        if (c2 != c1 && c2 < w) row[c2] = static_cast<Pixel>(mixBytes(row[c2], pixel, f2));
    } else {
        row[c1] = static_cast<Pixel>(t.blend.mix(pixel, row[c1], f1));
        if (c2 != c1 && c2 < w) row[c2] = static_cast<Pixel>(t.blend.mix(row[c2], pixel, f2));
    }
    if (c2 > c1 + 1) std::fill(row + c1 + 1, row + c2, p);
}

// One-byte canvases are never blended; a blended span leaves its end columns as they were.
template <>
void solidSpanIn<uint8_t>(const SpanTarget &t, int32_t y, uint32_t pixel, int32_t x1, int32_t x2,
                          bool blend) {
    uint8_t *row = t.canvas + static_cast<size_t>(y) * static_cast<size_t>(t.rowBytes);
    const int32_t c1 = x1 / kTwips + (blend ? 1 : 0);
    const int32_t c2 = x2 / kTwips;
    if (c2 > c1) std::memset(row + c1, static_cast<uint8_t>(pixel), static_cast<size_t>(c2 - c1));
}

// Where a span meets a gradient or bitmap fill; solid spans are drawn inline by the scans.
inline void patternSpan(const Canvas &canvas, FillStyle *style, int32_t y, int32_t x1, int32_t x2) {
    switch (style->type) {
        case LinearGradientFill:
            canvas.routines().linearSpan(canvas, *style, y, x1, x2);
            break;
        case RadialGradientFill:
            canvas.routines().radialSpan(canvas, *style, y, x1, x2);
            break;
        case TiledBitmapFill:
        case ClippedBitmapFill:
            if (style->bitmapImage)
                fills::bitmapSpan(canvas, *style->bitmapImage, style->bitmapX, style->bitmapY, y,
                                  x1, x2);
            break;
        default:
            break;
    }
}

}  // namespace

namespace {

// Long spans of 4-byte pixels, out of line: 32-byte stores where the processor has them (the
// fill is bound by stores, so their width is its speed), 16-byte ones elsewhere.
// The clones are chosen by a resolver that runs while the program is relocated, before the
// thread sanitizer's runtime is up, which it cannot survive: one plain copy there.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
__attribute__((target_clones("avx2", "default")))
#endif
void fillLongSpan(uint32_t *out, uint32_t n, uint32_t p) {
    typedef uint32_t Lanes __attribute__((vector_size(32)));
    const Lanes v = Lanes{} + p;
    uint8_t *bytes = reinterpret_cast<uint8_t *>(out);
    const size_t total = static_cast<size_t>(n) * 4;
    // One store at the start, then stores that do not straddle cache lines (a pixel row starts
    // on a 4-byte boundary, so the 32-byte ones line up), then one at the end.
    std::memcpy(bytes, &v, 32);
    size_t i = 32 - (reinterpret_cast<uintptr_t>(bytes) & 31);
    for (; i + 32 <= total; i += 32) std::memcpy(bytes + i, &v, 32);
    std::memcpy(bytes + total - 32, &v, 32);
}

// Writes n copies of p from out on. Spans are mostly a few dozen pixels, too short for the
// aligned main loop of a plain fill to pay: 16-byte stores that may overlap the last one cover
// any n of at least one store's width.
template <typename Pixel>
[[gnu::always_inline]] inline void fillPixels(Pixel *out, uint32_t n, Pixel p) {
    constexpr uint32_t kLane = 16 / sizeof(Pixel);
    if (n < kLane) {
        for (uint32_t i = 0; i < n; i++) out[i] = p;
        return;
    }
    if constexpr (sizeof(Pixel) == 4) {
        if (n >= 64) {
            fillLongSpan(out, n, p);
            return;
        }
    }
    typedef Pixel Lanes __attribute__((vector_size(16)));
    const Lanes v = Lanes{} + p;
    uint8_t *bytes = reinterpret_cast<uint8_t *>(out);
    const size_t total = static_cast<size_t>(n) * sizeof(Pixel);
    // The first and last stores may overlap the others; those between do not straddle lines.
    std::memcpy(bytes, &v, 16);
    for (size_t i = 16 - (reinterpret_cast<uintptr_t>(bytes) & 15); i + 16 < total; i += 16)
        std::memcpy(bytes + i, &v, 16);
    std::memcpy(bytes + total - 16, &v, 16);
}

// How the end pixels of a blended span are mixed on a canvas of this pixel size: not at all on
// one-byte canvases, byte by byte on the 32-bit ones, by the masks on the 16-bit one.
enum class EndMix { None, Bytes, Masks };

template <typename Pixel>
constexpr EndMix kEndMix = sizeof(Pixel) == 1   ? EndMix::None
                           : sizeof(Pixel) == 4 ? EndMix::Bytes
                                                : EndMix::Masks;

// Chains the segments of order[next..] that start on row y and merges them into the active list;
// returns the index after them.
[[gnu::always_inline]] inline size_t mergeStarting(Segment *&active, Segment **order, size_t next,
                                                   size_t count, int32_t y) {
    if (next >= count || order[next]->firstRow != y) return next;
    Segment *head = order[next];
    Segment *tail = head;
    for (next++; next < count && order[next]->firstRow == y; next++) {
        tail->nextInRow = order[next];
        tail = order[next];
    }
    tail->nextInRow = nullptr;
    raster::mergeRow(active, head);
    return next;
}

// The row scan in render mode on a canvas whose pixels are Pixel, with the rules of the generic
// scan (advanceRow, mergeRow, drawRow): solid spans are filled here, the others go to the
// fills' span routines. One pass over the active list per row draws the row's spans and, behind
// them, steps each segment down to the next row (or drops it), which is the advance the generic
// scan makes at the start of the next row. Rows lie inside the canvas, so only span ends are
// clipped.
template <typename Pixel, EndMix Mix>
void scanCanvas(const Canvas &c, Segment **order, size_t count) {
    const SpanTarget t(c);
    // Locals, since the pixel stores may alias anything.
    const int64_t limit = static_cast<int64_t>(kTwips) * t.width;
    const int32_t right = t.right;
    const uint32_t width = static_cast<uint32_t>(t.width);
    const int32_t height = t.height;
    uint8_t *const canvas = t.canvas;
    const size_t rowBytes = static_cast<size_t>(t.rowBytes);
    size_t next = 0;
    Segment *active = nullptr;
    for (int32_t y = order[0]->firstRow; y < height; y++) {
        next = mergeStarting(active, order, next, count, y);
        if (!active) {
            if (next == count) break;
            y = order[next]->firstRow - 1;  // nothing crosses the rows in between
            continue;
        }
        uint8_t *rowStart = canvas + static_cast<size_t>(y) * rowBytes;
        Pixel *row = reinterpret_cast<Pixel *>(rowStart);
        const Pixel *below =
            y + 1 < height ? reinterpret_cast<const Pixel *>(rowStart + rowBytes) : nullptr;
        const int64_t nextSample = static_cast<int64_t>(y + 1) * kTwips;
        const bool useLeft = active->leftFill && !active->rightFill;
        bool drawing = true;
        Segment **link = &active;
        for (Segment *s = active; s;) {
            Segment *n = s->nextActive;
            const int64_t sX = s->X;
            if (drawing && n) [[likely]] {
                const int64_t nX = n->X;
                FillStyle *style = useLeft ? s->leftFill : s->rightFill;
                if (nX < 0) {
                    // no span: it ends left of the canvas
                } else if ((sX >> 16) > limit) {
                    drawing = false;
                } else if (!style) {
                    // no span: nothing fills it
                } else if (style->type != SolidFill) {
                    patternSpan(c, style, y, spanEnd(sX, limit), spanEnd(nX, limit));
                } else {
                    int32_t x1 = spanEnd(sX, limit), x2 = spanEnd(nX, limit);
                    // clipSpan without the row test.
                    if (x2 < x1) std::swap(x1, x2);
                    if (x1 < 0) x1 = 0;
                    if (x2 >= 0 && x1 < right) {
                        if (x2 > right) x2 = right;
                        const uint32_t pixel = style->color.pixel;
                        const Pixel p = static_cast<Pixel>(pixel);
                        const uint32_t u1 = static_cast<uint32_t>(x1),
                                       u2 = static_cast<uint32_t>(x2);
                        const uint32_t c1 = u1 / kTwips, c2 = u2 / kTwips;
                        if (Mix == EndMix::None) {
                            // One-byte canvases are never blended; a blended span leaves its end
                            // columns as they were.
                            const uint32_t from = c1 + (s->blend == EdgeBlend::Blended ? 1 : 0);
                            if (c2 > from)
                                std::memset(row + from, static_cast<uint8_t>(pixel), c2 - from);
                        } else if (s->blend == EdgeBlend::Sharp) {
                            if (c2 > c1) fillPixels(row + c1, c2 - c1, p);
                        } else {
                            // Edges are continuous, so the next row's span ends lie near these
                            // columns: fetching their cache lines now hides most of the latency
                            // of the read-modify-write of the ends.
                            if (below) {
                                __builtin_prefetch(below + c1, 1);
                                __builtin_prefetch(below + c2, 1);
                            }
                            const int32_t f1 = static_cast<int32_t>(u1 - c1 * kTwips);
                            const int32_t f2 = static_cast<int32_t>(u2 - c2 * kTwips);
                            // A span ending at the right edge has its end column outside
                            // the canvas: that end is not blended.
                            const bool blendRight = c2 != c1 && c2 < width;
                            if constexpr (Mix == EndMix::Bytes) {
                                mixEnds(row + c1, blendRight ? row + c2 : row + c1, pixel, f1, f2);
                            } else {
                                row[c1] = static_cast<Pixel>(t.blend.mix(pixel, row[c1], f1));
                                if (blendRight)
                                    row[c2] = static_cast<Pixel>(t.blend.mix(row[c2], pixel, f2));
                            }
                            if (c2 > c1 + 1) fillPixels(row + c1 + 1, c2 - c1 - 1, p);
                        }
                    }
                }
            }
            // The advance to the next row.
            if (s->y1 < nextSample) {
                *link = n;
            } else {
                s->X = sX + kTwips * s->dX;
                link = &s->nextActive;
            }
            s = n;
        }
    }
}

}  // namespace

namespace raster {

bool setupSegment(Segment &s, int32_t height, FillStyle *styleA, FillStyle *styleB, int32_t xa,
                  int32_t ya, int32_t xb, int32_t yb, EdgeBlend blend) {
    // Every field is written below before a segment is accepted.
    if (ya == yb) return false;
    if (ya < yb) {
        s.y0 = ya, s.x0 = xa, s.y1 = yb, s.x1 = xb;
        s.leftFill = styleB, s.rightFill = styleA;
    } else {
        s.y0 = yb, s.x0 = xb, s.y1 = ya, s.x1 = xa;
        s.leftFill = styleA, s.rightFill = styleB;
    }
    s.blend = blend;
    s.nextInRow = s.nextActive = nullptr;
    const int64_t y0 = s.y0;
    const int64_t y1 = s.y1;
    // The segments dropped here are never scanned, so they are dropped before the division.
    if (y0 >= static_cast<int64_t>(kTwips) * height) return false;
    // Sample rows start at device y 0; the first at or below the upper end is a multiple of 20.
    const int64_t top = y0 < 0 ? 0 : y0;
    const int64_t firstRow = (top + kTwips - 1) / kTwips * kTwips;
    if (y1 < firstRow) return false;
    if (firstRow / kTwips >= height) return false;  // would only reach the unscanned extra row
    const int64_t across = (static_cast<int64_t>(s.x1) - s.x0) * 65536;
    const int64_t down = y1 - y0;
    // Both truncate toward zero; the 32-bit division is the quicker one where it is enough.
    if (across >= INT32_MIN && across <= INT32_MAX && down <= INT32_MAX)
        s.dX = static_cast<int32_t>(across) / static_cast<int32_t>(down);
    else
        s.dX = across / down;
    // One product instead of two steps: the sum is the same, and since firstRow <= y1 it is
    // bounded by the edge's own width in 16.16, so it cannot overflow.
    s.X = static_cast<int64_t>(s.x0) * 65536 + (firstRow - y0) * s.dX;
    s.firstRow = static_cast<int32_t>(firstRow / kTwips);
    return true;
}

void mergeRow(Segment *&active, Segment *incoming) {
    Segment **link = &active;
    while (incoming) {
        Segment *s = incoming;
        incoming = s->nextInRow;
        while (Segment *t = *link) {
            if (t->X > s->X) break;
            // At a shared start the edge leaning further left comes first; at a shared end the
            // one arriving from further left.
            if (t->X == s->X &&
                ((s->x0 == t->x0 && s->dX < t->dX) || (s->x1 == t->x1 && s->dX > t->dX)))
                break;
            link = &t->nextActive;
        }
        // The next new segment's search starts at this one (not after it), so two segments of
        // one row that share a start are ordered by the same rule as against older ones.
        s->nextActive = *link;
        *link = s;
    }
}

}  // namespace raster

namespace {

// Draws row y from the active list, into the canvas or the hit map.
void drawRow(const Canvas &canvas, HitMap &hitMap, Segment *active, int32_t y, ScanTarget target,
             uint8_t slot) {
    if (!active) return;
    if (target == ScanTarget::HitMap) {
        const int64_t limit = static_cast<int64_t>(kTwips) * hitMap.getWidth();
        for (Segment *s = active; s->nextActive; s = s->nextActive) {
            Segment *n = s->nextActive;
            if (s->rightFill && n->X >= s->X)
                raster::fillHitSpan(hitMap, slot, y, spanEnd(s->X, limit), spanEnd(n->X, limit));
        }
        return;
    }
    const int64_t limit = static_cast<int64_t>(kTwips) * canvas.width;
    // The side rule: a row whose first edge carries only a left style is filled from the left
    // styles of its edges, every other row from the right styles.
    const bool useLeft = active->leftFill && !active->rightFill;
    for (Segment *s = active; s->nextActive; s = s->nextActive) {
        Segment *n = s->nextActive;
        if (n->X < 0) continue;
        if ((s->X >> 16) > limit) break;
        FillStyle *style = useLeft ? s->leftFill : s->rightFill;
        if (!style) continue;
        const int32_t x1 = spanEnd(s->X, limit);
        const int32_t x2 = spanEnd(n->X, limit);
        if (style->type == SolidFill)
            canvas.routines().solidSpan(canvas, style->color.pixel, y, x1, x2, s->blend);
        else
            patternSpan(canvas, style, y, x1, x2);
    }
}

// Draws a clipped line from the byte offset at: dx and dy are its extents in pixels, xstep its
// direction across. The position is an offset, not a pointer: after a run that ends at the left
// border it points one pixel outside the canvas, and is stepped back in before anything is
// written.
template <typename Pixel>
void runsOfLine(uint8_t *base, ptrdiff_t at, ptrdiff_t rowBytes, int32_t dx, int32_t dy,
                int32_t xstep, uint32_t pixel) {
    const ptrdiff_t across = xstep * static_cast<ptrdiff_t>(sizeof(Pixel));
    const Pixel p = static_cast<Pixel>(pixel);
    auto run = [&](int32_t n, ptrdiff_t step) {
        for (int32_t i = 0; i < n; i++, at += step) std::memcpy(base + at, &p, sizeof(Pixel));
    };

    if (dy == 0) {
        run(dx, across);
        return;
    }
    if (dx == 0) {
        run(dy, rowBytes);
        return;
    }
    if (dx == dy) {
        run(dy, rowBytes + across);
        return;
    }
    const bool shallow = dx > dy;
    const int32_t major = shallow ? dx : dy;
    const int32_t minor = shallow ? dy : dx;
    const ptrdiff_t runStep = shallow ? across : rowBytes;
    const ptrdiff_t sliceStep = shallow ? rowBytes : across;
    const int32_t whole = major / minor;
    const int32_t adjUp = 2 * (major % minor);
    const int32_t adjDown = 2 * minor;
    int32_t error = (major % minor) - 2 * minor;
    int32_t initialRun = whole / 2 + 1;
    const int32_t finalRun = initialRun;
    if (adjUp == 0 && (whole & 1) == 0) initialRun--;
    if (whole & 1) error += minor;
    // A run leaves the position just past its last pixel; the next run starts there, one slice
    // step over.
    auto slice = [&](int32_t n) {
        run(n, runStep);
        at += sliceStep;
    };
    slice(initialRun);
    for (int32_t i = 0; i < minor - 1; i++) {
        int32_t n = whole;
        error += adjUp;
        if (error > 0) {
            n++;
            error -= adjDown;
        }
        slice(n);
    }
    run(finalRun, runStep);
}

}  // namespace

namespace raster {

template <typename Word>
void renderScan(const Canvas &canvas, Segment **order, size_t count) {
    scanCanvas<Word, kEndMix<Word>>(canvas, order, count);
}

template <typename Word>
void solidSpan(const Canvas &canvas, uint32_t pixel, int32_t y, int32_t x1, int32_t x2,
               EdgeBlend blend) {
    const SpanTarget t(canvas);
    if (!t.canvas || !clipTo(t.height, t.right, y, x1, x2)) return;
    solidSpanIn<Word>(t, y, pixel, x1, x2, blend == EdgeBlend::Blended);
}

template <typename Word>
void lineRuns(uint8_t *base, ptrdiff_t at, ptrdiff_t rowBytes, int32_t dx, int32_t dy,
              int32_t xstep, uint32_t pixel) {
    runsOfLine<Word>(base, at, rowBytes, dx, dy, xstep, pixel);
}

template void renderScan<uint8_t>(const Canvas &, Segment **, size_t);
template void renderScan<uint16_t>(const Canvas &, Segment **, size_t);
template void renderScan<uint32_t>(const Canvas &, Segment **, size_t);
template void solidSpan<uint8_t>(const Canvas &, uint32_t, int32_t, int32_t, int32_t, EdgeBlend);
template void solidSpan<uint16_t>(const Canvas &, uint32_t, int32_t, int32_t, int32_t, EdgeBlend);
template void solidSpan<uint32_t>(const Canvas &, uint32_t, int32_t, int32_t, int32_t, EdgeBlend);
template void lineRuns<uint8_t>(uint8_t *, ptrdiff_t, ptrdiff_t, int32_t, int32_t, int32_t,
                                uint32_t);
template void lineRuns<uint16_t>(uint8_t *, ptrdiff_t, ptrdiff_t, int32_t, int32_t, int32_t,
                                 uint32_t);
template void lineRuns<uint32_t>(uint8_t *, ptrdiff_t, ptrdiff_t, int32_t, int32_t, int32_t,
                                 uint32_t);

void addBucketEdge(Segment **buckets, int32_t bucketHeight, FillStyle *styleA, FillStyle *styleB,
                   int32_t xa, int32_t ya, int32_t xb, int32_t yb, EdgeBlend blend) {
    auto s = std::make_unique<Segment>();  // value-initialized
    if (!setupSegment(*s, bucketHeight, styleA, styleB, xa, ya, xb, yb, blend)) return;
    Segment *&head = buckets[s->firstRow];
    insertIntoBucket(head, s.release());
}

void scanBuckets(Canvas &canvas, HitMap &hitMap, Segment **buckets, ScanTarget target,
                 uint8_t slot) {
    Segment *active = nullptr;
    auto retire = [](Segment *s) { delete s; };
    const int32_t height = canvas.height;
    for (int32_t y = 0; y < height; y++) {
        advanceRow(active, y, retire);
        mergeRow(active, buckets[y]);
        buckets[y] = nullptr;
        drawRow(canvas, hitMap, active, y, target, slot);
    }
    while (active) {
        Segment *s = active;
        active = s->nextActive;
        delete s;
    }
    // Segments never land in the extra bucket (they would start below the last row), but the
    // head is cleared all the same.
    buckets[height] = nullptr;
}

void fillHitSpan(HitMap &hitMap, uint8_t slot, int32_t y, int32_t x1, int32_t x2) {
    if (!hitMap.hasMap() || !clipSpan(hitMap.getWidth(), hitMap.getHeight(), y, x1, x2)) return;
    hitMap.markSpan(slot, y, x1 / kTwips, x2 / kTwips);
}

uint32_t mixColors(const Canvas &canvas, uint32_t c1, uint32_t c2, int32_t w) {
    return Blend(canvas.routines()).mix(c1, c2, w);
}

// Lines are one pixel wide whatever their width; steep and shallow lines are drawn with the
// run-length slice form of Bresenham's algorithm (after Abrash), which steps a whole run of
// pixels per division-free decision.
void drawLine(const Canvas &canvas, uint32_t pixel, int32_t x1, int32_t y1, int32_t x2,
              int32_t y2) {
    const int32_t width = canvas.width, height = canvas.height;
    if (!canvas.pixels || width <= 0 || height <= 0) return;
    int32_t px1 = x1 / kTwips, py1 = y1 / kTwips;
    int32_t px2 = x2 / kTwips, py2 = y2 / kTwips;
    if (py1 > py2) std::swap(px1, px2), std::swap(py1, py2);
    // Pixel coordinates are at most 2^31 / 20 in magnitude, so differences fit.
    const int32_t xstep = px2 >= px1 ? 1 : -1;
    int32_t dx = px2 >= px1 ? px2 - px1 : px1 - px2;
    int32_t dy = py2 - py1;
    if (dx == 0 && dy == 0) return;

    if (py2 >= height) {
        if (dx != 0) return;
        py2 = height - 1;
    }
    if (py1 < 0) {
        // Above the top only a vertical line is cut, as the fills are; others are dropped.
        if (dx != 0) return;
        py1 = 0;
    }
    // Left and right: a horizontal line is cut at the border it crosses.
    int32_t &leftEnd = xstep > 0 ? px1 : px2;
    int32_t &rightEnd = xstep > 0 ? px2 : px1;
    if (leftEnd < 0) {
        if (dy != 0) return;
        leftEnd = 0;
    }
    if (rightEnd >= width) {
        if (dy != 0) return;
        rightEnd = width - 1;
    }
    dx = xstep > 0 ? px2 - px1 : px1 - px2;
    dy = py2 - py1;
    if (dx < 0 || dy < 0) return;  // cut away entirely
    // Every pixel drawn lies within the ends' box, and the box is now inside the canvas.
    if (px1 < 0 || px1 >= width || px2 < 0 || px2 >= width || py1 < 0 || py2 >= height) return;

    const ptrdiff_t rowBytes = canvas.rowBytes;
    const ptrdiff_t at =
        static_cast<ptrdiff_t>(py1) * rowBytes + static_cast<ptrdiff_t>(px1) * canvas.pixelBytes();
    canvas.routines().line(canvas.pixels.get(), at, rowBytes, dx, dy, xstep, pixel);
}

}  // namespace raster

Rasterizer::Rasterizer(Canvas &canvas, HitMap &hitMap) : canvas(canvas), hitMap(hitMap) {}

void Rasterizer::addEdge(FillStyle *styleA, FillStyle *styleB, int32_t xa, int32_t ya, int32_t xb,
                         int32_t yb, EdgeBlend blend) {
    if (count < kInline) {
        // Set up in place.
        if (raster::setupSegment(inlineSegments[count], canvas.height, styleA, styleB, xa, ya, xb,
                                 yb, blend))
            count++;
        return;
    }
    Segment s;
    if (!raster::setupSegment(s, canvas.height, styleA, styleB, xa, ya, xb, yb, blend)) return;
    if (count == kInline) spill.assign(inlineSegments, inlineSegments + kInline);
    spill.push_back(s);
    count++;
}

void Rasterizer::scan(ScanTarget target, uint8_t slot) {
    if (count == 0) return;
    Segment *segments = count <= kInline ? inlineSegments : spill.data();
    Segment **order = inlineOrder;
    if (count > kInline) {
        spillOrder.resize(count);
        order = spillOrder.data();
    }
    for (size_t i = 0; i < count; i++) order[i] = &segments[i];
    // Sorting by first row and X, keeping the order of addition among equals, gives the order
    // that sorted insertion into per-row buckets gives, without a bucket array per render.
    auto before = [](const Segment *a, const Segment *b) {
        return a->firstRow != b->firstRow ? a->firstRow < b->firstRow : a->X < b->X;
    };
    if (count <= kInline) {
        for (size_t i = 1; i < count; i++) {
            Segment *s = order[i];
            size_t k = i;
            for (; k > 0 && before(s, order[k - 1]); k--) order[k] = order[k - 1];
            order[k] = s;
        }
    } else {
        std::stable_sort(order, order + count, before);
    }
    if (target == ScanTarget::Canvas) {
        // The render scan of the canvas's pixel size; without pixels nothing is drawn.
        if (canvas.pixels) canvas.routines().scan(canvas, order, count);
    } else if (hitMap.hasMap()) {
        size_t next = 0;
        Segment *active = nullptr;
        for (int32_t y = order[0]->firstRow; y < hitMap.getHeight(); y++) {
            advanceRow(active, y, [](Segment *) {});
            next = mergeStarting(active, order, next, count, y);
            if (!active) {
                if (next == count) break;
                y = order[next]->firstRow - 1;  // nothing crosses the rows in between
                continue;
            }
            drawRow(canvas, hitMap, active, y, ScanTarget::HitMap, slot);
        }
    }
    count = 0;
    spill.clear();
}
