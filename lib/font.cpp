/*
 * Hands out glyph shapes by index from one of two sources: shapes supplied ready-made, or outline
 * records that a store turns into shapes on first request. A null store pointer selects the first
 * source, so each setter clears what the other relies on. Character codes sit in their own table,
 * bounded by its own size.
 */
#include "font.h"

#include "shape.h"

Font::Font(int32_t id) : Character(CharFont, id) {}

Font::~Font() = default;

void Font::setGlyphs(std::vector<std::shared_ptr<Shape>> shapes) {
    store = nullptr;
    outlines.clear();
    outlineOf.clear();
    glyphs = std::move(shapes);
    glyphCount = static_cast<int32_t>(glyphs.size());
}

void Font::setGlyphs(std::vector<std::unique_ptr<Shape>> shapes) {
    std::vector<std::shared_ptr<Shape>> shared;
    shared.reserve(shapes.size());
    for (std::unique_ptr<Shape> &shape : shapes) shared.push_back(std::move(shape));
    setGlyphs(std::move(shared));
}

void Font::setOutlines(ShapeStore *shapeStore, uint32_t end, std::vector<GlyphOutline> list,
                       std::vector<uint32_t> glyphOutlines) {
    glyphs.clear();
    store = shapeStore;
    outlineEnd = end;
    outlines = std::move(list);
    outlineOf = std::move(glyphOutlines);
    glyphCount = static_cast<int32_t>(outlineOf.size());
}

// The shape is cached in the outline, not per glyph: with outlineOf {0, 2, 2}, glyphs 1 and 2
// return the same Shape. When the store gives none, nothing is cached and the next call asks
// again.
Shape *Font::getGlyph(int32_t index) const {
    if (index < 0 || index >= glyphCount) return nullptr;
    if (!store) return glyphs[static_cast<size_t>(index)].get();
    GlyphOutline &outline = outlines[outlineOf[static_cast<size_t>(index)]];
    if (!outline.shape) {
        outline.shape = store->newGlyph();
        if (!outline.shape) return nullptr;
        if (outline.count > 0)
            outline.shape->setRecordSource(store, {outline.start, outlineEnd, outline.count});
        else
            outline.shape->buildPaths();
    }
    return outline.shape;
}

int32_t Font::getCodeOf(int32_t index) const {
    if (index < 0 || index >= glyphCount) return 0;
    if (static_cast<size_t>(index) >= codeTable.size()) return 0;
    return codeTable[static_cast<size_t>(index)];
}
