// Bitmap definitions: the first byte chooses the tag (DefineBits after a JPEGTables, JPEG2,
// JPEG3, Lossless, Lossless2) and the screen depth, the rest is its body (its first two bytes
// the character id). Two squares filled with the bitmap, tiled and clipped, are drawn so that
// the decoded pixels are read.
#include "fuzzharness.h"
#include "swfwriter.h"
#include "tagcode.h"

namespace {

// DefineShape of a 2000-twip square filled with the bitmap by the given fill type.
swftest::Bytes bitmapSquare(uint16_t shapeId, uint8_t fillType, uint16_t bitmapId) {
    using namespace swftest;
    Writer w;
    w.u16(shapeId).rect(0, 2000, 0, 2000);
    w.u8(1).u8(fillType).u16(bitmapId).matrix(20, 0, 0, 20);  // one bitmap fill, 20 twips/pixel
    w.u8(0);                                                  // no line styles
    w.bits(1, 4).bits(0, 4);                                  // fillBits 1, lineBits 0
    // Style change: fill style 0 = 1, move to (0, 0).
    w.bits(0, 1).bits(0, 1).bits(0, 1).bits(0, 1).bits(1, 1).bits(1, 1);
    w.bits(1, 5).sbits(0, 1).sbits(0, 1).bits(1, 1);
    const int32_t edges[4][2] = {{2000, 0}, {0, 2000}, {-2000, 0}, {0, -2000}};
    for (const auto &e : edges) {
        w.bits(1, 1).bits(1, 1).bits(13 - 2, 4).bits(1, 1).sbits(e[0], 13).sbits(e[1], 13);
    }
    w.bits(0, 6);
    return tag(TagDefineShape, w);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace swftest;
    if (size < 3) return 0;
    static const int kCodes[] = {TagDefineBits,         TagDefineBitsJPEG2,     TagDefineBitsJPEG3,
                                 TagDefineBitsLossless, TagDefineBitsLossless2, TagJPEGTables};
    int code = kCodes[data[0] % 6];
    Bytes body(data + 1, data + size);
    uint16_t id = static_cast<uint16_t>(body[0] | (body[1] << 8));
    std::vector<Bytes> tags;
    if (code == TagDefineBits || code == TagJPEGTables) {
        tags.push_back(tag(TagJPEGTables, Bytes(body.begin() + 2, body.end()), true));
        code = TagDefineBits;
    }
    tags.push_back(tag(code, body, true));
    tags.push_back(bitmapSquare(0xFFF0, 0x40, id));  // tiled
    tags.push_back(bitmapSquare(0xFFF1, 0x41, id));  // clipped
    tags.push_back(placeObject2(1, 0xFFF0));
    tags.push_back(placeObject2(2, 0xFFF1, 2500, 0));
    tags.push_back(showFrame());
    tags.push_back(end());
    Bytes movieBytes = movie(MovieHeader{}, tags);
    fuzzharness::PlayConfig config;
    config.ticks = 1;
    config.depth = (data[0] >> 3) & 1 ? 8 : 32;
    fuzzharness::playMovie(movieBytes.data(), movieBytes.size(), config);
    return 0;
}
