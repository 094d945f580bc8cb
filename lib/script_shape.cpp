// Placeholder: replaced by the shape definition readers.
#include "script.h"
#include "shape.h"

void ScriptParser::readDefineShape(int32_t) {}
void ScriptParser::readDefineMorphShape() {}
std::unique_ptr<FillStyle[]> ScriptParser::readFillStyles(int32_t, int32_t &count) {
    count = 0;
    return nullptr;
}
std::unique_ptr<LineStyle[]> ScriptParser::readLineStyles(int32_t, int32_t &count) {
    count = 0;
    return nullptr;
}
std::unique_ptr<ShapeRecord> ScriptParser::readShapeRecord(int32_t, int32_t &, int32_t &) {
    return nullptr;
}
void ScriptParser::readShapeRecords(Shape *, int32_t) {}
