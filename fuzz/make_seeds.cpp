// Writes the fuzz targets' seed corpus, made with the tests' SWF writer:
//   make_seeds OUT  ->  OUT/fuzz_movie/, OUT/fuzz_shape/, OUT/fuzz_bitmap/, OUT/fuzz_font/,
//                       OUT/fuzz_fills/, OUT/fuzz_sound/
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "swfwriter.h"

using namespace swftest;

namespace {

std::string outDir;
int written = 0;

void save(const std::string &target, const std::string &name, const Bytes &bytes) {
    std::filesystem::path dir = std::filesystem::path(outDir) / target;
    std::filesystem::create_directories(dir);
    std::string path = (dir / name).string();
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::fprintf(stderr, "make_seeds: cannot write %s\n", path.c_str());
        std::exit(1);
    }
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    ++written;
}

// A movie seed: the movie and fuzz_movie's trailing configuration (events, then the byte).
void saveMovie(const std::string &name, const Bytes &movieBytes, uint8_t config,
               const Bytes &events = {}) {
    Bytes b = movieBytes;
    b.insert(b.end(), events.begin(), events.end());
    b.push_back(config);
    save("fuzz_movie", name, b);
}

Bytes body(const Bytes &tagBytes) {
    // Strips the tag header (short or long form).
    size_t header = (tagBytes[0] & 0x3F) == 0x3F ? 6 : 2;
    return Bytes(tagBytes.begin() + header, tagBytes.end());
}

Bytes roundShape(uint16_t id, int level) {
    ShapeBuilder s(level);
    int fill = s.solidFill(30, 120, 220, 200);
    int other = s.solidFill(250, 250, 20, 255);
    int line = s.lineStyle(40, 0, 0, 0, 255);
    s.moveTo(0, -1000, -1, fill, line).curveTo(1000, -1000, 1000, 0).curveTo(1000, 1000, 0, 1000);
    s.curveTo(-1000, 1000, -1000, 0).curveTo(-1000, -1000, 0, -1000);
    s.moveTo(-300, -300, fill, other, 0).lineTo(300, -300).lineTo(300, 300).lineTo(-300, -300);
    s.moveTo(2000, 2000);  // a one-point path
    return s.define(id, -1020, 1020, -1020, 1020);
}

Bytes zlibBytes(const Bytes &raw) {
    uLongf size = compressBound(raw.size());
    Bytes out(size);
    compress(out.data(), &size, raw.data(), raw.size());
    out.resize(size);
    return out;
}

Bytes losslessBody(uint16_t id, int format) {
    Writer w;
    w.u16(id).u8(format).u16(2).u16(2);
    if (format == 3) {
        w.u8(1);  // colour table of 2 entries
        // Two RGB entries, then two rows of 2 pixels padded to 4 bytes.
        w.bytes(zlibBytes({255, 0, 0, 0, 0, 255, 0, 1, 0, 0, 1, 0, 0, 0}));
    } else if (format == 4) {
        // 15-bit pixels, rows padded to 4 bytes.
        w.bytes(zlibBytes({0x7C, 0x00, 0x03, 0xE0, 0x00, 0x1F, 0x7F, 0xFF}));
    } else {
        // 32-bit pixels: alpha (or pad), red, green, blue.
        w.bytes(zlibBytes({255, 255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255}));
    }
    return w.data();
}

// fuzz_fills' matrix: four little-endian floats (a, b, c, d), then tx and ty in twips.
Writer &fillsMatrix(Writer &w, float a, float d, int32_t tx, int32_t ty) {
    for (float f : {a, 0.0f, 0.0f, d}) {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        w.u32(v);
    }
    return w.u32(static_cast<uint32_t>(tx)).u32(static_cast<uint32_t>(ty));
}

// fuzz_fills' eight spans: row, then the two ends in device twips, across a 96 x 64 surface.
Writer &fillsSpans(Writer &w) {
    for (int i = 0; i < 8; ++i)
        w.u8(static_cast<uint32_t>(8 + i * 8)).u32(static_cast<uint32_t>(i * 40)).u32(1900);
    return w;
}

Bytes button1(uint16_t id, uint16_t shapeId) {
    Writer w;
    w.u16(id);
    w.u8(0x0F).u16(shapeId).u16(1).matrixIdentity();  // every state, layer 1
    w.u8(0x02).u16(shapeId).u16(2).matrix(1.2, 0, 0, 1.2);
    w.u8(0);  // end of records
    w.bytes(actionGetURL("http://example.com/", "_blank")).bytes(actionSimple(0x06)).u8(0);
    return tag(TagDefineButton, w);
}

Bytes button2(uint16_t id, uint16_t shapeId) {
    Writer w;
    w.u16(id).u8(0);
    Writer records;
    records.u8(0x0F).u16(shapeId).u16(1).matrixIdentity().cxform(true, false, {}, true,
                                                                 {10, 20, 30, 0});
    records.u8(0);
    w.u16(static_cast<uint32_t>(records.size() + 2)).bytes(records.data());
    Bytes first = actionGotoFrame(1);
    first.push_back(0);
    w.u16(static_cast<uint32_t>(first.size() + 4)).u16(0x0008).bytes(first);  // release
    w.u16(0).u16(0x0001).bytes(actionSimple(0x07)).u8(0);                     // roll over
    return tag(TagDefineButton2, w);
}

Bytes sprite(uint16_t id, const std::vector<Bytes> &tags, uint16_t frames) {
    Writer w;
    w.u16(id).u16(frames);
    for (const Bytes &t : tags) w.bytes(t);
    return tag(TagDefineSprite, w);
}

Bytes defineSound(uint16_t id, int format, int rate, int size16, int stereo, uint32_t samples,
                  const Bytes &data) {
    Writer w;
    w.u16(id).u8((format << 4) | (rate << 2) | (size16 << 1) | stereo).u32(samples).bytes(data);
    return tag(TagDefineSound, w);
}

Bytes defineFont(uint16_t id) {
    ShapeBuilder glyph;
    glyph.moveTo(0, 0, -1, 1).lineTo(800, 0).lineTo(400, -700).lineTo(0, 0);
    Bytes g = glyph.records(1, 0);
    Writer w;
    w.u16(id).u16(4).u16(static_cast<uint32_t>(4 + g.size())).bytes(g).bytes(g);
    return tag(TagDefineFont, w);
}

Bytes defineFont2(uint16_t id) {
    ShapeBuilder glyph;
    glyph.moveTo(0, 0, -1, 1).curveTo(400, -900, 800, 0).lineTo(0, 0);
    Bytes g = glyph.records(1, 0);
    Writer w;
    w.u16(id).u8(0).u8(0).u8(3).bytes({'a', 'b', 'c'}).u16(1);   // flags, reserved, name, 1 glyph
    w.u16(4).u16(static_cast<uint32_t>(4 + g.size())).bytes(g);  // offset, code table offset
    w.u8('A');
    return tag(TagDefineFont2, w);
}

Bytes defineText(uint16_t id, uint16_t fontId, int level) {
    Writer w;
    w.u16(id).rect(0, 4000, 0, 1000).matrixIdentity().u8(8).u8(8);
    w.u8(0x8F).u16(fontId);
    if (level == 2)
        w.rgba(0, 0, 0, 255);
    else
        w.rgb(0, 0, 0);
    w.u16(0).u16(800).u16(600);
    w.u8(2).bits(0, 8).sbits(100, 8).bits(1, 8).sbits(100, 8);
    w.u8(0);
    return tag(level == 1 ? 11 : 33, w);
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fputs("usage: make_seeds OUT\n", stderr);
        return 2;
    }
    outDir = argv[1];
    MovieHeader three{.frames = 3};

    // Shapes over frames, moves, removals, colours and labels.
    Bytes shapes = movie(
        three, {setBackgroundColor(10, 20, 30), roundShape(1, 1),
                defineRectShape(2, 0, 0, 4000, 3000, 200, 0, 0, 2), roundShape(3, 3),
                frameLabel("a"), placeObject2(1, 1, 3000, 3000), placeObject2(2, 2), showFrame(),
                placeObject2(1, -1, 5000, 4000, true), placeObject2(3, 3, 8000, 2000), showFrame(),
                removeObject2(2), frameLabel("b"), showFrame(), end()});
    saveMovie("shapes-32", shapes, 0x03);
    saveMovie("shapes-8-loop", shapes, 0x04);
    saveMovie("shapes-16-commands", shapes, 0x09);

    // Placement variants: PlaceObject, RemoveObject, PlaceObject2 with colour transform, ratio,
    // name and clip depth.
    Writer po;
    po.u16(1)
        .u16(1)
        .matrix(1, 0.5, -0.5, 1, 100, 100)
        .cxform(false, true, {128, 256, 512}, true, {-20, 0, 40});
    Writer po2;
    po2.u8(0x7E).u16(2).u16(1).matrix(2, 0, 0, 2).cxform(true, true, {256, 128, 0, 256}, false, {});
    po2.u16(7).string("name").u16(3);
    Writer ro;
    ro.u16(1).u16(1);
    saveMovie("placements",
              movie(three, {roundShape(1, 1), tag(TagPlaceObject, po), tag(TagPlaceObject2, po2),
                            showFrame(), tag(TagRemoveObject, ro), showFrame(), removeObject2(2),
                            showFrame(), end()}),
              0x03);

    // Frame actions: jumps, labels, URLs, sounds, unknown codes.
    Bytes acts = actionSimple(0x04);
    for (const Bytes &a :
         {actionGotoFrame(2), actionGoToLabel("b"), actionGetURL("u", "t"), actionSimple(0x05),
          actionSimple(0x06), actionSimple(0x08), actionSimple(0x09), Bytes{0x8A, 3, 0, 1, 0, 1},
          Bytes{0x8B, 2, 0, 'x', 0}, Bytes{0x96, 2, 0, 0, 'q'}, actionSimple(0x07)}) {
        acts.insert(acts.end(), a.begin(), a.end());
    }
    saveMovie("actions",
              movie(MovieHeader{.frames = 4},
                    {frameLabel("a"), doAction(actionGotoFrame(9)), showFrame(), doAction(acts),
                     showFrame(), frameLabel("b"), doAction(actionSimple(0x05)), showFrame(),
                     doAction(actionGoToLabel("a")), showFrame(), end()}),
              0x07);

    // Buttons, pressed and released by the event script.
    Bytes clicks = {0, 20, 20, 1, 20, 20, 2, 20, 20, 0, 60, 40, 1, 5, 5, 2, 5, 5};
    saveMovie(
        "buttons",
        movie(three, {defineRectShape(1, 0, 0, 1000, 1000, 0, 200, 0), button1(2, 1), button2(3, 1),
                      placeObject2(1, 2, 0, 0), placeObject2(2, 3, 200, 200),
                      doAction(actionSimple(0x07)), showFrame(), showFrame(), showFrame(), end()}),
        0x63, clicks);

    // Sprites: cycling, single frame, nested, one without its End tag.
    Bytes inner = sprite(11, {placeObject2(1, 1), showFrame(), end()}, 1);
    Bytes cycling =
        sprite(10,
               {placeObject2(1, 1), showFrame(), placeObject2(1, -1, 500, 0, true), showFrame(),
                placeObject2(2, 11), doAction(actionSimple(0x07)), showFrame(), end()},
               3);
    Bytes noEnd = sprite(12, {placeObject2(1, 1), showFrame()}, 2);
    saveMovie("sprites",
              movie(three, {roundShape(1, 2), inner, cycling, noEnd, placeObject2(1, 10),
                            placeObject2(2, 12, 4000, 0), showFrame(), doAction(actionSimple(0x07)),
                            showFrame(), end()}),
              0x13, {0, 30, 30});

    // Sounds: raw 8-bit, ADPCM mono and stereo, a start and a stop.
    Writer start;
    start.u16(20).u8(0);
    Bytes adpcm = {0x40, 0x12, 0x34, 0x20, 0x55, 0xAA, 0x0F, 0xF0, 0x12, 0x34, 0x56, 0x78};
    saveMovie("sounds",
              movie(three, {defineSound(20, 0, 1, 0, 0, 8, {0, 64, 128, 255, 128, 64, 0, 1}),
                            defineSound(21, 1, 2, 1, 0, 40, adpcm),
                            defineSound(22, 1, 3, 1, 1, 20, adpcm), tag(TagStartSound, start),
                            showFrame(), tag(TagStopSounds), showFrame(), end()}),
              0x03);

    // Bitmaps and text.
    Bytes lossless = tag(TagDefineBitsLossless, losslessBody(30, 3));
    Writer bitmapShape;
    bitmapShape.u16(31).rect(0, 2000, 0, 2000).u8(1).u8(0x41).u16(30).matrix(20, 0, 0, 20).u8(0);
    bitmapShape.bytes(ShapeBuilder()
                          .moveTo(0, 0, 1)
                          .lineTo(2000, 0)
                          .lineTo(2000, 2000)
                          .lineTo(0, 2000)
                          .lineTo(0, 0)
                          .records(1, 0));
    saveMovie("bitmap-text",
              movie(MovieHeader{},
                    {lossless, tag(TagDefineShape, bitmapShape), defineFont(40), defineFont2(41),
                     defineText(42, 40, 1), defineText(43, 41, 2), placeObject2(1, 31),
                     placeObject2(2, 42), placeObject2(3, 43, 0, 2000), showFrame(), end()}),
              0x00);

    // A movie cut inside a tag, and one with a frame rate of 0.
    Bytes cut = shapes;
    cut.resize(cut.size() / 2);
    saveMovie("truncated", cut, 0x03);
    saveMovie("rate-0",
              movie(MovieHeader{.rate = 0, .frames = 2},
                    {roundShape(1, 1), placeObject2(1, 1), showFrame(), showFrame(), end()}),
              0x03);

    // Per-reader targets.
    save("fuzz_shape", "round-3", body(roundShape(1, 3)));
    save("fuzz_shape", "rect-3", body(defineRectShape(1, -200, -200, 3000, 2000, 1, 2, 3, 3)));
    save("fuzz_bitmap", "lossless-3", [] {
        Bytes b = {3};
        Bytes l = losslessBody(30, 3);
        b.insert(b.end(), l.begin(), l.end());
        return b;
    }());
    for (int format : {4, 5}) {
        Bytes b = {3};
        Bytes l = losslessBody(30, format);
        b.insert(b.end(), l.begin(), l.end());
        save("fuzz_bitmap", "lossless-" + std::to_string(format), b);
    }
    {
        // JPEG2 body: id and a minimal stream marker frame (SOI, EOI) to start the mutator off.
        Bytes b = {1, 30, 0, 0xFF, 0xD8, 0xFF, 0xD9};
        save("fuzz_bitmap", "jpeg2-markers", b);
    }
    save("fuzz_font", "font", [] {
        Bytes b = {0};
        Bytes f = body(defineFont(40));
        b.insert(b.end(), f.begin(), f.end());
        return b;
    }());
    save("fuzz_font", "font2", [] {
        Bytes b = {1};
        Bytes f = body(defineFont2(40));
        b.insert(b.end(), f.begin(), f.end());
        return b;
    }());
    {
        Writer info;
        info.u16(40).u8(3).bytes({'s', 'a', 'n'}).u8(0).u8('A');  // name, flags, one code
        Bytes b = {2};
        Bytes f = info.data();
        b.insert(b.end(), f.begin(), f.end());
        save("fuzz_font", "fontinfo", b);
    }
    // Text bodies for the font target's fixed font of id 1: the selector byte 3 is DefineText,
    // 4 DefineText2.
    for (int level = 1; level <= 2; level++) {
        Bytes t = body(defineText(50, 1, level));
        Bytes b = {static_cast<uint8_t>(level == 1 ? 3 : 4)};
        b.insert(b.end(), t.begin(), t.end());
        save("fuzz_font", level == 1 ? "text" : "text2", b);
    }
    // fuzz_fills: the selector byte picks the path (0 JPEG2/3 data, 1 tables then DefineBits
    // data, 2 lossless data, 3 a gradient).
    {
        Writer w;
        w.u8(0).bytes({0xFF, 0xD8, 0xFF, 0xD9});  // a stream of markers only
        save("fuzz_fills", "jpeg-markers", w.data());
    }
    {
        Writer w;
        w.u8(1).u16(4).bytes({0xFF, 0xD8, 0xFF, 0xD9}).bytes({0xFF, 0xD8, 0xFF, 0xD9});
        save("fuzz_fills", "jpeg-tables-markers", w.data());
    }
    {
        // Format 3, 2 x 2 pixels, a table of 2 entries; the draw bytes (a device matrix of 20
        // twips a pixel and the spans) come before the zlib data.
        Writer w;
        w.u8(2).u8(3).u16(2).u16(2).u8(1);
        fillsMatrix(w, 20, 20, 0, 0);
        fillsSpans(w);
        w.bytes(zlibBytes({255, 0, 0, 0, 0, 255, 0, 1, 0, 0, 1, 0, 0, 0}));
        save("fuzz_fills", "lossless-3", w.data());
    }
    for (int radial = 0; radial <= 1; ++radial) {
        // Two stops, red to blue, a gradient square of 40 pixels at (20, 20).
        Writer w;
        w.u8(3).u8(static_cast<uint32_t>(radial)).u8(2);
        w.u8(0).rgb(255, 0, 0).u8(255).rgb(0, 0, 255);
        for (int i = 2; i < 8; ++i) w.u8(0).rgb(0, 0, 0);
        fillsMatrix(w, 0.05f, 0.05f, 400, 400);  // gradient matrix: 16384 units to 800 twips
        fillsMatrix(w, 1, 1, 0, 0);              // device matrix
        fillsSpans(w);
        save("fuzz_fills", radial ? "radial" : "linear", w.data());
    }
    // MP3 sound data for fuzz_sound: frames whose side information is all zero decode as silence,
    // which leaves the mutator a well-formed stream to start from. Each seed: the low half of the
    // format byte, the count in 64-frame units, the 2-byte seek count, the frames.
    struct Mp3Seed {
        const char *name;
        uint8_t format;     // rate, size and channel bits of DefineSound
        uint8_t header[4];  // frame header
        size_t frameBytes;
        int frames;
    } mp3Seeds[] = {
        // MPEG-1 layer III, 128 kbit/s, 44100 Hz, mono: 144 * 128000 / 44100 = 417 bytes.
        {"mp3-44k-mono", 0x0E, {0xFF, 0xFB, 0x90, 0xC0}, 417, 8},
        // The same frames declared stereo: decoded onto both channels.
        {"mp3-44k-as-stereo", 0x0F, {0xFF, 0xFB, 0x90, 0xC0}, 417, 8},
        // MPEG-2 layer III, 64 kbit/s, 22050 Hz, joint stereo: 72 * 64000 / 22050 = 208 bytes.
        {"mp3-22k-stereo", 0x0B, {0xFF, 0xF3, 0x80, 0x40}, 208, 12},
        // MPEG-2.5 layer III, 32 kbit/s, 11025 Hz, mono: 72 * 32000 / 11025 = 208 bytes.
        {"mp3-11k-mono", 0x06, {0xFF, 0xE3, 0x40, 0xC0}, 208, 12},
    };
    for (const Mp3Seed &m : mp3Seeds) {
        Bytes b = {m.format, static_cast<uint8_t>(m.frames * 1152 / 64), 0, 0, 0};
        for (int f = 0; f < m.frames; ++f) {
            b.insert(b.end(), m.header, m.header + 4);
            b.insert(b.end(), m.frameBytes - 4, 0);
        }
        save("fuzz_sound", m.name, b);
    }
    std::printf("make_seeds: %d seeds written to %s\n", written, outDir.c_str());
    return 0;
}
