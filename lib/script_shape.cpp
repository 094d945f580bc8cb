// Readers of the shape definition tags and of the style arrays and shape records that shapes and
// font glyphs share.
#include <cstdio>

#include "bitmap.h"
#include "movielimits.h"
#include "script.h"
#include "shape.h"

namespace {

// Smallest encodings, used to bound a count read from the file by the bytes the tag still holds.
// A gradient fill without entries is a type byte, a one-byte matrix and its entry count, smaller
// than any solid or bitmap fill at every level; a line style is a width and a colour.
constexpr uint32_t kMinFillStyleBytes = 3;
uint32_t minLineStyleBytes(bool withAlpha) {
    return withAlpha ? 6 : 5;
}

void readColor(ScriptParser &parser, Color &color, bool withAlpha) {
    color.red = static_cast<int32_t>(parser.readU8());
    color.green = static_cast<int32_t>(parser.readU8());
    color.blue = static_cast<int32_t>(parser.readU8());
    if (withAlpha) color.alpha = static_cast<float>(parser.readU8()) / 255.0f;
}

}  // namespace

void ScriptParser::readDefineShape(int32_t level) {
    int32_t id = static_cast<int32_t>(readU16());
    // The shape is in the dictionary before its body is read, so a bitmap fill naming the shape's
    // own id finds a character that is not a bitmap.
    Shape *shape = static_cast<Shape *>(addCharacter(std::make_unique<Shape>(id, level)));
    shape->setBounds(readRect());
    int32_t count = 0;
    std::unique_ptr<FillStyle[]> fills = readFillStyles(level, count);
    shape->setFillStyles(std::move(fills), count);
    std::unique_ptr<LineStyle[]> lines = readLineStyles(level, count);
    shape->setLineStyles(std::move(lines), count);
    alignBits();
    fillBits = static_cast<int32_t>(readBits(4));
    lineBits = static_cast<int32_t>(readBits(4));
    readShapeRecords(shape, level);
    shape->buildPaths();
}

void ScriptParser::readDefineMorphShape() {
    uint32_t id = readU16();
    std::printf("tagDefineMorphShape \ttagid %-5u\n", id);
}

std::unique_ptr<FillStyle[]> ScriptParser::readFillStyles(int32_t level, int32_t &count) {
    const bool withAlpha = level >= 3;
    uint32_t n = readU8();
    if (n == 0xFF) n = readU16();
    // A count the tag cannot hold is damage; allocating only what could fit keeps a tiny tag
    // from asking for thousands of styles, and the table ends where the tag does.
    uint32_t fits = bytesLeftInTag() / kMinFillStyleBytes;
    if (n > fits) n = fits;
    count = 0;
    if (n == 0) return nullptr;
    auto styles = std::make_unique<FillStyle[]>(n);
    for (uint32_t i = 0; i < n && !atTagEnd(); i++) {
        count = static_cast<int32_t>(i + 1);
        FillStyle &style = styles[i];
        uint32_t t = readU8();
        if (t & 0x10) {
            style.type = static_cast<uint8_t>(t & 0x12);
            style.matrix = readMatrix();
            uint32_t entries = readU8();
            // The gradient has eight places; further entries are read and dropped so that the
            // styles after this one start at the right byte.
            style.gradient.gradientCount = static_cast<int32_t>(entries > 8 ? 8 : entries);
            for (uint32_t e = 0; e < entries; e++) {
                uint8_t ratio = static_cast<uint8_t>(readU8());
                Color color;
                readColor(*this, color, withAlpha);
                if (e < 8) {
                    style.gradient.ratio[e] = ratio;
                    style.gradient.color[e] = color;
                }
            }
        } else if (t & 0x40) {
            style.type = static_cast<uint8_t>(t & 0x41);
            int32_t bitmapId = static_cast<int32_t>(readU16());
            Character *c = getCharacter(bitmapId);
            style.bitmap = c && c->getType() == CharBitmap ? static_cast<Bitmap *>(c) : nullptr;
            style.bitmapImage.reset();
            style.matrix = readMatrix();
        } else {
            style.type = SolidFill;
            readColor(*this, style.color, withAlpha);
        }
    }
    return styles;
}

std::unique_ptr<LineStyle[]> ScriptParser::readLineStyles(int32_t level, int32_t &count) {
    const bool withAlpha = level >= 3;
    uint32_t n = readU8();
    if (n == 0xFF) n = readU16();
    uint32_t fits = bytesLeftInTag() / minLineStyleBytes(withAlpha);
    if (n > fits) n = fits;
    count = 0;
    if (n == 0) return nullptr;
    auto styles = std::make_unique<LineStyle[]>(n);
    for (uint32_t i = 0; i < n && !atTagEnd(); i++) {
        count = static_cast<int32_t>(i + 1);
        styles[i].width = static_cast<int32_t>(readU16());
        readColor(*this, styles[i].color, withAlpha);
    }
    return styles;
}

bool ScriptParser::readShapeRecord(int32_t level, int32_t &penX, int32_t &penY, ShapeRecord &out) {
    ShapeRecord *record = &out;
    uint32_t isEdge = readBits(1);
    if (!isEdge) {
        uint32_t flags = readBits(5);
        if (flags == 0) return false;
        record->type = StyleChange;
        record->flags = static_cast<uint8_t>(flags);
        if (flags & StateMoveTo) {
            int32_t nbits = static_cast<int32_t>(readBits(5));
            record->moveX = readSignedBits(nbits);
            record->moveY = readSignedBits(nbits);
            penX = record->moveX;
            penY = record->moveY;
        }
        if (flags & StateFillStyle0) record->fillStyle0 = static_cast<uint16_t>(readBits(fillBits));
        if (flags & StateFillStyle1) record->fillStyle1 = static_cast<uint16_t>(readBits(fillBits));
        if (flags & StateLineStyle) record->lineStyle = static_cast<uint16_t>(readBits(lineBits));
        if (flags & StateNewStyles) {
            int32_t count = 0;
            record->newFillStyles = readFillStyles(level, count);
            record->newFillStyleCount = count;
            record->newLineStyles = readLineStyles(level, count);
            record->newLineStyleCount = count;
            alignBits();
            fillBits = static_cast<int32_t>(readBits(4));
            lineBits = static_cast<int32_t>(readBits(4));
        }
        return true;
    }
    uint32_t straight = readBits(1);
    int32_t nbits = static_cast<int32_t>(readBits(4)) + 2;
    if (straight) {
        record->type = StraightEdge;
        if (readBits(1)) {
            record->deltaX = readSignedBits(nbits);
            record->deltaY = readSignedBits(nbits);
        } else if (readBits(1)) {
            record->deltaX = 0;
            record->deltaY = readSignedBits(nbits);
        } else {
            record->deltaX = readSignedBits(nbits);
            record->deltaY = 0;
        }
        penX = wrapAdd(penX, record->deltaX);
        penY = wrapAdd(penY, record->deltaY);
    } else {
        record->type = CurvedEdge;
        record->controlX = readSignedBits(nbits);
        record->controlY = readSignedBits(nbits);
        record->anchorX = readSignedBits(nbits);
        record->anchorY = readSignedBits(nbits);
        penX = wrapAdd(penX, wrapAdd(record->controlX, record->anchorX));
        penY = wrapAdd(penY, wrapAdd(record->controlY, record->anchorY));
    }
    return true;
}

void ScriptParser::readShapeRecords(Shape *shape, int32_t level) {
    int32_t penX = 0;
    int32_t penY = 0;
    // Every record takes at least six bits of the tag, so the tag bounds the loop and the memory
    // the records take; a long shape is as valid as a short one.
    while (!atTagEnd() && !isOverrun()) {
        ShapeRecord record;
        if (!readShapeRecord(level, penX, penY, record)) break;
        shape->addRecord(std::move(record));
    }
}
