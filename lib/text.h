// Text: a static block of glyph runs (TextRecord), each naming a font, a height, a colour and a
// pen position, drawn by running the font's glyph shapes; Glyph: one glyph of a run.
#ifndef SWF_TEXT_H
#define SWF_TEXT_H

#include <cstdint>
#include <memory>
#include <vector>

#include "character.h"
#include "matrix.h"
#include "movielimits.h"

class Font;

struct Glyph {
    int32_t index = 0;    // glyph number in the font
    int32_t advance = 0;  // pen advance in twips after the glyph
    int32_t code = 0;     // character code, from the font's code table
};

enum TextRecordFlags : uint8_t {
    TextHasXOffset = 0x01,
    TextHasYOffset = 0x02,
    TextHasColor = 0x04,
    TextHasFont = 0x08,
    TextStyleRecord = 0x80,
};

struct TextRecord {
    // The glyphs as drawn: the reader keeps a run of one glyph that does not move the pen once.
    std::vector<Glyph> glyphs;
    int32_t glyphCount = 0;  // glyphs the record holds in the file; at least glyphs.size()
    uint8_t flags = 0;       // TextRecordFlags of a style record; 0 for a glyph-only record
    Font *font = nullptr;    // borrowed from the dictionary; may stay null
    int32_t fontHeight = 0;  // twips
    Color color;
    int32_t xOffset = 0;  // pen x in twips
    int32_t yOffset = 0;  // pen y in twips
};

class Text : public Character {
  public:
    explicit Text(int32_t id);
    ~Text() override;

    void setBounds(const Rect &rect) { bounds = rect; }
    const Rect &getBounds() const { return bounds; }
    bool coveredBox(Rect &box) const override {
        box = this->bounds;
        return true;
    }
    void setTextMatrix(const Matrix &matrix) { textMatrix = matrix; }
    const Matrix &getTextMatrix() const { return textMatrix; }

    // Appends the record. A record without a font of its own takes the font and height of the
    // latest record that had one, and every glyph gets its code from the font in force.
    void addTextRecord(std::unique_ptr<TextRecord> record);
    // In file order.
    const std::vector<std::unique_ptr<TextRecord>> &getTextRecords() const { return records; }

    int32_t execute(GraphicSurface *device, Matrix *matrix, Cxform *cxform) override;
    void drawHitArea(GraphicSurface *device, Matrix *matrix, unsigned char slot) override;
    // Draws every glyph (hitMode 0) or paints them into the hit map with slot (hitMode 1).
    int32_t drawText(GraphicSurface *device, Matrix *matrix, Cxform *cxform, unsigned char hitMode,
                     unsigned char slot);

  private:
    Rect bounds;
    Matrix textMatrix;
    // A vector rather than a linked chain: appending stays constant time and destroying a text
    // of very many records needs no deep recursion.
    std::vector<std::unique_ptr<TextRecord>> records;
    // Font and height of the latest record added with its own font, inherited by the records
    // after it that have none.
    bool haveInheritedFont = false;
    Font *inheritedFont = nullptr;
    int32_t inheritedHeight = 0;
};

#endif
