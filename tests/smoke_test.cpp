/*
 * Pins the byte layout of tag headers.
 */
#include <gtest/gtest.h>

#include "swfwriter.h"

using namespace swftest;

TEST(SwfWriter, WritesShortAndLongTagHeaders) {
    EXPECT_EQ(tag(TagShowFrame), (Bytes{0x40, 0x00}));
    // Low six bits 0x3F announce a 32-bit length, here zero.
    EXPECT_EQ(tag(TagDefineShape, Bytes{}, true), (Bytes{0xBF, 0x00, 0, 0, 0, 0}));
}
