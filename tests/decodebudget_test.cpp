// The movie-wide bound on decoded bitmap pixels and sound samples: once a movie has decoded as
// much as it may, later bitmaps and sounds are still defined but stay empty.
#include <gtest/gtest.h>

#include <cstdlib>

#include "bitmap.h"
#include "jpeg_fixture.h"
#include "movielimits.h"
#include "script.h"
#include "sound.h"
#include "swfwriter.h"

using namespace swftest;

namespace {

// DefineSound, raw 8-bit mono 5.5 kHz (format byte 0x00), with `count` samples of data.
Bytes defineRawSound(uint16_t id, uint32_t count) {
    Writer w;
    w.u16(id).u8(0x00).u32(count);
    for (uint32_t i = 0; i < count; ++i) w.u8(static_cast<uint8_t>(i));
    return tag(TagDefineSound, w);
}

// DefineBitsLossless, format 5 (32-bit pixels), 4 x 4 opaque red.
Bytes defineLossless(uint16_t id) {
    Bytes raw;
    for (int i = 0; i < 16; ++i) raw.insert(raw.end(), {0xFF, 0xFF, 0x00, 0x00});
    Writer w;
    w.u16(id).u8(5).u16(4).u16(4).bytes(deflateBytes(raw));
    return tag(TagDefineBitsLossless, w);
}

struct Parsed {
    ScriptParser parser;
    bool ok = false;
};

// Parses the movie with the decode budget already used up to `left` bytes short of the limit.
void parseWithBudgetLeft(Parsed &p, const Bytes &file, int64_t left) {
    p.parser.budget.spendDecoded(limits::kMaxMovieDecodedBytes - left);
    unsigned char *buffer = mallocCopy(file);
    p.ok = p.parser.parseMovie(buffer, static_cast<uint32_t>(file.size())) == 1;
    if (!p.ok) std::free(buffer);
}

}  // namespace

TEST(DecodeBudget, SoundsBeyondTheMovieLimitStayEmpty) {
    // Room for the first 800-byte sound only.
    Bytes file = movie({}, {defineRawSound(1, 800), defineRawSound(2, 800), showFrame(), end()});
    Parsed p;
    parseWithBudgetLeft(p, file, 1000);
    ASSERT_TRUE(p.ok);
    auto *first = static_cast<Sound *>(p.parser.getCharacter(1));
    auto *second = static_cast<Sound *>(p.parser.getCharacter(2));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->getSampleCount(), 800);
    EXPECT_EQ(first->getSamples()[799], static_cast<uint8_t>(799));
    EXPECT_EQ(second->getSampleCount(), 0);
}

TEST(DecodeBudget, BitmapsAfterTheLimitHaveNoPixels) {
    Bytes file = movie({}, {defineLossless(1), defineLossless(2), showFrame(), end()});
    {
        Parsed p;
        // Room for 10 pixels: the first image (16 pixels) starts within the limit and takes the
        // movie past it, so the second is not decoded.
        parseWithBudgetLeft(p, file, 10);
        ASSERT_TRUE(p.ok);
        EXPECT_NE(static_cast<Bitmap *>(p.parser.getCharacter(1))->getPixels(), nullptr);
        EXPECT_EQ(static_cast<Bitmap *>(p.parser.getCharacter(2))->getPixels(), nullptr);
    }
    {
        Parsed p;
        parseWithBudgetLeft(p, file, 1 << 20);  // plenty: both decode
        ASSERT_TRUE(p.ok);
        EXPECT_NE(static_cast<Bitmap *>(p.parser.getCharacter(2))->getPixels(), nullptr);
    }
}
