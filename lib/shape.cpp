// Placeholder: replaced by shape rendering.
#include "shape.h"

Shape::Shape(int32_t id, int32_t level) : Character(CharShape, id), defineLevel(level) {}
Shape::~Shape() = default;
void Shape::setFillStyles(std::unique_ptr<FillStyle[]> styles, int32_t count) {
    fillStyles = std::move(styles);
    fillStyleCount = count;
}
void Shape::setLineStyles(std::unique_ptr<LineStyle[]> styles, int32_t count) {
    lineStyles = std::move(styles);
    lineStyleCount = count;
}
void Shape::addRecord(std::unique_ptr<ShapeRecord> record) { records.push_back(std::move(record)); }
void Shape::buildPaths() {}
int32_t Shape::execute(GraphicSurface *, Matrix *, Cxform *) { return 0; }
void Shape::drawHitArea(GraphicSurface *, Matrix *, unsigned char) {}
void Shape::render(GraphicSurface *, Matrix *, Cxform *, int32_t, uint8_t) {}
