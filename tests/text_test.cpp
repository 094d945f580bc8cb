// Text layout and drawing: font and height inheritance, the pen, colours, hit mode; and the
// DefineText / DefineText2 reader.
#include "text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "corpus.h"
#include "flash.h"
#include "flashwindow.h"
#include "font.h"
#include "font_fixture.h"
#include "golden.h"
#include "graphic.h"
#include "memscreen.h"
#include "movielimits.h"
#include "script.h"
#include "shape.h"
#include "swfwriter.h"
#include "windowbinding.h"

using namespace swftest;

namespace {

// A glyph that records how it was drawn instead of rasterizing, so layout can be checked
// without pixels.
struct DrawCall {
    int32_t glyph;
    Matrix matrix;
    bool hit;
    unsigned char slot;
    Color foreground;
    bool hasCxform;
};

class RecordingGlyph : public Shape {
  public:
    RecordingGlyph(int32_t number, std::vector<DrawCall> *log)
        : Shape(0, 1), number(number), log(log) {}
    int32_t execute(GraphicSurface *device, Matrix *matrix, Cxform *cxform) override {
        log->push_back(
            {number, *matrix, false, 0, device->getForegroundColor(), cxform != nullptr});
        return 0;
    }
    void drawHitArea(GraphicSurface *device, Matrix *matrix, unsigned char slot) override {
        log->push_back({number, *matrix, true, slot, device->getForegroundColor(), false});
    }

  private:
    int32_t number;
    std::vector<DrawCall> *log;
};

// A font of count recording glyphs; glyph i has code 'A' + i when withCodes.
std::unique_ptr<Font> recordingFont(int32_t id, int32_t count, std::vector<DrawCall> *log,
                                    bool withCodes = true) {
    auto font = std::make_unique<Font>(id);
    std::vector<std::unique_ptr<Shape>> glyphs;
    std::vector<int32_t> codes;
    for (int32_t i = 0; i < count; i++) {
        glyphs.push_back(std::make_unique<RecordingGlyph>(i, log));
        codes.push_back('A' + i);
    }
    font->setGlyphs(std::move(glyphs));
    if (withCodes) font->setCodeTable(codes);
    return font;
}

std::unique_ptr<TextRecord> record(uint8_t flags, Font *font, int32_t height,
                                   std::vector<Glyph> glyphs) {
    auto r = std::make_unique<TextRecord>();
    r->flags = flags;
    r->font = font;
    r->fontHeight = height;
    r->glyphs = std::move(glyphs);
    r->glyphCount = static_cast<int32_t>(r->glyphs.size());
    return r;
}

Color rgb(int32_t r, int32_t g, int32_t b) {
    Color c;
    c.red = r;
    c.green = g;
    c.blue = b;
    return c;
}

class TextDraw : public ::testing::Test {
  protected:
    void SetUp() override {
        window = MemScreenCreateWindow(64, 64);
        device = makeWindowSurface(window);
        font = recordingFont(3, 4, &log);
    }
    void TearDown() override {
        device.reset();
        if (window) MemScreenDestroyWindow(window);
    }
    void draw(Text &text, Matrix m = Matrix()) { text.execute(device.get(), &m, nullptr); }

    HWND window = nullptr;
    std::unique_ptr<GraphicSurface> device;
    std::vector<DrawCall> log;
    std::unique_ptr<Font> font;
};

}  // namespace

TEST_F(TextDraw, HeightScalesTheOutlineFromItsThousandUnitSquare) {
    struct Case {
        int32_t height;
        float scale;
    } cases[] = {{1000, 1.0f}, {500, 0.5f}, {0, 0.0f}, {240, 0.24f}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.height);
        log.clear();
        Text text(1);
        text.addTextRecord(record(0x88, font.get(), c.height, {{1, 300, 0}}));
        draw(text);
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].glyph, 1);
        EXPECT_FLOAT_EQ(log[0].matrix.a, c.scale);
        EXPECT_FLOAT_EQ(log[0].matrix.d, c.scale);
        EXPECT_EQ(log[0].matrix.b, 0.0f);
        EXPECT_EQ(log[0].matrix.c, 0.0f);
    }
}

TEST_F(TextDraw, LaterRecordsInheritFontHeightAndCodes) {
    Text text(1);
    text.addTextRecord(record(0x88, font.get(), 500, {{0, 100, 0}}));          // font, height 500
    text.addTextRecord(record(0x00, nullptr, 0, {{2, 100, 0}, {3, 100, 0}}));  // glyphs only
    text.addTextRecord(record(0x81, nullptr, 0, {{1, 100, 0}}));               // x offset, no font
    const auto &records = text.getTextRecords();
    ASSERT_EQ(records.size(), 3u);
    for (const auto &r : records) {
        EXPECT_EQ(r->font, font.get());
        EXPECT_EQ(r->fontHeight, 500);
    }
    EXPECT_EQ(records[0]->glyphs[0].code, 'A');
    EXPECT_EQ(records[1]->glyphs[0].code, 'C');
    EXPECT_EQ(records[1]->glyphs[1].code, 'D');
    EXPECT_EQ(records[2]->glyphs[0].code, 'B');

    draw(text);
    ASSERT_EQ(log.size(), 4u);
    for (const DrawCall &call : log) EXPECT_FLOAT_EQ(call.matrix.a, 0.5f);
}

TEST_F(TextDraw, ALaterFontReplacesTheInheritedOne) {
    std::vector<DrawCall> otherLog;
    auto other = recordingFont(4, 2, &otherLog, false);
    Text text(1);
    text.addTextRecord(record(0x88, font.get(), 1000, {{0, 0, 0}}));
    text.addTextRecord(record(0x88, other.get(), 200, {{1, 0, 0}}));
    text.addTextRecord(record(0x00, nullptr, 0, {{0, 0, 0}}));
    const auto &records = text.getTextRecords();
    EXPECT_EQ(records[2]->font, other.get());
    EXPECT_EQ(records[2]->fontHeight, 200);
    EXPECT_EQ(records[2]->glyphs[0].code, 0);  // the second font has no code table
    draw(text);
    EXPECT_EQ(log.size(), 1u);
    ASSERT_EQ(otherLog.size(), 2u);
    EXPECT_FLOAT_EQ(otherLog[1].matrix.a, 0.2f);
}

TEST_F(TextDraw, PenCarriesOverRecordsUnlessAnOffsetIsGiven) {
    Text text(1);
    // Three glyphs advance the pen to 900.
    text.addTextRecord(record(0x88, font.get(), 1000, {{0, 300, 0}, {1, 300, 0}, {2, 300, 0}}));
    // No x offset: continues at 900.
    text.addTextRecord(record(0x00, nullptr, 0, {{3, 50, 0}}));
    // x offset 200 and y offset 400.
    auto withOffsets = record(0x83, nullptr, 0, {{0, 10, 0}});
    withOffsets->xOffset = 200;
    withOffsets->yOffset = 400;
    text.addTextRecord(std::move(withOffsets));
    // Neither: continues at 210, y stays 400.
    text.addTextRecord(record(0x80, nullptr, 0, {{1, 0, 0}}));
    // x offset only: x back to -20, y still 400.
    auto xOnly = record(0x81, nullptr, 0, {{2, 0, 0}});
    xOnly->xOffset = -20;
    text.addTextRecord(std::move(xOnly));

    draw(text);
    const int32_t expected[][2] = {{0, 0},     {300, 0},   {600, 0},  {900, 0},
                                   {200, 400}, {210, 400}, {-20, 400}};
    ASSERT_EQ(log.size(), std::size(expected));
    for (size_t i = 0; i < log.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(log[i].matrix.tx, expected[i][0]);
        EXPECT_EQ(log[i].matrix.ty, expected[i][1]);
    }
}

TEST_F(TextDraw, PlacementIsAppliedBeforeTextMatrixAndThenTheCallersMatrix) {
    Text text(1);
    Matrix textMatrix;
    textMatrix.a = 2.0f;
    textMatrix.d = 2.0f;
    textMatrix.tx = 100;
    textMatrix.ty = 50;
    text.setTextMatrix(textMatrix);
    auto r = record(0x8B, font.get(), 500, {{0, 300, 0}, {1, 0, 0}});
    r->xOffset = 10;
    r->yOffset = 20;
    text.addTextRecord(std::move(r));
    Matrix outer;
    outer.tx = 1000;
    outer.ty = 2000;
    draw(text, outer);
    ASSERT_EQ(log.size(), 2u);
    // outer * text matrix * [0.5, pen]: x = 1000 + 100 + 2 * pen x.
    EXPECT_FLOAT_EQ(log[0].matrix.a, 1.0f);
    EXPECT_EQ(log[0].matrix.tx, 1000 + 100 + 2 * 10);
    EXPECT_EQ(log[0].matrix.ty, 2000 + 50 + 2 * 20);
    EXPECT_EQ(log[1].matrix.tx, 1000 + 100 + 2 * 310);
}

TEST_F(TextDraw, GlyphIndexOutsideTheFontDrawsNothingButAdvances) {
    Text text(1);
    // Glyph 4 equals the glyph count; 70000 is far beyond it.
    text.addTextRecord(record(0x88, font.get(), 1000, {{4, 100, 0}, {70000, 100, 0}, {1, 100, 0}}));
    EXPECT_EQ(text.getTextRecords()[0]->glyphs[0].code, 0);
    draw(text);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].glyph, 1);
    EXPECT_EQ(log[0].matrix.tx, 200);
}

TEST_F(TextDraw, RecordWithoutAnyFontDrawsNothingButAdvances) {
    Text text(1);
    text.addTextRecord(record(0x80, nullptr, 0, {{0, 100, 0}}));  // no font, none before
    text.addTextRecord(record(0x00, nullptr, 0, {{1, 100, 0}}));
    text.addTextRecord(record(0x88, font.get(), 1000, {{2, 0, 0}}));
    EXPECT_EQ(text.getTextRecords()[0]->font, nullptr);
    EXPECT_EQ(text.getTextRecords()[1]->font, nullptr);
    EXPECT_EQ(text.getTextRecords()[0]->glyphs[0].code, 0);
    draw(text);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].matrix.tx, 200);
}

TEST_F(TextDraw, NamedFontThatWasMissingLeavesLaterRecordsWithoutFont) {
    // A style record that names a font the movie lacks still has the font flag; records after it
    // inherit the missing font rather than an earlier one.
    Text text(1);
    text.addTextRecord(record(0x88, font.get(), 1000, {{0, 100, 0}}));
    text.addTextRecord(record(0x88, nullptr, 400, {{1, 100, 0}}));
    text.addTextRecord(record(0x00, nullptr, 0, {{2, 100, 0}}));
    EXPECT_EQ(text.getTextRecords()[2]->font, nullptr);
    EXPECT_EQ(text.getTextRecords()[2]->fontHeight, 400);
    draw(text);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].glyph, 0);
}

TEST_F(TextDraw, ColourIsSetByStyleRecordsAndStaysForLaterOnes) {
    Text text(1);
    auto red = record(0x8C, font.get(), 1000, {{0, 0, 0}});
    red->color = rgb(255, 0, 0);
    text.addTextRecord(std::move(red));
    text.addTextRecord(record(0x00, nullptr, 0, {{1, 0, 0}}));
    // Colour bit without the style bit: a glyph-only record never sets colour.
    auto plain = record(0x04, nullptr, 0, {{2, 0, 0}});
    plain->color = rgb(0, 0, 255);
    text.addTextRecord(std::move(plain));
    auto green = record(0x84, nullptr, 0, {{3, 0, 0}});
    green->color = rgb(0, 200, 0);
    text.addTextRecord(std::move(green));

    device->setForegroundColor(rgb(1, 2, 3));
    draw(text);
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0].foreground.red, 255);
    EXPECT_EQ(log[1].foreground.red, 255);
    EXPECT_EQ(log[2].foreground.red, 255);
    EXPECT_EQ(log[2].foreground.blue, 0);
    EXPECT_EQ(log[3].foreground.green, 200);
    EXPECT_EQ(device->getForegroundColor().green, 200);  // stays after drawing
}

TEST_F(TextDraw, ColourTransformAppliesToTheRecordColourAndIsPassedOn) {
    Text text(1);
    auto r = record(0x8C, font.get(), 1000, {{0, 0, 0}});
    r->color = rgb(100, 100, 100);
    text.addTextRecord(std::move(r));
    Cxform cx;
    cx.redAdd = 50;
    cx.blueMul = 0.5f;
    Matrix m;
    text.execute(device.get(), &m, &cx);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].foreground.red, 150);
    EXPECT_EQ(log[0].foreground.green, 100);
    EXPECT_EQ(log[0].foreground.blue, 50);
    EXPECT_TRUE(log[0].hasCxform);
}

TEST_F(TextDraw, HitModeDrawsHitAreasWithTheSlotAndSetsNoColour) {
    Text text(1);
    auto r = record(0x8D, font.get(), 1000, {{0, 100, 0}, {1, 0, 0}});
    r->color = rgb(255, 0, 0);
    r->xOffset = 40;
    text.addTextRecord(std::move(r));
    device->setForegroundColor(rgb(7, 8, 9));
    Matrix m;
    text.drawHitArea(device.get(), &m, 5);
    ASSERT_EQ(log.size(), 2u);
    for (const DrawCall &call : log) {
        EXPECT_TRUE(call.hit);
        EXPECT_EQ(call.slot, 5);
    }
    EXPECT_EQ(log[1].matrix.tx, 140);
    EXPECT_EQ(device->getForegroundColor().red, 7);
}

TEST_F(TextDraw, TextWithoutRecordsDrawsNothing) {
    Text text(1);
    Matrix m;
    EXPECT_EQ(text.execute(device.get(), &m, nullptr), 0);
    EXPECT_TRUE(log.empty());
}

TEST_F(TextDraw, HugeAdvancesWrapTheirPenInsteadOfOverflowing) {
    Text text(1);
    text.addTextRecord(
        record(0x88, font.get(), 1000, {{0, INT32_MAX, 0}, {1, INT32_MAX, 0}, {2, 0, 0}}));
    draw(text);
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[2].matrix.tx, -2);
}

namespace {

Text *textOf(const ScriptParser &parser, int32_t id) {
    Character *c = parser.getCharacter(id);
    if (!c || c->getType() != CharText) return nullptr;
    return static_cast<Text *>(c);
}

// A font of id 2 with four small glyphs and codes 'a'..'d'.
Bytes fourGlyphFont() {
    return defineFont2(2, 0x00, "Four",
                       {glyphRect(0, 0, 10, 10), glyphRect(0, 0, 20, 20), glyphRect(0, 0, 30, 30),
                        glyphRect(0, 0, 40, 40)},
                       {'a', 'b', 'c', 'd'});
}

}  // namespace

TEST(DefineText, ReadsBoundsMatrixAndRecords) {
    TextFields fields;
    fields.id = 7;
    fields.xmin = -40;
    fields.xmax = 4000;
    fields.ymin = 20;
    fields.ymax = 900;
    fields.scale = 0.5;
    fields.tx = 100;
    fields.ty = -60;
    fields.glyphBits = 2;
    fields.advanceBits = 9;
    TextRecordFields first;
    first.flags = 0x8F;  // style: font, colour, y, x
    first.fontId = 2;
    first.r = 10, first.g = 20, first.b = 30;
    first.x = -20;
    first.y = 700;
    first.height = 480;
    first.glyphs = {{1, 200}, {3, -10}};
    TextRecordFields second;  // glyph-only
    second.glyphs = {{2, 255}, {0, 0}, {1, 1}};
    fields.records = {first, second};
    auto parser = parseTags({fourGlyphFont(), defineText(fields)});

    Text *text = textOf(*parser, 7);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->getBounds().xmin, -40);
    EXPECT_EQ(text->getBounds().xmax, 4000);
    EXPECT_EQ(text->getBounds().ymin, 20);
    EXPECT_EQ(text->getBounds().ymax, 900);
    EXPECT_FLOAT_EQ(text->getTextMatrix().a, 0.5f);
    EXPECT_EQ(text->getTextMatrix().tx, 100);
    EXPECT_EQ(text->getTextMatrix().ty, -60);

    const auto &records = text->getTextRecords();
    ASSERT_EQ(records.size(), 2u);
    const TextRecord &a = *records[0];
    EXPECT_EQ(a.flags, 0x8F);
    ASSERT_NE(a.font, nullptr);
    EXPECT_EQ(a.font->getId(), 2);
    EXPECT_EQ(a.fontHeight, 480);
    EXPECT_EQ(a.color.red, 10);
    EXPECT_EQ(a.color.green, 20);
    EXPECT_EQ(a.color.blue, 30);
    EXPECT_EQ(a.xOffset, -20);
    EXPECT_EQ(a.yOffset, 700);
    ASSERT_EQ(a.glyphCount, 2);
    EXPECT_EQ(a.glyphs[0].index, 1);
    EXPECT_EQ(a.glyphs[0].advance, 200);
    EXPECT_EQ(a.glyphs[0].code, 'b');
    EXPECT_EQ(a.glyphs[1].index, 3);
    EXPECT_EQ(a.glyphs[1].advance, -10);

    const TextRecord &b = *records[1];
    EXPECT_EQ(b.flags, 0);
    EXPECT_EQ(b.font, a.font);  // inherited
    EXPECT_EQ(b.fontHeight, 480);
    ASSERT_EQ(b.glyphCount, 3);
    EXPECT_EQ(b.glyphs[0].advance, 255);
    EXPECT_EQ(b.glyphs[0].code, 'c');
    EXPECT_EQ(b.glyphs[2].code, 'b');
}

TEST(DefineText, StyleRecordFieldsComeInTheFormatsOrder) {
    // Raw bytes, so that the order is visible.
    Writer w;
    w.u16(7);                // text id
    w.rect(0, 100, 0, 100);  // bounds
    w.matrixIdentity();      // text matrix
    w.u8(8).u8(8);           // glyphBits, advanceBits
    w.u8(0x89);              // style: font, x offset
    w.u16(2);                // font id
    w.bytes({0xEC, 0xFF});   // x offset -20
    w.u16(1000);             // height
    w.u8(1);                 // one glyph
    w.u8(3).u8(0xF6);        // glyph 3, advance -10
    w.u8(0x8D);              // style: font, colour, x offset
    w.u16(2).rgb(1, 2, 3).u16(50).u16(500).u8(0);
    w.u8(0x05);  // glyph-only, five glyphs
    for (int i = 0; i < 5; i++) w.u8(i % 4).u8(1);
    w.u8(0);  // end
    auto parser = parseTags({fourGlyphFont(), tag(TagDefineText, w)});
    Text *text = textOf(*parser, 7);
    ASSERT_NE(text, nullptr);
    const auto &records = text->getTextRecords();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0]->xOffset, -20);
    EXPECT_EQ(records[0]->fontHeight, 1000);
    EXPECT_EQ(records[0]->glyphs[0].index, 3);
    EXPECT_EQ(records[0]->glyphs[0].advance, -10);
    EXPECT_EQ(records[1]->color.blue, 3);
    EXPECT_EQ(records[1]->xOffset, 50);
    EXPECT_EQ(records[1]->fontHeight, 500);
    EXPECT_EQ(records[1]->glyphCount, 0);
    EXPECT_EQ(records[2]->flags, 0);
    EXPECT_EQ(records[2]->glyphCount, 5);
    EXPECT_EQ(records[2]->fontHeight, 500);
    EXPECT_EQ(records[2]->glyphs[4].code, 'a');
}

TEST(DefineText, ColoursHaveAlphaOnlyInDefineText2) {
    for (int level : {1, 2}) {
        SCOPED_TRACE(level);
        TextFields fields;
        TextRecordFields style;
        style.flags = 0x8C;  // font, colour
        style.fontId = 2;
        style.r = 200, style.g = 100, style.b = 50, style.a = 51;
        style.height = 100;
        style.glyphs = {{0, 7}};
        TextRecordFields after;
        after.flags = 0x81;  // x offset
        after.x = 300;
        after.glyphs = {{2, 0}};
        fields.records = {style, after};
        auto parser = parseTags({fourGlyphFont(), defineText(fields, level)});
        Text *text = textOf(*parser, fields.id);
        ASSERT_NE(text, nullptr);
        const auto &records = text->getTextRecords();
        ASSERT_EQ(records.size(), 2u);
        EXPECT_EQ(records[0]->color.red, 200);
        EXPECT_EQ(records[0]->color.blue, 50);
        EXPECT_FLOAT_EQ(records[0]->color.alpha, level == 2 ? 0.2f : 1.0f);
        EXPECT_EQ(records[0]->glyphs[0].advance, 7);
        // Had the colour taken the wrong number of bytes, this record would be misread.
        EXPECT_EQ(records[1]->xOffset, 300);
        EXPECT_EQ(records[1]->glyphs[0].code, 'c');
    }
}

TEST(DefineText, RecordsFillingTheTagWithoutEndRecordEndAtTheTagEnd) {
    TextFields fields;
    TextRecordFields style;
    style.flags = 0x88;
    style.fontId = 2;
    style.height = 1000;
    style.glyphs = {{0, 10}, {1, 20}};
    fields.records = {style};
    fields.endRecord = false;
    // A tag after the text whose first byte would read as a glyph-only record.
    auto parser =
        parseTags({fourGlyphFont(), defineText(fields), defineRectShape(5, 0, 0, 20, 20, 1, 2, 3)});
    Text *text = textOf(*parser, fields.id);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->getTextRecords().size(), 1u);
    EXPECT_NE(parser->getCharacter(5), nullptr);
}

TEST(DefineText, UnknownOrNonFontIdsGiveRecordsWithoutFont) {
    TextFields fields;
    fields.id = 8;
    TextRecordFields missing;
    missing.flags = 0x88;
    missing.fontId = 99;  // no such character
    missing.height = 1000;
    missing.glyphs = {{0, 100}};
    TextRecordFields shape = missing;
    shape.fontId = 5;  // a shape, not a font
    fields.records = {missing, shape};
    auto parser = parseTags({defineRectShape(5, 0, 0, 20, 20, 1, 2, 3), defineText(fields)});
    Text *text = textOf(*parser, 8);
    ASSERT_NE(text, nullptr);
    ASSERT_EQ(text->getTextRecords().size(), 2u);
    for (const auto &r : text->getTextRecords()) {
        EXPECT_EQ(r->font, nullptr);
        EXPECT_EQ(r->glyphs[0].code, 0);
    }
    GraphicSurface device;
    Matrix m;
    EXPECT_EQ(text->execute(&device, &m, nullptr), 0);
}

TEST(DefineText, GlyphFieldsWiderThanAWordAndCutOffRecordsStayInTheTag) {
    // glyphBits 40 (wider than an int) and a record that claims 100 glyphs with few present.
    Writer w;
    w.u16(7).rect(0, 10, 0, 10).matrixIdentity();
    w.u8(40).u8(8);                         // glyphBits 40, advanceBits 8
    w.u8(0x88).u16(2).u16(1000).u8(1);      // style: font 2, height 1000, one glyph
    w.bits(0, 8).bits(3, 32).sbits(-2, 8);  // index 3 in a 40-bit field, advance -2
    w.u8(100).u8(0xFF).u8(0xFF);            // glyph-only record of 100, two bytes present
    auto parser = parseTags(
        {fourGlyphFont(), tag(TagDefineText, w), defineRectShape(5, 0, 0, 20, 20, 1, 2, 3)});
    Text *text = textOf(*parser, 7);
    ASSERT_NE(text, nullptr);
    const auto &records = text->getTextRecords();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0]->glyphs[0].index, 3);
    EXPECT_EQ(records[0]->glyphs[0].advance, -2);
    EXPECT_EQ(records[1]->glyphCount, 100);
    // Nothing past the tag was taken: the next tag's bytes would not read as zeros. The 99
    // glyph 0s with no advance read there draw at one place and are held as one.
    ASSERT_EQ(records[1]->glyphs.size(), 2u);
    EXPECT_EQ(records[1]->glyphs[1].index, 0);
    EXPECT_EQ(records[1]->glyphs[1].advance, 0);
    EXPECT_NE(parser->getCharacter(5), nullptr);
}

// --- Drawn texts: golden images and the hit map ---

namespace {

// Four glyphs on the 1000-unit square, standing on the baseline (y = 0, up is negative):
// a box, a triangle, a round bowl of curves, and a narrow bar.
std::vector<Bytes> outlineGlyphs() {
    GlyphBuilder triangle, bowl;
    triangle.moveTo(0, 0).lineTo(400, -900).lineTo(800, 0).lineTo(0, 0);
    bowl.moveTo(400, -800)
        .curveTo(800, -800, 800, -400)
        .curveTo(800, 0, 400, 0)
        .curveTo(0, 0, 0, -400)
        .curveTo(0, -800, 400, -800);
    return {glyphRect(100, -800, 700, 0), triangle.bytes(), bowl.bytes(),
            glyphRect(0, -1000, 200, 0)};
}

// PlaceObject2 with character, matrix translation and a colour transform of add terms.
Bytes placeWithCxform(uint16_t depth, uint16_t id, int32_t tx, int32_t ty,
                      std::initializer_list<int32_t> add) {
    Writer w;
    w.u8(0x0E).u16(depth).u16(id);  // has cxform, matrix, character
    w.matrix(1, 0, 0, 1, tx, ty);
    w.cxform(true, false, {}, true, add);
    return tag(TagPlaceObject2, w);
}

TextRecordFields styleRecord(uint8_t flags, std::vector<GlyphEntry> glyphs) {
    TextRecordFields r;
    r.flags = flags;
    r.glyphs = std::move(glyphs);
    return r;
}

}  // namespace

TEST(TextRender, RecordsWithColoursOffsetsAndInheritedFonts) {
    TextFields fields;
    fields.id = 10;
    TextRecordFields first = styleRecord(0x8F, {{0, 400}, {1, 400}, {2, 400}});
    first.fontId = 1;  // DefineFont + DefineFontInfo
    first.r = 255;     // red
    first.x = 40;
    first.y = 400;
    first.height = 400;
    // Second line: blue, back to x 40, inherits font and height.
    TextRecordFields second = styleRecord(0x87, {{2, 400}, {0, 400}});
    second.b = 255;
    second.x = 40;
    second.y = 760;
    // Same line: a smaller height from a new font field, colour still blue, pen carried on.
    TextRecordFields third = styleRecord(0x88, {{1, 200}, {3, 200}});
    third.fontId = 1;
    third.height = 200;
    fields.records = {first, second, third};
    MovieHeader header;
    header.xmax = 64 * 20;
    header.ymax = 40 * 20;
    Bytes file = movie(header, {setBackgroundColor(255, 255, 255), defineFont(1, outlineGlyphs()),
                                defineFontInfo(1, "Shapes", 0, {'o', 'a', 'O', 'l'}),
                                defineText(fields), placeObject2(1, 10), showFrame(), end()});
    RgbImage image = renderFontMovie(file);
    ASSERT_EQ(image.width, 64);
    EXPECT_TRUE(matchesGolden("text_records", image));
}

// Every glyph of a text may name one huge outline: the records drawn for one text are held to a
// budget, and the glyphs past it are left out. Here each glyph is a one-pixel box followed by
// 70000 zero-length edges, and the text lays 100 of them side by side, a pixel apart.
TEST(TextRender, GlyphsPastTheRecordBudgetAreLeftOut) {
    constexpr int kEdges = 70000;
    constexpr int kGlyphs = 100;
    GlyphBuilder heavy;
    heavy.moveTo(0, -1000).lineTo(1000, -1000).lineTo(1000, 0).lineTo(0, 0).lineTo(0, -1000);
    for (int i = 0; i < kEdges; ++i) heavy.lineTo(0, -1000);  // no length: draws nothing
    TextFields fields;
    fields.id = 10;
    TextRecordFields first = styleRecord(0x8E, {});  // font, colour, y offset
    first.fontId = 1;
    first.r = 255;
    first.y = 40;       // baseline 2 pixels down
    first.height = 20;  // the 1000-unit box becomes one pixel
    for (int i = 0; i < kGlyphs; ++i) first.glyphs.push_back({0, 20});
    // Records of at most 255 glyphs each: split the run.
    TextRecordFields rest;
    rest.glyphs.assign(first.glyphs.begin() + 50, first.glyphs.end());
    first.glyphs.resize(50);
    fields.records = {first, rest};
    MovieHeader header;
    header.xmax = kGlyphs * 20;
    header.ymax = 4 * 20;
    Bytes file = movie(header, {setBackgroundColor(255, 255, 255), defineFont(1, {heavy.bytes()}),
                                defineText(fields), placeObject2(1, 10), showFrame(), end()});
    RgbImage image = renderFontMovie(file);
    ASSERT_EQ(image.width, kGlyphs);
    auto red = [&](int x) {
        return image.rgb[(1 * image.width + x) * 3] == 255 &&
               image.rgb[(1 * image.width + x) * 3 + 1] == 0;
    };
    const int64_t perGlyph = 1 + 5 + kEdges + 1;  // move, edges, end: at most this many records
    const int drawn = static_cast<int>(limits::kMaxTextDrawRecords / perGlyph);
    ASSERT_LT(drawn, kGlyphs - 1);
    EXPECT_TRUE(red(0));
    EXPECT_TRUE(red(drawn - 1));
    EXPECT_FALSE(red(kGlyphs - 1));
}

TEST(TextRender, HeightsScaleTheGlyphs) {
    // One box glyph at heights 1000, 500, 0 and 250 along one baseline.
    TextFields fields;
    fields.id = 10;
    struct Step {
        uint16_t height;
        int32_t advance;
    } steps[] = {{1000, 700}, {500, 350}, {0, 100}, {250, 175}};
    for (const Step &s : steps) {
        TextRecordFields r = styleRecord(0x88, {{0, s.advance}});
        r.fontId = 1;
        r.height = s.height;
        fields.records.push_back(r);
    }
    fields.records[0].flags |= 0x06;  // colour and y offset on the first
    fields.records[0].g = 128;
    fields.records[0].y = 1100;
    MovieHeader header;
    header.xmax = 64 * 20;
    header.ymax = 60 * 20;
    Bytes file = movie(header, {setBackgroundColor(255, 255, 255), defineFont(1, outlineGlyphs()),
                                defineText(fields), placeObject2(1, 10), showFrame(), end()});
    RgbImage image = renderFontMovie(file);
    ASSERT_EQ(image.width, 64);
    EXPECT_TRUE(matchesGolden("text_heights", image));
}

TEST(TextRender, WideFont2UnderTextMatrixAndColourTransform) {
    // DefineFont2 with 32-bit offsets and 16-bit codes, DefineText2 scaled by its text matrix,
    // placed with a colour transform that adds 100 to red: the record's colour is transformed
    // and the glyph transforms it again, so blue (0, 0, 200) draws as (200, 0, 200). Glyph 9
    // does not exist: a gap, and the pen moves on.
    TextFields fields;
    fields.id = 20;
    fields.scale = 0.5;
    fields.tx = 100;
    fields.ty = 40;
    TextRecordFields r = styleRecord(0x8F, {{0, 800}, {9, 800}, {2, 800}, {1, 800}});
    r.fontId = 2;
    r.b = 200;
    r.a = 128;
    r.x = 0;
    r.y = 1000;
    r.height = 1000;
    fields.records = {r};
    MovieHeader header;
    header.xmax = 64 * 20;
    header.ymax = 40 * 20;
    Bytes file = movie(
        header,
        {setBackgroundColor(255, 255, 255),
         defineFont2(2, 0x0C, "Wide", outlineGlyphs(), {0x3042, 0x3044, 0x3046, 0x3048}),
         defineText(fields, 2), placeWithCxform(1, 20, 0, 0, {100, 0, 0, 0}), showFrame(), end()});
    RgbImage image = renderFontMovie(file);
    ASSERT_EQ(image.width, 64);
    EXPECT_TRUE(matchesGolden("text_font2_cxform", image));
}

TEST(TextRender, HitModeFillsTheHitMapAndLeavesTheColour) {
    auto parser = parseTags({defineFont(1, outlineGlyphs())});
    Font *font = static_cast<Font *>(parser->getCharacter(1));
    ASSERT_NE(font, nullptr);
    Text text(5);
    auto r = std::make_unique<TextRecord>();
    r->flags = 0x8F;
    r->font = font;
    r->fontHeight = 200;  // box glyph: x 20..140, y -160..0 twips
    r->color = rgb(255, 0, 0);
    r->xOffset = 200;                      // 10 px
    r->yOffset = 400;                      // 20 px
    r->glyphs = {{0, 200, 0}, {0, 0, 0}};  // two boxes, the second at 20 px
    text.addTextRecord(std::move(r));

    MemScreenConfigure(32, 0);
    HWND window = MemScreenCreateWindow(32, 32);
    ASSERT_NE(window, nullptr);
    auto surface = makeWindowSurface(window);
    GraphicSurface &device = *surface;
    ASSERT_TRUE(device.isValid());
    device.setForegroundColor(rgb(1, 2, 3));
    device.resetHitMap();
    Matrix m;
    text.drawHitArea(&device, &m, 7);
    EXPECT_EQ(device.getForegroundColor().red, 1);
    auto hit = [&](int x, int y) {
        return device.getHitMap().data()[static_cast<size_t>(y) * 32 + x];
    };
    // Inside the first box (pixels 11..16 across, 12..19 down) and the second (21..26).
    EXPECT_EQ(hit(13, 15), 7);
    EXPECT_EQ(hit(23, 15), 7);
    // Between them, above, below and left of them.
    EXPECT_EQ(hit(19, 15), 0);
    EXPECT_EQ(hit(13, 8), 0);
    EXPECT_EQ(hit(13, 22), 0);
    EXPECT_EQ(hit(5, 15), 0);
    // No pixel of the canvas was drawn.
    for (int32_t i = 0; i < device.getCanvas().rowBytes * device.getHeight(); i++)
        ASSERT_EQ(device.getCanvas().pixels[i], 0);
    surface.reset();
    MemScreenDestroyWindow(window);
}

// --- Real movies ---

TEST(TextCorpus, MoviesWithFontsAndTextsReadAndPlay) {
    Corpus corpus;
    std::string why;
    if (!readCorpus(&corpus, &why)) GTEST_SKIP() << why;
    ASSERT_TRUE(corpus.hasColumn("tag_counts"));
    int played = 0, texts = 0, glyphs = 0;
    for (const CorpusEntry &entry : corpus.entries) {
        // DefineFont, DefineText, DefineFontInfo, DefineText2, DefineFont2.
        bool fontOrText = entry.hasTag(10) || entry.hasTag(11) || entry.hasTag(13) ||
                          entry.hasTag(33) || entry.hasTag(48);
        if (!entry.complete || entry.signature() != "FWS" || !fontOrText) continue;
        SCOPED_TRACE(entry.name);
        Bytes bytes;
        ASSERT_TRUE(entry.readBytes(&bytes)) << "cannot open";
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        // The reader alone: count what it made.
        {
            auto parser = std::make_unique<ScriptParser>();
            unsigned char *buffer = mallocCopy(bytes);
            if (!parser->parseMovie(buffer, static_cast<uint32_t>(bytes.size()))) std::free(buffer);
            for (const auto &c : parser->getCharacters()) {
                if (c->getType() == CharText) texts++;
                if (c->getType() == CharFont)
                    glyphs += static_cast<Font *>(c.get())->getGlyphCount();
            }
        }
        // And played, drawn into a window no larger than 512 pixels a side.
        unsigned char *buffer = mallocCopy(bytes);
        FlashHandle movie = FlashCreate(buffer, static_cast<uint32_t>(bytes.size()));
        if (!movie) {
            std::free(buffer);
        } else {
            MovieInfo info{};
            FlashQueryInfo(movie, &info);
            int w = std::clamp(info.width / 20, 1, 512), h = std::clamp(info.height / 20, 1, 512);
            MemScreenConfigure(32, 0);
            HWND window = MemScreenCreateWindow(w, h);
            if (window) {
                FlashAttachWindow(movie, window);
                FlashEnableBlit(movie);
                uint32_t wakeUp = 0;
                for (int i = 0; i < 5; i++) FlashRun(movie, RUN_ADVANCE, nullptr, &wakeUp);
                played++;
            }
            FlashDestroy(movie);
            if (window) MemScreenDestroyWindow(window);
        }
        testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
    }
    EXPECT_GT(played, 0);
    EXPECT_GT(texts, 0);
    EXPECT_GT(glyphs, 0);
}

TEST(DefineText, RepeatsOfAGlyphThatKeepsThePenAreHeldOnce) {
    // Glyph-only records of 127 one-bit glyphs, all glyph 1 with no advance: 17 bytes each, and
    // more glyphs in all than a text of a real movie holds. Every record is read; each keeps one
    // glyph, since 127 glyphs drawn at one place draw what one does, while it counts all 127.
    const int records = 600;
    Writer w;
    w.u16(7).rect(0, 10, 0, 10).matrixIdentity();
    w.u8(1).u8(0);  // glyphBits 1, advanceBits 0
    for (int i = 0; i < records; i++) {
        w.u8(127);                                   // glyph-only record of 127
        for (int g = 0; g < 127; g++) w.bits(1, 1);  // glyph 1 each
        w.align();
    }
    w.u8(0);
    auto parser = parseTags(
        {fourGlyphFont(), tag(TagDefineText, w), defineRectShape(5, 0, 0, 20, 20, 1, 2, 3)});
    Text *text = textOf(*parser, 7);
    ASSERT_NE(text, nullptr);
    ASSERT_EQ(text->getTextRecords().size(), static_cast<size_t>(records));
    int64_t glyphs = 0;
    for (const auto &r : text->getTextRecords()) {
        glyphs += r->glyphCount;
        ASSERT_EQ(r->glyphs.size(), 1u);
        EXPECT_EQ(r->glyphs[0].index, 1);
    }
    EXPECT_EQ(glyphs, int64_t{records} * 127);
    EXPECT_NE(parser->getCharacter(5), nullptr);
}
