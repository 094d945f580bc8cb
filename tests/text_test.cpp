// Text layout and drawing: font and height inheritance, the pen, colours, hit mode; and the
// DefineText / DefineText2 reader.
#include "text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "font.h"
#include "font_fixture.h"
#include "graphic.h"
#include "memscreen.h"
#include "script.h"
#include "shape.h"
#include "swfwriter.h"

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
        device = std::make_unique<GraphicSurface>(window);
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
