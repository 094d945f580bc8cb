// The row converters the blitter picks against the conversion through 8-bit channels, on random
// rows of every length around the widths the word and vector paths step by, at unaligned
// starts, with guard bytes after the destination row.
#include "pixelcodec.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

struct Pair {
    const char *name;
    FOURCC src, dst;
    pixelcodec::RowConverter reference;
};

using namespace pixelcodec;

const Pair kPairs[] = {
    {"RGB4->RGB3", FOURCC_RGB4, FOURCC_RGB3, convertRowByChannels<Rgb4, Rgb3>},
    {"BGR4->BGR3", FOURCC_BGR4, FOURCC_BGR3, convertRowByChannels<Bgr4, Bgr3>},
    {"RGB4->BGR3", FOURCC_RGB4, FOURCC_BGR3, convertRowByChannels<Rgb4, Bgr3>},
    {"BGR4->RGB3", FOURCC_BGR4, FOURCC_RGB3, convertRowByChannels<Bgr4, Rgb3>},
    {"R565->R555", FOURCC_R565, FOURCC_R555, convertRowByChannels<R565, R555>},
};

TEST(PixelCodec, FastRowsMatchTheChannelPathOnRandomRows) {
    const uint32_t seed = std::random_device{}();
    std::mt19937 rng(seed);
    for (const Pair &pair : kPairs) {
        const int srcBytes = bytesPerPixel(pair.src), dstBytes = bytesPerPixel(pair.dst);
        RowConverter fast = converter(pair.src, pair.dst);
        ASSERT_NE(fast, nullptr) << pair.name;
        for (int round = 0; round < 300; round++) {
            const int n = round < 70 ? round : static_cast<int>(rng() % 2000);
            const int offset = static_cast<int>(rng() % 4);
            std::vector<BYTE> src(static_cast<size_t>(n * srcBytes + offset));
            for (BYTE &b : src) b = static_cast<BYTE>(rng());
            const size_t out = static_cast<size_t>(n * dstBytes);
            std::vector<BYTE> a(out + 32 + offset, 0xA5), b(out + 32 + offset, 0xA5);
            fast(src.data() + offset, a.data() + offset, n);
            pair.reference(src.data() + offset, b.data() + offset, n);
            ASSERT_EQ(a, b) << pair.name << ", " << n << " pixels at offset " << offset << ", seed "
                            << seed;
        }
    }
}

}  // namespace
