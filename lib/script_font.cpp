// Readers of DefineFont, DefineFontInfo, DefineFont2, DefineText and DefineText2.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "font.h"
#include "script.h"
#include "shape.h"
#include "text.h"

namespace {

Font *findFont(const ScriptParser &parser, uint32_t id) {
    Character *c = parser.getCharacter(static_cast<int32_t>(id));
    if (!c || c->getType() != CharFont) return nullptr;
    return static_cast<Font *>(c);
}

// A length-prefixed name: a count byte, then that many bytes. Only bytes inside the tag are
// taken; the position moves past the whole field either way.
std::string readFontName(ScriptParser &parser) {
    uint32_t n = parser.readU8();
    uint32_t present = n < parser.bytesLeftInTag() ? n : parser.bytesLeftInTag();
    std::string name;
    if (present > 0)
        name.assign(reinterpret_cast<const char *>(parser.in.buffer + parser.in.position), present);
    parser.in.position += n;
    // Names end at their first zero byte, as the zero-terminated copy the font hands out does.
    size_t zero = name.find('\0');
    if (zero != std::string::npos) name.resize(zero);
    return name;
}

// count codes of width bytes each, or nothing when they do not fit in the tag.
std::vector<int32_t> readCodeTable(ScriptParser &parser, int32_t count, bool wide) {
    std::vector<int32_t> codes;
    uint64_t need = static_cast<uint64_t>(count) * (wide ? 2 : 1);
    if (count <= 0 || need > parser.bytesLeftInTag()) return codes;
    codes.resize(static_cast<size_t>(count));
    for (int32_t &code : codes)
        code = static_cast<int32_t>(wide ? parser.readU16() : parser.readU8());
    return codes;
}

// Each glyph is read from its own offset (relative to tableStart) up to its end record or the
// tag's end; an offset outside the tag leaves its glyph without records. Glyphs that name the
// same offset share one outline, read once, and every glyph left without records shares one empty
// outline. Offsets may still point into the middle of another outline, so the reads of all
// outlines together are held to a budget proportional to the tag's size that fonts whose
// outlines do not overlap never reach; outlines past it stay empty.
//
// The records stay in the movie's bytes: here they are only counted, with the cursor moved as
// reading them would move it, and read when the glyph is first drawn. An outline with new styles
// in its records is read now, since its style tables name characters as the dictionary holds
// them now.
void readGlyphOutlines(ScriptParser &parser, Font *font, uint32_t tableStart,
                       const std::vector<uint32_t> &offsets) {
    int64_t budget = parser.budget.glyphReadUnits(parser.tagLength);
    ShapeStore &store = parser.shapeStore();
    std::vector<GlyphOutline> outlines(1);  // 0: the empty outline
    outlines.reserve(offsets.size() + 1);
    std::vector<uint32_t> outlineOf;
    outlineOf.reserve(offsets.size());
    // The distinct offsets in order, each with where its read ended (the code table of
    // DefineFont2 follows the last glyph's outline, whether or not that outline was read for an
    // earlier glyph) and its outline. Offsets usually rise from glyph to glyph, so each is then
    // its own entry.
    bool rising = true;
    for (size_t g = 1; g < offsets.size() && rising; g++) rising = offsets[g] > offsets[g - 1];
    std::vector<uint32_t> distinct;
    if (!rising) {
        distinct = offsets;
        std::sort(distinct.begin(), distinct.end());
        distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    }
    struct Read {
        uint32_t outline = 0;
        uint32_t end = 0;
        bool done = false;
    };
    std::vector<Read> reads(rising ? offsets.size() : distinct.size());
    for (size_t g = 0; g < offsets.size(); g++) {
        const uint32_t offset = offsets[g];
        uint64_t start = static_cast<uint64_t>(tableStart) + offset;
        if (start >= parser.tagEnd) {
            outlineOf.push_back(0);
            continue;
        }
        Read &read = rising ? reads[g]
                            : reads[static_cast<size_t>(
                                  std::lower_bound(distinct.begin(), distinct.end(), offset) -
                                  distinct.begin())];
        if (read.done) {
            parser.in.position = read.end;
            outlineOf.push_back(read.outline);
            continue;
        }
        read.done = true;
        parser.in.position = static_cast<uint32_t>(start);
        parser.alignBits();
        const int64_t budgetBefore = budget;
        // Counted through a reader of its own, set up and handed back field by field: a copy of
        // the whole reader would load across the parser's narrower stores to it.
        ByteReader in;
        in.buffer = parser.in.buffer;
        in.bufferLength = parser.in.bufferLength;
        in.position = parser.in.position;
        const int32_t fillBits = static_cast<int32_t>(in.readBits(4));
        const int32_t lineBits = static_cast<int32_t>(in.readBits(4));
        const ShapeRecordCount counted =
            ScriptParser::countShapeRecords(in, fillBits, lineBits, parser.tagEnd, &budget);
        if (budget <= 0) parser.budget.say(MovieBudget::ReachedGlyphReads);
        const uint32_t count = counted.records;
        const bool newStyles = counted.newStyles;
        if (newStyles) {
            // Read as a whole from its start, charged as it reads.
            budget = budgetBefore;
            parser.fillBits = static_cast<int32_t>(parser.readBits(4));
            parser.lineBits = static_cast<int32_t>(parser.readBits(4));
            std::vector<ShapeRecord> &records = parser.shapeRecords;
            while (!parser.atTagEnd()) {
                if (budget <= 0) {
                    parser.budget.say(MovieBudget::ReachedGlyphReads);
                    break;
                }
                uint32_t before = parser.in.position;
                ShapeRecord &record = records.emplace_back();
                const bool more = parser.readShapeRecord(1, record);
                budget -= 1 + static_cast<int64_t>(parser.in.position - before);
                if (!more) {
                    records.pop_back();
                    break;
                }
            }
            Shape *glyph = records.empty() ? nullptr : store.newGlyph();
            if (glyph) {
                glyph->takeRecords(records);
                outlines.push_back({static_cast<uint32_t>(start), 0, glyph});
                read.outline = static_cast<uint32_t>(outlines.size() - 1);
            }
            records.clear();
        } else {
            parser.in.position = in.position;
            parser.in.bitCount = in.bitCount;
            parser.in.bitBuffer = in.bitBuffer;
            parser.in.overrun = in.overrun;
            if (count > 0) {
                outlines.push_back({static_cast<uint32_t>(start), count, nullptr});
                read.outline = static_cast<uint32_t>(outlines.size() - 1);
            }
        }
        read.end = parser.in.position;
        outlineOf.push_back(read.outline);
    }
    font->setOutlines(&store, parser.in.bufferLength, std::move(outlines), std::move(outlineOf));
}

}  // namespace

void ScriptParser::readDefineFont() {
    TagReader window(*this, tagEnd, TagReader::OverrunStaysInTag);
    uint32_t id = readU16();
    auto owned = std::make_unique<Font>(static_cast<int32_t>(id));
    Font *font = static_cast<Font *>(addCharacter(std::move(owned)));

    // The first offset also gives the size of the offset table: it points just past it.
    uint32_t tableStart = in.position;
    if (bytesLeftInTag() < 2) return;
    uint32_t first = readU16();
    uint32_t count = first / 2;
    if (count == 0 || static_cast<uint64_t>(count) * 2 > tagEnd - tableStart) return;
    std::vector<uint32_t> offsets(count);
    offsets[0] = first;
    for (uint32_t i = 1; i < count; ++i) offsets[i] = readU16();
    readGlyphOutlines(*this, font, tableStart, offsets);
}

void ScriptParser::readDefineFontInfo() {
    TagReader window(*this, tagEnd, TagReader::OverrunStaysInTag);
    Font *font = findFont(*this, readU16());
    if (!font) return;
    font->setName(readFontName(*this));
    unsigned char flags = static_cast<unsigned char>(readU8());
    font->setFlags(flags);
    // Codes are one per glyph of the earlier DefineFont; bit 0x01 makes them 16-bit.
    font->setCodeTable(readCodeTable(*this, font->getGlyphCount(), (flags & 0x01) != 0));
}

void ScriptParser::readDefineFont2() {
    TagReader window(*this, tagEnd, TagReader::OverrunStaysInTag);
    uint32_t id = readU16();
    auto owned = std::make_unique<Font>(static_cast<int32_t>(id));
    Font *font = static_cast<Font *>(addCharacter(std::move(owned)));

    // The second byte of the flags field (the language code of later versions) is dropped.
    unsigned char flags = static_cast<unsigned char>(readU16() & 0xFF);
    font->setFlags(flags);
    font->setName(readFontName(*this));
    uint32_t count = readU16();
    uint32_t tableStart = in.position;
    const bool wideOffsets = (flags & 0x08) != 0;
    const bool wideCodes = (flags & 0x04) != 0;
    if (count == 0 || static_cast<uint64_t>(count) * (wideOffsets ? 4 : 2) > bytesLeftInTag())
        return;
    std::vector<uint32_t> offsets(count);
    for (uint32_t &offset : offsets) offset = wideOffsets ? readU32() : readU16();
    readGlyphOutlines(*this, font, tableStart, offsets);
    // The code table follows the last outline; the format's code table offset is not used.
    font->setCodeTable(readCodeTable(*this, font->getGlyphCount(), wideCodes));
    // The layout part (ascent, descent, leading, advances, bounds, kerning) is not read.
}

void ScriptParser::readDefineText(int32_t level) {
    TagReader window(*this, tagEnd, TagReader::OverrunStaysInTag);
    const bool withAlpha = level >= 2;
    uint32_t id = readU16();
    auto owned = std::make_unique<Text>(static_cast<int32_t>(id));
    Text *text = static_cast<Text *>(addCharacter(std::move(owned)));
    text->setBounds(readRect());
    text->setTextMatrix(readMatrix());
    glyphBits = static_cast<int32_t>(readU8());
    advanceBits = static_cast<int32_t>(readU8());
    while (!atTagEnd()) {
        std::unique_ptr<TextRecord> record = readTextRecord(withAlpha);
        if (!record) break;
        text->addTextRecord(std::move(record));
    }
}

std::unique_ptr<TextRecord> ScriptParser::readTextRecord(bool withAlpha) {
    uint32_t b = readU8();
    if (b == 0) return nullptr;
    auto record = std::make_unique<TextRecord>();
    uint32_t count = b;
    if (b & TextStyleRecord) {
        record->flags = static_cast<uint8_t>(b);
        if (b & TextHasFont) record->font = findFont(*this, readU16());
        if (b & TextHasColor) {
            record->color.red = static_cast<int32_t>(readU8());
            record->color.green = static_cast<int32_t>(readU8());
            record->color.blue = static_cast<int32_t>(readU8());
            // Stored as a fraction, as every other colour read with alpha.
            if (withAlpha) record->color.alpha = static_cast<float>(readU8()) / 255.0f;
        }
        if (b & TextHasXOffset) record->xOffset = static_cast<int16_t>(readU16());
        if (b & TextHasYOffset) record->yOffset = static_cast<int16_t>(readU16());
        if (b & TextHasFont) record->fontHeight = static_cast<int32_t>(readU16());
        count = readU8();
    }
    record->glyphCount = static_cast<int32_t>(count);
    alignBits();
    // A glyph that repeats the one before it when that one did not move the pen lands on the
    // same place and draws the same pixels: it is kept once, with its own advance. So every glyph
    // kept beyond a record's first took at least a bit of the file, while a record of glyphs of
    // no bits (or read past the tag's end as zeros) holds one glyph, however many it counts.
    std::vector<Glyph> &glyphs = record->glyphs;
    if (glyphBits == 0 && advanceBits == 0) {
        // Fields of no bits read nothing: every glyph is glyph 0 with no advance.
        if (count > 0) glyphs.emplace_back();
        return record;
    }
    glyphs.reserve(count);
    for (uint32_t i = 0; i < count; i++) {
        Glyph glyph;
        glyph.index = static_cast<int32_t>(readBits(glyphBits));
        glyph.advance = readSignedBits(advanceBits);
        if (!glyphs.empty() && glyphs.back().advance == 0 && glyphs.back().index == glyph.index)
            glyphs.back().advance = glyph.advance;
        else
            glyphs.push_back(glyph);
    }
    // shrink_to_fit may do nothing in a build without exceptions; a copy of the exact size does.
    if (glyphs.size() < count) std::vector<Glyph>(glyphs.begin(), glyphs.end()).swap(glyphs);
    return record;
}
