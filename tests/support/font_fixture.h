// Font and text fixtures for tests: glyph outlines as shape records, the font tags (DefineFont,
// DefineFontInfo, DefineFont2) and the text tags (DefineText, DefineText2), built field by field
// with the SWF writer.
#ifndef SWF_TESTS_FONT_FIXTURE_H
#define SWF_TESTS_FONT_FIXTURE_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pngio.h"
#include "script.h"
#include "swfwriter.h"

namespace swftest {

// One glyph outline: the fill and line index widths (1 and 0), a move to (x0, y0) with fill
// style 1 on the right-hand side, four straight edges around the rectangle, the end record.
// Byte-aligned, as a glyph table entry is.
Bytes glyphRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
// A glyph outline of closed paths filled with style 1, built from pen moves, straight edges and
// quadratic curves in absolute glyph units.
class GlyphBuilder {
  public:
    GlyphBuilder();
    GlyphBuilder &moveTo(int32_t x, int32_t y);
    GlyphBuilder &lineTo(int32_t x, int32_t y);
    GlyphBuilder &curveTo(int32_t cx, int32_t cy, int32_t x, int32_t y);
    // The records with the end record, byte-aligned.
    Bytes bytes();

  private:
    Writer w;
    int32_t penX = 0;
    int32_t penY = 0;
};

// A glyph with no records: the index widths and the end record only.
Bytes glyphEmpty();

// DefineFont: id, the 16-bit offset table (the first offset is the table's size), the outlines.
Bytes defineFont(uint16_t id, const std::vector<Bytes> &glyphs);
// DefineFontInfo: font id, name with its length byte, flags, one code per glyph (16-bit when
// flags has 0x01).
Bytes defineFontInfo(uint16_t id, const std::string &name, uint8_t flags,
                     const std::vector<uint32_t> &codes);
// DefineFont2 without layout: id, flags, the reserved byte, name, glyph count, offsets (32-bit
// when flags has 0x08) with the code table offset after them, the outlines, then the codes
// (16-bit when flags has 0x04).
Bytes defineFont2(uint16_t id, uint8_t flags, const std::string &name,
                  const std::vector<Bytes> &glyphs, const std::vector<uint32_t> &codes);

struct GlyphEntry {
    uint32_t index;
    int32_t advance;
};

// One text record. flags 0 writes a glyph-only record (its first byte is the glyph count);
// otherwise flags is the style byte (0x80 set) and selects the fields written.
struct TextRecordFields {
    uint8_t flags = 0;
    uint16_t fontId = 0;
    uint8_t r = 0, g = 0, b = 0, a = 255;
    int16_t x = 0;
    int16_t y = 0;
    uint16_t height = 0;
    std::vector<GlyphEntry> glyphs;
};

// The body of a text record, continuing w: the record's bytes, then its glyph bit fields.
void textRecord(Writer &w, const TextRecordFields &record, int glyphBits, int advanceBits,
                bool withAlpha);

struct TextFields {
    uint16_t id = 1;
    int32_t xmin = 0, xmax = 2000, ymin = 0, ymax = 2000;
    double scale = 1;  // text matrix scale
    int32_t tx = 0, ty = 0;
    int glyphBits = 8;
    int advanceBits = 16;
    std::vector<TextRecordFields> records;
    bool endRecord = true;  // the final zero byte
};

// DefineText (level 1, code 11) or DefineText2 (level 2, code 33).
Bytes defineText(const TextFields &text, int level = 1);

// Reads a movie of the given tags (an End is appended); the parser keeps what it read, and the
// buffer when it accepted the header.
std::unique_ptr<ScriptParser> parseTags(std::vector<Bytes> tags);

// Plays a movie through the engine interface on a 32-bit memory-screen window of the movie's
// own size in pixels for the given number of ticks, and returns what the window shows (an empty
// image when the movie or the window cannot be made).
RgbImage renderFontMovie(const Bytes &file, int ticks = 1);

}  // namespace swftest

#endif
