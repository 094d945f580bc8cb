// The surface's bound on fill preparation: a shape prepares every style of a group at once, and
// past the bound a style stays unprepared (it draws nothing) instead of the render exhausting
// memory.
#include <gtest/gtest.h>

#include "bitmap.h"
#include "graphic.h"
#include "jpeg_fixture.h"
#include "memscreen.h"
#include "movielimits.h"
#include "shape.h"
#include "windowbinding.h"

using namespace swftest;

TEST(PreparedBudget, StylesPastTheBudgetStayUnpreparedAndReleaseGivesBytesBack) {
    HWND window = MemScreenCreateWindow(32, 24);
    ASSERT_NE(window, nullptr);
    {
        auto deviceOwner = makeWindowSurface(window);
        GraphicSurface &device = *deviceOwner;
        ASSERT_TRUE(device.isValid());
        // A 4 x 4 lossless bitmap (format 5: 32-bit pixels, alpha first), all red.
        Bytes raw;
        for (int i = 0; i < 16; ++i) raw.insert(raw.end(), {0xFF, 0xFF, 0x00, 0x00});
        Bytes data = deflateBytes(raw);
        Bitmap bitmap(1);
        ASSERT_EQ(
            bitmap.decodeLossless(data.data(), static_cast<uint32_t>(data.size()), 4, 4, 5, 0), 0);
        FillStyle image;
        image.type = ClippedBitmapFill;
        image.bitmap = &bitmap;
        image.matrix.a = image.matrix.d = 20;  // one bitmap pixel a screen pixel
        FillStyle ramp;
        ramp.type = LinearGradientFill;
        ramp.gradient.gradientCount = 1;
        const Matrix identity;

        // Within the budget both are prepared, and releasing gives their bytes back.
        device.prepareFillStyle(&image, identity, nullptr);
        device.prepareFillStyle(&ramp, identity, nullptr);
        EXPECT_NE(image.bitmapImage, nullptr);
        EXPECT_NE(ramp.gradient.ramp, nullptr);
        EXPECT_GT(device.getBudget().getPreparedBytes(), 0);
        device.releaseFillStyle(&image);
        device.releaseFillStyle(&ramp);
        EXPECT_EQ(device.getBudget().getPreparedBytes(), 0);

        // With the budget used up, neither is prepared; releasing them changes nothing.
        device.getBudget().holdPrepared(limits::kMaxPreparedFillBytes);
        device.prepareFillStyle(&image, identity, nullptr);
        device.prepareFillStyle(&ramp, identity, nullptr);
        EXPECT_EQ(image.bitmapImage, nullptr);
        EXPECT_EQ(ramp.gradient.ramp, nullptr);
        device.releaseFillStyle(&image);
        device.releaseFillStyle(&ramp);
        EXPECT_EQ(device.getBudget().getPreparedBytes(), limits::kMaxPreparedFillBytes);
    }
    MemScreenDestroyWindow(window);
}
