/*
 * Stores a text's glyph runs and draws them through the shapes of their fonts. Font inheritance
 * and character codes are settled once, as records are added, so records must arrive in file
 * order. Drawing and hit-map painting share one walk over the records, in which the pen carries on
 * from run to run until a style record moves it, and a work budget can end the walk early.
 */
#include "text.h"

#include "font.h"
#include "graphic.h"
#include "moviebudget.h"
#include "shape.h"

Text::Text(int32_t id) : Character(CharText, id) {}

Text::~Text() = default;

void Text::addTextRecord(std::unique_ptr<TextRecord> record) {
    if (!record) return;
    if (record->flags & TextHasFont) {
        // A null font is remembered too: later records without a font then inherit null, not an
        // earlier record's font.
        haveInheritedFont = true;
        inheritedFont = record->font;
        inheritedHeight = record->fontHeight;
    } else if (haveInheritedFont) {
        record->font = inheritedFont;
        record->fontHeight = inheritedHeight;
    }
    const auto drawn = static_cast<int32_t>(record->glyphs.size());
    // The count is only ever raised, so a file count larger than the stored run survives.
    if (record->glyphCount < drawn) record->glyphCount = drawn;
    for (Glyph &glyph : record->glyphs)
        glyph.code = record->font ? record->font->getCodeOf(glyph.index) : 0;
    records.push_back(std::move(record));
}

int32_t Text::execute(GraphicSurface *device, Matrix *matrix, Cxform *cxform) {
    drawText(device, matrix, cxform, 0, 0);
    return 0;
}

void Text::drawHitArea(GraphicSurface *device, Matrix *matrix, unsigned char slot) {
    drawText(device, matrix, nullptr, 1, slot);
}

int32_t Text::drawText(GraphicSurface *device, Matrix *matrix, Cxform *cxform,
                       unsigned char hitMode, unsigned char slot) {
    if (!device) return 0;
    const Matrix base = matrix ? *matrix * textMatrix : textMatrix;
    int32_t penX = 0;
    int32_t penY = 0;
    int64_t work = 0;  // outline records drawn so far
    const int64_t maxWork = device->getBudget().textDrawRecords();
    for (const std::unique_ptr<TextRecord> &record : records) {
        if (record->flags & TextStyleRecord) {
            if (record->flags & TextHasXOffset) penX = record->xOffset;
            if (record->flags & TextHasYOffset) penY = record->yOffset;
            // A hit map is painted with a slot, so colours are left alone there. A record without
            // a colour keeps the foreground colour already set.
            if ((record->flags & TextHasColor) && !hitMode)
                device->setForegroundColor(cxform ? cxform->getColor(record->color)
                                                  : record->color);
        }
        // Outlines are defined on a 1000-unit square.
        const float scale = static_cast<float>(record->fontHeight / 1000.0);
        // A height of 240 twips gives scale 0.24, which takes the 1000-unit square to 240 twips.
        // The pen becomes the translation, applied before the text matrix and then the caller's.
        for (const Glyph &glyph : record->glyphs) {
            // A record left without a font, or a glyph index the font does not have, draws
            // nothing there; the pen still moves on so that the rest of the line stays in place.
            Shape *shape = record->font ? record->font->getGlyph(glyph.index) : nullptr;
            if (shape) {
                // Past the budget the rest of the text is left out.
                work += 1 + static_cast<int64_t>(shape->getRecordCount());
                if (work > maxWork) {
                    device->getBudget().say(MovieBudget::ReachedTextRecords);
                    return 0;
                }
                Matrix place;
                place.a = scale;
                place.d = scale;
                place.tx = penX;
                place.ty = penY;
                Matrix glyphMatrix = base * place;
                if (hitMode)
                    shape->drawHitArea(device, &glyphMatrix, slot);
                else
                    shape->execute(device, &glyphMatrix, cxform);
            }
            penX = wrapAdd(penX, glyph.advance);
        }
    }
    return 0;
}
