#include "font.h"

#include "shape.h"

Font::Font(int32_t id) : Character(CharFont, id) {}

Font::~Font() = default;

void Font::setGlyphs(std::vector<std::unique_ptr<Shape>> shapes) {
    glyphs = std::move(shapes);
    glyphCount = static_cast<int32_t>(glyphs.size());
}

Shape *Font::getGlyph(int32_t index) const {
    if (index < 0 || index >= glyphCount) return nullptr;
    return glyphs[static_cast<size_t>(index)].get();
}

int32_t Font::getCodeOf(int32_t index) const {
    if (index < 0 || index >= glyphCount) return 0;
    if (static_cast<size_t>(index) >= codeTable.size()) return 0;
    return codeTable[static_cast<size_t>(index)];
}
