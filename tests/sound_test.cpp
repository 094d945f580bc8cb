// Sound data: format byte, sample buffers, the ADPCM decoder and the DefineSound reader.
#include "sound.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "adpcm.h"
#include "core_fixture.h"
#include "swfwriter.h"

using namespace swftest;

namespace {

std::vector<int16_t> samplesOf(const uint8_t *bytes, size_t count) {
    std::vector<int16_t> out(count);
    if (count) std::memcpy(out.data(), bytes, count * 2);
    return out;
}

std::vector<int16_t> decode(const Bytes &data, int32_t stereo, int32_t frames) {
    Adpcm decoder(data.data(), data.data() + data.size(), stereo);
    size_t n = static_cast<size_t>(frames) * (stereo ? 2 : 1);
    std::vector<uint8_t> out(n * 2, 0xEE);
    decoder.decompress(out.data(), frames);
    return samplesOf(out.data(), n);
}

}  // namespace

TEST(Sound, FormatByteAndBufferSize) {
    struct Case {
        uint8_t format;
        int32_t rate, sampleSize, channels;
        int32_t count;
        int64_t bytes;
    } cases[] = {
        {0x0E, 44000, 2, 1, 100, 200}, {0x01, 5500, 1, 2, 100, 200}, {0x0F, 44000, 2, 2, 100, 400},
        {0x04, 11000, 1, 1, 7, 7},     {0x0A, 22000, 2, 1, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(static_cast<int>(c.format));
        Sound s(1);
        EXPECT_EQ(s.getRate(), 0);
        s.setSoundFormat(c.format);
        EXPECT_EQ(s.getRate(), c.rate);
        EXPECT_EQ(s.getSampleSize(), c.sampleSize);
        EXPECT_EQ(s.getChannels(), c.channels);
        uint8_t *buf = s.setSampleCount(c.count);
        ASSERT_NE(buf, nullptr);
        EXPECT_EQ(s.getBufferBytes(), c.bytes);
        EXPECT_EQ(s.getSampleCount(), c.count);
        for (int64_t i = 0; i < c.bytes; ++i) EXPECT_EQ(buf[i], 0) << i;
    }
}

TEST(Sound, OversizedOrNegativeCountsGetNoBuffer) {
    for (int32_t count : {-1, INT32_MAX, 40 * 1024 * 1024}) {
        Sound s(1);
        s.setSoundFormat(0x0F);  // 4 bytes per frame
        EXPECT_EQ(s.setSampleCount(count), nullptr) << count;
        EXPECT_EQ(s.getSamples(), nullptr);
        EXPECT_EQ(s.getSampleCount(), 0);
        EXPECT_EQ(s.getBufferBytes(), 0);
    }
}

TEST(SoundOutput, CountsStartsAndStops) {
    SoundOutput out("sound.txt");
    Sound s(1);
    out.startSound(&s);
    out.startSound(nullptr);
    out.stopSounds();
    EXPECT_EQ(out.getStartCount(), 2);
    EXPECT_EQ(out.getStopCount(), 1);
    EXPECT_EQ(out.updateSounds(), 0);
}

// ---- ADPCM ----

TEST(Adpcm, MonoFourBitCodes) {
    Writer w;
    w.bits(2, 2);                  // code size 4
    w.sbits(1000, 16).bits(0, 6);  // header: sample 1000, step index 0
    w.bits(0x7, 4);                // +7+3+1 (+0) = 11 -> 1011, index 8
    w.bits(0xF, 4);                // step 16: -(16+8+4+2) = -30 -> 981, index 16
    w.bits(0x0, 4);                // step 34: +(34>>3) = 4 -> 985, index 15
    w.bits(0x8, 4);                // step 31: -(31>>3) = -3 -> 982, index 14
    EXPECT_EQ(decode(w.data(), 0, 5), (std::vector<int16_t>{1000, 1011, 981, 985, 982}));
}

TEST(Adpcm, SmallestStepAndIndexFloor) {
    Writer w;
    w.bits(2, 2).sbits(0, 16).bits(0, 6);
    w.bits(0x0, 4);  // 7 >> 3 = 0: unchanged; index would be -1, stays 0
    w.bits(0x1, 4);  // step 7 still: 7 >> 2 = 1
    EXPECT_EQ(decode(w.data(), 0, 3), (std::vector<int16_t>{0, 0, 1}));
}

TEST(Adpcm, PredictorAndIndexClamp) {
    Writer w;
    w.bits(2, 2).sbits(32760, 16).bits(63, 6);  // step index 63 (step 3024)
    w.bits(0x7, 4);                             // +5670: clamps at 32767; index 71
    w.bits(0x7, 4);                             // index 79
    w.bits(0x7, 4);                             // index 87
    w.bits(0x7, 4);                             // index 95 clamps at 88 (step 32767)
    w.bits(0xF, 4);                             // -(32767+16383+8191+4095) = -61436 -> -28669
    w.bits(0xF, 4);                             // clamps at -32768
    w.bits(0x0, 4);                             // +(32767 >> 3) = 4095, index 87
    w.bits(0x0, 4);                             // step 29794 >> 3 = 3724
    EXPECT_EQ(decode(w.data(), 0, 9), (std::vector<int16_t>{32760, 32767, 32767, 32767, 32767,
                                                            -28669, -32768, -28673, -24949}));
}

TEST(Adpcm, StereoAlternatesChannels) {
    Writer w;
    w.bits(1, 2);                  // code size 3
    w.sbits(100, 16).bits(0, 6);   // channel 0 header
    w.sbits(-100, 16).bits(0, 6);  // channel 1 header
    w.bits(0x3, 3);                // channel 0: +11
    w.bits(0x7, 3);                // channel 1: -11
    EXPECT_EQ(decode(w.data(), 1, 2), (std::vector<int16_t>{100, -100, 111, -111}));
}

TEST(Adpcm, FiveBitCodes) {
    Writer w;
    w.bits(3, 2).sbits(0, 16).bits(0, 6);
    w.bits(0x0F, 5);  // +7+3+1+0 = 11, index 16
    w.bits(0x10, 5);  // step 34: -(34 >> 4) = -2, index 15
    EXPECT_EQ(decode(w.data(), 0, 3), (std::vector<int16_t>{0, 11, 9}));
}

TEST(Adpcm, ANewBlockHeaderEvery4096Frames) {
    Writer w;
    w.bits(0, 2);                                 // code size 2
    w.sbits(0, 16).bits(0, 6);                    // frame 1: header
    for (int i = 0; i < 4095; ++i) w.bits(0, 2);  // frames 2..4096: +3 each
    w.sbits(-500, 16).bits(10, 6);                // frame 4097: header
    w.bits(1, 2);                                 // frame 4098: step 19: +19+9 = 28
    w.sbits(1234, 16);                            // what follows
    std::vector<int16_t> out = decode(w.data(), 0, 4098);
    EXPECT_EQ(out[4095], 3 * 4095);
    EXPECT_EQ(out[4096], -500);
    EXPECT_EQ(out[4097], -472);

    // 4096 frames read exactly one header: the next bits are the second header's.
    Bytes data = w.data();
    Adpcm decoder(data.data(), data.data() + data.size(), 0);
    std::vector<uint8_t> buf(4096 * 2);
    decoder.decompress(buf.data(), 4096);
    EXPECT_EQ(decoder.getSignedBits(16), -500);
}

TEST(Adpcm, StateCarriesOverBetweenCalls) {
    Writer w;
    w.bits(2, 2).sbits(1000, 16).bits(0, 6).bits(0x7, 4).bits(0xF, 4);
    Bytes data = w.data();
    Adpcm decoder(data.data(), data.data() + data.size(), 0);
    std::vector<uint8_t> a(4), b(2);
    decoder.decompress(a.data(), 2);
    decoder.decompress(b.data(), 1);
    EXPECT_EQ(samplesOf(a.data(), 2), (std::vector<int16_t>{1000, 1011}));
    EXPECT_EQ(samplesOf(b.data(), 1), (std::vector<int16_t>{981}));
    EXPECT_EQ(decoder.getCodeSize(), 4);
}

TEST(Adpcm, DataThatEndsEarlyLeavesTheRestUntouched) {
    // Three bytes for 1000 stereo frames: even the first header (2 x 22 bits) is cut, so no
    // frame is decoded and the output keeps its fill.
    Bytes data = {0x80, 0x01, 0x02};
    std::vector<int16_t> out = decode(data, 1, 1000);
    ASSERT_EQ(out.size(), 2000u);
    for (int16_t v : out) EXPECT_EQ(static_cast<uint16_t>(v), 0xEEEE);
    // A mono header fits (2 + 22 bits); the frames after it would need bits past the end.
    Bytes header = {0x80 | (1000 >> 10), (1000 >> 2) & 0xFF, (1000 & 3) << 6};
    std::vector<int16_t> mono = decode(header, 0, 4);
    EXPECT_EQ(static_cast<uint16_t>(mono[0]), 1000);
    for (size_t i = 1; i < mono.size(); ++i) EXPECT_EQ(static_cast<uint16_t>(mono[i]), 0xEEEE);
    Adpcm empty(nullptr, nullptr, 0);
    std::vector<uint8_t> buf(20);
    empty.decompress(buf.data(), 10);
    EXPECT_EQ(samplesOf(buf.data(), 1)[0], 0);
}

// ---- DefineSound ----

namespace {

LoadedMovie soundMovie(const Bytes &body) {
    MovieHeader h;
    h.frames = 1;
    return loadMovie(movie(h, {tag(TagDefineSound, body), showFrame(), end()}));
}

}  // namespace

TEST(DefineSound, RawSamplesAreCopiedUpToTheBuffer) {
    Writer w;
    w.u16(7).u8(0x0F).u32(100);  // id 7, 44 kHz 16-bit stereo, 100 frames: 400 bytes
    for (int i = 0; i < 10; ++i) w.u8(static_cast<uint32_t>(i + 1));
    LoadedMovie m = soundMovie(w.data());
    auto *s = static_cast<Sound *>(m.parser->getCharacter(7));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->getType(), CharSound);
    EXPECT_EQ(s->getBufferBytes(), 400);
    EXPECT_EQ(s->getSamples()[0], 1);
    EXPECT_EQ(s->getSamples()[9], 10);
    EXPECT_EQ(s->getSamples()[10], 0);

    // More data than the buffer holds: only the buffer is filled.
    Writer big;
    big.u16(8).u8(0x00).u32(4);  // 8-bit mono, 4 frames
    big.bytes({9, 9, 9, 9, 9, 9, 9, 9});
    LoadedMovie m2 = soundMovie(big.data());
    auto *s2 = static_cast<Sound *>(m2.parser->getCharacter(8));
    ASSERT_NE(s2, nullptr);
    EXPECT_EQ(s2->getBufferBytes(), 4);
}

// Only coding 1 is ADPCM: coding 3 (uncompressed, little-endian) shares the low bit of the field
// but holds plain samples, and codings the mixer does not know are kept as bytes, unplayed.
TEST(DefineSound, CodingsBesideAdpcmKeepTheirBytes) {
    struct Case {
        uint8_t format;
        int32_t coding;
        bool playable;
    } cases[] = {{0x0E, SoundRaw, true},
                 {0x3E, SoundRawLittleEndian, true},
                 {0x3A, SoundRawLittleEndian, true},
                 {0x5E, 5, false},
                 {0x7E, 7, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(static_cast<int>(c.format));
        Writer w;
        w.u16(7).u8(c.format).u32(3);      // id 7, 16-bit mono, 3 frames
        w.u16(0x1234).u16(0xFFFF).u16(7);  // the samples as the file stores them
        LoadedMovie m = soundMovie(w.data());
        auto *s = static_cast<Sound *>(m.parser->getCharacter(7));
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->getCoding(), c.coding);
        EXPECT_EQ(s->isPlayable(), c.playable);
        EXPECT_EQ(samplesOf(s->getSamples(), 3), (std::vector<int16_t>{0x1234, -1, 7}));
    }
}

TEST(DefineSound, AdpcmIsDecoded) {
    struct Case {
        const char *name;
        uint8_t format;
        int32_t stereo;
    } cases[] = {
        {"mono 16-bit", 0x12, 0},
        {"stereo 16-bit", 0x13, 1},
        {"mono declared 8-bit: sized for 16-bit output", 0x10, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Writer w;
        w.u16(3).u8(c.format).u32(2);  // id 3, 2 frames
        w.bits(2, 2);
        for (int ch = 0; ch <= c.stereo; ++ch) w.sbits(1000, 16).bits(0, 6);
        for (int ch = 0; ch <= c.stereo; ++ch) w.bits(0x7, 4);
        LoadedMovie m = soundMovie(w.data());
        auto *s = static_cast<Sound *>(m.parser->getCharacter(3));
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->getSampleSize(), 2);
        EXPECT_EQ(s->getBufferBytes(), 2 * 2 * (c.stereo + 1));
        std::vector<int16_t> expected = c.stereo ? std::vector<int16_t>{1000, 1000, 1011, 1011}
                                                 : std::vector<int16_t>{1000, 1011};
        EXPECT_EQ(samplesOf(s->getSamples(), expected.size()), expected);
    }
}

TEST(DefineSound, AdpcmStopsAtTheEndOfItsTag) {
    // The tag holds a header only; the bytes after it (the next tags) are not decoded.
    Writer w;
    w.u16(3).u8(0x12).u32(3);
    w.bits(2, 2).sbits(1000, 16).bits(0, 6);
    MovieHeader h;
    h.frames = 1;
    LoadedMovie m = loadMovie(movie(h, {tag(TagDefineSound, w.data()),
                                        setBackgroundColor(0xFF, 0xFF, 0xFF), showFrame(), end()}));
    auto *s = static_cast<Sound *>(m.parser->getCharacter(3));
    ASSERT_NE(s, nullptr);
    // Decoding stops where the data ends: the frames after the header stay silent.
    EXPECT_EQ(samplesOf(s->getSamples(), 3), (std::vector<int16_t>{1000, 0, 0}));
}

TEST(DefineSound, HugeCountsMakeAnEmptySound) {
    Writer w;
    w.u16(4).u8(0x0F).u32(0xFFFFFFFF).bytes({1, 2, 3});
    LoadedMovie m = soundMovie(w.data());
    auto *s = static_cast<Sound *>(m.parser->getCharacter(4));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->getSamples(), nullptr);
    EXPECT_EQ(s->getSampleCount(), 0);
    Writer w2;
    w2.u16(5).u8(0x12).u32(0x7FFFFFFF);
    LoadedMovie m2 = soundMovie(w2.data());
    EXPECT_EQ(static_cast<Sound *>(m2.parser->getCharacter(5))->getSamples(), nullptr);
}
