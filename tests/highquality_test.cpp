// The high-quality drawing path: exact-area coverage, lines with widths, alpha blending in every
// pixel format, the quality switch and the movie's ToggleQuality action, and pictures of a few
// scenes compared with golden images.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core_fixture.h"
#include "coverage.h"
#include "flash.h"
#include "flashmovie.h"
#include "flashwindow.h"
#include "golden.h"
#include "memscreen.h"
#include "shape.h"
#include "stroke.h"
#include "surface_fixture.h"
#include "swfwriter.h"
#include "tagcode.h"

namespace {

using swftest::Bytes;
using swftest::ShapeBuilder;

// Every pixel's coverage (0..255) of what the raster holds, row after row.
std::vector<uint32_t> sweepAll(CoverageRaster &raster) {
    std::vector<uint32_t> out(static_cast<size_t>(raster.getWidth()) * raster.getHeight(), 0);
    const int32_t w = raster.getWidth();
    raster.sweep([&](int32_t y, int32_t x, int32_t n, uint32_t c) {
        for (int32_t i = 0; i < n; i++) out[static_cast<size_t>(y) * w + x + i] = c;
    });
    return out;
}

// The area of the unit pixel (px, py) right of the line x = x0 + s y (s the slope, y down).
double areaRightOf(double x0, double s, int px, int py) {
    // Integrate over y the covered width of the row, clamped to the pixel, by fine steps.
    double area = 0;
    const int steps = 20000;
    for (int i = 0; i < steps; i++) {
        const double y = py + (i + 0.5) / steps;
        const double edge = x0 + s * y;
        area += std::clamp(px + 1 - edge, 0.0, 1.0) / steps;
    }
    return area;
}

}  // namespace

TEST(Coverage, PixelsCutByASlopedEdgeGetTheirExactArea) {
    struct Case {
        double x0, slope;
    } cases[] = {{2.3, 0.0}, {1.0, 0.4}, {6.5, -0.7}, {0.25, 2.5}, {7.9, -3.0}};
    for (const Case &k : cases) {
        SCOPED_TRACE(testing::Message() << "x = " << k.x0 << " + " << k.slope << " y");
        CoverageRaster raster;
        raster.begin(10, 6);
        // The region right of the edge, closed far right of the canvas.
        const double h = 6;
        const stroke::Point quad[4] = {
            {std::llround(k.x0 * 256), 0},
            {40 * 256, 0},
            {40 * 256, std::llround(h * 256)},
            {std::llround((k.x0 + k.slope * h) * 256), std::llround(h * 256)}};
        stroke::addPolygon(raster, quad, 4);
        const std::vector<uint32_t> cov = sweepAll(raster);
        for (int y = 0; y < 6; y++)
            for (int x = 0; x < 10; x++) {
                const double expected = std::clamp(areaRightOf(k.x0, k.slope, x, y), 0.0, 1.0);
                EXPECT_NEAR(cov[static_cast<size_t>(y) * 10 + x], expected * 255, 1.01)
                    << "pixel " << x << "," << y;
            }
    }
}

TEST(Coverage, EdgesOutsideTheCanvasCarryTheirCoverIn) {
    // A square from x = -5 to 3.5 px: the part left of the canvas still fills columns 0..2.
    CoverageRaster raster;
    raster.begin(6, 3);
    const stroke::Point square[4] = {
        {-5 * 256, -256}, {896, -256}, {896, 4 * 256}, {-5 * 256, 4 * 256}};
    stroke::addPolygon(raster, square, 4);
    const std::vector<uint32_t> cov = sweepAll(raster);
    for (int y = 0; y < 3; y++) {
        SCOPED_TRACE(y);
        EXPECT_EQ(cov[y * 6 + 0], 255u);
        EXPECT_EQ(cov[y * 6 + 2], 255u);
        EXPECT_EQ(cov[y * 6 + 3], 128u);  // half of column 3
        EXPECT_EQ(cov[y * 6 + 4], 0u);
    }
}

namespace {

// Reads the tags and draws the shape at high quality on a white canvas of w x h pixels.
RgbImage drawHigh(const Bytes &shapeTag, int32_t id, int w, int h, int pixelBytes = 4,
                  FOURCC encoding = 0, Color under = Color{255, 255, 255, 1.0f, 0}) {
    swftest::MovieHeader header;
    header.xmax = w * 20, header.ymax = h * 20;
    testing::internal::CaptureStdout();
    swftest::LoadedMovie m = swftest::loadMovie(
        swftest::movie(header, {shapeTag, swftest::showFrame(), swftest::end()}));
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(m.accepted);
    std::unique_ptr<GraphicSurface> surface =
        encoding == FOURCC_BGR4 ? std::make_unique<GraphicSurface>(w, h, PixelFormat::Bgr4)
                                : swftest::makeSurface(w, h, pixelBytes);
    surface->setHighQuality(true);
    swftest::clearCanvas(*surface, under.red, under.green, under.blue);
    Character *c = m.parser->getCharacter(id);
    EXPECT_NE(c, nullptr);
    Matrix identity;
    if (c) c->execute(surface.get(), &identity, nullptr);
    return swftest::canvasToRgb(*surface);
}

const uint8_t *pixelAt(const RgbImage &image, int x, int y) {
    return image.rgb.data() + (static_cast<size_t>(y) * image.width + x) * 3;
}

}  // namespace

TEST(HighQuality, AThreePixelLineCoversThreeRowsAcross) {
    // A black line 60 twips (3 px) wide along y = 10.5 px, from x = 2 to 30 px.
    ShapeBuilder b(1);
    int line = b.lineStyle(60, 0, 0, 0);
    b.moveTo(40, 210, 0, 0, line).lineTo(600, 210);
    const RgbImage image = drawHigh(b.define(1, 0, 640, 0, 400), 1, 32, 20);
    for (int y = 6; y <= 14; y++) {
        SCOPED_TRACE(y);
        const bool inside = y >= 9 && y <= 11;
        EXPECT_EQ(pixelAt(image, 16, y)[0], inside ? 0 : 255);
    }
    // The round cap reaches 1.5 px past the end: column 30 is covered at the centre row, 32 not.
    EXPECT_LT(pixelAt(image, 30, 10)[0], 128);
    EXPECT_EQ(pixelAt(image, 31, 8)[0], 255);
}

TEST(HighQuality, HalfRedOverBlueInEveryPixelFormat) {
    // A DefineShape3 rectangle of red at alpha 128 over a blue canvas.
    ShapeBuilder b(3);
    int fill = b.solidFill(255, 0, 0, 128);
    b.moveTo(0, 0, 0, fill).lineTo(200, 0).lineTo(200, 200).lineTo(0, 200).lineTo(0, 0);
    const Bytes tag = b.define(1, 0, 200, 0, 200);
    const Color blue{0, 0, 255, 1.0f, 0};
    struct Case {
        const char *name;
        int pixelBytes;
        FOURCC encoding;
        uint8_t r, g, b;  // the blend as the canvas's bytes hold it (the fixture reads them)
        int tolerance;
    } cases[] = {
        {"RGB4", 4, FOURCC_RGB4, 128, 0, 127, 0},
        // Bytes B, G, R: the fixture reads them as R, G, B.
        {"BGR4", 4, FOURCC_BGR4, 127, 0, 128, 0},
        // The nearest 5-bit values, 16 and 15 of 31.
        {"5-6-5", 2, FOURCC_R565, 131, 0, 123, 0},
        // The nearest 3-3-2 cell: red 4 of 7, blue 3 of 7.
        {"3-3-2", 1, FOURCC_LUT8, 145, 0, 109, 0},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        const RgbImage image = drawHigh(tag, 1, 10, 10, k.pixelBytes, k.encoding, blue);
        const uint8_t *p = pixelAt(image, 5, 5);
        EXPECT_NEAR(p[0], k.r, k.tolerance);
        EXPECT_NEAR(p[1], k.g, k.tolerance);
        EXPECT_NEAR(p[2], k.b, k.tolerance);
    }
}

TEST(HighQuality, AnObjectAtAlphaZeroDrawsNothing) {
    ShapeBuilder b(3);
    int fill = b.solidFill(0, 0, 0, 0);
    b.moveTo(0, 0, 0, fill).lineTo(200, 0).lineTo(200, 200).lineTo(0, 200).lineTo(0, 0);
    const RgbImage image = drawHigh(b.define(1, 0, 200, 0, 200), 1, 10, 10);
    for (size_t i = 0; i < image.rgb.size(); i++) ASSERT_EQ(image.rgb[i], 255) << i;
}

namespace {

// A movie of one frame: a circle-ish shape of curves and lines, run through the engine on a
// memory window; returns the picture.
Bytes sceneMovie(const std::vector<Bytes> &defs, const std::vector<Bytes> &frame, int w, int h) {
    swftest::MovieHeader header;
    header.xmax = w * 20, header.ymax = h * 20;
    std::vector<Bytes> tags = defs;
    tags.push_back(swftest::setBackgroundColor(255, 255, 255));
    for (const Bytes &t : frame) tags.push_back(t);
    tags.push_back(swftest::showFrame());
    tags.push_back(swftest::end());
    return swftest::movie(header, tags);
}

RgbImage play(const Bytes &file, int w, int h, int quality, int ticks = 1) {
    MemScreenConfigure(32, 0);
    FlashHandle movie = FlashCreate(swftest::mallocCopy(file), static_cast<uint32_t>(file.size()));
    EXPECT_NE(movie, nullptr);
    RgbImage image;
    if (!movie) return image;
    HWND window = MemScreenCreateWindow(w, h);
    FlashAttachWindow(movie, window);
    if (quality >= 0) FlashSetQuality(movie, quality);
    FlashEnableBlit(movie);
    uint32_t wake = 0;
    for (int i = 0; i < ticks; i++) FlashRun(movie, RUN_ADVANCE, nullptr, &wake);
    image.width = w;
    image.height = h;
    image.rgb.resize(static_cast<size_t>(w) * h * 3);
    MemScreenReadRGB(window, image.rgb.data());
    FlashDestroy(movie);
    MemScreenDestroyWindow(window);
    return image;
}

Bytes discShape(uint16_t id, int32_t cx, int32_t cy, int32_t r, uint8_t red, uint8_t green,
                uint8_t blue, uint8_t alpha, uint16_t lineWidth) {
    ShapeBuilder b(3);
    int fill = b.solidFill(red, green, blue, alpha);
    int line = lineWidth ? b.lineStyle(lineWidth, 0, 0, 0) : 0;
    const int32_t k = r * 414 / 1000;  // tan(22.5 degrees): eight curves make the circle
    b.moveTo(cx + r, cy, 0, fill, line)
        .curveTo(cx + r, cy + k, cx + r * 707 / 1000, cy + r * 707 / 1000)
        .curveTo(cx + k, cy + r, cx, cy + r)
        .curveTo(cx - k, cy + r, cx - r * 707 / 1000, cy + r * 707 / 1000)
        .curveTo(cx - r, cy + k, cx - r, cy)
        .curveTo(cx - r, cy - k, cx - r * 707 / 1000, cy - r * 707 / 1000)
        .curveTo(cx - k, cy - r, cx, cy - r)
        .curveTo(cx + k, cy - r, cx + r * 707 / 1000, cy - r * 707 / 1000)
        .curveTo(cx + r, cy - k, cx + r, cy);
    return b.define(id, cx - r - lineWidth, cx + r + lineWidth, cy - r - lineWidth,
                    cy + r + lineWidth);
}

}  // namespace

TEST(HighQualityGolden, OverlappingTranslucentDiscsWithOutlines) {
    const Bytes file = sceneMovie(
        {discShape(1, 700, 800, 500, 255, 0, 0, 255, 80),
         discShape(2, 1300, 800, 500, 0, 0, 255, 128, 40),
         discShape(3, 1000, 1300, 400, 0, 160, 0, 96, 0)},
        {swftest::placeObject2(1, 1), swftest::placeObject2(2, 2), swftest::placeObject2(3, 3)},
        100, 90);
    EXPECT_TRUE(swftest::matchesGolden("hq_translucent_discs", play(file, 100, 90, QUALITY_HIGH)));
}

TEST(HighQuality, TheEngineStartsAtLowAndTheSettingSwitchesThePicture) {
    const Bytes file = sceneMovie({discShape(1, 1000, 900, 600, 255, 0, 0, 255, 0)},
                                  {swftest::placeObject2(1, 1)}, 100, 90);
    const RgbImage unset = play(file, 100, 90, -1);
    const RgbImage low = play(file, 100, 90, QUALITY_LOW);
    const RgbImage high = play(file, 100, 90, QUALITY_HIGH);
    EXPECT_EQ(unset, low);
    EXPECT_NE(low, high);
    // The exact path blends only the ends of its spans; anti-aliasing blends the whole rim.
    auto blended = [](const RgbImage &image) {
        int n = 0;
        for (size_t i = 0; i < image.rgb.size(); i += 3)
            if (image.rgb[i] == 255 && image.rgb[i + 1] > 0 && image.rgb[i + 1] < 255) n++;
        return n;
    };
    EXPECT_GT(blended(high), blended(low) + 40);
}

TEST(HighQuality, QualityIsAskedAndSetThroughTheInterface) {
    const Bytes file = sceneMovie({}, {}, 10, 10);
    FlashHandle movie = FlashCreate(swftest::mallocCopy(file), static_cast<uint32_t>(file.size()));
    ASSERT_NE(movie, nullptr);
    EXPECT_EQ(FlashGetQuality(movie), QUALITY_LOW);
    FlashSetQuality(movie, QUALITY_HIGH);
    EXPECT_EQ(FlashGetQuality(movie), QUALITY_HIGH);
    FlashSetQuality(movie, 7);  // not a quality: ignored
    EXPECT_EQ(FlashGetQuality(movie), QUALITY_HIGH);
    FlashSetQuality(movie, QUALITY_LOW);
    EXPECT_EQ(FlashGetQuality(movie), QUALITY_LOW);
    FlashDestroy(movie);
    EXPECT_EQ(FlashGetQuality(nullptr), QUALITY_LOW);
    FlashSetQuality(nullptr, QUALITY_HIGH);
}

TEST(HighQuality, ToggleQualitySwitchesOnlyOnceTheHostChoseAQuality) {
    // Frame 1 toggles quality; the movie stops on frame 2.
    swftest::MovieHeader header;
    header.frames = 2;
    const Bytes file = swftest::movie(
        header,
        {swftest::doAction(swftest::actionSimple(0x08)), swftest::showFrame(),
         swftest::doAction(swftest::actionSimple(0x07)), swftest::showFrame(), swftest::end()});
    struct Case {
        int set;  // -1: the host sets nothing
        int after;
    } cases[] = {{-1, QUALITY_LOW}, {QUALITY_LOW, QUALITY_HIGH}, {QUALITY_HIGH, QUALITY_LOW}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.set);
        FlashHandle movie =
            FlashCreate(swftest::mallocCopy(file), static_cast<uint32_t>(file.size()));
        ASSERT_NE(movie, nullptr);
        HWND window = MemScreenCreateWindow(20, 20);
        FlashAttachWindow(movie, window);
        if (k.set >= 0) FlashSetQuality(movie, k.set);
        uint32_t wake = 0;
        FlashRun(movie, RUN_ADVANCE, nullptr, &wake);
        EXPECT_EQ(FlashGetQuality(movie), k.after);
        EXPECT_EQ(movie->device->isHighQuality(), k.after == QUALITY_HIGH);
        FlashRun(movie, RUN_ADVANCE, nullptr, &wake);
        EXPECT_EQ(FlashGetQuality(movie), k.after);  // frame 2 does not toggle
        FlashDestroy(movie);
        MemScreenDestroyWindow(window);
    }
}

namespace {

// A PlaceObject2 of a clip layer: character id at depth, masking up to clipDepth.
Bytes placeClip(uint16_t depth, uint16_t id, uint16_t clipDepth) {
    swftest::Writer w;
    w.u8(0x46).u16(depth).u16(id).matrixIdentity().u16(clipDepth);
    return swftest::tag(TagPlaceObject2, w);
}

// A DefineSprite of one frame holding the tags.
Bytes defineSprite(uint16_t id, const std::vector<Bytes> &tags) {
    swftest::Writer w;
    w.u16(id).u16(1);
    for (const Bytes &t : tags) w.bytes(t);
    w.bytes(swftest::showFrame()).bytes(swftest::end());
    return swftest::tag(TagDefineSprite, w);
}

struct Probe {
    int x, y;
    uint8_t r, g, b;
};

void expectPixels(const RgbImage &image, std::initializer_list<Probe> probes) {
    for (const Probe &p : probes) {
        const uint8_t *px = pixelAt(image, p.x, p.y);
        EXPECT_EQ((std::vector<int>{px[0], px[1], px[2]}), (std::vector<int>{p.r, p.g, p.b}))
            << "pixel " << p.x << "," << p.y;
    }
}

// Rectangles of a 60 x 40 stage: 1 the left half, 2 the top half, 3 all red, 4 all green, 5 a
// blue band across the middle rows, 6 a green square in the bottom left.
std::vector<Bytes> clipShapes() {
    return {swftest::defineRectShape(1, 0, 0, 600, 800, 0, 0, 0),
            swftest::defineRectShape(2, 0, 0, 1200, 400, 0, 0, 0),
            swftest::defineRectShape(3, 0, 0, 1200, 800, 255, 0, 0),
            swftest::defineRectShape(4, 0, 0, 1200, 800, 0, 255, 0),
            swftest::defineRectShape(5, 0, 300, 1200, 500, 0, 0, 255),
            swftest::defineRectShape(6, 100, 500, 500, 700, 0, 255, 0)};
}

}  // namespace

TEST(HighQualityClip, AClipLayerMasksTheDepthsUpToItsClipDepth) {
    // The left half clips depths 2 and 3; the blue band at depth 4 lies above its range. The
    // exact picture shows no mask: green everywhere, the band over it.
    const Bytes file = sceneMovie(clipShapes(),
                                  {placeClip(1, 1, 3), swftest::placeObject2(2, 3),
                                   swftest::placeObject2(3, 4), swftest::placeObject2(4, 5)},
                                  60, 40);
    expectPixels(play(file, 60, 40, QUALITY_HIGH), {{10, 5, 0, 255, 0},
                                                    {50, 5, 255, 255, 255},
                                                    {50, 20, 0, 0, 255},
                                                    {10, 20, 0, 0, 255},
                                                    {50, 35, 255, 255, 255}});
    expectPixels(play(file, 60, 40, QUALITY_LOW), {{50, 5, 0, 255, 0}, {50, 20, 0, 0, 255}});
}

TEST(HighQualityClip, NestedClipLayersIntersect) {
    // The left half clips depths 2..5, the top half depths 3..4 inside it: red (depth 3) shows
    // in the top-left quarter only; the green square (depth 5) only under the outer clip.
    const Bytes file = sceneMovie(clipShapes(),
                                  {placeClip(1, 1, 5), placeClip(2, 2, 4),
                                   swftest::placeObject2(3, 3), swftest::placeObject2(5, 6)},
                                  60, 40);
    expectPixels(play(file, 60, 40, QUALITY_HIGH), {{10, 5, 255, 0, 0},
                                                    {50, 5, 255, 255, 255},
                                                    {10, 30, 0, 255, 0},
                                                    {28, 30, 255, 255, 255},
                                                    {50, 30, 255, 255, 255}});
}

TEST(HighQualityClip, AClipLayerInsideASpriteEndsWithTheSprite) {
    // Sprite 10 clips its red fill to the left half; the blue band placed after the sprite on
    // the main timeline is not clipped.
    std::vector<Bytes> defs = clipShapes();
    defs.push_back(defineSprite(10, {placeClip(1, 1, 2), swftest::placeObject2(2, 3)}));
    const Bytes file =
        sceneMovie(defs, {swftest::placeObject2(1, 10), swftest::placeObject2(2, 5)}, 60, 40);
    expectPixels(
        play(file, 60, 40, QUALITY_HIGH),
        {{10, 5, 255, 0, 0}, {50, 5, 255, 255, 255}, {50, 20, 0, 0, 255}, {10, 35, 255, 0, 0}});
}

TEST(HighQualityClip, RemovingTheClipLayerEndsTheMask) {
    // Frame 1 clips the red fill to the left half; frame 2 removes the clip layer.
    swftest::MovieHeader header;
    header.xmax = 1200, header.ymax = 800, header.frames = 2;
    std::vector<Bytes> tags = clipShapes();
    for (const Bytes &t : {swftest::setBackgroundColor(255, 255, 255), placeClip(1, 1, 2),
                           swftest::placeObject2(2, 3), swftest::showFrame(),
                           swftest::removeObject2(1), swftest::showFrame(), swftest::end()})
        tags.push_back(t);
    const Bytes file = swftest::movie(header, tags);
    expectPixels(play(file, 60, 40, QUALITY_HIGH, 1), {{50, 5, 255, 255, 255}});
    expectPixels(play(file, 60, 40, QUALITY_HIGH, 2), {{50, 5, 255, 0, 0}});
}

namespace {

// A DefineMorphShape (code 46) of one solid fill from the start rectangle and colour to the end
// ones, no lines.
Bytes morphRect(uint16_t id, const int32_t (&from)[4], const uint8_t (&fromColor)[4],
                const int32_t (&to)[4], const uint8_t (&toColor)[4]) {
    auto edges = [](const int32_t(&r)[4]) {
        ShapeBuilder b(3);
        int fill = b.solidFill(0, 0, 0);
        b.moveTo(r[0], r[1], 0, fill).lineTo(r[2], r[1]).lineTo(r[2], r[3]).lineTo(r[0], r[3]);
        b.lineTo(r[0], r[1]);
        return b.records(1, 0);
    };
    swftest::Writer styles;
    styles.u8(1).u8(0x00);  // one solid fill pair
    styles.rgba(fromColor[0], fromColor[1], fromColor[2], fromColor[3]);
    styles.rgba(toColor[0], toColor[1], toColor[2], toColor[3]);
    styles.u8(0);  // no line styles
    styles.bytes(edges(from));
    const Bytes startPart = styles.data();
    swftest::Writer w;
    w.u16(id).rect(from[0], from[2], from[1], from[3]).rect(to[0], to[2], to[1], to[3]);
    w.u32(static_cast<uint32_t>(startPart.size())).bytes(startPart).bytes(edges(to));
    return swftest::tag(TagDefineMorphShape, w);
}

// PlaceObject2 of a character at a ratio.
Bytes placeAtRatio(uint16_t depth, uint16_t id, uint16_t ratio) {
    swftest::Writer w;
    w.u8(0x16).u16(depth).u16(id).matrixIdentity().u16(ratio);
    return swftest::tag(TagPlaceObject2, w);
}

}  // namespace

TEST(HighQualityMorph, RatiosGiveTheStartTheMidpointAndTheEndShapes) {
    const int32_t from[4] = {0, 0, 400, 400}, to[4] = {400, 200, 1200, 600};
    const uint8_t red[4] = {255, 0, 0, 255}, blue[4] = {0, 0, 255, 255};
    const Bytes morph = morphRect(1, from, red, to, blue);
    // What each ratio must show: start + (end - start) * ratio / 65535, toward zero.
    struct Case {
        uint16_t ratio;
        int32_t rect[4];
        uint8_t color[4];
    } cases[] = {{0, {0, 0, 400, 400}, {255, 0, 0, 255}},
                 {32768, {200, 100, 800, 500}, {128, 0, 127, 255}},
                 {65535, {400, 200, 1200, 600}, {0, 0, 255, 255}}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.ratio);
        const Bytes shown = sceneMovie({morph}, {placeAtRatio(1, 1, k.ratio)}, 64, 32);
        const Bytes expected =
            sceneMovie({swftest::defineRectShape(1, k.rect[0], k.rect[1], k.rect[2], k.rect[3],
                                                 k.color[0], k.color[1], k.color[2], 3)},
                       {swftest::placeObject2(1, 1)}, 64, 32);
        EXPECT_EQ(play(shown, 64, 32, QUALITY_HIGH), play(expected, 64, 32, QUALITY_HIGH));
        // The exact path leaves morph shapes out.
        const RgbImage low = play(shown, 64, 32, QUALITY_LOW);
        for (uint8_t v : low.rgb) ASSERT_EQ(v, 255);
    }
}

TEST(HighQualityMorph, AMoveChangesTheRatioOfWhatIsPlaced) {
    const int32_t from[4] = {0, 0, 400, 400}, to[4] = {800, 0, 1200, 400};
    const uint8_t red[4] = {255, 0, 0, 255};
    swftest::MovieHeader header;
    header.xmax = 1280, header.ymax = 640, header.frames = 2;
    swftest::Writer move;  // PlaceObject2 move with a ratio only
    move.u8(0x11).u16(1).u16(65535);
    const Bytes file = swftest::movie(
        header, {morphRect(1, from, red, to, red), swftest::setBackgroundColor(255, 255, 255),
                 placeAtRatio(1, 1, 0), swftest::showFrame(), swftest::tag(TagPlaceObject2, move),
                 swftest::showFrame(), swftest::end()});
    expectPixels(play(file, 64, 32, QUALITY_HIGH, 1), {{5, 5, 255, 0, 0}, {50, 5, 255, 255, 255}});
    expectPixels(play(file, 64, 32, QUALITY_HIGH, 2), {{5, 5, 255, 255, 255}, {50, 5, 255, 0, 0}});
}
