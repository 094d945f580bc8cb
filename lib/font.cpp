#include "font.h"

#include "shape.h"

Font::Font(int32_t id) : Character(CharFont, id) {}

Font::~Font() = default;

void Font::setGlyphs(std::vector<std::shared_ptr<Shape>> shapes) {
    glyphs = std::move(shapes);
    glyphCount = static_cast<int32_t>(glyphs.size());
}

void Font::setGlyphs(std::vector<std::unique_ptr<Shape>> shapes) {
    std::vector<std::shared_ptr<Shape>> shared;
    shared.reserve(shapes.size());
    for (std::unique_ptr<Shape> &shape : shapes) shared.push_back(std::move(shape));
    setGlyphs(std::move(shared));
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
