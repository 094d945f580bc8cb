// Writes the fuzz targets' seed corpus, made with the tests' SWF writer:
//   make_seeds OUT  ->  OUT/fuzz_movie/, OUT/fuzz_shape/, OUT/fuzz_bitmap/, OUT/fuzz_font/,
//                       OUT/fuzz_fills/, OUT/fuzz_sound/, and one folder for each of the
//                       shell's, swfplay's and the tools' targets
#include <lzma.h>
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

Bytes text(const std::string &s) {
    return Bytes(s.begin(), s.end());
}

// The words with a NUL byte between each two.
Bytes joined(std::initializer_list<const char *> words) {
    Bytes out;
    for (const char *w : words) {
        if (!out.empty()) out.push_back(0);
        out.insert(out.end(), w, w + std::strlen(w));
    }
    return out;
}

// A "ZWS" file: signature, version, the uncompressed length, the compressed length, the five
// property bytes and the raw LZMA data.
Bytes lzmaMovie(const Bytes &movieBytes) {
    lzma_options_lzma options;
    lzma_lzma_preset(&options, 6);
    lzma_stream strm = LZMA_STREAM_INIT;
    if (lzma_alone_encoder(&strm, &options) != LZMA_OK) return {};
    Bytes out(movieBytes.size() * 2 + 1024);
    strm.next_in = movieBytes.data() + 8;
    strm.avail_in = movieBytes.size() - 8;
    strm.next_out = out.data();
    strm.avail_out = out.size();
    while (lzma_code(&strm, LZMA_FINISH) == LZMA_OK) {
    }
    out.resize(strm.total_out);
    lzma_end(&strm);
    // The encoder's own header: five property bytes and an eight-byte size.
    Bytes props(out.begin(), out.begin() + 5);
    Bytes data(out.begin() + 13, out.end());
    Writer w;
    w.bytes({'Z', 'W', 'S', movieBytes[3]}).u32(static_cast<uint32_t>(movieBytes.size()));
    w.u32(static_cast<uint32_t>(data.size())).bytes(props).bytes(data);
    return w.data();
}

Bytes zlibMovie(const Bytes &movieBytes) {
    Bytes rest(movieBytes.begin() + 8, movieBytes.end());
    Writer w;
    w.bytes({'C', 'W', 'S', movieBytes[3]}).u32(static_cast<uint32_t>(movieBytes.size()));
    w.bytes(zlibBytes(rest));
    return w.data();
}

// fuzz_limits' limits, every field raw in the order of the struct.
Writer &limitsBytes(Writer &w, int64_t decoded, int32_t nesting, int32_t glyph, int64_t fills,
                    int64_t draws, int64_t work, int64_t minWork, int64_t controls, int64_t text,
                    int32_t render, int32_t jumps, int64_t memory = 1ll << 40) {
    auto u64 = [&](int64_t v) {
        w.u32(static_cast<uint32_t>(v)).u32(static_cast<uint32_t>(static_cast<uint64_t>(v) >> 32));
    };
    u64(decoded);
    w.u32(static_cast<uint32_t>(nesting)).u32(static_cast<uint32_t>(glyph));
    u64(fills);
    u64(draws);
    u64(work);
    u64(minWork);
    u64(controls);
    u64(text);
    w.u32(static_cast<uint32_t>(render)).u32(static_cast<uint32_t>(jumps));
    u64(memory);
    return w;
}

// Seeds of the targets beyond the engine's readers.
void entryPointSeeds(const Bytes &shapes) {
    // ADPCM: the selector (stereo bit, calls), the frame count, then the data: code size, the
    // first sample and step index of each channel, codes.
    save("fuzz_adpcm", "mono-4bit",
         {0x02, 0x00, 0x02, 0x80, 0x12, 0x34, 0x00, 0x55, 0xAA, 0x0F, 0xF0, 0x12, 0x34, 0x56, 0x78,
          0x9A, 0xBC});
    save("fuzz_adpcm", "stereo-5bit",
         {0x07, 0x10, 0x00, 0xC0, 0x7F, 0xFF, 0x80, 0x00, 0x01, 0x40, 0x33,
          0xCC, 0x33, 0xCC, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF});
    save("fuzz_adpcm", "mono-2bit-long", [] {
        Bytes b = {0x06, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00};
        for (int i = 0; i < 1200; ++i) b.push_back(static_cast<uint8_t>(i * 37));
        return b;
    }());

    // fuzz_limits: the flag byte, the limits, the operations (ending at 0xFF), maybe a movie.
    {
        Writer w;
        w.u8(0);
        limitsBytes(w, 1 << 20, 2, 8, 1 << 16, 100, 2, 5000, 50, 200, 2, 2, 3000);
        w.bytes({0,    0,    2,  1, 40, 0, 0, 0, 40, 0, 0, 0, 2, 2,    40,   0,
                 0,    0,    40, 0, 0,  0, 0, 4, 3,  0, 0, 0, 5, 0xF0, 0xFF, 0xFF,
                 0xFF, 0x10, 0,  0, 0,  0, 6, 1, 0,  6, 3, 0, 0, 0xFF});
        save("fuzz_limits", "small-limits", w.data());
    }
    {
        Writer w;
        w.u8(0);
        limitsBytes(w, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
        w.bytes({0, 0, 0, 3});
        limitsBytes(w, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1);
        w.bytes({0, 1, 4, 0xFF, 0xFF, 0xFF, 0x7F, 0, 0xFF});
        save("fuzz_limits", "zero-limits", w.data());
    }
    {
        Writer w;
        w.u8(6);  // the defaults
        limitsBytes(w, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
        w.bytes({4, 5, 0, 0, 0, 0, 5, 0, 0, 0, 0x80, 0, 0, 0, 0x80, 0, 0, 0, 0xFF});
        save("fuzz_limits", "defaults-extreme-view", w.data());
    }
    {
        Writer w;
        w.u8(1);  // the movie follows
        limitsBytes(w, 4096, 1, 2, 4096, 10, 1, 100, 4, 8, 1, 1);
        w.bytes({0, 0, 6, 0, 1, 0xFF}).bytes(shapes);
        save("fuzz_limits", "own-movie", w.data());
    }

    // fuzz_plugin: the script's length, the script, the file. Whole-stream blocks in order
    // (op 1 with a 16-bit length), then the end of the stream.
    auto pluginSeed = [&](const std::string &name, const Bytes &file, const Bytes &ops) {
        Writer w;
        w.u16(static_cast<uint32_t>(ops.size())).bytes(ops).bytes(file);
        save("fuzz_plugin", name, w.data());
    };
    {
        Writer ops;
        ops.u8(4).u8(0).u8(0);  // window 0, new stream
        for (size_t at = 0; at < shapes.size(); at += 100) ops.u8(1).u16(100);
        ops.u8(3).u8(0).u8(4).u8(1).u8(4).u8(2).u8(5).u8(0).u8(6);
        pluginSeed("in-order", shapes, ops.data());
    }
    {
        Writer ops;
        ops.u8(0).u8(0x10).u8(4).u8(0);  // both streams, then a window
        ops.u8(0x11).u16(30).u8(1).u16(7).u8(1).u16(1);
        ops.u8(0x22).u32(8).u32(8).u16(2000);  // a block at its own place
        ops.u8(0x02).u32(0).u32(0xFFFFFFF0).u16(50);
        ops.u8(0x13).u8(0).u8(3).u8(1).u8(0x87).u8(0).u8(1).u16(500).u8(3).u8(2);
        pluginSeed("two-streams", shapes, ops.data());
    }
    {
        // A header declaring a huge length, given in one-byte blocks, destroyed mid-stream.
        Bytes file = shapes;
        file[4] = file[5] = file[6] = file[7] = 0xFF;
        Writer ops;
        ops.u8(0);
        for (int i = 0; i < 12; ++i) ops.u8(1).u16(1);
        ops.u8(0x41).u16(2).u8(0).u8(7).u8(0).u8(1).u16(64).u8(3).u8(0);
        pluginSeed("huge-length", file, ops.data());
    }

    // fuzz_window: an operation byte and two 32-bit parameters a step.
    {
        Writer w;
        auto step = [&](uint8_t op, uint32_t p1, uint32_t p2) { w.u8(op).u32(p1).u32(p2); };
        step(4, 0, 0);                   // paint
        step(0, 20 | 60u << 16, 0);      // move over the button (y up)
        step(1, 20 | 60u << 16, 0);      // press
        step(2, 20 | 60u << 16, 0);      // release
        step(3, 0x0001, '+');            // zoom in
        step(3, 0x0042, 0x0015u << 16);  // left arrow, released
        step(3, 0x0001, 'p');            // pause
        step(3, 0x0001, 'c');            // play
        step(3, 0x0001, 'r');            // rewind
        step(5, 0, 0);                   // visible region
        step(0x35, 0, 0);                // with the services failing
        step(6, 0, 0);                   // region gone
        step(7, 0, 0);                   // a message of its own
        w.u16(0x1234);
        step(0xF8, 7, 0);  // many requests at once
        for (int i = 0; i < 31; ++i) w.u8(static_cast<uint8_t>(i)).u8(0).u32(5).u32(6).u32(7);
        save("fuzz_window", "keys-pointer-region", w.data());
    }

    // fuzz_inflate: the selector byte, then the file after its signature.
    auto inflateSeed = [&](const std::string &name, uint8_t pick, const Bytes &file) {
        Bytes b = {pick};
        b.insert(b.end(), file.begin() + 3, file.end());
        save("fuzz_inflate", name, b);
    };
    inflateSeed("zlib", 0, zlibMovie(shapes));
    inflateSeed("lzma", 1, lzmaMovie(shapes));
    inflateSeed("plain", 2, shapes);
    {
        Bytes cut = zlibMovie(shapes);
        cut.resize(cut.size() * 2 / 3);
        inflateSeed("zlib-cut", 0, cut);
    }

    // fuzz_page: the selector byte, then the page.
    auto pageSeed = [&](const std::string &name, const std::string &html) {
        Bytes b = {7};
        Bytes t = text(html);
        b.insert(b.end(), t.begin(), t.end());
        save("fuzz_page", name, b);
    };
    pageSeed("embeds",
             "<html><body><embed src=\"a.swf\" width=\"200\" height=\"100\">"
             "<object data=\"sub/b.swf\" type=\"application/x-shockwave-flash\" width=50%>"
             "</object><object><param name=\"movie\" value=\"../c.SWF?x=1#f\"></object>"
             "<embed src=\"http://example.org/d.swf\"><embed src=\"file:///tmp/e.swf\">"
             "<embed src=\"%2e%2e/f.swf\" width=99999999999></body></html>");
    pageSeed("broken", "<embed src='x.swf' <object data=\"y.swf\"><param name=src value=z.swf");
    pageSeed("url", "file:///a/b/../c.swf?q#frag");

    // fuzz_url: the URL, a NUL, the target.
    save("fuzz_url", "http", joined({"http://example.org/a?b=c", "_blank"}));
    save("fuzz_url", "javascript", joined({"javascript:alert(1)", "\x1b[2J"}));
    save("fuzz_url", "spaces", text("https://exa mple.org/\\\t\x7f"));

    // fuzz_options: argv words split at NUL bytes.
    save("fuzz_options", "all",
         joined({"--size", "640x480", "--trace=off", "--trace-dir", "/tmp", "--open-urls", "--mute",
                 "--plugin=lib.so", "a.swf", "--", "-b.swf"}));
    save("fuzz_options", "bad", joined({"--size=0x99999", "--trace", "--help", "-"}));

    // fuzz_eventscript: a script.
    save("fuzz_eventscript", "clicks",
         text("# a click\n1 move 10 20\n\n2 down 10 20\r\n2 up 10 20\n  3 move -5 2147483647\n"));
    save("fuzz_eventscript", "bad", text("1 jump 1 2\n0 move 1 2\n99999999999 up 1 1\n4 down 1\n"));
}

}  // namespace

// Action lists for fuzz_actions: the choice byte (version and ticks), then the actions.
void actionSeeds() {
    struct Seed {
        const char *name;
        uint8_t choice;
        swftest::Script script;
    };
    using swftest::Script;
    Script loop;
    loop.push("i").push(0.0).setVariable().label("top");
    loop.push("i").push("i").getVariable().op(0x50).setVariable();
    loop.push("i").getVariable().push(100.0).op(0x48).ifTrue("top");
    Script clip;
    clip.push("ball").getVariable().push("_x").push(5.0).op(0x4F);
    clip.push(3.0).push("copy").push(2.0).push("ball").getVariable().push("duplicateMovieClip");
    clip.op(0x52).op(0x17).push("copy._y").getVariable().trace();
    Script objects;
    objects.constants({"a", "b", "push"}).pushConstant(0).push(1.0).push(2.0).push(2.0);
    objects.op(0x42).setVariable().push(9.0).push(1.0).pushConstant(0).getVariable();
    objects.pushConstant(2).op(0x52).op(0x17).pushConstant(0).getVariable().op(0x55);
    objects.label("next").storeRegister(0).pushNull().op(0x49).ifTrue("done");
    objects.pushRegister(0).trace().jump("next").label("done");
    Script functions;
    functions.defineFunction("f", {"n"},
                             Script().push("n").getVariable().push(2.0).op(0x0C).op(0x3E));
    functions.push(21.0).push(1.0).push("f").op(0x3D).trace();
    Seed seeds[] = {
        {"loop-v6", 2 | 4, loop},
        {"clip-v6", 2 | 8, clip},
        {"objects-v5", 1 | 4, objects},
        {"functions-v7", 3 | 4, functions},
    };
    for (const Seed &s : seeds) {
        Bytes b{s.choice};
        Bytes code = s.script.bytes();
        b.insert(b.end(), code.begin(), code.end());
        save("fuzz_actions", s.name, b);
    }
}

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
    // Soundtracks for fuzz_stream: the head's format byte, where it plays (and the frame that
    // jumps back), then blocks led by their length byte.
    struct StreamSeed {
        const char *name;
        uint8_t format;
        uint8_t where;
        Bytes block;
    } streamSeeds[] = {
        {"raw-16-mono", 0x0A, 0x30, Bytes(200, 0x40)},
        {"raw-8-stereo-sprite", 0x07, 0x01, Bytes(120, 0x90)},
        {"adpcm-mono", 0x1A, 0x50, {0x40, 0x12, 0x34, 0x20, 0x55, 0xAA, 0x0F, 0xF0, 0x12, 0x34}},
        {"adpcm-stereo-sprite",
         0x1F,
         0x41,
         {0x40, 0x12, 0x34, 0x20, 0x55, 0xAA, 0x0F, 0xF0, 0x12, 0x34, 0x56, 0x78, 0x9A}},
    };
    for (const StreamSeed &s : streamSeeds) {
        Bytes b = {s.format, s.where};
        for (int f = 0; f < 12; ++f) {
            b.push_back(static_cast<uint8_t>(s.block.size()));
            b.insert(b.end(), s.block.begin(), s.block.end());
        }
        save("fuzz_stream", s.name, b);
    }
    {
        // MP3 frames of silence (MPEG-2, 64 kbit/s, 22050 Hz, mono: 208 bytes), one a block,
        // after the block's sample count and seek count.
        Bytes b = {0x2A, 0x21};
        for (int f = 0; f < 8; ++f) {
            Bytes block = {0x40, 0x02, 0x10, 0x00, 0xFF, 0xF3, 0x80, 0xC0};
            block.insert(block.end(), 204 - 4 - 4, 0);
            b.push_back(static_cast<uint8_t>(block.size()));
            b.insert(b.end(), block.begin(), block.end());
        }
        save("fuzz_stream", "mp3-22k-mono", b);
    }
    actionSeeds();
    entryPointSeeds(shapes);
    std::printf("make_seeds: %d seeds written to %s\n", written, outDir.c_str());
    return 0;
}
