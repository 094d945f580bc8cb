// Readers of the shape definition tags and of the style arrays and shape records that shapes and
// font glyphs share.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "bitmap.h"
#include "message.h"
#include "morph.h"
#include "movielimits.h"
#include "script.h"
#include "shape.h"

namespace {

// Smallest encodings, used to bound a count read from the file by the bytes the tag still holds.
// A gradient fill without entries is a type byte, a one-byte matrix and its entry count, smaller
// than any solid or bitmap fill at every level; a line style is a width and a colour.
constexpr uint32_t kMinFillStyleBytes = 3;
// A morph fill pair: a solid one, a type byte and two colours with alpha; a line pair: two widths
// and two colours.
constexpr uint32_t kMinMorphFillBytes = 9;
constexpr uint32_t kMorphLineBytes = 12;
uint32_t minLineStyleBytes(bool withAlpha) {
    return withAlpha ? 6 : 5;
}

void readColor(ScriptParser &parser, Color &color, bool withAlpha) {
    color.red = static_cast<int32_t>(parser.readU8());
    color.green = static_cast<int32_t>(parser.readU8());
    color.blue = static_cast<int32_t>(parser.readU8());
    if (withAlpha) color.alpha = static_cast<float>(parser.readU8()) / 255.0f;
}

// The parser's byte reader, copied into a local while one shape record is read so that its cursor
// stays in registers between fields instead of going through the parser (which the record's
// stores may alias). Written back on store() and when it goes, unless discarded.
class LocalReader : public ByteReader {
  public:
    explicit LocalReader(ScriptParser &parser) : parser(parser) {
        buffer = parser.in.buffer;
        bufferLength = parser.in.bufferLength;
        load();
    }
    ~LocalReader() {
        if (!discarded) store();
    }
    // The parser's reader stays as it was when this one goes.
    void discard() { discarded = true; }
    LocalReader(const LocalReader &) = delete;
    LocalReader &operator=(const LocalReader &) = delete;

    // Field by field: the cursor is all that moves, and a copy of the whole reader would load
    // across the parser's own narrower stores.
    void store() {
        parser.in.position = position;
        parser.in.bitCount = bitCount;
        parser.in.bitBuffer = bitBuffer;
        parser.in.overrun = overrun;
    }
    void load() {
        position = parser.in.position;
        bitCount = parser.in.bitCount;
        bitBuffer = parser.in.bitBuffer;
        overrun = parser.in.overrun;
    }

  private:
    ScriptParser &parser;
    bool discarded = false;
};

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
    const uint32_t atRecords = in.position;
    fillBits = static_cast<int32_t>(readBits(4));
    lineBits = static_cast<int32_t>(readBits(4));
    // The records stay in the movie's bytes: here they are only counted, and the cursor moved
    // past them as reading them would move it. A shape with new styles in its records is read
    // at once, since its style tables name characters as the dictionary holds them now.
    ShapeRecordCount counted;
    {
        LocalReader local(*this);
        counted = countShapeRecords(local, fillBits, lineBits, tagEnd);
        if (counted.newStyles) local.discard();
    }
    if (counted.newStyles) {
        readShapeRecords(shape, level);
        return;
    }
    if (counted.records > 0)
        shape->setRecordSource(&shapeStore(), {atRecords, in.bufferLength, counted.records});
}

void ScriptParser::readDefineMorphShape() {
    uint32_t id = readU16();
    message::send(message::Info, "tagDefineMorphShape \ttagid %-5u", id);
    auto *morph = static_cast<MorphShape *>(
        addCharacter(std::make_unique<MorphShape>(static_cast<int32_t>(id))));
    const Rect startBounds = readRect();
    const Rect endBounds = readRect();
    morph->setBounds(startBounds, endBounds);
    // Where the end edges start, counted from the end of this field.
    const uint32_t offset = readU32();
    const uint32_t endEdgesAt = in.position + offset;
    // Style pairs; every colour has alpha.
    uint32_t n = readU8();
    if (n == 0xFF) n = readU16();
    n = std::min(n, bytesLeftInTag() / kMinMorphFillBytes);
    auto startFills = n ? std::make_unique<FillStyle[]>(n) : nullptr;
    auto endFills = n ? std::make_unique<FillStyle[]>(n) : nullptr;
    uint32_t fills = 0;
    for (; fills < n && !atTagEnd(); fills++) {
        FillStyle &a = startFills[fills];
        FillStyle &b = endFills[fills];
        const uint32_t t = readU8();
        if (t & 0x10) {
            a.type = b.type = static_cast<uint8_t>(t & 0x12);
            a.matrix = readMatrix();
            b.matrix = readMatrix();
            const uint32_t entries = readU8();
            a.gradient.gradientCount = b.gradient.gradientCount =
                static_cast<int32_t>(entries > 8 ? 8 : entries);
            for (uint32_t e = 0; e < entries && !atTagEnd(); e++) {
                Color ca, cb;
                const uint8_t ra = static_cast<uint8_t>(readU8());
                readColor(*this, ca, true);
                const uint8_t rb = static_cast<uint8_t>(readU8());
                readColor(*this, cb, true);
                if (e < 8) {
                    a.gradient.ratio[e] = ra, a.gradient.color[e] = ca;
                    b.gradient.ratio[e] = rb, b.gradient.color[e] = cb;
                }
            }
        } else if (t & 0x40) {
            a.type = b.type = static_cast<uint8_t>(t & 0x41);
            Character *c = getCharacter(static_cast<int32_t>(readU16()));
            a.bitmap = b.bitmap =
                c && c->getType() == CharBitmap ? static_cast<Bitmap *>(c) : nullptr;
            a.matrix = readMatrix();
            b.matrix = readMatrix();
        } else {
            a.type = b.type = SolidFill;
            readColor(*this, a.color, true);
            readColor(*this, b.color, true);
        }
    }
    morph->setFillStyles(std::move(startFills), std::move(endFills), static_cast<int32_t>(fills));
    n = readU8();
    if (n == 0xFF) n = readU16();
    n = std::min(n, bytesLeftInTag() / kMorphLineBytes);
    auto startLines = n ? std::make_unique<LineStyle[]>(n) : nullptr;
    auto endLines = n ? std::make_unique<LineStyle[]>(n) : nullptr;
    uint32_t lines = 0;
    for (; lines < n && !atTagEnd(); lines++) {
        startLines[lines].width = static_cast<int32_t>(readU16());
        endLines[lines].width = static_cast<int32_t>(readU16());
        readColor(*this, startLines[lines].color, true);
        readColor(*this, endLines[lines].color, true);
    }
    morph->setLineStyles(std::move(startLines), std::move(endLines), static_cast<int32_t>(lines));
    // The two edge lists; tables inside them (which a morph shape may not have) are dropped.
    auto readEdges = [&](std::vector<ShapeRecord> &out) {
        alignBits();
        fillBits = static_cast<int32_t>(readBits(4));
        lineBits = static_cast<int32_t>(readBits(4));
        while (!atTagEnd() && !isOverrun()) {
            ShapeRecord record;
            if (!readShapeRecord(3, record)) break;
            record.newStyles.reset();
            out.push_back(std::move(record));
        }
    };
    readEdges(morph->startRecords());
    if (offset != 0 && endEdgesAt >= in.position && endEdgesAt < tagEnd) {
        alignBits();
        in.position = endEdgesAt;
        readEdges(morph->endRecords());
    }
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

namespace {

// The fields of one record after its first six bits are known not to be the end record, read
// from in (a local reader, whose cursor stays in registers). A style-change record with new
// styles leaves its tables unread: the caller reads them.
[[gnu::always_inline]] inline ShapeRecordKind readRecordFields(ByteReader &in, int32_t fillBits,
                                                               int32_t lineBits,
                                                               ShapeRecord *record) {
    uint32_t isEdge = in.readBits(1);
    if (!isEdge) {
        uint32_t flags = in.readBits(5);
        if (flags == 0) return EndOfShape;
        record->type = StyleChange;
        record->flags = static_cast<uint8_t>(flags);
        if (flags & StateMoveTo) {
            int32_t nbits = static_cast<int32_t>(in.readBits(5));
            record->moveX = in.readSignedBits(nbits);
            record->moveY = in.readSignedBits(nbits);
        }
        if (flags & StateFillStyle0)
            record->fillStyle0 = static_cast<uint16_t>(in.readBits(fillBits));
        if (flags & StateFillStyle1)
            record->fillStyle1 = static_cast<uint16_t>(in.readBits(fillBits));
        if (flags & StateLineStyle)
            record->lineStyle = static_cast<uint16_t>(in.readBits(lineBits));
        return flags & StateNewStyles ? WithNewStyles : PlainRecord;
    }
    uint32_t straight = in.readBits(1);
    int32_t nbits = static_cast<int32_t>(in.readBits(4)) + 2;
    if (straight) {
        record->type = StraightEdge;
        if (in.readBits(1)) {
            record->deltaX = in.readSignedBits(nbits);
            record->deltaY = in.readSignedBits(nbits);
        } else if (in.readBits(1)) {
            record->deltaX = 0;
            record->deltaY = in.readSignedBits(nbits);
        } else {
            record->deltaX = in.readSignedBits(nbits);
            record->deltaY = 0;
        }
    } else {
        record->type = CurvedEdge;
        record->controlX = in.readSignedBits(nbits);
        record->controlY = in.readSignedBits(nbits);
        record->anchorX = in.readSignedBits(nbits);
        record->anchorY = in.readSignedBits(nbits);
    }
    return PlainRecord;
}

// The length in bits of an edge record from its first seven bits (edge, straight, the width
// field, and for a straight edge its general-line bit).
constexpr auto kEdgeBits = [] {
    std::array<uint8_t, 64> bits{};
    for (uint32_t low = 0; low < 64; low++) {
        const uint32_t n = ((low >> 1) & 0x0F) + 2;
        if (!(low & 0x20))
            bits[low] = static_cast<uint8_t>(6 + 4 * n);  // curve: control and anchor deltas
        else if (low & 1)
            bits[low] = static_cast<uint8_t>(7 + 2 * n);  // general line
        else
            bits[low] = static_cast<uint8_t>(8 + n);  // vertical or horizontal line
    }
    return bits;
}();

// Near the end of the bytes a record is read field by field, so that a field cut by the end
// reads as the reader reads it.
[[gnu::noinline]] ShapeRecordKind skipRecordNearEnd(ByteReader &in, int32_t fillBits,
                                                    int32_t lineBits) {
    ShapeRecord unused;
    return readRecordFields(in, fillBits, lineBits, &unused);
}

}  // namespace

// A record is at most 118 bits (a style change with a move of two 31-bit fields and three
// 15-bit indices), so with 16 bytes ahead none of its fields can reach the end: its length in
// bits follows from its first bits, and the cursor (here a bit number) moves past it as the field
// reads would move it. Near the end the record is read field by field instead.
ShapeRecordCount ScriptParser::countShapeRecords(ByteReader &in, int32_t fillBits, int32_t lineBits,
                                                 uint32_t stopAt, int64_t *budget) {
    ShapeRecordCount result;
    // After an overrun the held bits are no bits of the bytes; nothing more is read anyway.
    if (in.overrun) return result;
    const uint32_t fill = static_cast<uint32_t>(fillBits);
    const uint32_t line = static_cast<uint32_t>(lineBits);
    const unsigned char *bytes = in.buffer;
    // Records starting at a byte before fastEnd are skipped from their first bits.
    const uint32_t fastEnd = in.bufferLength >= 16 ? in.bufferLength - 15 : 0;
    uint64_t bit = uint64_t{in.position} * 8 - static_cast<uint32_t>(in.bitCount);
    // The budget is kept here while counting: the byte reads could alias it.
    int64_t units = budget ? *budget : 0;
    for (;;) {
        // The byte cursor as the reader keeps it: the byte after the last one read from.
        const uint32_t position = static_cast<uint32_t>((bit + 7) >> 3);
        if (position >= stopAt || (budget && units <= 0)) break;
        ShapeRecordKind kind = PlainRecord;
        uint32_t after;
        if (position < fastEnd) {
            uint64_t word;
            std::memcpy(&word, bytes + (bit >> 3), sizeof word);
            word = __builtin_bswap64(word) << (bit & 7);
            // The first seven bits give an edge's length; a style change's follows from its
            // flags, its move's field width and the index widths. Both are worked out and one
            // taken, so that a mix of record kinds costs no mispredicted branch.
            const uint32_t head = static_cast<uint32_t>(word >> 57);
            const uint32_t flags = (head >> 1) & 0x1F;
            const uint32_t moveBits = (flags & StateMoveTo) * (5 + 2 * ((word >> 53) & 0x1F));
            const uint32_t styleBits = 6 + moveBits + ((flags >> 1) & 1) * fill +
                                       ((flags >> 2) & 1) * fill + ((flags >> 3) & 1) * line;
            const bool isEdge = head & 0x40;
            bit += isEdge ? kEdgeBits[head & 0x3F] : styleBits;
            if (!isEdge && (flags == 0 || (flags & StateNewStyles))) [[unlikely]] {
                if (flags == 0) {
                    kind = EndOfShape;
                } else {
                    // The caller reads such a shape record by record; where this one ends does
                    // not matter.
                    result.newStyles = true;
                    break;
                }
            }
            after = static_cast<uint32_t>((bit + 7) >> 3);
        } else {
            ByteReader near = in;
            near.position = position;
            near.bitCount = static_cast<int32_t>(uint64_t{position} * 8 - bit);
            near.bitBuffer =
                near.bitCount ? bytes[position - 1] & (0xFFu >> (8 - near.bitCount)) : 0;
            kind = skipRecordNearEnd(near, fillBits, lineBits);
            if (kind == WithNewStyles) {
                result.newStyles = true;
                break;
            }
            if (near.overrun) {
                // A read past the end leaves zeros held, not the last byte's bits: the cursor is
                // the near reader's as it stands, and nothing more is read.
                units -= 1 + static_cast<int64_t>(near.position - position);
                if (budget) *budget = units;
                if (kind != EndOfShape) result.records++;
                in.position = near.position;
                in.bitCount = near.bitCount;
                in.bitBuffer = near.bitBuffer;
                in.overrun = true;
                return result;
            }
            after = near.position;
            bit = uint64_t{near.position} * 8 - static_cast<uint32_t>(near.bitCount);
        }
        units -= 1 + static_cast<int64_t>(after - position);
        if (kind == EndOfShape) break;
        result.records++;
    }
    const uint32_t position = static_cast<uint32_t>((bit + 7) >> 3);
    in.bitCount = static_cast<int32_t>(uint64_t{position} * 8 - bit);
    in.bitBuffer = in.bitCount ? bytes[position - 1] & (0xFFu >> (8 - in.bitCount)) : 0;
    in.position = position;
    if (budget) *budget = units;
    return result;
}

void ScriptParser::readRecordsAt(const unsigned char *bytes, const RecordSpan &span,
                                 std::vector<ShapeRecord> &out) {
    ByteReader in;
    in.buffer = const_cast<unsigned char *>(bytes);
    in.bufferLength = span.end;
    in.position = span.start;
    const int32_t fillBits = static_cast<int32_t>(in.readBits(4));
    const int32_t lineBits = static_cast<int32_t>(in.readBits(4));
    out.reserve(out.size() + span.count);
    for (uint32_t i = 0; i < span.count; i++)
        readRecordFields(in, fillBits, lineBits, &out.emplace_back());
}

bool ScriptParser::readShapeRecord(int32_t level, ShapeRecord &out) {
    LocalReader local(*this);
    const ShapeRecordKind kind = readRecordFields(local, fillBits, lineBits, &out);
    if (kind == EndOfShape) return false;
    if (kind == WithNewStyles) {
        local.store();
        auto styles = std::make_unique<NewStyles>();
        styles->fills = readFillStyles(level, styles->fillCount);
        styles->lines = readLineStyles(level, styles->lineCount);
        out.newStyles = std::move(styles);
        alignBits();
        local.load();
        fillBits = static_cast<int32_t>(local.readBits(4));
        lineBits = static_cast<int32_t>(local.readBits(4));
    }
    return true;
}

void ScriptParser::readShapeRecords(Shape *shape, int32_t level) {
    // Every record takes at least six bits of the tag, so the tag bounds the loop and the memory
    // the records take; a long shape is as valid as a short one.
    std::vector<ShapeRecord> &read = shapeRecords;
    while (!atTagEnd() && !isOverrun()) {
        ShapeRecord &record = read.emplace_back();
        if (!readShapeRecord(level, record)) {
            read.pop_back();
            break;
        }
    }
    shape->takeRecords(read);
}
