// A JPEG decode that waits for the first use of its pixels (the data read through at load, the
// full decode and the mapping to the palette done when first asked for) against the decode done
// at once: the same result, the same messages when the data is read, nothing more when the pixels
// are asked for, and the same pixels and palette; on random pictures, whole, cut short at random
// points, with bytes after the image, without their end marker, with a scan that starts after the
// image and breaks off (the decode done at once fails on it only after mapping every pixel), and
// in grey. The seed is named.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bitmap.h"
#include "jpeg_fixture.h"

using namespace swftest;

namespace {

struct Decoded {
    int32_t result = 0;
    std::string messages;       // while decoding
    std::string laterMessages;  // while the pixels are first asked for
    int32_t width = 0, height = 0, colorCount = 0;
    std::vector<uint8_t> pixels;
    std::vector<int32_t> colors;
};

Decoded decode(const Bytes &data, bool mayDefer) {
    Decoded d;
    Bitmap b(1);
    testing::internal::CaptureStderr();
    d.result = b.decodeJpeg(data.data(), static_cast<uint32_t>(data.size()), mayDefer);
    d.messages = testing::internal::GetCapturedStderr();
    testing::internal::CaptureStderr();
    const uint8_t *pixels = b.getPixels();
    d.laterMessages = testing::internal::GetCapturedStderr();
    d.width = b.getWidth(), d.height = b.getHeight(), d.colorCount = b.getColorCount();
    if (pixels) d.pixels.assign(pixels, pixels + static_cast<size_t>(d.width) * d.height);
    for (int32_t i = 0; i < d.colorCount && b.getColormap(); i++)
        for (int32_t c :
             {b.getColormap()[i].red, b.getColormap()[i].green, b.getColormap()[i].blue})
            d.colors.push_back(c);
    return d;
}

}  // namespace

TEST(DeferredJpeg, WaitingDecodeEqualsTheDecodeDoneAtOnce) {
    const uint32_t seed = std::random_device{}();
    std::mt19937 rng(seed);
    auto any = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int round = 0; round < 60; round++) {
        JpegPicture picture;
        picture.width = any(1, 90);
        picture.height = any(1, 70);
        picture.components = round % 6 == 5 ? 1 : 3;
        picture.samples.resize(static_cast<size_t>(picture.width) * picture.height *
                               picture.components);
        // Smooth ramps with noise, so that the palette has many colours to choose from.
        for (size_t i = 0; i < picture.samples.size(); i++)
            picture.samples[i] = static_cast<uint8_t>((i * 7 / (picture.components + 2)) +
                                                      static_cast<size_t>(any(0, 40)));
        Bytes data = encodeJpeg(picture, any(20, 95), round % 7 == 3);
        std::string damage = "whole";
        switch (round % 5) {
            case 1:
                data.resize(static_cast<size_t>(any(2, static_cast<int>(data.size()) - 1)));
                damage = "cut at " + std::to_string(data.size());
                break;
            case 2:
                for (int i = any(1, 20); i > 0; i--)
                    data.push_back(static_cast<uint8_t>(any(0, 255)));
                damage = "bytes after the image";
                break;
            case 3:
                if (data.size() > 2) data.resize(data.size() - 2);  // no end marker
                damage = "no end marker";
                break;
            case 4:
                if (data.size() > 2) data.resize(data.size() - 2);
                data.insert(data.end(), {0xFF, 0xDA, 0x00, 0x0C, 0x03});
                damage = "a broken scan after the image";
                break;
            default:
                break;
        }
        const Decoded now = decode(data, false), later = decode(data, true);
        const std::string where = "round " + std::to_string(round) + " (" + damage + ", " +
                                  std::to_string(picture.width) + " x " +
                                  std::to_string(picture.height) + "), seed " +
                                  std::to_string(seed);
        ASSERT_EQ(later.result, now.result) << where;
        ASSERT_EQ(later.messages, now.messages) << where;
        ASSERT_EQ(later.laterMessages, "") << where;
        ASSERT_EQ(later.width, now.width) << where;
        ASSERT_EQ(later.height, now.height) << where;
        ASSERT_EQ(later.colorCount, now.colorCount) << where;
        ASSERT_EQ(later.colors, now.colors) << where;
        ASSERT_EQ(later.pixels, now.pixels) << where;
    }
}
