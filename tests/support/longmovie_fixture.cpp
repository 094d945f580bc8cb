#include "longmovie_fixture.h"

#include <algorithm>
#include <vector>

#include "font_fixture.h"
#include "jpeg_fixture.h"

namespace swftest {

namespace {

// The one frame: white stage, character id at depth 1.
Bytes oneFrameMovie(std::vector<Bytes> definitions, uint16_t id) {
    MovieHeader header;
    header.xmax = kLongMovieSide * 20;
    header.ymax = kLongMovieSide * 20;
    std::vector<Bytes> tags;
    tags.push_back(setBackgroundColor(255, 255, 255));
    for (Bytes &d : definitions) tags.push_back(std::move(d));
    tags.push_back(placeObject2(1, id));
    tags.push_back(showFrame());
    tags.push_back(end());
    return movie(header, tags);
}

// The square of the drawn glyphs: a 1000-unit outline at height 100 twips, pen at (40, 160).
Bytes squareGlyph() {
    return glyphRect(0, -1000, 1000, 0);
}

// DefineText id 2 (without its records): bounds of the stage, identity matrix, index widths.
Writer textHeader(int glyphBits, int advanceBits) {
    Writer w;
    w.u16(2).rect(0, kLongMovieSide * 20, 0, kLongMovieSide * 20).matrixIdentity();
    w.u8(static_cast<uint32_t>(glyphBits)).u8(static_cast<uint32_t>(advanceBits));
    return w;
}

// A style record with font 1, blue, the pen at (40, 160), height 100 and one glyph, then the
// end record.
void drawOneGlyph(Writer &w, uint32_t glyph, int glyphBits) {
    w.u8(0x8F).u16(1).rgb(0, 0, 255).u16(40).u16(160).u16(100).u8(1);
    w.bits(glyph, glyphBits).align();
    w.u8(0);
}

}  // namespace

Bytes shapeAfterEdgesMovie(int32_t edges) {
    ShapeBuilder shape(1);
    const int red = shape.solidFill(255, 0, 0);
    shape.moveTo(0, 0);
    for (int32_t i = 0; i < edges; i++) shape.lineTo(i % 2 ? 0 : 20, 0);
    shape.moveTo(40, 60, red, 0, 0);
    shape.lineTo(140, 60).lineTo(140, 160).lineTo(40, 160).lineTo(40, 60);
    return oneFrameMovie({shape.define(1, 0, 200, 0, 200)}, 1);
}

Bytes glyphAfterGlyphsMovie(int32_t glyphs) {
    Bytes font = defineFont(1, {glyphEmpty(), glyphEmpty(), squareGlyph()});
    Writer w = textHeader(2, 0);
    w.u8(0x88).u16(1).u16(100).u8(0);  // font 1, height 100, no glyphs of its own
    for (int32_t done = 0; done < glyphs;) {
        const int32_t n = std::min<int32_t>(127, glyphs - done);
        w.u8(static_cast<uint32_t>(n));  // glyph-only record
        for (int32_t i = 0; i < n; i++, done++) w.bits(static_cast<uint32_t>(done % 2), 2);
        w.align();
    }
    drawOneGlyph(w, 2, 2);
    return oneFrameMovie({font, tag(TagDefineText, w)}, 2);
}

Bytes sharedOutlineMovie(int32_t glyphs, int32_t drawn) {
    Writer font;
    font.u16(1);
    for (int32_t i = 0; i < glyphs; i++) font.u16(static_cast<uint32_t>(glyphs * 2));
    font.bytes(squareGlyph());
    const int bits = unsignedBitsFor({static_cast<uint32_t>(drawn)});
    Writer w = textHeader(bits, 0);
    drawOneGlyph(w, static_cast<uint32_t>(drawn), bits);
    return oneFrameMovie({tag(TagDefineFont, font), tag(TagDefineText, w)}, 2);
}

uint32_t bitmapColumn(int column) {
    const uint32_t colours[4] = {0xC00000, 0x00C000, 0x0000C0, 0x808000};
    return colours[column & 3];
}

Bytes bitmapAtItsSizeMovie() {
    Bytes argb;
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 4; x++) {
            const uint32_t c = bitmapColumn(x);
            argb.insert(argb.end(), {255, uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
        }
    Writer bitmap;
    bitmap.u16(1).u8(5).u16(4).u16(2).bytes(deflateBytes(argb));  // format 5, 4 x 2
    Writer w;
    w.u16(2).rect(0, 80, 0, 40);
    w.u8(1);                                       // one fill style:
    w.u8(0x41).u16(1).matrix(20, 0, 0, 20, 0, 0);  // clipped bitmap 1, one pixel a pixel
    w.u8(0);                                       // no line styles
    w.bits(1, 4).bits(0, 4);                       // fill index bits 1, line index bits 0
    w.bits(0, 1).bits(0x03, 5).bits(1, 5).sbits(0, 1).sbits(0, 1).bits(1, 1);  // (0, 0), fill 1
    const int32_t edges[4][2] = {{80, 0}, {0, 40}, {-80, 0}, {0, -40}};
    for (const auto &e : edges)
        w.bits(1, 1).bits(1, 1).bits(16 - 2, 4).bits(1, 1).sbits(e[0], 16).sbits(e[1], 16);
    w.bits(0, 6);
    return oneFrameMovie({tag(TagDefineBitsLossless, bitmap), tag(TagDefineShape, w)}, 2);
}

Bytes stageCoveredMovie() {
    Writer button;
    button.u16(3);
    button.u8(0x01 | 0x08).u16(1).u16(1).matrixIdentity();  // up and hit area: the red cover
    button.u8(0x02).u16(2).u16(1).matrixIdentity();         // over: the green one
    button.u8(0);                                           // end of records
    button.u8(0);                                           // no actions
    return oneFrameMovie(
        {defineRectShape(1, -100, -100, 300, 300, 255, 0, 0),
         defineRectShape(2, -100, -100, 300, 300, 0, 255, 0), tag(TagDefineButton, button)},
        3);
}

Bytes denseShapeMovie(int32_t count, DenseRecord kind) {
    Writer w;
    w.u16(1).rect(0, 200, 0, 200);
    w.u8(1).u8(0).rgb(255, 0, 0);  // one solid fill
    w.u8(0);                       // no line styles
    w.bits(0, 4).bits(0, 4);       // index widths 0
    for (int32_t i = 0; i < count; i++) {
        const int32_t sign = i % 2 ? -1 : 1;
        switch (kind) {
            case DenseRecord::StyleChange:
                w.bits(0, 1).bits(0x02, 5);  // fill style 0, of no bits
                break;
            case DenseRecord::StraightEdge:
                w.bits(1, 1).bits(1, 1).bits(0, 4).bits(0, 1).bits(1, 1).sbits(sign, 2);
                break;
            case DenseRecord::CurvedEdge:
                w.bits(1, 1).bits(0, 1).bits(0, 4);
                w.sbits(sign, 2).sbits(sign, 2).sbits(-sign, 2).sbits(-sign, 2);
                break;
            case DenseRecord::MoveTo:
                w.bits(0, 1).bits(0x01, 5).bits(0, 5);  // a move of 0-bit fields
                break;
        }
    }
    w.bits(0, 6);
    return oneFrameMovie({tag(TagDefineShape, w)}, 1);
}

Bytes zeroBitGlyphsMovie(int32_t glyphs) {
    Bytes font = defineFont(1, {squareGlyph()});
    Writer w = textHeader(0, 0);
    w.u8(0x88).u16(1).u16(100).u8(0);
    for (int32_t done = 0; done < glyphs; done += 127)
        w.u8(static_cast<uint32_t>(std::min<int32_t>(127, glyphs - done)));
    w.u8(0);
    return oneFrameMovie({font, tag(TagDefineText, w)}, 2);
}

Bytes offsetsIntoOneOutlineMovie(int32_t glyphs) {
    Writer font;
    font.u16(1);
    for (int32_t i = 0; i < glyphs; i++) font.u16(static_cast<uint32_t>(glyphs * 2 + i));
    font.bits(1, 4).bits(0, 4);
    for (int32_t i = 0; i < glyphs; i++)
        font.bits(1, 1).bits(1, 1).bits(0, 4).bits(0, 1).bits(1, 1).sbits(i % 2 ? -1 : 1, 2);
    font.bits(0, 6);
    Writer w = textHeader(1, 0);
    drawOneGlyph(w, 0, 1);
    return oneFrameMovie({tag(TagDefineFont, font), tag(TagDefineText, w)}, 2);
}

}  // namespace swftest
