// webmovies: writes the small movies the web player's test pages play into a folder, each built
// here field by field, together with the compressed and the damaged forms of one of them.
//
//   colors.swf       200 x 150 px, 12 frames per second, 3 frames: a full-stage rectangle red,
//                    then green, then blue; no background colour of its own and no stop, so the
//                    page's bgcolor shows nowhere and the loop attribute decides what follows the
//                    blue frame
//   colors-zlib.swf  the same movie as CWS (zlib), colors-lzma.swf as ZWS (LZMA)
//   plain.swf        100 x 80 px, one empty frame and no background colour: the page's shows
//   geturl.swf       100 x 80 px, one frame whose actions ask for https://example.org/web-test
//                    in "_blank", then for a javascript: URL, then stop
//   trace.swf        100 x 80 px, one frame whose actions trace "hello from the movie", then stop
//   keys.swf         100 x 80 px, a button over the whole stage whose key conditions trace
//                    "key a" for the key a and "key left" for the left arrow
//   broken.swf       text, not a movie
//   cut-zlib.swf     a CWS header whose compressed data is not zlib data
#include <lzma.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "swfwriter.h"

using namespace swftest;

namespace {

constexpr uint8_t kActionStop = 0x07;

bool save(const std::string &path, const Bytes &bytes) {
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

Bytes colors() {
    MovieHeader h;
    h.xmax = 200 * 20;
    h.ymax = 150 * 20;
    h.frames = 3;
    const uint8_t rgb[3][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    std::vector<Bytes> tags;
    for (int i = 0; i < 3; ++i) {
        uint16_t id = static_cast<uint16_t>(i + 1);
        tags.push_back(defineRectShape(id, 0, 0, h.xmax, h.ymax, rgb[i][0], rgb[i][1], rgb[i][2]));
        if (i > 0) tags.push_back(removeObject2(1));
        tags.push_back(placeObject2(1, id));
        tags.push_back(showFrame());
    }
    tags.push_back(end());
    return movie(h, tags);
}

Bytes plain() {
    MovieHeader h;
    h.xmax = 100 * 20;
    h.ymax = 80 * 20;
    return movie(h, {showFrame(), end()});
}

Bytes geturl() {
    MovieHeader h;
    h.xmax = 100 * 20;
    h.ymax = 80 * 20;
    Bytes actions = actionGetURL("https://example.org/web-test", "_blank");
    Bytes script = actionGetURL("javascript:alert(1)", "");
    actions.insert(actions.end(), script.begin(), script.end());
    Bytes stop = actionSimple(kActionStop);
    actions.insert(actions.end(), stop.begin(), stop.end());
    return movie(h, {doAction(actions), showFrame(), end()});
}

// Push of a string, then Trace.
Bytes traceActions(const std::string &text) {
    Writer actions;
    actions.u8(0x96).u16(static_cast<uint32_t>(text.size() + 2));  // Push, its length
    actions.u8(0).string(text);                                    // a string
    actions.u8(0x26);                                              // Trace
    return actions.data();
}

Bytes trace() {
    MovieHeader h;
    h.xmax = 100 * 20;
    h.ymax = 80 * 20;
    Bytes actions = traceActions("hello from the movie");
    actions.push_back(kActionStop);
    return movie(h, {doAction(actions), showFrame(), end()});
}

Bytes keys() {
    MovieHeader h;
    h.xmax = 100 * 20;
    h.ymax = 80 * 20;
    // A button condition's key sits in bits 9 to 15: a character code, or 1 for the left arrow.
    const uint16_t keyA = 'a' << 9, keyLeft = 1 << 9;
    Bytes button = ButtonBuilder(2)
                       .record(0x01 | 0x02 | 0x04 | 0x08, 1, 1)
                       .onTransitions(keyA, traceActions("key a"))
                       .onTransitions(keyLeft, traceActions("key left"))
                       .define();
    return movie(h, {defineRectShape(1, 0, 0, h.xmax, h.ymax, 200, 200, 200), button,
                     placeObject2(1, 2), showFrame(), end()});
}

// The movie as CWS: the first eight bytes as they are (signature changed), the rest deflated.
Bytes zlibForm(const Bytes &fws) {
    uLongf size = compressBound(fws.size());
    Bytes out(8 + size);
    compress2(out.data() + 8, &size, fws.data() + 8, fws.size() - 8, 9);
    out.resize(8 + size);
    std::copy(fws.begin(), fws.begin() + 8, out.begin());
    out[0] = 'C';
    return out;
}

// The movie as ZWS: signature, version, length, the compressed length, the five LZMA property
// bytes and the raw LZMA data.
Bytes lzmaForm(const Bytes &fws) {
    lzma_options_lzma options;
    lzma_lzma_preset(&options, 6);
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    Bytes body(fws.size() + 1024);
    size_t used = 0;
    if (lzma_raw_buffer_encode(filters, nullptr, fws.data() + 8, fws.size() - 8, body.data(), &used,
                               body.size()) != LZMA_OK)
        return {};
    body.resize(used);
    uint32_t propsSize = 0;
    uint8_t props[5] = {};
    lzma_properties_size(&propsSize, &filters[0]);
    lzma_properties_encode(&filters[0], props);
    Bytes out(fws.begin(), fws.begin() + 8);
    out[0] = 'Z';
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(used >> (8 * i)));
    out.insert(out.end(), props, props + 5);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: webmovies FOLDER\n");
        return 2;
    }
    std::string dir = argv[1];
    Bytes c = colors();
    Bytes cut = {'C', 'W', 'S', 6, 200, 0, 0, 0, 'n', 'o', 't', ' ', 'z', 'l', 'i', 'b', '!'};
    std::string text = "This file is not a movie.\n";
    bool ok = save(dir + "/colors.swf", c) && save(dir + "/colors-zlib.swf", zlibForm(c)) &&
              save(dir + "/colors-lzma.swf", lzmaForm(c)) && save(dir + "/plain.swf", plain()) &&
              save(dir + "/geturl.swf", geturl()) && save(dir + "/trace.swf", trace()) &&
              save(dir + "/keys.swf", keys()) &&
              save(dir + "/broken.swf", Bytes(text.begin(), text.end())) &&
              save(dir + "/cut-zlib.swf", cut);
    if (!ok) {
        std::fprintf(stderr, "webmovies: cannot write the movies into %s\n", dir.c_str());
        return 1;
    }
    return 0;
}
