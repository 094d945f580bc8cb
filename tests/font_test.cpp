// Font model and the DefineFont, DefineFontInfo and DefineFont2 readers.
#include "font.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <set>
#include <vector>

#include "font_fixture.h"
#include "script.h"
#include "shape.h"
#include "swfwriter.h"

using namespace swftest;

namespace {

Font *fontOf(const ScriptParser &parser, int32_t id) {
    Character *c = parser.getCharacter(id);
    if (!c || c->getType() != CharFont) return nullptr;
    return static_cast<Font *>(c);
}

size_t recordsOf(const Font &font, int32_t glyph) {
    Shape *shape = font.getGlyph(glyph);
    return shape ? shape->getRecords().size() : 0;
}

// A style change and four edges.
constexpr size_t kRectRecords = 5;

}  // namespace

TEST(FontModel, NewFontHasNoGlyphsNoCodesAndTheUnknownName) {
    Font font(9);
    EXPECT_EQ(font.getType(), CharFont);
    EXPECT_EQ(font.getId(), 9);
    EXPECT_EQ(font.getGlyphCount(), 0);
    EXPECT_EQ(font.getGlyph(0), nullptr);
    EXPECT_EQ(font.getCodeOf(0), 0);
    EXPECT_STREQ(font.getName(), "Unknown");
    EXPECT_EQ(font.getFlags(), 0);
}

TEST(FontModel, LookupsStopAtTheGlyphCount) {
    Font font(1);
    std::vector<std::unique_ptr<Shape>> glyphs;
    for (int i = 0; i < 3; i++) glyphs.push_back(std::make_unique<Shape>(0, 1));
    Shape *second = glyphs[1].get();
    font.setGlyphs(std::move(glyphs));
    EXPECT_EQ(font.getGlyphCount(), 3);
    EXPECT_EQ(font.getGlyph(1), second);
    EXPECT_EQ(font.getGlyph(3), nullptr);
    EXPECT_EQ(font.getGlyph(-1), nullptr);
    // Without a code table every code is 0.
    for (int i = 0; i < 4; i++) EXPECT_EQ(font.getCodeOf(i), 0);

    font.setCodeTable({65, 66, 67});
    EXPECT_EQ(font.getCodeOf(0), 65);
    EXPECT_EQ(font.getCodeOf(2), 67);
    EXPECT_EQ(font.getCodeOf(3), 0);
    EXPECT_EQ(font.getCodeOf(-1), 0);

    // A table shorter than the glyphs reads 0 past its end.
    font.setCodeTable({70});
    EXPECT_EQ(font.getCodeOf(1), 0);
}

TEST(DefineFont, FirstOffsetGivesTheGlyphCount) {
    // Offsets 6, 6 + n, 6 + 2n: three glyphs, the table itself 6 bytes.
    auto parser = parseTags(
        {defineFont(4, {glyphRect(0, -1000, 500, 0), glyphEmpty(), glyphRect(0, 0, 10, 10)})});
    Font *font = fontOf(*parser, 4);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->getGlyphCount(), 3);
    EXPECT_EQ(recordsOf(*font, 0), kRectRecords);
    EXPECT_EQ(recordsOf(*font, 1), 0u);
    EXPECT_EQ(recordsOf(*font, 2), kRectRecords);
    Shape *glyph = font->getGlyph(0);
    EXPECT_EQ(glyph->getId(), 0);
    EXPECT_EQ(glyph->getDefineLevel(), 1);
    // The outline's move and its first edge, as stored.
    const auto &records = glyph->getRecords();
    EXPECT_EQ(records[0].type, StyleChange);
    EXPECT_EQ(records[0].moveY, -1000);
    EXPECT_EQ(records[0].fillStyle1, 1u);
    EXPECT_EQ(records[1].type, StraightEdge);
    EXPECT_EQ(records[1].deltaX, 500);
    // Glyphs are not in the dictionary.
    EXPECT_EQ(parser->characterCount(), 1u);
}

TEST(DefineFont, SmallOrMissingOffsetTablesGiveNoGlyphs) {
    struct Case {
        const char *what;
        Bytes body;
    } cases[] = {
        {"id only", {0x04, 0x00}},
        {"first offset 0", {0x04, 0x00, 0x00, 0x00}},
        {"first offset 1", {0x04, 0x00, 0x01, 0x00, 0x10}},
        {"one byte of offset", {0x04, 0x00, 0x02}},
        // Offset 8 says four glyphs, but the tag holds only two offsets.
        {"table beyond the tag", {0x04, 0x00, 0x08, 0x00, 0x04, 0x00}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto parser =
            parseTags({tag(TagDefineFont, c.body), defineRectShape(5, 0, 0, 20, 20, 1, 2, 3)});
        Font *font = fontOf(*parser, 4);
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(font->getGlyphCount(), 0);
        EXPECT_NE(parser->getCharacter(5), nullptr);  // the next tag is read as usual
    }
}

TEST(DefineFont, GlyphOffsetsMayShareAnOutlineAndIgnoreTheNextOffset) {
    Writer w;
    w.u16(4);         // font id
    w.u16(6).u16(6);  // glyphs 0 and 1 both start right after the table
    Bytes outline = glyphRect(0, 0, 100, 100);
    w.u16(6 + static_cast<uint32_t>(outline.size()));  // glyph 2 after it
    w.bytes(outline).bytes(glyphRect(0, 0, 1, 1));
    auto parser = parseTags({tag(TagDefineFont, w)});
    Font *font = fontOf(*parser, 4);
    ASSERT_NE(font, nullptr);
    ASSERT_EQ(font->getGlyphCount(), 3);
    for (int i = 0; i < 3; i++) EXPECT_EQ(recordsOf(*font, i), kRectRecords);
    EXPECT_EQ(font->getGlyph(1)->getRecords()[1].deltaX, 100);
    EXPECT_EQ(font->getGlyph(2)->getRecords()[1].deltaX, 1);
}

TEST(DefineFont, OffsetsOutsideTheTagLeaveTheGlyphEmpty) {
    // Glyph 1 points exactly at the tag's end, glyph 2 far beyond it. The tag after the font is
    // a shape whose bytes would read as records if anything were read past the font.
    Writer w;
    w.u16(4);  // font id
    w.u16(6);  // glyph 0: after the table
    Bytes outline = glyphRect(0, 0, 100, 100);
    w.u16(6 + static_cast<uint32_t>(outline.size()));  // glyph 1: the tag's end
    w.u16(0xFFF0);                                     // glyph 2: far outside
    w.bytes(outline);
    auto parser = parseTags({tag(TagDefineFont, w), defineRectShape(5, 0, 0, 20, 20, 1, 2, 3)});
    Font *font = fontOf(*parser, 4);
    ASSERT_NE(font, nullptr);
    ASSERT_EQ(font->getGlyphCount(), 3);
    EXPECT_EQ(recordsOf(*font, 0), kRectRecords);
    EXPECT_EQ(recordsOf(*font, 1), 0u);
    EXPECT_EQ(recordsOf(*font, 2), 0u);
    EXPECT_NE(parser->getCharacter(5), nullptr);
}

TEST(DefineFont, OutlineWithoutEndRecordStopsAtTheTagEnd) {
    // The outline's last edge is the last thing in the tag: no end record, and the next tag
    // (a shape) must not be taken for more edges.
    Writer w;
    w.u16(4).u16(2);             // font id, one glyph
    w.bits(1, 4).bits(0, 4);     // fillBits 1, lineBits 0
    w.bits(0, 1).bits(0x01, 5);  // style change: move to
    w.bits(2, 5).sbits(1, 2).sbits(1, 2);
    w.bits(1, 1).bits(1, 1).bits(0, 4).bits(0, 1).bits(0, 1).sbits(1, 2);  // horizontal edge
    w.align();
    auto parser = parseTags({tag(TagDefineFont, w), defineRectShape(5, 0, 0, 20, 20, 1, 2, 3)});
    Font *font = fontOf(*parser, 4);
    ASSERT_NE(font, nullptr);
    ASSERT_EQ(font->getGlyphCount(), 1);
    EXPECT_EQ(recordsOf(*font, 0), 2u);
    EXPECT_NE(parser->getCharacter(5), nullptr);
}

TEST(DefineFont, GlyphsNamingOneOutlineShareItReadOnce) {
    // 20000 glyphs all pointing at one outline of 4000 edges: reading it for each glyph would make
    // 80 million records. The outline is read once and every glyph draws it.
    const uint32_t glyphs = 20000;
    Writer outline;
    outline.bits(1, 4).bits(0, 4);
    for (int i = 0; i < 4000; i++)
        outline.bits(1, 1).bits(1, 1).bits(0, 4).bits(0, 1).bits(0, 1).sbits(1, 2);
    outline.bits(0, 6);
    Writer w;
    w.u16(4);
    for (uint32_t i = 0; i < glyphs; i++) w.u16(glyphs * 2);
    w.bytes(outline.data());
    auto parser = parseTags({tag(TagDefineFont, w)});
    Font *font = fontOf(*parser, 4);
    ASSERT_NE(font, nullptr);
    ASSERT_EQ(font->getGlyphCount(), static_cast<int32_t>(glyphs));
    EXPECT_EQ(recordsOf(*font, 0), 4000u);
    for (uint32_t i = 1; i < glyphs; i++) ASSERT_EQ(font->getGlyph(i), font->getGlyph(0)) << i;
}

TEST(DefineFont, OffsetsIntoTheMiddleOfAnOutlineAreHeldToABudget) {
    // 5000 glyphs, each starting one byte further into one outline of 4000 edges: every one is a
    // different offset, and reading each to the outline's end would make some 8 million records.
    // Together the reads stay proportional to the tag's size.
    const uint32_t glyphs = 5000;
    Writer outline;
    outline.bits(1, 4).bits(0, 4);
    for (int i = 0; i < 4000; i++)
        outline.bits(1, 1).bits(1, 1).bits(0, 4).bits(0, 1).bits(0, 1).sbits(1, 2);
    outline.bits(0, 6);
    Writer w;
    w.u16(4);
    for (uint32_t i = 0; i < glyphs; i++) w.u16(glyphs * 2 + i);
    w.bytes(outline.data());
    auto parser = parseTags({tag(TagDefineFont, w)});
    Font *font = fontOf(*parser, 4);
    ASSERT_NE(font, nullptr);
    ASSERT_EQ(font->getGlyphCount(), static_cast<int32_t>(glyphs));
    EXPECT_EQ(recordsOf(*font, 0), 4000u);
    std::set<const Shape *> outlines;
    size_t total = 0;
    for (uint32_t i = 0; i < glyphs; i++)
        if (outlines.insert(font->getGlyph(static_cast<int32_t>(i))).second)
            total += recordsOf(*font, static_cast<int32_t>(i));
    EXPECT_LT(total, 4 * w.size());
}

TEST(DefineFontInfo, SetsNameFlagsAndCodesOfAnEarlierFont) {
    struct Case {
        uint8_t flags;
        std::vector<uint32_t> codes;
    } cases[] = {
        {0x00, {'a', 'b', 0xFF}},        // one byte per code
        {0x01, {0x41, 0x3042, 0xFFFF}},  // wide codes
        {0x06, {'x', 'y', 'z'}},         // other flag bits: still narrow
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.flags);
        auto parser = parseTags({defineFont(4, {glyphEmpty(), glyphEmpty(), glyphEmpty()}),
                                 defineFontInfo(4, "Serif", c.flags, c.codes)});
        Font *font = fontOf(*parser, 4);
        ASSERT_NE(font, nullptr);
        EXPECT_STREQ(font->getName(), "Serif");
        EXPECT_EQ(font->getFlags(), c.flags);
        for (int i = 0; i < 3; i++) EXPECT_EQ(font->getCodeOf(i), static_cast<int32_t>(c.codes[i]));
    }
}

TEST(DefineFontInfo, IgnoredForAnIdThatNamesNoFont) {
    auto parser =
        parseTags({defineRectShape(4, 0, 0, 20, 20, 1, 2, 3), defineFontInfo(4, "Serif", 0, {'a'}),
                   defineFontInfo(9, "Sans", 0, {}), defineFont(7, {glyphEmpty()})});
    EXPECT_EQ(parser->getCharacter(4)->getType(), CharShape);
    EXPECT_EQ(parser->getCharacter(9), nullptr);
    ASSERT_NE(fontOf(*parser, 7), nullptr);  // the movie goes on
}

TEST(DefineFontInfo, CodeTableThatDoesNotFitIsNotRead) {
    // Three glyphs, but only two wide codes present: the name and flags are taken, the codes
    // not.
    Writer w;
    w.u16(4).u8(1).u8('S').u8(0x01).u16(0x100).u16(0x101);
    auto parser = parseTags(
        {defineFont(4, {glyphEmpty(), glyphEmpty(), glyphEmpty()}), tag(TagDefineFontInfo, w)});
    Font *font = fontOf(*parser, 4);
    ASSERT_NE(font, nullptr);
    EXPECT_STREQ(font->getName(), "S");
    EXPECT_EQ(font->getFlags(), 0x01);
    EXPECT_FALSE(font->hasCodeTable());
    EXPECT_EQ(font->getCodeOf(0), 0);
}

TEST(DefineFontInfo, NameLongerThanTheTagTakesOnlyTheTagsBytes) {
    Writer w;
    w.u16(4).u8(200).u8('A').u8('b');  // name length 200, two bytes present
    auto parser = parseTags({defineFont(4, {glyphEmpty()}), tag(TagDefineFontInfo, w),
                             defineRectShape(5, 0, 0, 20, 20, 1, 2, 3)});
    Font *font = fontOf(*parser, 4);
    ASSERT_NE(font, nullptr);
    EXPECT_STREQ(font->getName(), "Ab");
    EXPECT_FALSE(font->hasCodeTable());
    EXPECT_NE(parser->getCharacter(5), nullptr);
}

TEST(DefineFont2, OffsetAndCodeWidthsFollowTheFlags) {
    struct Case {
        uint8_t flags;
        std::vector<uint32_t> codes;
    } cases[] = {
        {0x00, {'A', 'B'}},        // 16-bit offsets, 8-bit codes
        {0x04, {0x4E00, 0x4E01}},  // wide codes
        {0x08, {'C', 'D'}},        // wide offsets
        {0x0C, {0x3042, 0xFFFE}},  // both
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.flags);
        auto parser =
            parseTags({defineFont2(6, c.flags, "Mono",
                                   {glyphRect(0, -800, 600, 0), glyphRect(0, 0, 30, 40)}, c.codes),
                       defineRectShape(5, 0, 0, 20, 20, 1, 2, 3)});
        Font *font = fontOf(*parser, 6);
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(font->getFlags(), c.flags);
        EXPECT_STREQ(font->getName(), "Mono");
        ASSERT_EQ(font->getGlyphCount(), 2);
        EXPECT_EQ(recordsOf(*font, 0), kRectRecords);
        EXPECT_EQ(recordsOf(*font, 1), kRectRecords);
        EXPECT_EQ(font->getGlyph(1)->getRecords()[2].deltaY, 40);
        EXPECT_EQ(font->getCodeOf(0), static_cast<int32_t>(c.codes[0]));
        EXPECT_EQ(font->getCodeOf(1), static_cast<int32_t>(c.codes[1]));
        EXPECT_NE(parser->getCharacter(5), nullptr);
    }
}

TEST(DefineFont2, TheSecondFlagsByteIsDropped) {
    Writer w;
    w.u16(6).u8(0x00).u8(0x0C);  // id, flags 0, language byte with the wide bits' values
    w.u8(0).u16(1);              // empty name, one glyph
    w.u16(4).u16(4 + 1);         // offset, code table offset
    w.bytes(glyphEmpty()).u8('Q');
    auto parser = parseTags({tag(TagDefineFont2, w)});
    Font *font = fontOf(*parser, 6);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->getFlags(), 0);
    EXPECT_STREQ(font->getName(), "");
    ASSERT_EQ(font->getGlyphCount(), 1);
    EXPECT_EQ(font->getCodeOf(0), 'Q');
}

TEST(DefineFont2, ZeroGlyphsReadsTheNameAndStops) {
    auto parser = parseTags({defineFont2(6, 0x00, "Empty", {}, {})});
    Font *font = fontOf(*parser, 6);
    ASSERT_NE(font, nullptr);
    EXPECT_STREQ(font->getName(), "Empty");
    EXPECT_EQ(font->getGlyphCount(), 0);
    EXPECT_FALSE(font->hasCodeTable());
}

TEST(DefineFont2, CountsTheTagCannotHoldReadNothing) {
    // 1000 glyphs declared, room for two offsets only.
    Writer w;
    w.u16(6).u8(0x08).u8(0).u8(0);
    w.u16(1000).u32(8).u32(8);
    auto parser = parseTags({tag(TagDefineFont2, w), defineRectShape(5, 0, 0, 20, 20, 1, 2, 3)});
    Font *font = fontOf(*parser, 6);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->getGlyphCount(), 0);
    EXPECT_EQ(font->getFlags(), 0x08);
    EXPECT_NE(parser->getCharacter(5), nullptr);
}

TEST(DefineFont2, WideOffsetsBeyondTheTagAndAMissingCodeTable) {
    // Glyph 1's 32-bit offset points 4 GB away; the code table is cut off after one code.
    Writer w;
    w.u16(6).u8(0x0C).u8(0).u8(0);  // id, wide offsets and codes, reserved, empty name
    w.u16(2);                       // two glyphs
    Bytes outline = glyphRect(0, 0, 5, 5);
    w.u32(12).u32(0xFFFFFFF0u).u32(12 + static_cast<uint32_t>(outline.size()));
    w.bytes(outline).u16('a');  // one wide code of two
    auto parser = parseTags({tag(TagDefineFont2, w)});
    Font *font = fontOf(*parser, 6);
    ASSERT_NE(font, nullptr);
    ASSERT_EQ(font->getGlyphCount(), 2);
    EXPECT_EQ(recordsOf(*font, 0), kRectRecords);
    EXPECT_EQ(recordsOf(*font, 1), 0u);
    EXPECT_FALSE(font->hasCodeTable());
}
