// Font: the glyph outlines of one embedded font, with its name, flags and character codes.
#ifndef SWF_FONT_H
#define SWF_FONT_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "character.h"

class Shape;
class ShapeStore;

// One outline of a font read from the movie: its records stay in the movie's bytes (see
// ShapeStore) until the glyph is first asked for.
struct GlyphOutline {
    uint32_t start = 0;      // the byte of its index widths
    uint32_t count = 0;      // records before its end record
    Shape *shape = nullptr;  // made on first use, held by the store
};

// Glyph outlines are Shapes on a 1000-unit square, filled with the device's foreground colour.
// A font is never drawn by itself; texts draw its glyphs.
class Font : public Character {
  public:
    explicit Font(int32_t id);
    ~Font() override;

    // The glyph count is the size of the array. Glyphs may share one outline: the font tags let
    // several glyphs name the same records.
    void setGlyphs(std::vector<std::shared_ptr<Shape>> shapes);
    void setGlyphs(std::vector<std::unique_ptr<Shape>> shapes);
    // Glyphs whose outlines the store reads from the movie's bytes (reads past end give zeros):
    // glyph i draws outlines[outlineOf[i]]; outline 0 is the empty outline every glyph without
    // records shares. An outline given a shape already keeps it.
    void setOutlines(ShapeStore *store, uint32_t end, std::vector<GlyphOutline> outlines,
                     std::vector<uint32_t> outlineOf);
    void setName(std::string fontName) { name = std::move(fontName); }
    void setFlags(unsigned char fontFlags) { flags = fontFlags; }
    // One code per glyph index; entries beyond the glyph count are never read and missing ones
    // read as 0.
    void setCodeTable(std::vector<int32_t> codes) { codeTable = std::move(codes); }

    int32_t getGlyphCount() const { return glyphCount; }
    // Null for an index outside 0..glyphCount-1.
    Shape *getGlyph(int32_t index) const;
    // 0 without a code table or for an index outside the table.
    int32_t getCodeOf(int32_t index) const;
    const char *getName() const { return name.c_str(); }
    unsigned char getFlags() const { return flags; }
    bool hasCodeTable() const { return !codeTable.empty(); }

  private:
    std::vector<std::shared_ptr<Shape>> glyphs;
    ShapeStore *store = nullptr;
    uint32_t outlineEnd = 0;
    // Made on first use, so a glyph never drawn costs no shape.
    mutable std::vector<GlyphOutline> outlines;
    std::vector<uint32_t> outlineOf;
    int32_t glyphCount = 0;
    std::string name = "Unknown";
    unsigned char flags = 0;
    std::vector<int32_t> codeTable;
};

#endif
