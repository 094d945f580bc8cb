/*
 * Builds font and text tags byte by byte and runs them through the parser or the player. Outlines
 * come either from glyphRect or from a GlyphBuilder, and their bytes are then packed into a font
 * tag, whose offsets are worked out from the outline sizes. Text tags refer to those glyphs by
 * index, so glyph order in the font matters. The finished tags go to parseTags for inspection,
 * while renderFontMovie takes a whole movie file and returns pixels.
 */
#include "font_fixture.h"

#include <cstdlib>

#include "flash.h"
#include "flashwindow.h"
#include "memscreen.h"

namespace swftest {

namespace {

// Writes one edge relative to the current pen. The width field holds n - 2, so n is raised to at
// least 2 to keep it from going negative; a width of 11 is stored as 9.
void straightEdge(Writer &w, int32_t dx, int32_t dy) {
    int n = signedBitsFor({dx, dy});
    if (n < 2) n = 2;
    w.bits(1, 1).bits(1, 1).bits(static_cast<uint32_t>(n - 2), 4);  // edge, straight, nbits - 2
    if (dx != 0 && dy != 0) {
        w.bits(1, 1).sbits(dx, n).sbits(dy, n);  // general line
    } else if (dy == 0) {
        // A zero-length edge (0, 0) also lands here, because dy is tested first.
        w.bits(0, 1).bits(0, 1).sbits(dx, n);  // horizontal
    } else {
        w.bits(0, 1).bits(1, 1).sbits(dy, n);  // vertical
    }
}

}  // namespace

Bytes glyphRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    Writer w;
    w.bits(1, 4).bits(0, 4);  // fillBits 1, lineBits 0
    int n = signedBitsFor({x0, y0});
    // Style change: flags fill style 1 (0x04) and move to (0x01).
    w.bits(0, 1).bits(0x05, 5);
    w.bits(static_cast<uint32_t>(n), 5).sbits(x0, n).sbits(y0, n);
    w.bits(1, 1);  // fill style 1
    straightEdge(w, x1 - x0, 0);
    straightEdge(w, 0, y1 - y0);
    straightEdge(w, x0 - x1, 0);
    straightEdge(w, 0, y0 - y1);
    w.bits(0, 6);  // end of shape
    return w.data();
}

GlyphBuilder::GlyphBuilder() {
    w.bits(1, 4).bits(0, 4);
}  // fillBits 1, lineBits 0

GlyphBuilder &GlyphBuilder::moveTo(int32_t x, int32_t y) {
    int n = signedBitsFor({x, y});
    // Style change: fill style 1 (0x04) and move to (0x01), fill index 1.
    w.bits(0, 1).bits(0x05, 5).bits(static_cast<uint32_t>(n), 5).sbits(x, n).sbits(y, n);
    // The index takes one bit because the constructor declared fillBits 1; the two widths must
    // change together.
    w.bits(1, 1);
    penX = x;
    penY = y;
    return *this;
}

GlyphBuilder &GlyphBuilder::lineTo(int32_t x, int32_t y) {
    straightEdge(w, x - penX, y - penY);
    penX = x;
    penY = y;
    return *this;
}

GlyphBuilder &GlyphBuilder::curveTo(int32_t cx, int32_t cy, int32_t x, int32_t y) {
    // The control point is relative to the pen, the end point to the control point. From pen (0,
    // 0), control (50, 0) and end (100, 50) give 50, 0, 50, 50.
    int32_t v[4] = {cx - penX, cy - penY, x - cx, y - cy};
    int n = signedBitsFor({v[0], v[1], v[2], v[3]});
    if (n < 2) n = 2;
    w.bits(1, 1).bits(0, 1).bits(static_cast<uint32_t>(n - 2), 4);  // edge, curved, nbits - 2
    for (int32_t d : v) w.sbits(d, n);
    penX = x;
    penY = y;
    return *this;
}

Bytes GlyphBuilder::bytes() {
    // The end record goes into a copy, so the builder can still be extended or asked for its bytes
    // again.
    Writer out = w;
    out.bits(0, 6);  // end of shape
    return out.data();
}

Bytes glyphEmpty() {
    Writer w;
    w.bits(1, 4).bits(0, 4);  // fillBits 1, lineBits 0
    w.bits(0, 6);             // end of shape
    return w.data();
}

Bytes defineFont(uint16_t id, const std::vector<Bytes> &glyphs) {
    Writer w;
    w.u16(id);
    // Offsets count from the start of the table. With three glyphs the table takes 6 bytes, so the
    // first offset is 6; if that outline has 10 bytes, the second is 16. All must fit in 16 bits.
    uint32_t offset = static_cast<uint32_t>(glyphs.size() * 2);
    for (const Bytes &g : glyphs) {
        w.u16(offset);
        offset += static_cast<uint32_t>(g.size());
    }
    for (const Bytes &g : glyphs) w.bytes(g);
    return tag(TagDefineFont, w);
}

Bytes defineFontInfo(uint16_t id, const std::string &name, uint8_t flags,
                     const std::vector<uint32_t> &codes) {
    Writer w;
    w.u16(id).u8(static_cast<uint32_t>(name.size()));
    for (char c : name) w.u8(static_cast<uint8_t>(c));
    w.u8(flags);
    // No count is written for the codes, so the caller must pass one per glyph, in glyph order.
    for (uint32_t c : codes) (flags & 0x01) ? w.u16(c) : w.u8(c);
    return tag(TagDefineFontInfo, w);
}

Bytes defineFont2(uint16_t id, uint8_t flags, const std::string &name,
                  const std::vector<Bytes> &glyphs, const std::vector<uint32_t> &codes) {
    Writer w;
    w.u16(id).u8(flags).u8(0);  // flags, reserved
    w.u8(static_cast<uint32_t>(name.size()));
    for (char c : name) w.u8(static_cast<uint8_t>(c));
    w.u16(static_cast<uint32_t>(glyphs.size()));
    const bool wide = (flags & 0x08) != 0;
    const uint32_t entry = wide ? 4 : 2;
    // The table holds one offset per glyph and the code table offset.
    uint32_t offset = static_cast<uint32_t>((glyphs.size() + 1) * entry);
    auto put = [&](uint32_t v) { wide ? w.u32(v) : w.u16(v); };
    for (const Bytes &g : glyphs) {
        put(offset);
        offset += static_cast<uint32_t>(g.size());
    }
    // After the loop the offset has passed every outline, which is exactly where the codes begin.
    put(offset);  // code table offset
    for (const Bytes &g : glyphs) w.bytes(g);
    for (uint32_t c : codes) (flags & 0x04) ? w.u16(c) : w.u8(c);
    return tag(TagDefineFont2, w);
}

void textRecord(Writer &w, const TextRecordFields &rec, int glyphBits, int advanceBits,
                bool withAlpha) {
    if (rec.flags == 0) {
        // The count must stay from 1 to 127: zero would read as the end record, and 0x80 marks a
        // style record.
        w.u8(static_cast<uint32_t>(rec.glyphs.size()));  // glyph-only record: the count
    } else {
        w.u8(rec.flags);
        if (rec.flags & 0x08) w.u16(rec.fontId);
        if (rec.flags & 0x04) {
            w.rgb(rec.r, rec.g, rec.b);
            if (withAlpha) w.u8(rec.a);
        }
        if (rec.flags & 0x01) w.u16(static_cast<uint16_t>(rec.x));
        if (rec.flags & 0x02) w.u16(static_cast<uint16_t>(rec.y));
        // Height shares flag 0x08 with the font id but is written after the colour and offsets.
        if (rec.flags & 0x08) w.u16(rec.height);
        w.u8(static_cast<uint32_t>(rec.glyphs.size()));
    }
    for (const GlyphEntry &g : rec.glyphs) w.bits(g.index, glyphBits).sbits(g.advance, advanceBits);
    w.align();
}

Bytes defineText(const TextFields &text, int level) {
    // One switch picks both the alpha byte and the tag code, so the two cannot disagree.
    const bool withAlpha = level >= 2;
    Writer w;
    w.u16(text.id).rect(text.xmin, text.xmax, text.ymin, text.ymax);
    w.matrix(text.scale, 0, 0, text.scale, text.tx, text.ty);
    w.u8(static_cast<uint32_t>(text.glyphBits)).u8(static_cast<uint32_t>(text.advanceBits));
    for (const TextRecordFields &rec : text.records)
        textRecord(w, rec, text.glyphBits, text.advanceBits, withAlpha);
    if (text.endRecord) w.u8(0);
    return tag(withAlpha ? 33 : 11, w);
}

RgbImage renderFontMovie(const Bytes &file, int ticks) {
    RgbImage image;
    unsigned char *buffer = mallocCopy(file);
    FlashHandle movie = FlashCreate(buffer, static_cast<uint32_t>(file.size()));
    if (!movie) {
        // The buffer is freed here only when no movie was created.
        std::free(buffer);
        return image;
    }
    MovieInfo info{};
    FlashQueryInfo(movie, &info);
    MemScreenConfigure(32, 0);
    HWND window = MemScreenCreateWindow(info.width / 20, info.height / 20);
    if (window) {
        FlashAttachWindow(movie, window);
        FlashEnableBlit(movie);
        uint32_t wakeUp = 0;
        for (int i = 0; i < ticks; i++) FlashRun(movie, RUN_ADVANCE, nullptr, &wakeUp);
        image.width = info.width / 20;
        image.height = info.height / 20;
        image.rgb.assign(static_cast<size_t>(image.width) * image.height * 3, 0);
        // A failed read discards the zero-filled image, so the caller gets an empty one rather
        // than a black one.
        if (!MemScreenReadRGB(window, image.rgb.data())) image = RgbImage{};
    }
    FlashDestroy(movie);
    if (window) MemScreenDestroyWindow(window);
    return image;
}

std::unique_ptr<ScriptParser> parseTags(std::vector<Bytes> tags) {
    tags.push_back(end());
    Bytes file = movie(MovieHeader{}, tags);
    auto parser = std::make_unique<ScriptParser>();
    unsigned char *buffer = mallocCopy(file);
    // The parser is returned even when the movie is rejected, so a non-null result does not prove
    // success.
    if (!parser->parseMovie(buffer, static_cast<uint32_t>(file.size()))) std::free(buffer);
    return parser;
}

}  // namespace swftest
