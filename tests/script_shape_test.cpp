// Reading DefineShape, DefineShape2 and DefineShape3: style arrays of every kind, shape records
// of every kind, index widths switched by new styles, damaged tags, and the morph shape log line.
#include <gtest/gtest.h>

#include <random>
#include <thread>

#include "bitmap.h"
#include "core_fixture.h"
#include "font.h"
#include "font_fixture.h"
#include "morph.h"
#include "shape.h"
#include "surface_fixture.h"
#include "swfwriter.h"

using namespace swftest;

namespace {

// Reads a movie of the given tags; extra characters go into the dictionary first.
LoadedMovie load(std::vector<Bytes> tags, std::vector<std::unique_ptr<Character>> extra = {}) {
    tags.push_back(end());
    LoadedMovie m;
    for (auto &c : extra) m.parser->addCharacter(std::move(c));
    Bytes file = movie(MovieHeader{}, tags);
    unsigned char *buffer = mallocCopy(file);
    m.accepted = m.parser->parseMovie(buffer, static_cast<uint32_t>(file.size()));
    if (!m.accepted) std::free(buffer);
    return m;
}

Shape *shapeOf(const LoadedMovie &m, int id) {
    Character *c = m.parser->getCharacter(id);
    return c && c->getType() == CharShape ? static_cast<Shape *>(c) : nullptr;
}

}  // namespace

TEST(ShapeReader, DefineShapeReadsStylesAndEveryRecordKind) {
    Writer w;
    w.u16(1)                   // character id
        .rect(0, 200, 0, 100)  // bounds
        .u8(1)                 // fill style count
        .u8(0x00)
        .rgb(255, 0, 0)  //   solid red: 4 bytes at level 1
        .u8(1)           // line style count
        .u16(20)
        .rgb(0, 0, 255)  //   width 20, blue
        .bits(1, 4)
        .bits(1, 4)  // fillBits 1, lineBits 1
        // Style change: moveTo | fillStyle1 | lineStyle.
        .bits(0, 1)
        .bits(0x01 | 0x04 | 0x08, 5)
        .bits(8, 5)
        .sbits(10, 8)
        .sbits(-20, 8)  // move nbits 8, (10, -20)
        .bits(1, 1)     // fill1 = 1
        .bits(1, 1)     // line = 1
        // Straight, general, nbits field 3 (5-bit deltas): (7, -9).
        .bits(1, 1)
        .bits(1, 1)
        .bits(3, 4)
        .bits(1, 1)
        .sbits(7, 5)
        .sbits(-9, 5)
        // Straight, vertical, nbits field 0 (2-bit delta): dy -2.
        .bits(1, 1)
        .bits(1, 1)
        .bits(0, 4)
        .bits(0, 1)
        .bits(1, 1)
        .sbits(-2, 2)
        // Straight, horizontal: dx 1.
        .bits(1, 1)
        .bits(1, 1)
        .bits(0, 4)
        .bits(0, 1)
        .bits(0, 1)
        .sbits(1, 2)
        // Curve, nbits field 15 (17-bit fields): control (65535, -65536), anchor (1, -1).
        .bits(1, 1)
        .bits(0, 1)
        .bits(15, 4)
        .sbits(65535, 17)
        .sbits(-65536, 17)
        .sbits(1, 17)
        .sbits(-1, 17)
        .bits(0, 1)
        .bits(0, 5);  // end of shape
    LoadedMovie m = load({tag(TagDefineShape, w)});
    ASSERT_TRUE(m.accepted);
    Shape *s = shapeOf(m, 1);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->getDefineLevel(), 1);
    EXPECT_EQ(s->getBounds().xmax, 200);
    EXPECT_EQ(s->getBounds().ymax, 100);
    ASSERT_EQ(s->getFillStyleCount(), 1);
    EXPECT_EQ(s->getFillStyles()[0].type, SolidFill);
    EXPECT_EQ(s->getFillStyles()[0].color.red, 255);
    EXPECT_EQ(s->getFillStyles()[0].color.alpha, 1.0f);
    ASSERT_EQ(s->getLineStyleCount(), 1);
    EXPECT_EQ(s->getLineStyles()[0].width, 20);
    EXPECT_EQ(s->getLineStyles()[0].color.blue, 255);

    const auto &r = s->getRecords();
    ASSERT_EQ(r.size(), 5u);
    EXPECT_EQ(r[0].type, StyleChange);
    EXPECT_EQ(r[0].flags, StateMoveTo | StateFillStyle1 | StateLineStyle);
    EXPECT_EQ(r[0].moveX, 10);
    EXPECT_EQ(r[0].moveY, -20);
    EXPECT_EQ(r[0].fillStyle1, 1u);
    EXPECT_EQ(r[0].lineStyle, 1u);
    EXPECT_EQ(r[1].type, StraightEdge);
    EXPECT_EQ(r[1].deltaX, 7);
    EXPECT_EQ(r[1].deltaY, -9);
    EXPECT_EQ(r[2].type, StraightEdge);
    EXPECT_EQ(r[2].deltaX, 0);
    EXPECT_EQ(r[2].deltaY, -2);
    EXPECT_EQ(r[3].deltaX, 1);
    EXPECT_EQ(r[3].deltaY, 0);
    EXPECT_EQ(r[4].type, CurvedEdge);
    EXPECT_EQ(r[4].controlX, 65535);
    EXPECT_EQ(r[4].controlY, -65536);
    EXPECT_EQ(r[4].anchorX, 1);
    EXPECT_EQ(r[4].anchorY, -1);
    // Paths wait for the first draw; built, they are one path of the move and four edges, the
    // curve as five pieces.
    EXPECT_FALSE(s->hasPaths());
    s->buildPaths();
    ASSERT_EQ(s->getPaths().size(), 1u);
    EXPECT_EQ(s->getPaths()[0].points.size(), 1u + 3u + 5u);
}

TEST(ShapeReader, AlphaIsReadAtLevelThreeOnly) {
    for (int level : {2, 3}) {
        Writer w;
        w.u16(4).rect(0, 20, 0, 20).u8(1).u8(0x00);  // id, bounds, one solid fill
        if (level == 3)
            w.rgba(1, 2, 3, 51);  // 5 bytes with alpha 51 / 255 = 0.2
        else
            w.rgb(1, 2, 3);
        w.u8(1).u16(40);  // one line style of width 40
        if (level == 3)
            w.rgba(4, 5, 6, 255);
        else
            w.rgb(4, 5, 6);
        w.bits(0, 4).bits(0, 4).bits(0, 1).bits(0, 5);  // no index bits, end record
        LoadedMovie m = load({tag(level == 3 ? TagDefineShape3 : TagDefineShape2, w)});
        Shape *s = shapeOf(m, 4);
        ASSERT_NE(s, nullptr) << level;
        EXPECT_EQ(s->getDefineLevel(), level);
        const Color &fill = s->getFillStyles()[0].color;
        EXPECT_EQ(fill.red + fill.green * 10 + fill.blue * 100, 321) << level;
        EXPECT_FLOAT_EQ(fill.alpha, level == 3 ? 0.2f : 1.0f);
        // The line style after it is read from the right bytes.
        ASSERT_EQ(s->getLineStyleCount(), 1);
        EXPECT_EQ(s->getLineStyles()[0].width, 40);
        EXPECT_EQ(s->getLineStyles()[0].color.blue, 6);
        EXPECT_TRUE(s->getRecords().empty());
    }
}

TEST(ShapeReader, FillStyleKinds) {
    Writer w;
    w.u16(10).rect(0, 20, 0, 20).u8(6);  // id, bounds, six fill styles
    // 0x13 has the gradient bit: radial (0x12), matrix, two entries.
    w.u8(0x13).matrix(2, 0, 0, 2, 100, -50).u8(2).u8(0).rgb(255, 0, 0).u8(255).rgb(0, 0, 255);
    // 0x42: tiled bitmap (0x40) of an id nobody defined.
    w.u8(0x42).u16(99).matrixIdentity();
    // 0x41: clipped bitmap of bitmap character 5.
    w.u8(0x41).u16(5).matrix(20, 0, 0, 20, 0, 0);
    // 0x40 naming character 6, which is not a bitmap.
    w.u8(0x40).u16(6).matrixIdentity();
    // 0x01 reads as solid.
    w.u8(0x01).rgb(9, 8, 7);
    // A linear gradient of ten entries keeps eight; all ten are consumed.
    w.u8(0x10).matrixIdentity().u8(10);
    for (int i = 0; i < 10; i++)
        w.u8(static_cast<uint8_t>(i * 20)).rgb(static_cast<uint8_t>(i), 0, 0);
    w.u8(0);                                        // no line styles
    w.bits(0, 4).bits(0, 4).bits(0, 1).bits(0, 5);  // end record

    std::vector<std::unique_ptr<Character>> extra;
    extra.push_back(std::make_unique<Bitmap>(5));
    extra.push_back(std::make_unique<RecordingCharacter>(6));
    LoadedMovie m = load({tag(TagDefineShape, w)}, std::move(extra));
    Shape *s = shapeOf(m, 10);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->getFillStyleCount(), 6);
    const FillStyle *f = s->getFillStyles();
    EXPECT_EQ(f[0].type, RadialGradientFill);
    EXPECT_FLOAT_EQ(f[0].matrix.a, 2.0f);
    EXPECT_EQ(f[0].matrix.tx, 100);
    EXPECT_EQ(f[0].matrix.ty, -50);
    EXPECT_EQ(f[0].gradient.gradientCount, 2);
    EXPECT_EQ(f[0].gradient.ratio[1], 255);
    EXPECT_EQ(f[0].gradient.color[0].red, 255);
    EXPECT_EQ(f[0].gradient.color[1].blue, 255);
    EXPECT_EQ(f[1].type, TiledBitmapFill);
    EXPECT_EQ(f[1].bitmap, nullptr);
    EXPECT_EQ(f[2].type, ClippedBitmapFill);
    EXPECT_EQ(f[2].bitmap, static_cast<Bitmap *>(m.parser->getCharacter(5)));
    EXPECT_FLOAT_EQ(f[2].matrix.a, 20.0f);
    EXPECT_EQ(f[2].bitmapImage, nullptr);
    EXPECT_EQ(f[3].bitmap, nullptr);
    EXPECT_EQ(f[4].type, SolidFill);
    EXPECT_EQ(f[4].color.green, 8);
    EXPECT_EQ(f[5].type, LinearGradientFill);
    EXPECT_EQ(f[5].gradient.gradientCount, 8);
    EXPECT_EQ(f[5].gradient.ratio[7], 140);
    EXPECT_EQ(s->getLineStyleCount(), 0);
}

TEST(ShapeReader, LongGradientLeavesTheNextStyleInPlace) {
    Writer w;
    w.u16(11).rect(0, 20, 0, 20).u8(2);
    w.u8(0x10).matrixIdentity().u8(9);  // nine entries, one more than the gradient holds
    for (int i = 0; i < 9; i++) w.u8(static_cast<uint8_t>(i)).rgb(1, 1, 1);
    w.u8(0x00).rgb(10, 20, 30);  // the style after it
    w.u8(0).bits(0, 4).bits(0, 4).bits(0, 1).bits(0, 5);
    LoadedMovie m = load({tag(TagDefineShape, w)});
    Shape *s = shapeOf(m, 11);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->getFillStyleCount(), 2);
    EXPECT_EQ(s->getFillStyles()[1].type, SolidFill);
    EXPECT_EQ(s->getFillStyles()[1].color.blue, 30);
}

TEST(ShapeReader, ExtendedCountReadsAtEveryLevel) {
    Writer w;
    w.u16(12).rect(0, 20, 0, 20).u8(0xFF).u16(256);  // 0xFF, then 0x00 0x01: 256 fills
    for (int i = 0; i < 256; i++) w.u8(0x00).rgb(static_cast<uint8_t>(i), 0, 0);
    w.u8(0).bits(0, 4).bits(0, 4).bits(0, 1).bits(0, 5);
    LoadedMovie m = load({tag(TagDefineShape, w)});
    Shape *s = shapeOf(m, 12);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->getFillStyleCount(), 256);
    EXPECT_EQ(s->getFillStyles()[255].color.red, 255);
}

// Gradients without entries are the smallest fill styles (type, one-byte matrix, entry count),
// so a table of them can be tighter than four bytes a style. Here sixteen styles, the last solid
// red, and a rectangle filled with it take 63 bytes after the count.
TEST(ShapeReader, TightTableOfSmallestFillsIsReadWhole) {
    Writer w;
    w.u16(13).rect(0, 60, 0, 60).u8(16);  // id, bounds, sixteen fill styles
    for (int i = 0; i < 15; i++) w.u8(0x10).matrixIdentity().u8(0);  // linear, no entries
    w.u8(0x00).rgb(255, 0, 0);                                       // 16: solid red
    w.u8(0);                                                         // no line styles
    w.bits(5, 4).bits(0, 4);                                         // fillBits 5, lineBits 0
    // moveTo | fillStyle1: move nbits 7 to (4, 4), fill1 = 16.
    w.bits(0, 1).bits(0x01 | 0x04, 5).bits(7, 5).sbits(4, 7).sbits(4, 7).bits(16, 5);
    // Four straight edges of 7-bit deltas (nbits field 5): horizontal then vertical flag.
    w.bits(1, 1).bits(1, 1).bits(5, 4).bits(0, 1).bits(0, 1).sbits(56, 7);   // dx 56
    w.bits(1, 1).bits(1, 1).bits(5, 4).bits(0, 1).bits(1, 1).sbits(56, 7);   // dy 56
    w.bits(1, 1).bits(1, 1).bits(5, 4).bits(0, 1).bits(0, 1).sbits(-56, 7);  // dx -56
    w.bits(1, 1).bits(1, 1).bits(5, 4).bits(0, 1).bits(1, 1).sbits(-56, 7);  // dy -56
    w.bits(0, 1).bits(0, 5);                                                 // end
    const Bytes body = w.data();
    ASSERT_EQ(body.size(), 2u + 5u + 1u + 63u);  // id, bounds (5 + 4 x 8 bits), count, the rest

    LoadedMovie m = load({tag(TagDefineShape, body)});
    Shape *s = shapeOf(m, 13);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->getFillStyleCount(), 16);
    EXPECT_EQ(s->getFillStyles()[14].type, LinearGradientFill);
    EXPECT_EQ(s->getFillStyles()[14].gradient.gradientCount, 0);
    EXPECT_EQ(s->getFillStyles()[15].type, SolidFill);
    EXPECT_EQ(s->getFillStyles()[15].color.red, 255);
    ASSERT_EQ(s->getRecords().size(), 5u);
    EXPECT_EQ(s->getRecords()[0].fillStyle1, 16u);

    // Drawn five times its size: twips 20..300, pixels 1..14 red, the border left white.
    auto surface = makeSurface(16, 16);
    clearCanvas(*surface, 255, 255, 255);
    Matrix scale;
    scale.a = scale.d = 5.0f;
    s->execute(surface.get(), &scale, nullptr);
    RgbImage image = canvasToRgb(*surface);
    auto at = [&](int x, int y) {
        const uint8_t *p = &image.rgb[(static_cast<size_t>(y) * image.width + x) * 3];
        return (p[0] << 16) | (p[1] << 8) | p[2];
    };
    for (int y = 2; y < 14; y++)
        for (int x = 2; x < 14; x++) ASSERT_EQ(at(x, y), 0xFF0000) << x << "," << y;
    EXPECT_EQ(at(0, 0), 0xFFFFFF);
    EXPECT_EQ(at(15, 15), 0xFFFFFF);
}

// A style table that claims more styles than its tag holds ends with the tag: no style is read
// from the bytes of the tag after it, which is still read as usual.
TEST(ShapeReader, TableLongerThanItsTagEndsWithTheTag) {
    struct Case {
        const char *name;
        int code;
        int fills;  // solid fills present (the count claims 200)
        int lines;  // line styles present after a full fill table; -1: no line table
        int wantFills, wantLines;
    } cases[] = {
        {"fills at level 1", TagDefineShape, 3, -1, 3, 0},
        {"fills at level 3", TagDefineShape3, 2, -1, 2, 0},
        {"lines at level 2", TagDefineShape2, 1, 3, 1, 3},
        {"lines at level 3", TagDefineShape3, 1, 5, 1, 5},
    };
    for (const Case &c : cases) {
        const bool alpha = c.code == TagDefineShape3;
        Writer w;
        w.u16(50).rect(0, 20, 0, 20);
        w.u8(c.lines < 0 ? 200 : c.fills);  // fill count
        for (int i = 0; i < c.fills; i++) {
            w.u8(0x00).rgb(static_cast<uint8_t>(10 + i), 0, 0);
            if (alpha) w.u8(255);
        }
        if (c.lines >= 0) {
            w.u8(200);  // line count
            for (int i = 0; i < c.lines; i++) {
                w.u16(static_cast<uint32_t>(20 + i)).rgb(0, 0, 9);
                if (alpha) w.u8(255);
            }
        }
        // The next tag: what a style read past the tag's end would take its bytes from.
        LoadedMovie m = load({tag(c.code, w), setBackgroundColor(1, 2, 3), showFrame()});
        Shape *s = shapeOf(m, 50);
        ASSERT_NE(s, nullptr) << c.name;
        ASSERT_EQ(s->getFillStyleCount(), c.wantFills) << c.name;
        EXPECT_EQ(s->getFillStyles()[c.wantFills - 1].color.red, 10 + c.wantFills - 1) << c.name;
        ASSERT_EQ(s->getLineStyleCount(), c.wantLines) << c.name;
        if (c.wantLines > 0) {
            EXPECT_EQ(s->getLineStyles()[c.wantLines - 1].width, 20 + c.wantLines - 1) << c.name;
        }
        EXPECT_TRUE(s->getRecords().empty()) << c.name;
        const Frame *f = m.program()->getFrame(0);
        ASSERT_EQ(f->controls.size(), 1u) << c.name;
        EXPECT_EQ(f->controls[0]->color.blue, 3) << c.name;
    }
}

TEST(ShapeReader, NewStylesSwitchIndexWidthsForThisShapeOnly) {
    Writer a;
    a.u16(20).rect(0, 20, 0, 20);
    a.u8(1).u8(0x00).rgb(1, 1, 1).u8(0);  // one fill, no lines
    a.bits(1, 4).bits(0, 4);              // fillBits 1, lineBits 0
    // newStyles | fillStyle0: fill0 in 1 bit, then the new arrays from the next byte.
    a.bits(0, 1).bits(0x10 | 0x02, 5).bits(1, 1);
    a.u8(3);  // three new fills
    for (int i = 0; i < 3; i++) a.u8(0x00).rgb(static_cast<uint8_t>(100 + i), 0, 0);
    a.u8(1).u16(60).rgb(0, 9, 0);  // one new line style
    a.bits(2, 4).bits(1, 4);       // new widths: fill 2 bits, line 1 bit
    // fillStyle1 | lineStyle with the new widths: fill1 = 3 (2 bits), line = 1 (1 bit).
    a.bits(0, 1).bits(0x04 | 0x08, 5).bits(3, 2).bits(1, 1);
    a.bits(0, 1).bits(0, 5);
    // A second shape starts from its own widths (fill 1 bit), not the switched ones.
    Writer b;
    b.u16(21).rect(0, 20, 0, 20).u8(1).u8(0x00).rgb(2, 2, 2).u8(0);
    b.bits(1, 4).bits(0, 4);
    b.bits(0, 1).bits(0x02, 5).bits(1, 1);  // fill0 = 1 in one bit
    b.bits(0, 1).bits(0, 5);
    LoadedMovie m = load({tag(TagDefineShape2, a), tag(TagDefineShape2, b)});
    Shape *s = shapeOf(m, 20);
    ASSERT_NE(s, nullptr);
    const auto &r = s->getRecords();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].fillStyle0, 1u);
    ASSERT_NE(r[0].newStyles, nullptr);
    ASSERT_EQ(r[0].newStyles->fillCount, 3);
    EXPECT_EQ(r[0].newStyles->fills[2].color.red, 102);
    ASSERT_EQ(r[0].newStyles->lineCount, 1);
    EXPECT_EQ(r[0].newStyles->lines[0].width, 60);
    EXPECT_EQ(r[1].fillStyle1, 3u);
    EXPECT_EQ(r[1].lineStyle, 1u);
    Shape *t = shapeOf(m, 21);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->getRecords().size(), 1u);
    EXPECT_EQ(t->getRecords()[0].fillStyle0, 1u);
}

TEST(ShapeReader, EmptyShapeHasNoRecords) {
    Writer w;
    w.u16(30).rect(0, 0, 0, 0).u8(0).u8(0).bits(0, 4).bits(0, 4).bits(0, 1).bits(0, 5);
    LoadedMovie m = load({tag(TagDefineShape, w)});
    Shape *s = shapeOf(m, 30);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->getFillStyleCount(), 0);
    EXPECT_EQ(s->getLineStyleCount(), 0);
    EXPECT_TRUE(s->getRecords().empty());
    EXPECT_TRUE(s->getPaths().empty());
}

TEST(ShapeReader, DamagedTagsStopAtTheTagEnd) {
    // Records without the end record: what was read stays.
    Writer a;
    a.u16(40).rect(0, 20, 0, 20).u8(0).u8(0).bits(0, 4).bits(0, 4);
    a.bits(0, 1).bits(0x01, 5).bits(4, 5).sbits(3, 4).sbits(4, 4);          // move to (3, 4)
    a.bits(1, 1).bits(1, 1).bits(0, 4).bits(1, 1).sbits(1, 2).sbits(1, 2);  // line (1, 1)
    // Style counts far beyond what the tag holds: only what fits is read, nothing hangs.
    Writer b;
    b.u16(41).rect(0, 20, 0, 20).u8(0xFF).u16(0xFFFF).u8(0x00).rgb(1, 2, 3).u8(0xFF).u16(0xFFFF);
    LoadedMovie m = load({tag(TagDefineShape, a), tag(TagDefineShape3, b)});
    Shape *s = shapeOf(m, 40);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->getRecords().size(), 2u);
    EXPECT_EQ(s->getRecords()[0].moveX, 3);
    EXPECT_EQ(s->getRecords()[1].deltaY, 1);
    Shape *t = shapeOf(m, 41);
    ASSERT_NE(t, nullptr);
    EXPECT_LE(t->getFillStyleCount(), 2);
    EXPECT_EQ(t->getFillStyles()[0].color.blue, 3);
    EXPECT_LE(t->getLineStyleCount(), 1);
}

TEST(ShapeReader, MorphShapeIsLoggedAndDefined) {
    Writer w;
    // id, the two bounds, an end-edge offset of 0 and nothing more: the styles and edges are
    // cut by the tag's end and read as none.
    w.u16(7).rect(0, 20, 0, 20).rect(0, 40, 0, 40).u32(0);
    testing::internal::CaptureStdout();
    LoadedMovie m = load({tag(TagDefineMorphShape, w)});
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("tagDefineMorphShape \ttagid 7    \n"), std::string::npos) << out;
    Character *c = m.parser->getCharacter(7);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->getType(), CharMorph);
    auto *morph = static_cast<MorphShape *>(c);
    EXPECT_TRUE(morph->startRecords().empty());
    EXPECT_TRUE(morph->endRecords().empty());
    EXPECT_TRUE(morph->shapeAt(32768)->getPaths().empty());
}

TEST(ShapeReader, TwoMoviesReadOnTwoThreads) {
    // Shapes keep their records to themselves: two readers at once each get exactly their own.
    auto movieOf = [](uint16_t id, int edges) {
        Writer w;
        w.u16(id).rect(0, 20, 0, 20).u8(0).u8(0).bits(0, 4).bits(0, 4);
        w.bits(0, 1).bits(0x01, 5).bits(2, 5).sbits(1, 2).sbits(1, 2);  // move to (1, 1)
        for (int i = 0; i < edges; i++)                                 // horizontal, dx 1
            w.bits(1, 1).bits(1, 1).bits(0, 4).bits(0, 1).bits(0, 1).sbits(1, 2);
        w.bits(0, 1).bits(0, 5);
        return std::vector<Bytes>{tag(TagDefineShape, w)};
    };
    size_t recordsA = 0, recordsB = 0;
    auto read = [&](uint16_t id, int edges, size_t &records) {
        for (int round = 0; round < 50; round++) {
            LoadedMovie m = load(movieOf(id, edges));
            Shape *s = shapeOf(m, id);
            records = s ? s->getRecords().size() : 0;
            if (records != static_cast<size_t>(edges) + 1) return;
        }
    };
    std::thread a(read, 1, 300, std::ref(recordsA));
    std::thread b(read, 2, 7, std::ref(recordsB));
    a.join();
    b.join();
    EXPECT_EQ(recordsA, 301u);
    EXPECT_EQ(recordsB, 8u);
}

namespace {

// One record read field by field as the format lays them out: the reference for the skip.
ShapeRecordKind referenceRecord(ByteReader &in, int32_t fillBits, int32_t lineBits) {
    if (!in.readBits(1)) {
        const uint32_t flags = in.readBits(5);
        if (flags == 0) return EndOfShape;
        if (flags & 0x01) {
            const int32_t n = static_cast<int32_t>(in.readBits(5));
            in.readBits(n);
            in.readBits(n);
        }
        if (flags & 0x02) in.readBits(fillBits);
        if (flags & 0x04) in.readBits(fillBits);
        if (flags & 0x08) in.readBits(lineBits);
        return flags & 0x10 ? WithNewStyles : PlainRecord;
    }
    const bool straight = in.readBits(1);
    const int32_t n = static_cast<int32_t>(in.readBits(4)) + 2;
    if (!straight) {
        for (int i = 0; i < 4; i++) in.readBits(n);
    } else if (in.readBits(1)) {
        in.readBits(n);
        in.readBits(n);
    } else {
        in.readBits(1);
        in.readBits(n);
    }
    return PlainRecord;
}

}  // namespace

// Records are counted at load by skipping them, and read when first drawn: the count must stop
// where the record loops stop and leave the cursor exactly where reading the fields leaves it
// (byte, held bits, overrun), far from the end and where a record runs into it, with and
// without a budget of read units.
TEST(ShapeReader, CountingRecordsMovesTheCursorAsReadingTheirFields) {
    for (uint32_t seed = 1; seed <= 6000; seed++) {
        std::mt19937 rng(seed);
        std::vector<uint8_t> bytes(1 + rng() % 120);
        // A third of the rounds from bytes that make long records (moves of 31-bit fields,
        // 17-bit deltas), so that records run into the end from farther away.
        const uint8_t longRecords[] = {0x07, 0x0F, 0x3F, 0xFF, 0xF7, 0x00};
        const bool wide = seed % 3 == 0;
        for (uint8_t &b : bytes) b = wide ? longRecords[rng() % 6] : static_cast<uint8_t>(rng());
        // Fewer style changes with new styles, so that counts run long.
        for (uint8_t &b : bytes)
            if (rng() % 2) b &= 0xEF;
        const int32_t fillBits = static_cast<int32_t>(rng() % 16);
        const int32_t lineBits = static_cast<int32_t>(rng() % 16);
        const uint32_t stopAt = static_cast<uint32_t>(rng() % (bytes.size() + 8));
        const bool withBudget = rng() % 2;
        ByteReader ref;
        ref.buffer = bytes.data();
        ref.bufferLength = static_cast<uint32_t>(bytes.size() - rng() % 2);
        ref.readBits(static_cast<int32_t>(rng() % 12));  // start inside a byte
        ByteReader fast = ref;
        int64_t refBudget = static_cast<int64_t>(rng() % 64);
        int64_t budget = refBudget;
        // The loop the readers ran when they read every record at load.
        uint32_t records = 0;
        bool newStyles = false;
        while (ref.position < stopAt && !ref.isOverrun() && (!withBudget || refBudget > 0)) {
            const uint32_t before = ref.position;
            const ShapeRecordKind kind = referenceRecord(ref, fillBits, lineBits);
            if (kind == WithNewStyles) {
                newStyles = true;
                break;
            }
            refBudget -= 1 + static_cast<int64_t>(ref.position - before);
            if (kind == EndOfShape) break;
            records++;
        }
        const ShapeRecordCount got = ScriptParser::countShapeRecords(
            fast, fillBits, lineBits, stopAt, withBudget ? &budget : nullptr);
        ASSERT_EQ(got.newStyles, newStyles) << "seed " << seed;
        if (newStyles) continue;
        ASSERT_EQ(got.records, records) << "seed " << seed;
        ASSERT_EQ(fast.position, ref.position) << "seed " << seed;
        ASSERT_EQ(fast.bitCount, ref.bitCount) << "seed " << seed;
        ASSERT_EQ(fast.bitBuffer, ref.bitBuffer) << "seed " << seed;
        ASSERT_EQ(fast.isOverrun(), ref.isOverrun()) << "seed " << seed;
        if (withBudget) {
            ASSERT_EQ(budget, refBudget) << "seed " << seed;
        }
    }
}

// A shape's records are read when it is first drawn, but whether they run off the end of the
// file is known at load, as it was when they were read there: a last tag (no End after it) whose
// records run off the bytes ends the movie quietly; one whose records end inside them leaves the
// loop to find the file short.
TEST(ShapeReader, RecordsRunningOffTheFileEndTheLoadAsWhenReadAtOnce) {
    for (bool cut : {false, true}) {
        SCOPED_TRACE(cut ? "last edge cut by the end of the file" : "records end in the file");
        Writer w;
        w.u16(9).rect(0, 20, 0, 20).u8(0).u8(0).bits(0, 4).bits(0, 4);
        w.bits(0, 1).bits(0x01, 5).bits(2, 5).sbits(1, 2).sbits(1, 2);  // move to (1, 1)
        for (int i = 0; i < 3; i++)  // general line, 17-bit deltas (1, -1)
            w.bits(1, 1).bits(1, 1).bits(15, 4).bits(1, 1).sbits(1, 17).sbits(-1, 17);
        if (!cut) w.bits(0, 1).bits(0, 5);  // end of shape
        Bytes body = w.data();
        // Cut: the tag and the file end two bytes into the last edge's second delta.
        if (cut) body.resize(body.size() - 2);
        Bytes file = movie(MovieHeader{}, {tag(TagDefineShape, body)});
        LoadedMovie m;
        testing::internal::CaptureStdout();
        m.accepted = m.parser->parseMovie(mallocCopy(file), static_cast<uint32_t>(file.size()));
        const std::string out = testing::internal::GetCapturedStdout();
        ASSERT_EQ(m.accepted, 1);
        if (cut)
            EXPECT_EQ(out, "");
        else
            EXPECT_NE(out.find("File is shorter than expected"), std::string::npos) << out;
        Shape *s = shapeOf(m, 9);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->getRecordCount(), 4u);
        const auto &records = s->getRecords();
        ASSERT_EQ(records.size(), 4u);
        EXPECT_EQ(records[3].type, StraightEdge);
        EXPECT_EQ(records[3].deltaX, 1);
        EXPECT_EQ(records[3].deltaY == -1, !cut);
    }
}

// Records with new styles are read at load even though other records wait for their first
// draw: their style tables name bitmaps by id, and a later tag may give the id to another
// character. Both a shape and a glyph outline keep the bitmap the id named when they were read.
TEST(ShapeReader, NewStylesInRecordsNameTheBitmapOfTheirTime) {
    // The records: new styles with one clipped bitmap fill of bitmap 5, then fill 1 chosen and
    // a move, a line, the end.
    auto records = [](Writer &w) {
        w.bits(0, 1).bits(0x10, 5);
        w.u8(1).u8(0x41).u16(5).matrixIdentity();  // one fill: bitmap 5
        w.u8(0);                                   // no lines
        w.bits(1, 4).bits(0, 4);                   // new widths: fill 1 bit
        w.bits(0, 1).bits(0x01 | 0x04, 5).bits(2, 5).sbits(1, 2).sbits(1, 2).bits(1, 1);
        w.bits(1, 1).bits(1, 1).bits(0, 4).bits(1, 1).sbits(1, 2).sbits(1, 2);
        w.bits(0, 1).bits(0, 5);
    };
    Writer shape;
    shape.u16(20).rect(0, 20, 0, 20).u8(0).u8(0).bits(0, 4).bits(0, 4);
    records(shape);
    Writer glyph;
    glyph.bits(0, 4).bits(0, 4);
    records(glyph);
    // Id 5 goes to a shape after both were read.
    Writer later;
    later.u16(5).rect(0, 20, 0, 20).u8(0).u8(0).bits(0, 4).bits(0, 4).bits(0, 1).bits(0, 5);
    std::vector<std::unique_ptr<Character>> extra;
    auto owned = std::make_unique<Bitmap>(5);
    const Bitmap *bitmap = owned.get();
    extra.push_back(std::move(owned));
    LoadedMovie m = load(
        {tag(TagDefineShape, shape), defineFont(30, {glyph.data()}), tag(TagDefineShape, later)},
        std::move(extra));
    Character *font = m.parser->getCharacter(30);
    ASSERT_NE(font, nullptr);
    ASSERT_EQ(font->getType(), CharFont);
    struct Case {
        const char *name;
        Shape *shape;
    } cases[] = {
        {"shape", shapeOf(m, 20)},
        {"glyph", static_cast<Font *>(font)->getGlyph(0)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.shape, nullptr);
        const auto &r = c.shape->getRecords();
        ASSERT_EQ(r.size(), 3u);
        ASSERT_NE(r[0].newStyles, nullptr);
        ASSERT_EQ(r[0].newStyles->fillCount, 1);
        EXPECT_EQ(r[0].newStyles->fills[0].bitmap, static_cast<const BitmapSource *>(bitmap));
        EXPECT_EQ(r[1].fillStyle1, 1u);
        EXPECT_EQ(r[2].deltaX, 1);
    }
    EXPECT_NE(m.parser->getCharacter(5), static_cast<const Character *>(bitmap));
}
