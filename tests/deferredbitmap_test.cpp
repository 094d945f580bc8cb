// JPEG bitmaps read at load and decoded when first drawn: the reader's messages come at load in
// the order of the decode done at once and nothing comes later; each DefineBits waits with the
// tables of the JPEGTables before it; a bitmap that is never drawn keeps no pixels; the decoded
// bytes are charged at load; an image the decoder could not hold fails at load. A lossless image
// is made at load by the one inflation that checks it, and a decode asked to wait equals the one
// done at once on random, damaged data (the seed is named).
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "bitmap.h"
#include "core_fixture.h"
#include "flashmovie.h"
#include "flashwindow.h"
#include "jpeg_fixture.h"
#include "memscreen.h"
#include "swfwriter.h"
#include "tagcode.h"

using namespace swftest;

namespace {

std::vector<uint8_t> pixelsOf(const Bitmap &b) {
    const uint8_t *p = b.getPixels();
    return p ? std::vector<uint8_t>(p, p + static_cast<size_t>(b.getWidth()) * b.getHeight())
             : std::vector<uint8_t>{};
}

std::vector<float> colorsOf(const Bitmap &b) {
    std::vector<float> out;
    for (int32_t i = 0; i < b.getColorCount() && b.getColormap(); i++) {
        const Color &c = b.getColormap()[i];
        out.insert(out.end(), {float(c.red), float(c.green), float(c.blue), c.alpha});
    }
    return out;
}

Bitmap *bitmapOf(const ScriptParser &parser, int32_t id) {
    Character *c = parser.getCharacter(id);
    return c && c->getType() == CharBitmap ? static_cast<Bitmap *>(c) : nullptr;
}

// DefineBitsJPEG2 or DefineBits: id, then the JPEG data.
Bytes jpegTag(TagCode code, uint16_t id, const Bytes &jpeg) {
    Writer w;
    w.u16(id).bytes(jpeg);
    return tag(code, w);
}

// DefineBitsLossless: id, format, width, height, (format 3: table size), zlib data.
Bytes losslessTag(uint16_t id, uint8_t format, uint16_t w, uint16_t h, uint8_t tableSize,
                  const Bytes &zlib) {
    Writer t;
    t.u16(id).u8(format).u16(w).u16(h);
    if (format == 3) t.u8(tableSize);
    t.bytes(zlib);
    return tag(TagDefineBitsLossless, t);
}

JpegPicture noisyPicture(int w, int h, int components, uint32_t seed) {
    JpegPicture p;
    p.width = w, p.height = h, p.components = components;
    std::mt19937 rng(seed);
    p.samples.resize(static_cast<size_t>(w) * h * components);
    for (size_t i = 0; i < p.samples.size(); i++)
        p.samples[i] = static_cast<uint8_t>(i * 5 / (components + 1) + rng() % 50);
    return p;
}

// What a decode done at once writes and leaves, and what the reader adds after a failure.
struct AtOnce {
    std::string out, err;
    std::vector<uint8_t> pixels;
    std::vector<float> colors;
};

struct Loaded {
    LoadedMovie movie;
    std::string out, err;
};

Loaded load(const std::vector<Bytes> &tags) {
    Loaded r;
    r.movie = loadFrameCapturing(tags, &r.out, &r.err);
    return r;
}

}  // namespace

TEST(DeferredBitmaps, MessagesComeAtLoadInOrderAndNothingWhenFirstDrawn) {
    const Bytes jpeg = encodeJpeg(noisyPicture(40, 24, 3, 1), 70);
    Bytes noEnd = jpeg;
    noEnd.resize(noEnd.size() - 2);
    Bytes brokenScan = noEnd;  // the decode done at once fails only after mapping every pixel
    brokenScan.insert(brokenScan.end(), {0xFF, 0xDA, 0x00, 0x0C, 0x03});
    const Bytes cut(jpeg.begin(), jpeg.begin() + static_cast<long>(jpeg.size() * 2 / 3));
    const Bytes grey = encodeJpeg(noisyPicture(20, 20, 1, 2), 60);
    const Bytes greyCut(grey.begin(), grey.begin() + static_cast<long>(grey.size() / 2));
    // A palette image of 4 x 3 with two entries, its last row left out (the data ends early).
    const Bytes pixelsZlib = deflateBytes(Bytes{10, 20, 30, 40, 50, 60, 0, 1, 1, 0, 1, 0, 0, 1});
    Bytes damagedZlib = pixelsZlib;
    damagedZlib[3] ^= 0x5A;
    const Bytes shortZlib(pixelsZlib.begin(), pixelsZlib.end() - 6);

    struct Case {
        const char *name;
        TagCode code;
        Bytes data;
        uint8_t format;  // lossless only
    };
    const Case cases[] = {
        {"whole JPEG", TagDefineBitsJPEG2, jpeg, 0},
        {"JPEG without its end marker", TagDefineBitsJPEG2, noEnd, 0},
        {"JPEG cut short", TagDefineBitsJPEG2, cut, 0},
        {"JPEG with a broken scan after the image", TagDefineBitsJPEG2, brokenScan, 0},
        {"grey JPEG cut short", TagDefineBitsJPEG2, greyCut, 0},
        {"palette image", TagDefineBitsLossless, pixelsZlib, 3},
        {"palette image with damaged data", TagDefineBitsLossless, damagedZlib, 3},
        {"palette image cut short", TagDefineBitsLossless, shortZlib, 3},
        {"true colour image", TagDefineBitsLossless, deflateBytes(Bytes(4 * 3 * 4, 0x77)), 5},
    };
    // Every case in one movie too, each with an id of its own: the messages of all of them in
    // tag order.
    std::vector<Bytes> allTags;
    std::string allOut, allErr;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The decode done at once, with the reader's line after a failure.
        AtOnce now;
        {
            Bitmap b(1);
            testing::internal::CaptureStdout();
            testing::internal::CaptureStderr();
            const bool failed =
                c.code == TagDefineBitsLossless
                    ? b.decodeLossless(c.data.data(), c.data.size(), 4, 3, c.format, 1) != 0
                    : b.decodeJpeg(c.data.data(), c.data.size()) < 0;
            now.err = testing::internal::GetCapturedStderr();
            now.out = testing::internal::GetCapturedStdout();
            if (failed)
                now.err += c.code == TagDefineBitsLossless ? "Unable to read ZLIB data\n"
                                                           : "Unable to read JPEG data\n";
            now.pixels = pixelsOf(b);
            now.colors = colorsOf(b);
        }
        const Loaded r =
            load({c.code == TagDefineBitsLossless ? losslessTag(1, c.format, 4, 3, 1, c.data)
                                                  : jpegTag(c.code, 1, c.data)});
        EXPECT_EQ(r.err, now.err);
        EXPECT_EQ(r.out, now.out);
        Bitmap *b = bitmapOf(*r.movie.parser, 1);
        ASSERT_NE(b, nullptr);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const std::vector<uint8_t> later = pixelsOf(*b);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(later, now.pixels);
        EXPECT_EQ(colorsOf(*b), now.colors);

        const uint16_t id = static_cast<uint16_t>(allTags.size() + 1);
        allTags.push_back(c.code == TagDefineBitsLossless
                              ? losslessTag(id, c.format, 4, 3, 1, c.data)
                              : jpegTag(c.code, id, c.data));
        allOut += now.out;
        allErr += now.err;
    }
    const Loaded all = load(allTags);
    EXPECT_EQ(all.err, allErr);
    EXPECT_EQ(all.out, allOut);
    EXPECT_NE(allErr.find("Unable to read JPEG data\n"), std::string::npos) << allErr;
    EXPECT_NE(allOut.find("Zlib data error : "), std::string::npos) << allOut;
}

// Each DefineBits image waits with the tables of the JPEGTables before it, though a later
// JPEGTables has replaced them by the time it is drawn.
TEST(DeferredBitmaps, EachWaitingDefineBitsKeepsTheTablesBeforeIt) {
    const JpegPicture picture = quadrantPicture(32, 16);
    const JpegPair coarse = encodeJpegPair(picture, 5);
    const JpegPair fine = encodeJpegPair(picture, 95);
    Bitmap coarseReference(90), fineReference(91);
    const Bytes coarseWhole = encodeJpeg(picture, 5), fineWhole = encodeJpeg(picture, 95);
    ASSERT_EQ(coarseReference.decodeJpeg(coarseWhole.data(), coarseWhole.size()), 0);
    ASSERT_EQ(fineReference.decodeJpeg(fineWhole.data(), fineWhole.size()), 0);
    ASSERT_NE(pixelsOf(coarseReference), pixelsOf(fineReference));

    const Loaded r = load({
        tag(TagJPEGTables, coarse.tables, true),
        jpegTag(TagDefineBits, 1, coarse.image),
        tag(TagJPEGTables, fine.tables, true),
        jpegTag(TagDefineBits, 2, fine.image),
        tag(TagJPEGTables, coarse.tables, true),
    });
    Bitmap *first = bitmapOf(*r.movie.parser, 1), *second = bitmapOf(*r.movie.parser, 2);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(first->decodePending());
    EXPECT_TRUE(second->decodePending());
    // Drawn in the other order from the one they were read in.
    EXPECT_EQ(pixelsOf(*second), pixelsOf(fineReference));
    EXPECT_EQ(pixelsOf(*first), pixelsOf(coarseReference));
    EXPECT_EQ(r.err, "");
}

// A bitmap no frame draws keeps only its size; the one drawn gets its pixels. Their decoded bytes
// were charged at load from the sizes (the palette image's width rounded up to four).
TEST(DeferredBitmaps, ABitmapNeverDrawnIsNeverDecodedButIsChargedAtLoad) {
    const Bytes jpeg = encodeJpeg(noisyPicture(64, 48, 3, 3), 80);
    Writer square;  // DefineShape 3: a 1000-twip square filled with bitmap 1, clipped
    square.u16(3).rect(0, 1000, 0, 1000);
    square.u8(1).u8(0x41).u16(1).matrix(20, 0, 0, 20);
    square.u8(0);                  // no line styles
    square.bits(1, 4).bits(0, 4);  // fill bits 1, line bits 0
    square.bits(0, 1).bits(0, 1).bits(0, 1).bits(0, 1).bits(1, 1).bits(1, 1);  // fill 0, move
    square.bits(1, 5).sbits(0, 1).sbits(0, 1).bits(1, 1);                      // to (0, 0)
    const int32_t edges[4][2] = {{1000, 0}, {0, 1000}, {-1000, 0}, {0, -1000}};
    for (const auto &e : edges)
        square.bits(1, 1).bits(1, 1).bits(12 - 2, 4).bits(1, 1).sbits(e[0], 12).sbits(e[1], 12);
    square.bits(0, 6);
    const Bytes file = movie(
        MovieHeader{}, {jpegTag(TagDefineBitsJPEG2, 1, jpeg), jpegTag(TagDefineBitsJPEG2, 2, jpeg),
                        losslessTag(4, 3, 5, 2, 0, deflateBytes(Bytes(3 + 8 * 2, 1))),
                        tag(TagDefineShape, square), placeObject2(1, 3), showFrame(), end()});
    unsigned char *buffer = mallocCopy(file);
    FlashHandle h = FlashCreate(buffer, static_cast<uint32_t>(file.size()));
    ASSERT_NE(h, nullptr);
    ScriptParser &parser = *h->movie;
    Bitmap *drawn = bitmapOf(parser, 1), *unused = bitmapOf(parser, 2),
           *lossless = bitmapOf(parser, 4);
    ASSERT_TRUE(drawn && unused && lossless);
    EXPECT_TRUE(drawn->decodePending());
    // A lossless image is made by the one inflation that reads it at load.
    EXPECT_FALSE(lossless->decodePending());
    EXPECT_TRUE(lossless->hasPixels());
    EXPECT_EQ(parser.budget.getDecodedBytes(), 64 * 48 * 2 + 8 * 2);
    EXPECT_EQ(unused->getWidth(), 64);
    EXPECT_EQ(unused->getHeight(), 48);

    MemScreenConfigure(32, 0);
    HWND window = MemScreenCreateWindow(80, 60);
    ASSERT_TRUE(FlashAttachWindow(h, window));
    uint32_t wake = 0;
    for (int tick = 0; tick < 3; tick++) FlashRun(h, RUN_ADVANCE, nullptr, &wake);
    EXPECT_FALSE(drawn->decodePending());
    EXPECT_TRUE(unused->decodePending());
    EXPECT_EQ(parser.budget.getDecodedBytes(), 64 * 48 * 2 + 8 * 2);
    FlashDestroy(h);
    MemScreenDestroyWindow(window);
}

// A progressive image of 8192 x 8000 pixels, one sample a pixel in each of three components:
// its coefficients alone (about 390 MB) fit the decoder's work limit, but with the full-size
// buffer of two-pass colour quantization (about 200 MB more) they do not. Reading it at a reduced
// size would succeed; it must fail at load, with the decoder's message, as the decode done at
// once does.
TEST(DeferredBitmaps, AnImageTooLargeForTheDecoderFailsAtLoad) {
    Bytes jpeg = encodeJpeg(quadrantPicture(16, 16), 80, true);
    const size_t sof = [&] {
        for (size_t i = 0; i + 1 < jpeg.size(); i++)
            if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC2) return i;
        return jpeg.size();
    }();
    ASSERT_LT(sof + 19, jpeg.size());
    ASSERT_EQ(jpeg[sof + 9], 3);                                // three components
    jpeg[sof + 5] = 8000 >> 8, jpeg[sof + 6] = 8000 & 0xFF;     // height
    jpeg[sof + 7] = 8192 >> 8, jpeg[sof + 8] = 8192 & 0xFF;     // width
    for (int c = 0; c < 3; c++) jpeg[sof + 11 + 3 * c] = 0x11;  // no subsampling
    // A comment long enough that the data could hold that many pixels.
    Bytes comment = {0xFF, 0xFE, 0xFD, 0xEA};  // COM, 65002 bytes with the length
    comment.resize(comment.size() + 65000, 'x');
    jpeg.insert(jpeg.begin() + 2, comment.begin(), comment.end());

    Bitmap now(1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(now.decodeJpeg(jpeg.data(), jpeg.size()), -1);
    const std::string nowErr = testing::internal::GetCapturedStderr();
    EXPECT_NE(nowErr, "");

    const Loaded r = load({jpegTag(TagDefineBitsJPEG2, 1, jpeg)});
    EXPECT_EQ(r.err, nowErr + "Unable to read JPEG data\n");
    Bitmap *b = bitmapOf(*r.movie.parser, 1);
    ASSERT_NE(b, nullptr);
    EXPECT_FALSE(b->hasPixels());
    EXPECT_EQ(r.movie.parser->budget.getDecodedBytes(), 0);
}

TEST(DeferredLossless, WaitingDecodeEqualsTheDecodeDoneAtOnce) {
    const uint32_t seed = std::random_device{}();
    std::mt19937 rng(seed);
    auto any = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int round = 0; round < 200; round++) {
        const int format = std::vector<int>{3, 4, 5}[static_cast<size_t>(round % 3)];
        const int w = any(0, 40), h = any(0, 30), table = any(0, 255);
        const size_t rowBytes = format == 3   ? static_cast<size_t>((w + 3) & ~3)
                                : format == 4 ? static_cast<size_t>((w * 2 + 3) & ~3)
                                              : static_cast<size_t>(w) * 4;
        size_t rawSize = (format == 3 ? 3 * static_cast<size_t>(table + 1) : 0) + rowBytes * h;
        std::string damage = "whole";
        switch (round / 3 % 6) {
            case 1:
                rawSize += static_cast<size_t>(any(1, 30));
                damage = "more data than the image";
                break;
            case 2:
                rawSize -= std::min(rawSize, static_cast<size_t>(any(1, 30)));
                damage = "less data than the image";
                break;
            default:
                break;
        }
        Bytes raw(rawSize);
        for (uint8_t &b : raw) b = static_cast<uint8_t>(any(0, 3) * 0x41 + any(0, 1));
        Bytes zlib = deflateBytes(raw);
        switch (round / 3 % 6) {
            case 3:
                zlib.resize(static_cast<size_t>(any(0, static_cast<int>(zlib.size()) - 1)));
                damage = "cut at " + std::to_string(zlib.size());
                break;
            case 4: {
                const size_t at = static_cast<size_t>(any(0, static_cast<int>(zlib.size()) - 1));
                zlib[at] ^= static_cast<uint8_t>(any(1, 255));
                damage = "byte " + std::to_string(at) + " changed";
                break;
            }
            case 5:
                for (int i = any(1, 20); i > 0; i--)
                    zlib.push_back(static_cast<uint8_t>(any(0, 255)));
                damage = "bytes after the stream";
                break;
            default:
                break;
        }
        Bitmap now(1), later(2);
        testing::internal::CaptureStdout();
        const int32_t nowResult = now.decodeLossless(zlib.data(), zlib.size(), w, h, format, table);
        const std::string nowOut = testing::internal::GetCapturedStdout();
        testing::internal::CaptureStdout();
        const int32_t laterResult =
            later.decodeLossless(zlib.data(), zlib.size(), w, h, format, table, true);
        const std::string laterOut = testing::internal::GetCapturedStdout();
        testing::internal::CaptureStdout();
        const std::vector<uint8_t> laterPixels = pixelsOf(later);
        const std::string drawnOut = testing::internal::GetCapturedStdout();
        const std::string where = "round " + std::to_string(round) + " (format " +
                                  std::to_string(format) + ", " + std::to_string(w) + " x " +
                                  std::to_string(h) + ", " + damage + "), seed " +
                                  std::to_string(seed);
        ASSERT_EQ(laterResult, nowResult) << where;
        ASSERT_EQ(laterOut, nowOut) << where;
        ASSERT_EQ(drawnOut, "") << where;
        ASSERT_EQ(later.hasPixels(), now.hasPixels()) << where;
        ASSERT_EQ(later.getWidth(), now.getWidth()) << where;
        ASSERT_EQ(later.getHeight(), now.getHeight()) << where;
        ASSERT_EQ(later.getBytesPerPixel(), now.getBytesPerPixel()) << where;
        ASSERT_EQ(laterPixels, pixelsOf(now)) << where;
        ASSERT_EQ(colorsOf(later), colorsOf(now)) << where;
    }
}
