// Font and text definitions: the first byte chooses DefineFont, DefineFont2 or DefineFontInfo
// (the last after a fixed one-glyph DefineFont of the same id), the rest is its body (its first
// two bytes the font id); a DefineText and a DefineText2 that use the font are placed and drawn.
// Or it chooses DefineText or DefineText2, whose body (its first two bytes the text id) follows
// a fixed two-glyph DefineFont2 of id 1 and is placed and drawn.
#include "fuzzharness.h"
#include "swfwriter.h"
#include "tagcode.h"

namespace {

swftest::Bytes textUsing(uint16_t textId, int level, uint16_t fontId) {
    using namespace swftest;
    Writer w;
    w.u16(textId).rect(0, 4000, 0, 2000).matrixIdentity();
    w.u8(8).u8(8);  // glyphBits, advanceBits
    w.u8(0x8F);     // text record: has font, colour, y offset, x offset
    w.u16(fontId);
    if (level == 2)
        w.rgba(200, 40, 40, 255);
    else
        w.rgb(200, 40, 40);
    w.u16(100).u16(600).u16(480);  // x offset, y offset, height
    w.u8(4);                       // glyphs: index, advance (the last index beyond any font)
    w.bits(0, 8).sbits(30, 8).bits(1, 8).sbits(30, 8).bits(2, 8).sbits(-30, 8);
    w.bits(255, 8).sbits(30, 8);
    w.u8(0);  // end of records
    return tag(level == 1 ? 11 : 33, w);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace swftest;
    if (size < 3) return 0;
    static const int kCodes[] = {TagDefineFont, TagDefineFont2, TagDefineFontInfo, TagDefineText,
                                 TagDefineText2};
    int code = kCodes[data[0] % 5];
    Bytes body(data + 1, data + size);
    uint16_t id = static_cast<uint16_t>(body[0] | (body[1] << 8));
    std::vector<Bytes> tags;
    if (code == TagDefineText || code == TagDefineText2) {
        // DefineFont2 id 1: wide codes, two glyphs (a triangle and a bar), codes 'A' and 'B'.
        ShapeBuilder triangle, bar;
        triangle.moveTo(0, 0, -1, 1).lineTo(1000, 0).lineTo(500, -800).lineTo(0, 0);
        bar.moveTo(0, 0, -1, 1).lineTo(200, 0).lineTo(200, -1000).lineTo(0, -1000).lineTo(0, 0);
        Bytes g0 = triangle.records(1, 0), g1 = bar.records(1, 0);
        Writer font;
        font.u16(1).u8(0x04).u8(0).u8(0).u16(2);  // id, flags, reserved, no name, 2 glyphs
        uint32_t first = 6;                       // two offsets and the code table offset
        font.u16(first).u16(first + static_cast<uint32_t>(g0.size()));
        font.u16(first + static_cast<uint32_t>(g0.size() + g1.size()));
        font.bytes(g0).bytes(g1).u16('A').u16('B');
        tags.push_back(tag(TagDefineFont2, font));
        tags.push_back(tag(code, body, true));
        tags.push_back(placeObject2(1, id));
        tags.push_back(showFrame());
        tags.push_back(end());
        Bytes movieBytes = movie(MovieHeader{}, tags);
        fuzzharness::PlayConfig config;
        config.ticks = 1;
        fuzzharness::playMovie(movieBytes.data(), movieBytes.size(), config);
        return 0;
    }
    if (code == TagDefineFontInfo) {
        // DefineFont: id, one offset, one glyph: a triangle in the 1000-unit square.
        ShapeBuilder glyph;
        glyph.moveTo(0, 0, -1, 1).lineTo(1000, 0).lineTo(500, -800).lineTo(0, 0);
        Writer font;
        font.u16(id).u16(2).bytes(glyph.records(1, 0));
        tags.push_back(tag(TagDefineFont, font));
    }
    tags.push_back(tag(code, body, true));
    tags.push_back(textUsing(0xFFF1, 1, id));
    tags.push_back(textUsing(0xFFF2, 2, id));
    tags.push_back(placeObject2(1, 0xFFF1));
    tags.push_back(placeObject2(2, 0xFFF2, 0, 3000));
    tags.push_back(showFrame());
    tags.push_back(end());
    Bytes movieBytes = movie(MovieHeader{}, tags);
    fuzzharness::PlayConfig config;
    config.ticks = 1;
    fuzzharness::playMovie(movieBytes.data(), movieBytes.size(), config);
    return 0;
}
