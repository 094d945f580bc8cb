// Bitmap decoding: JPEG through both paths, lossless formats 3, 4 and 5, and the scaled copies
// made for bitmap fills. Fixtures are encoded in the tests (libjpeg, zlib).
#include "bitmap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "core_fixture.h"
#include "graphic.h"
#include "jpeg_fixture.h"
#include "memscreen.h"
#include "swfwriter.h"
#include "windowbinding.h"

using namespace swftest;

namespace {

using Tables = std::unique_ptr<JpegTables, JpegTablesDeleter>;

struct Rgb {
    int r, g, b;
};

// The decoded colour at (x, y).
Rgb colorAt(const Bitmap &b, int x, int y) {
    const uint8_t index = b.getPixels()[y * b.getWidth() + x];
    EXPECT_LT(index, b.getColorCount());
    const Color &c = b.getColormap()[index < b.getColorCount() ? index : 0];
    return {c.red, c.green, c.blue};
}

// JPEG is lossy and the palette dithered: a colour is right when every channel is near.
::testing::AssertionResult near(Rgb actual, Rgb expected, int tolerance = 48) {
    if (std::abs(actual.r - expected.r) <= tolerance &&
        std::abs(actual.g - expected.g) <= tolerance &&
        std::abs(actual.b - expected.b) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "(" << actual.r << "," << actual.g << "," << actual.b << ") is not near ("
           << expected.r << "," << expected.g << "," << expected.b << ")";
}

// The quadrant picture's centres of red, green, blue and white.
void expectQuadrants(const Bitmap &b) {
    const int w = b.getWidth(), h = b.getHeight();
    EXPECT_TRUE(near(colorAt(b, w / 4, h / 4), {255, 0, 0}));
    EXPECT_TRUE(near(colorAt(b, 3 * w / 4, h / 4), {0, 255, 0}));
    EXPECT_TRUE(near(colorAt(b, w / 4, 3 * h / 4), {0, 0, 255}));
    EXPECT_TRUE(near(colorAt(b, 3 * w / 4, 3 * h / 4), {255, 255, 255}));
}

std::vector<uint8_t> pixelsOf(const Bitmap &b) {
    const uint8_t *p = b.getPixels();
    return p ? std::vector<uint8_t>(p, p + static_cast<size_t>(b.getWidth()) * b.getHeight())
             : std::vector<uint8_t>{};
}

// Decoders get exactly the bytes of the tag: a heap copy of that size, so that a read past its
// end is caught by the sanitizer build.
struct Exact {
    explicit Exact(const Bytes &b)
        : data(new unsigned char[b.size() ? b.size() : 1]), size(b.size()) {
        if (!b.empty()) std::memcpy(data.get(), b.data(), b.size());
    }
    std::unique_ptr<unsigned char[]> data;
    size_t size;
    uint32_t length() const { return static_cast<uint32_t>(size); }
};

Bytes concat(const Bytes &a, const Bytes &b) {
    Bytes out = a;
    out.insert(out.end(), b.begin(), b.end());
    return out;
}

// The offset of a JPEG marker (0xFF, code) in a stream.
size_t findMarker(const Bytes &s, uint8_t code) {
    for (size_t i = 0; i + 1 < s.size(); ++i)
        if (s[i] == 0xFF && s[i + 1] == code) return i;
    return s.size();
}

}  // namespace

// --- JPEG -----------------------------------------------------------------------------------

TEST(BitmapJpeg, DecodesOneCompleteStreamToAPaletteImage) {
    const Exact jpeg(encodeJpeg(quadrantPicture(32, 16), 95));
    Bitmap b(1);
    ASSERT_EQ(b.decodeJpeg(jpeg.data.get(), jpeg.length()), 0);
    EXPECT_EQ(b.getWidth(), 32);
    EXPECT_EQ(b.getHeight(), 16);
    EXPECT_GT(b.getColorCount(), 0);
    EXPECT_LE(b.getColorCount(), 256);
    expectQuadrants(b);
}

TEST(BitmapJpeg, ProgressiveStreamsDecodeToo) {
    const Exact jpeg(encodeJpeg(quadrantPicture(32, 16), 90, true));
    Bitmap b(1);
    ASSERT_EQ(b.decodeJpeg(jpeg.data.get(), jpeg.length()), 0);
    EXPECT_EQ(b.getWidth(), 32);
    expectQuadrants(b);
}

TEST(BitmapJpeg, TooManyScansAreRefused) {
    JpegPicture grey;
    grey.width = 16, grey.height = 16, grey.components = 1;
    grey.samples.assign(256, 0x80);
    const Exact jpeg(encodeJpegManyScans(grey));
    Bitmap b(1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(b.decodeJpeg(jpeg.data.get(), jpeg.length()), -1);
    // The library's text for the refusal, not a complaint about the data.
    const std::string message = testing::internal::GetCapturedStderr();
    EXPECT_NE(message.find("Requested features are incompatible"), std::string::npos) << message;
}

TEST(BitmapJpeg, TablesStreamFollowedByImageDecodesLikeOneStream) {
    const JpegPicture picture = quadrantPicture(32, 16);
    // The same tables and coefficients, once as one stream and once as tables-only stream
    // (SOI DQT DHT EOI) followed by the abbreviated image (SOI SOF SOS ... EOI).
    const Exact whole(encodeJpeg(picture, 80));
    const JpegPair pair = encodeJpegPair(picture, 80);
    const Exact split(concat(pair.tables, pair.image));

    Bitmap one(1), two(2);
    ASSERT_EQ(one.decodeJpeg(whole.data.get(), whole.length()), 0);
    ASSERT_EQ(two.decodeJpeg(split.data.get(), split.length()), 0);
    EXPECT_EQ(pixelsOf(two), pixelsOf(one));
    EXPECT_EQ(two.getColorCount(), one.getColorCount());
    expectQuadrants(two);
}

TEST(BitmapJpeg, ImageDecodesWithTheMoviesTables) {
    const JpegPicture picture = quadrantPicture(24, 24);
    const JpegPair pair = encodeJpegPair(picture, 80);
    const Exact tablesData(pair.tables), imageData(pair.image), whole(encodeJpeg(picture, 80));

    Tables tables;
    ASSERT_EQ(Bitmap::loadJpegTables(tablesData.data.get(), tablesData.length(), tables), 0);
    ASSERT_NE(tables, nullptr);
    Bitmap withTables(1), reference(2);
    ASSERT_EQ(
        withTables.decodeJpegWithTables(tables.get(), imageData.data.get(), imageData.length()), 0);
    ASSERT_EQ(reference.decodeJpeg(whole.data.get(), whole.length()), 0);
    EXPECT_EQ(pixelsOf(withTables), pixelsOf(reference));

    // The tables stay for the next image.
    Bitmap again(3);
    ASSERT_EQ(again.decodeJpegWithTables(tables.get(), imageData.data.get(), imageData.length()),
              0);
    EXPECT_EQ(pixelsOf(again), pixelsOf(reference));
}

TEST(BitmapJpeg, TheLastTablesLoadedAreTheOnesUsed) {
    const JpegPicture picture = quadrantPicture(16, 16);
    const JpegPair coarse = encodeJpegPair(picture, 5);
    const JpegPair fine = encodeJpegPair(picture, 95);
    const Exact coarseTables(coarse.tables), fineTables(fine.tables), fineImage(fine.image);
    const Exact fineWhole(encodeJpeg(picture, 95));
    Bitmap reference(9);
    ASSERT_EQ(reference.decodeJpeg(fineWhole.data.get(), fineWhole.length()), 0);

    // Two JPEGTables in a row: the coarse tables, then the fine ones.
    Tables tables;
    ASSERT_EQ(Bitmap::loadJpegTables(coarseTables.data.get(), coarseTables.length(), tables), 0);
    ASSERT_EQ(Bitmap::loadJpegTables(fineTables.data.get(), fineTables.length(), tables), 0);
    Bitmap b(1);
    ASSERT_EQ(b.decodeJpegWithTables(tables.get(), fineImage.data.get(), fineImage.length()), 0);
    EXPECT_EQ(pixelsOf(b), pixelsOf(reference));

    // The other order decodes the fine image with the coarse quantization: a different picture.
    ASSERT_EQ(Bitmap::loadJpegTables(fineTables.data.get(), fineTables.length(), tables), 0);
    ASSERT_EQ(Bitmap::loadJpegTables(coarseTables.data.get(), coarseTables.length(), tables), 0);
    Bitmap wrong(2);
    wrong.decodeJpegWithTables(tables.get(), fineImage.data.get(), fineImage.length());
    EXPECT_NE(pixelsOf(wrong), pixelsOf(reference));
}

TEST(BitmapJpeg, WithoutTablesAnImageDecodesOnlyWhenItCarriesItsOwn) {
    const JpegPicture picture = quadrantPicture(16, 16);
    const JpegPair pair = encodeJpegPair(picture, 80);
    const Exact abbreviated(pair.image), whole(encodeJpeg(picture, 80));

    Bitmap bare(1), complete(2);
    testing::internal::CaptureStderr();
    EXPECT_EQ(bare.decodeJpegWithTables(nullptr, abbreviated.data.get(), abbreviated.length()), -1);
    testing::internal::GetCapturedStderr();  // the library's own message
    EXPECT_EQ(complete.decodeJpegWithTables(nullptr, whole.data.get(), whole.length()), 0);
    expectQuadrants(complete);
}

TEST(BitmapJpeg, DamagedTablesLeaveNoTables) {
    const JpegPair pair = encodeJpegPair(quadrantPicture(16, 16), 80);
    const Exact good(pair.tables);
    Tables tables;
    ASSERT_EQ(Bitmap::loadJpegTables(good.data.get(), good.length(), tables), 0);

    struct Case {
        const char *what;
        Bytes body;
    } cases[] = {
        {"empty body", {}},
        {"not a JPEG stream", {0x12, 0x34, 0x56, 0x78}},
        {"cut inside the tables", Bytes(pair.tables.begin(), pair.tables.begin() + 30)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Exact bad(c.body);
        testing::internal::CaptureStderr();
        EXPECT_EQ(Bitmap::loadJpegTables(bad.data.get(), bad.length(), tables), -1);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(tables, nullptr);
        // A DefineBits after it still gets a defined answer.
        const Exact image(pair.image);
        Bitmap b(1);
        testing::internal::CaptureStderr();
        EXPECT_EQ(b.decodeJpegWithTables(tables.get(), image.data.get(), image.length()), -1);
        testing::internal::GetCapturedStderr();
        // Restore for the next case.
        ASSERT_EQ(Bitmap::loadJpegTables(good.data.get(), good.length(), tables), 0);
    }
}

TEST(BitmapJpeg, DamagedStreamsFailWithinTheirBytes) {
    const Bytes whole = encodeJpeg(quadrantPicture(32, 32), 80);
    Bytes tooBig = whole;
    // SOF0: FF C0, length (2), precision (1), height (2), width (2). Declare 20000 x 20000.
    const size_t sof = findMarker(tooBig, 0xC0);
    ASSERT_LT(sof + 9, tooBig.size());
    tooBig[sof + 5] = 0x4E, tooBig[sof + 6] = 0x20;
    tooBig[sof + 7] = 0x4E, tooBig[sof + 8] = 0x20;

    struct Case {
        const char *what;
        Bytes data;
    } cases[] = {
        {"cut in the middle of the scan", Bytes(whole.begin(), whole.begin() + whole.size() / 2)},
        {"cut before the scan", Bytes(whole.begin(), whole.begin() + findMarker(whole, 0xDA))},
        {"only the start marker", {0xFF, 0xD8}},
        {"nothing", {}},
        {"larger than the size limit", tooBig},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Exact data(c.data);
        Bitmap b(1);
        testing::internal::CaptureStderr();
        EXPECT_EQ(b.decodeJpeg(data.data.get(), data.length()), -1);
        const std::string message = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(message.empty()) << "the library reports the error itself";
    }
}

TEST(BitmapJpeg, AStreamWithoutItsEndMarkerStillDecodes) {
    Bytes whole = encodeJpeg(quadrantPicture(16, 16), 80);
    ASSERT_EQ(whole[whole.size() - 2], 0xFF);
    ASSERT_EQ(whole[whole.size() - 1], 0xD9);
    whole.resize(whole.size() - 2);
    const Exact data(whole);
    Bitmap b(1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(b.decodeJpeg(data.data.get(), data.length()), 0);
    testing::internal::GetCapturedStderr();
    expectQuadrants(b);
}

TEST(BitmapJpeg, GreyscaleMapsTheOneRowToAllThreeChannels) {
    JpegPicture grey;
    grey.width = 16, grey.height = 8, grey.components = 1;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) grey.samples.push_back(static_cast<uint8_t>(x * 16));
    const Exact data(encodeJpeg(grey, 95));
    Bitmap b(1);
    ASSERT_EQ(b.decodeJpeg(data.data.get(), data.length()), 0);
    ASSERT_GT(b.getColorCount(), 0);
    for (int i = 0; i < b.getColorCount(); ++i) {
        const Color &c = b.getColormap()[i];
        EXPECT_EQ(c.red, c.green);
        EXPECT_EQ(c.red, c.blue);
    }
    EXPECT_TRUE(near(colorAt(b, 0, 4), {0, 0, 0}, 24));
    EXPECT_TRUE(near(colorAt(b, 15, 4), {240, 240, 240}, 24));
}

// --- Lossless ---------------------------------------------------------------------------------

namespace {

int32_t decodeLossless(Bitmap &b, const Bytes &zlibData, int w, int h, int format,
                       int tableSize = 0) {
    const Exact data(zlibData);
    return b.decodeLossless(data.data.get(), data.length(), w, h, format, tableSize);
}

}  // namespace

TEST(BitmapLossless, PaletteImageRowsAreWidenedToFourPixels) {
    // Format 3, declared 5 x 2, 3 palette entries (table size byte 2). Rows are stored 8 wide:
    // the extra three columns are part of the image.
    Bytes raw = {
        10, 20, 30, 40, 50, 60, 70, 80, 90,  // palette: 3 x (red, green, blue)
        0,  1,  2,  0,  1,  2,  2,  2,       // row 0: 5 pixels and 3 of padding
        2,  1,  0,  2,  1,  0,  0,  1,       // row 1
    };
    Bitmap b(1);
    ASSERT_EQ(decodeLossless(b, deflateBytes(raw), 5, 2, 3, 2), 0);
    EXPECT_EQ(b.getWidth(), 8);
    EXPECT_EQ(b.getHeight(), 2);
    EXPECT_EQ(b.getBytesPerPixel(), 1);
    ASSERT_EQ(b.getColorCount(), 3);
    EXPECT_EQ(b.getColormap()[1].red, 40);
    EXPECT_EQ(b.getColormap()[1].green, 50);
    EXPECT_EQ(b.getColormap()[1].blue, 60);
    EXPECT_EQ(pixelsOf(b), Bytes(raw.begin() + 9, raw.end()));
}

TEST(BitmapLossless, TableSize255GivesAFullPalette) {
    Bytes raw;
    for (int i = 0; i < 256; ++i) raw.insert(raw.end(), {uint8_t(i), uint8_t(255 - i), 7});
    for (int i = 0; i < 4; ++i) raw.push_back(static_cast<uint8_t>(255 - i * 85));  // 4 x 1
    Bitmap b(1);
    ASSERT_EQ(decodeLossless(b, deflateBytes(raw), 4, 1, 3, 255), 0);
    ASSERT_EQ(b.getColorCount(), 256);
    EXPECT_EQ(b.getColormap()[255].red, 255);
    EXPECT_EQ(b.getColormap()[255].green, 0);
    EXPECT_EQ(pixelsOf(b), (Bytes{255, 170, 85, 0}));
}

TEST(BitmapLossless, TrueColourIsReducedInOrderOfFirstAppearance) {
    // Format 5: 300 distinct colours once their channels are cut to three bits; pixel i has
    // red, green, blue = the three 3-bit digits of (i + 5) mod 512, shifted to the top.
    const int count = 300;
    Bytes raw;
    auto reduced = [](int i) {
        const int v = (i + 5) % 512;
        return Rgb{(v >> 6) << 5, ((v >> 3) & 7) << 5, (v & 7) << 5};
    };
    for (int i = 0; i < count; ++i) {
        const Rgb c = reduced(i);
        // alpha, then red, green, blue with noise in the low five bits
        raw.insert(raw.end(),
                   {uint8_t(i), uint8_t(c.r | 0x1F), uint8_t(c.g | (i & 0x1F)), uint8_t(c.b)});
    }
    Bitmap b(1);
    ASSERT_EQ(decodeLossless(b, deflateBytes(raw), count, 1, 5), 0);
    EXPECT_EQ(b.getWidth(), count);
    EXPECT_EQ(b.getBytesPerPixel(), 4);
    ASSERT_EQ(b.getColorCount(), 256);
    for (int i = 0; i < 256; ++i) {
        SCOPED_TRACE(i);
        const Color &c = b.getColormap()[i];
        EXPECT_EQ(c.red, reduced(i).r);
        EXPECT_EQ(c.green, reduced(i).g);
        EXPECT_EQ(c.blue, reduced(i).b);
        EXPECT_EQ(c.alpha, static_cast<float>(i));
        EXPECT_EQ(b.getPixels()[i], i);
    }
    // Colours that found no room in the full palette take entry 0.
    for (int i = 256; i < count; ++i) EXPECT_EQ(b.getPixels()[i], 0) << i;
}

TEST(BitmapLossless, ColoursThatDifferOnlyInLowBitsShareTheFirstOnesEntry) {
    Bytes raw = {
        200, 0xA0, 0x40, 0x20,  // alpha 200, red 101xxxxx, green 010xxxxx, blue 001xxxxx
        10,  0xBF, 0x5F, 0x3F,  // the same top bits, every low bit set, alpha 10
        255, 0x00, 0x00, 0xE0,  // another colour
    };
    Bitmap b(1);
    ASSERT_EQ(decodeLossless(b, deflateBytes(raw), 3, 1, 5), 0);
    ASSERT_EQ(b.getColorCount(), 2);
    EXPECT_EQ(pixelsOf(b), (Bytes{0, 0, 1}));
    EXPECT_EQ(b.getColormap()[0].alpha, 200.0f);
    EXPECT_EQ(b.getColormap()[0].red, 0xA0);
    EXPECT_EQ(b.getColormap()[1].blue, 0xE0);
}

TEST(BitmapLossless, FifteenBitPixelsFollowThePublishedLayout) {
    // Format 4, 3 x 2: big-endian 16-bit pixels, one unused bit then 5 bits each of red, green
    // and blue; rows padded to a multiple of four bytes (6 + 2). The format pads the rows of
    // every lossless format so, 16-bit ones too: read packed, every row after the first would
    // start two bytes early and take the padding for a pixel.
    Bytes raw = {
        0x7C, 0x00, 0x03, 0xE0, 0x00, 0x1F, 0xEE, 0xEE,  // red, green, blue, padding
        0xFF, 0xFF, 0x80, 0x00, 0x7C, 0x00, 0xEE, 0xEE,  // white (top bit set), black, red
    };
    Bitmap b(1);
    ASSERT_EQ(decodeLossless(b, deflateBytes(raw), 3, 2, 4), 0);
    EXPECT_EQ(b.getWidth(), 3);
    EXPECT_EQ(b.getBytesPerPixel(), 2);
    ASSERT_EQ(b.getColorCount(), 5);
    EXPECT_EQ(pixelsOf(b), (Bytes{0, 1, 2, 3, 4, 0}));
    const Rgb expected[5] = {
        {0xE0, 0, 0}, {0, 0xE0, 0}, {0, 0, 0xE0}, {0xE0, 0xE0, 0xE0}, {0, 0, 0}};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(b.getColormap()[i].red, expected[i].r);
        EXPECT_EQ(b.getColormap()[i].green, expected[i].g);
        EXPECT_EQ(b.getColormap()[i].blue, expected[i].b);
    }
}

TEST(BitmapLossless, DataThatEndsEarlyLeavesTheRestOfTheImageZero) {
    Bytes raw = {1, 2, 3, 4, 5, 6, 1, 1};  // palette of 2, then 2 of the 8 pixels of 4 x 2
    Bitmap b(1);
    ASSERT_EQ(decodeLossless(b, deflateBytes(raw), 4, 2, 3, 1), 0);
    EXPECT_EQ(pixelsOf(b), (Bytes{1, 1, 0, 0, 0, 0, 0, 0}));

    // Even the palette may end early: no pixels came, the image is zero.
    Bitmap c(2);
    ASSERT_EQ(decodeLossless(c, deflateBytes({9, 9, 9}), 4, 1, 3, 1), 0);
    EXPECT_EQ(c.getColorCount(), 2);
    EXPECT_EQ(c.getColormap()[0].red, 9);
    EXPECT_EQ(pixelsOf(c), (Bytes{0, 0, 0, 0}));
}

TEST(BitmapLossless, FailuresLeaveNoPixels) {
    const Bytes fourPixels = deflateBytes({1, 2, 3, 1, 0, 0, 0, 0});  // palette 1, 4 x 1
    Bytes cut = deflateBytes(Bytes(4000, 7));
    cut.resize(cut.size() / 2);
    Bytes corrupt = deflateBytes(Bytes(64, 1));
    corrupt[0] ^= 0xFF;  // zlib header check fails

    struct Case {
        const char *what;
        Bytes data;
        int width, height, format, tableSize;
        const char *message;  // start of the decoder's line on standard output, or ""
    } cases[] = {
        {"more pixels than the image holds", deflateBytes(Bytes(3 + 8, 0)), 4, 1, 3, 0,
         "Zlib data error : "},
        {"damaged stream header, palette image", corrupt, 4, 4, 3, 0, "Zlib cmap error : "},
        {"damaged stream header, true colour", corrupt, 4, 4, 5, 0, "Zlib data error : "},
        {"stream cut short", cut, 1000, 1, 5, 0, "Zlib data error : "},
        {"format 6", fourPixels, 4, 1, 6, 0, ""},
        {"format 0", fourPixels, 4, 1, 0, 0, ""},
        {"side beyond the limit", fourPixels, 65535, 1, 5, 0, ""},
        {"more pixels than the limit", fourPixels, 16384, 16384, 3, 0, ""},
        {"more than the data could inflate to", fourPixels, 4000, 4000, 5, 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Bitmap b(1);
        testing::internal::CaptureStdout();
        EXPECT_EQ(decodeLossless(b, c.data, c.width, c.height, c.format, c.tableSize), 1);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out.substr(0, std::strlen(c.message)), c.message);
        if (!*c.message) {
            EXPECT_EQ(out, "");
        }
        EXPECT_EQ(b.getPixels(), nullptr);
    }
}

TEST(BitmapLossless, EmptyImagesDecodeToNoPixelsAtAll) {
    // Found by fuzzing: a palette image 0 pixels wide (and 2308 rows) copied from an empty
    // buffer.
    const Bytes palette = {1, 2, 3};
    Bitmap narrow(1), flat(2), trueColour(3);
    EXPECT_EQ(decodeLossless(narrow, deflateBytes(palette), 0, 2308, 3, 0), 0);
    EXPECT_EQ(narrow.getWidth(), 0);
    EXPECT_EQ(decodeLossless(flat, deflateBytes(palette), 7, 0, 3, 0), 0);
    EXPECT_EQ(decodeLossless(trueColour, deflateBytes({}), 0, 5, 5, 0), 0);
    EXPECT_EQ(trueColour.getColorCount(), 0);
}

// --- Scaled images ------------------------------------------------------------------------

namespace {

// A 32-bit surface on a memory window; the bitmap fixtures below draw through it.
struct Screen {
    explicit Screen(int bits = 32, int w = 64, int h = 64) {
        MemScreenConfigure(bits, 0);
        window = MemScreenCreateWindow(w, h);
        surface = makeWindowSurface(window);
    }
    ~Screen() {
        surface.reset();
        MemScreenDestroyWindow(window);
        MemScreenConfigure(32, 0);
    }
    HWND window = nullptr;
    std::unique_ptr<GraphicSurface> surface;
};

// A 4 x 2 palette image whose pixel (x, y) has palette index x + 4 y, colour (index * 10, 0, 0).
std::unique_ptr<Bitmap> rampBitmap() {
    Bytes raw;
    for (int i = 0; i < 8; ++i) raw.insert(raw.end(), {uint8_t(i * 10), 0, 0});
    for (int i = 0; i < 8; ++i) raw.push_back(static_cast<uint8_t>(i));
    auto b = std::make_unique<Bitmap>(1);
    EXPECT_EQ(decodeLossless(*b, deflateBytes(raw), 4, 2, 3, 7), 0);
    return b;
}

Matrix scale(float a, float d) {
    Matrix m;
    m.a = a, m.d = d;
    return m;
}

// Palette index behind each pixel of a 32-bit image (red / 10).
std::vector<int> indicesOf(const GraphicSurface &s, const DeviceImage &image) {
    std::vector<int> out;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            uint32_t p;
            std::memcpy(&p, image.pixels.get() + y * image.rowBytes + x * 4, 4);
            int found = -1;
            for (int i = 0; i < 8; ++i)
                if (s.colorToPixel(Color{i * 10, 0, 0, 1.0f, 0}) == p) found = i;
            out.push_back(found);
        }
    return out;
}

}  // namespace

TEST(BitmapScaledImage, SizesFollowTheScaleAndSamplingIsNearest) {
    Screen screen;
    ASSERT_TRUE(screen.surface->isValid());
    const auto b = rampBitmap();
    struct Case {
        const char *what;
        float a, d;
        int columns, rows;
        std::vector<int> indices;
    } cases[] = {
        {"1:1", 20, 20, 4, 2, {0, 1, 2, 3, 4, 5, 6, 7}},
        {"twice as wide", 40, 20, 8, 2, {0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7}},
        {"half size", 10, 10, 2, 1, {0, 2}},
        {"one and a half tall", 20, 30, 4, 3, {0, 1, 2, 3, 0, 1, 2, 3, 4, 5, 6, 7}},
        {"zero x scale", 0, 20, 0, 2, {}},
        {"zero y scale", 20, 0, 4, 0, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Matrix m = scale(c.a, c.d);
        auto image = screen.surface->getScaledImage(b.get(), &m, nullptr);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->width, c.columns);
        EXPECT_EQ(image->height, c.rows);
        EXPECT_EQ(indicesOf(*screen.surface, *image), c.indices);
    }
}

TEST(BitmapScaledImage, NegativeScaleOrNoPixelsGiveNoImage) {
    Screen screen;
    const auto b = rampBitmap();
    for (Matrix m : {scale(-20, 20), scale(20, -20), scale(std::nanf(""), 20)}) {
        EXPECT_EQ(screen.surface->getScaledImage(b.get(), &m, nullptr), nullptr);
    }
    const Matrix identity = scale(20, 20);
    Bitmap empty(2);
    EXPECT_EQ(screen.surface->getScaledImage(&empty, &identity, nullptr), nullptr);
}

TEST(BitmapScaledImage, ColourTransformAndDeviceFormatApply) {
    Screen screen(16);
    ASSERT_EQ(screen.surface->getCanvas().pixelBytes(), 2);
    const auto b = rampBitmap();
    Cxform cx;
    cx.greenAdd = 255;  // every colour gains full green
    const Matrix m = scale(20, 20);
    auto image = screen.surface->getScaledImage(b.get(), &m, &cx);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->rowBytes, 8);
    uint16_t p;
    std::memcpy(&p, image->pixels.get() + image->rowBytes + 3 * 2, 2);  // (3, 1): index 7
    EXPECT_EQ(p, screen.surface->colorToPixel(Color{70, 255, 0, 1.0f, 0}));
}

TEST(BitmapScaledImage, OnlyThePartThatCanBeSeenIsMade) {
    Screen screen;
    const auto b = rampBitmap();
    // Scaled by 4096 the bitmap would be 16384 x 8192 pixels; only 10 x 5 of it are asked for.
    const Matrix huge = scale(20 * 4096.0f, 20 * 4096.0f);
    auto image = screen.surface->getScaledImage(b.get(), &huge, nullptr, 10, 5);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 10);
    EXPECT_EQ(image->height, 5);
    // Far beyond the limits even as a part: no image rather than an allocation that fails.
    const Matrix absurd = scale(1e30f, 1e30f);
    EXPECT_EQ(screen.surface->getScaledImage(b.get(), &absurd, nullptr), nullptr);
}

// --- Tag readers ----------------------------------------------------------------------------

namespace {

struct Read {
    LoadedMovie movie;
    std::string out, err;
    Bitmap *bitmap(int32_t id) const {
        Character *c = movie.parser->getCharacter(id);
        return c && c->getType() == CharBitmap ? static_cast<Bitmap *>(c) : nullptr;
    }
};

Read readTags(std::initializer_list<Bytes> tags) {
    Read r;
    r.movie = loadFrameCapturing(tags, &r.out, &r.err);
    return r;
}

// DefineBitsJPEG2 (21): id, then the JPEG data.
Bytes defineBitsJpeg2(uint16_t id, const Bytes &jpeg) {
    Writer w;
    w.u16(id).bytes(jpeg);
    return tag(TagDefineBitsJPEG2, w);
}

// DefineBits (6): id, then image data relying on the last JPEGTables (8).
Bytes defineBits(uint16_t id, const Bytes &jpeg) {
    Writer w;
    w.u16(id).bytes(jpeg);
    return tag(TagDefineBits, w);
}

Bytes jpegTables(const Bytes &tables) {
    return tag(TagJPEGTables, tables, true);
}

}  // namespace

TEST(BitmapTags, LosslessHeadersDifferByTheTableSizeByte) {
    Writer palette;  // DefineBitsLossless, format 3
    palette
        .u16(3)                                                // id
        .u8(3)                                                 // format: 8-bit palette
        .u16(2)                                                // width
        .u16(1)                                                // height
        .u8(1)                                                 // table size: 2 entries
        .bytes(deflateBytes({9, 8, 7, 6, 5, 4, 1, 0, 1, 1}));  // palette, 1 row of 4
    Writer trueColour;                                         // format 5
    trueColour.u16(4).u8(5).u16(1).u16(1).bytes(
        deflateBytes({255, 0x20, 0x40, 0x60}));  // one ARGB pixel
    const Read r =
        readTags({tag(TagDefineBitsLossless, palette), tag(TagDefineBitsLossless, trueColour)});
    ASSERT_NE(r.bitmap(3), nullptr);
    EXPECT_EQ(r.bitmap(3)->getWidth(), 4);
    EXPECT_EQ(r.bitmap(3)->getColorCount(), 2);
    EXPECT_EQ(pixelsOf(*r.bitmap(3)), (Bytes{1, 0, 1, 1}));
    ASSERT_NE(r.bitmap(4), nullptr);
    ASSERT_EQ(r.bitmap(4)->getColorCount(), 1);
    EXPECT_EQ(r.bitmap(4)->getColormap()[0].green, 0x40);
    EXPECT_EQ(r.err, "");
}

TEST(BitmapTags, Jpeg3DecodesLikeJpeg2AndIgnoresItsAlpha) {
    const Bytes jpeg = encodeJpeg(quadrantPicture(16, 16), 80);
    Writer jpeg3;  // DefineBitsJPEG3 (35)
    jpeg3
        .u16(2)                                   // id
        .u32(static_cast<uint32_t>(jpeg.size()))  // offset of the alpha data
        .bytes(jpeg)
        .bytes(deflateBytes(Bytes(256, 0x80)));  // alpha, never read
    const Read r = readTags({defineBitsJpeg2(1, jpeg), tag(TagDefineBitsJPEG3, jpeg3)});
    ASSERT_NE(r.bitmap(1), nullptr);
    ASSERT_NE(r.bitmap(2), nullptr);
    EXPECT_EQ(pixelsOf(*r.bitmap(2)), pixelsOf(*r.bitmap(1)));
    EXPECT_EQ(r.bitmap(2)->getColorCount(), r.bitmap(1)->getColorCount());
    EXPECT_EQ(r.err, "");
}

TEST(BitmapTags, Lossless2LogsItsIdAndDefinesNothing) {
    Writer w;  // DefineBitsLossless2 (36)
    w.u16(12).u8(5).u16(1).u16(1).bytes(deflateBytes({255, 1, 2, 3}));
    const Read r = readTags({tag(TagDefineBitsLossless2, w)});
    EXPECT_NE(r.out.find("tagDefineBitsLossless2 \ttagid 12   \n"), std::string::npos) << r.out;
    EXPECT_EQ(r.movie.parser->getCharacter(12), nullptr);
}

TEST(BitmapTags, FailedDecodesStillDefineTheBitmap) {
    Writer lossless;  // format 3 with a damaged zlib stream
    lossless.u16(7).u8(3).u16(4).u16(4).u8(0).bytes({0x00, 0x11, 0x22, 0x33});
    const Read r = readTags({defineBitsJpeg2(5, {0xFF, 0xD8, 0x00, 0x01}),  // cut JPEG
                             tag(TagDefineBitsLossless, lossless)});
    ASSERT_NE(r.bitmap(5), nullptr);
    ASSERT_NE(r.bitmap(7), nullptr);
    EXPECT_EQ(r.bitmap(7)->getPixels(), nullptr);
    EXPECT_NE(r.err.find("Unable to read JPEG data\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Unable to read ZLIB data\n"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("Zlib cmap error : "), std::string::npos) << r.out;
}

// A DefineBits image is an abbreviated JPEG stream: its tables are the ones the movie's latest
// JPEGTables tag brought, and only those. Without them (none yet, or damaged ones) the image
// cannot be decoded, and tables of an earlier tag would decode it with the wrong quantization.
TEST(BitmapTags, EachDefineBitsUsesTheLastTablesBeforeIt) {
    const JpegPicture picture = quadrantPicture(16, 16);
    const JpegPair coarse = encodeJpegPair(picture, 5);
    const JpegPair fine = encodeJpegPair(picture, 95);
    Bitmap coarseReference(90), fineReference(91);
    const Bytes coarseWhole = encodeJpeg(picture, 5), fineWhole = encodeJpeg(picture, 95);
    ASSERT_EQ(coarseReference.decodeJpeg(coarseWhole.data(), coarseWhole.size()), 0);
    ASSERT_EQ(fineReference.decodeJpeg(fineWhole.data(), fineWhole.size()), 0);

    const Read r = readTags({
        defineBits(1, coarse.image),  // before any JPEGTables: no tables, fails
        jpegTables(coarse.tables),
        defineBits(2, coarse.image),
        jpegTables(fine.tables),
        defineBits(3, fine.image),
        jpegTables({0x01, 0x02}),  // damaged: no tables from here on
        defineBits(4, fine.image),
    });
    ASSERT_NE(r.bitmap(1), nullptr);
    EXPECT_EQ(r.bitmap(1)->getColorCount(), 0);
    EXPECT_EQ(pixelsOf(*r.bitmap(2)), pixelsOf(coarseReference));
    EXPECT_EQ(pixelsOf(*r.bitmap(3)), pixelsOf(fineReference));
    ASSERT_NE(r.bitmap(4), nullptr);
    EXPECT_EQ(r.bitmap(4)->getColorCount(), 0);
    EXPECT_EQ(r.movie.parser->jpegTables, nullptr);
}

// JPEGTables belong to the movie whose file carries them: another movie's DefineBits images were
// encoded against tables of their own, so tables left over from a movie read earlier must not
// serve them.
TEST(BitmapTags, TwoMoviesKeepTheirOwnTables) {
    const JpegPicture picture = quadrantPicture(16, 16);
    const JpegPair fine = encodeJpegPair(picture, 95);
    const Read first = readTags({jpegTables(fine.tables), defineBits(1, fine.image)});
    // A second movie read afterwards has no tables of its own.
    const Read second = readTags({defineBits(1, fine.image)});
    ASSERT_NE(first.bitmap(1), nullptr);
    ASSERT_NE(second.bitmap(1), nullptr);
    EXPECT_GT(first.bitmap(1)->getColorCount(), 0);
    EXPECT_EQ(second.bitmap(1)->getColorCount(), 0);
}
