/*
 * Builds SWF movies in memory. A Writer collects bytes and bits; tag functions fill one with a
 * tag's body and pass it to tag(), which puts the header in front, and movie() joins finished tags
 * behind a file header. The shape and button builders gather their parts first and serialise them
 * in define(), while a script appends actions at once and fills in jump distances in bytes(). Bits
 * short of a whole byte wait in the Writer until a byte-sized write, align(), data() or size()
 * pads them, so call order decides where fields start.
 */
#include "swfwriter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace swftest {

// Pads the low end with zeros: the pending bits 101 become 0xA0. On a byte boundary it does
// nothing.
void Writer::flushBits() {
    if (bitFill > 0) {
        out.push_back(static_cast<uint8_t>(bitAcc << (8 - bitFill)));
        bitAcc = 0;
        bitFill = 0;
    }
}

Writer &Writer::u8(uint32_t v) {
    flushBits();
    out.push_back(static_cast<uint8_t>(v));
    return *this;
}
Writer &Writer::u16(uint32_t v) {
    return u8(v & 0xFF).u8((v >> 8) & 0xFF);
}
Writer &Writer::u32(uint32_t v) {
    return u16(v & 0xFFFF).u16(v >> 16);
}
Writer &Writer::bytes(const Bytes &b) {
    flushBits();
    out.insert(out.end(), b.begin(), b.end());
    return *this;
}
Writer &Writer::bytes(std::initializer_list<uint8_t> b) {
    return bytes(Bytes(b));
}
Writer &Writer::string(const std::string &s) {
    flushBits();
    out.insert(out.end(), s.begin(), s.end());
    out.push_back(0);
    return *this;
}

// Highest bit first, unlike the low-byte-first order of u16(): 5 in 3 bits is 101. Bits of value
// above n are dropped, and n = 0 writes nothing.
Writer &Writer::bits(uint32_t value, int n) {
    for (int i = n - 1; i >= 0; --i) {
        uint32_t bit = i >= 32 ? 0 : (value >> i) & 1;
        bitAcc = (bitAcc << 1) | bit;
        if (++bitFill == 8) {
            out.push_back(static_cast<uint8_t>(bitAcc));
            bitAcc = 0;
            bitFill = 0;
        }
    }
    return *this;
}

// Two's complement cut to n bits, so -3 in 3 bits is 101. n must be at least what signedBitsFor()
// gives, or the value is read back wrong.
Writer &Writer::sbits(int32_t value, int n) {
    return bits(static_cast<uint32_t>(value), n);
}

Writer &Writer::align() {
    flushBits();
    return *this;
}

// The least width that holds all the values with a sign bit, and at least 1: 3 and -4 take 3 bits,
// 4 takes 4. The stop at 32 comes before the shift would overflow.
int signedBitsFor(std::initializer_list<int32_t> values) {
    int n = 1;
    for (int32_t v : values) {
        int need = 1;
        while (need < 32 && (v < -(1 << (need - 1)) || v > (1 << (need - 1)) - 1)) ++need;
        if (need > n) n = need;
    }
    return n;
}

// 0 needs no bits and 5 needs 3, so a shape without styles gets style indexes of no width.
int unsignedBitsFor(std::initializer_list<uint32_t> values) {
    int n = 0;
    for (uint32_t v : values) {
        int need = 0;
        while (need < 32 && (v >> need) != 0) ++need;
        if (need > n) n = need;
    }
    return n;
}

// A negative nbits means the least width that fits. For 0, 11000, 0, 8000 that is 15, so 5 + 4 *
// 15 = 65 bits fill 9 bytes. A larger nbits gives a wider encoding of the same values.
Writer &Writer::rect(int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax, int nbits) {
    if (nbits < 0) nbits = signedBitsFor({xmin, xmax, ymin, ymax});
    align();
    bits(nbits, 5);
    sbits(xmin, nbits).sbits(xmax, nbits).sbits(ymin, nbits).sbits(ymax, nbits);
    return align();
}

// Each part is left out when it has no effect, so the identity is 7 zero bits, padded to one zero
// byte. Scale and skew are 16.16 fixed point: 0.5 becomes 32768 and needs 17 bits.
Writer &Writer::matrix(double a, double b, double c, double d, int32_t tx, int32_t ty) {
    align();
    auto fixed = [](double v) { return static_cast<int32_t>(std::lround(v * 65536.0)); };
    if (a != 1 || d != 1) {
        int32_t fa = fixed(a), fd = fixed(d);
        int n = signedBitsFor({fa, fd});
        bits(1, 1).bits(n, 5).sbits(fa, n).sbits(fd, n);
    } else {
        bits(0, 1);
    }
    if (b != 0 || c != 0) {
        // The first value stored is the x-to-y term (c), the second the y-to-x term (b).
        int32_t fc = fixed(c), fb = fixed(b);
        int n = signedBitsFor({fc, fb});
        bits(1, 1).bits(n, 5).sbits(fc, n).sbits(fb, n);
    } else {
        bits(0, 1);
    }
    int n = (tx == 0 && ty == 0) ? 0 : signedBitsFor({tx, ty});
    bits(n, 5);
    if (n > 0) sbits(tx, n).sbits(ty, n);
    return align();
}

// Flag order and value order differ: the add flag comes first, but the multiply values are written
// before the add values. With neither, the result is the single byte 0x04: two clear flags and a
// width of 1.
Writer &Writer::cxform(bool withAlpha, bool hasMul, std::initializer_list<int32_t> mul, bool hasAdd,
                       std::initializer_list<int32_t> add) {
    align();
    int n = 1;
    for (int32_t v : mul) n = std::max(n, signedBitsFor({v}));
    for (int32_t v : add) n = std::max(n, signedBitsFor({v}));
    // The width field has 4 bits, so 15 is the most it can state; values outside -16384 to 16383
    // lose their top bits.
    if (n > 15) n = 15;
    bits(hasAdd ? 1 : 0, 1).bits(hasMul ? 1 : 0, 1).bits(n, 4);
    size_t want = withAlpha ? 4 : 3;
    if (hasMul) {
        size_t i = 0;
        for (int32_t v : mul)
            if (i++ < want) sbits(v, n);
    }
    if (hasAdd) {
        size_t i = 0;
        for (int32_t v : add)
            if (i++ < want) sbits(v, n);
    }
    return align();
}

// Pads pending bits first, so a call in the middle of a bit field breaks that field. The reference
// shows later writes too and lives as long as the Writer.
const Bytes &Writer::data() {
    flushBits();
    return out;
}

size_t Writer::size() {
    return data().size();
}

// The header packs the code above a 6-bit length. 63 in that field announces a 32-bit length, so a
// 63-byte body already needs the long form. Code 9 with 3 bytes gives 0x0243, stored as 43 02;
// forceLong uses the long form for a short body.
Bytes tag(int code, const Bytes &body, bool forceLong) {
    Writer w;
    if (body.size() >= 63 || forceLong) {
        w.u16((code << 6) | 0x3F).u32(static_cast<uint32_t>(body.size()));
    } else {
        w.u16((code << 6) | static_cast<uint32_t>(body.size()));
    }
    w.bytes(body);
    return w.data();
}

Bytes tag(int code, Writer &body, bool forceLong) {
    return tag(code, body.data(), forceLong);
}

Bytes movie(const MovieHeader &h, const std::vector<Bytes> &tags) {
    Writer body;
    body.rect(h.xmin, h.xmax, h.ymin, h.ymax);
    body.u16(h.rate).u16(h.frames);
    for (const Bytes &t : tags) body.bytes(t);
    const Bytes &b = body.data();
    Writer file;
    file.u8(h.signature[0]).u8(h.signature[1]).u8(h.signature[2]).u8(h.version);
    // The length covers the whole file: 3 signature bytes, 1 version byte and the 4 of the length
    // itself make the 8. A declaredLength of 0 or more replaces it, true or not.
    uint32_t length = static_cast<uint32_t>(b.size() + 8);
    file.u32(h.declaredLength >= 0 ? static_cast<uint32_t>(h.declaredLength) : length);
    file.bytes(b);
    return file.data();
}

Bytes movie(const MovieHeader &h, std::initializer_list<Bytes> tags) {
    return movie(h, std::vector<Bytes>(tags));
}

Bytes showFrame() {
    return tag(TagShowFrame);
}
Bytes end() {
    return tag(TagEnd);
}

Bytes setBackgroundColor(uint8_t r, uint8_t g, uint8_t b) {
    Writer w;
    w.rgb(r, g, b);
    return tag(TagSetBackgroundColor, w);
}

Bytes frameLabel(const std::string &label) {
    Writer w;
    w.string(label);
    return tag(TagFrameLabel, w);
}

Bytes placeObject2(uint16_t depth, int32_t id, int32_t tx, int32_t ty, bool move) {
    Writer w;
    // A matrix is always present (0x04). Character 5 placed anew gives 0x06; a negative id with
    // move gives 0x05, which moves what is already at that depth without naming a character.
    uint8_t flags = 0x04 | (id >= 0 ? 0x02 : 0) | (move ? 0x01 : 0);
    w.u8(flags).u16(depth);
    if (id >= 0) w.u16(static_cast<uint32_t>(id));
    w.matrix(1, 0, 0, 1, tx, ty);
    return tag(TagPlaceObject2, w);
}

Bytes removeObject2(uint16_t depth) {
    Writer w;
    w.u16(depth);
    return tag(TagRemoveObject2, w);
}

// The zero byte ends the action list, so callers pass actions without it.
Bytes doAction(const Bytes &actions) {
    Writer w;
    w.bytes(actions).u8(0);
    return tag(TagDoAction, w);
}

// The bounds equal the rectangle itself. level picks both the tag code and the colour form: 3 or
// more adds an opaque alpha byte.
Bytes defineRectShape(uint16_t id, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t r,
                      uint8_t g, uint8_t b, int level) {
    Writer w;
    w.u16(id).rect(x0, x1, y0, y1);
    w.u8(1).u8(0x00);  // one fill style: solid
    if (level >= 3)
        w.rgba(r, g, b, 255);
    else
        w.rgb(r, g, b);
    w.u8(0);                  // no line styles
    w.bits(1, 4).bits(0, 4);  // fillBits 1, lineBits 0
    // Style change: move to (x0, y0), fill style 1 = 1.
    int n = signedBitsFor({x0, y0});
    w.bits(0, 1).bits(0, 1).bits(0, 1).bits(1, 1).bits(0, 1).bits(1, 1);  // flags: fill1, move
    w.bits(n, 5).sbits(x0, n).sbits(y0, n);
    w.bits(1, 1);  // fill style 1 index
    auto straight = [&](int32_t dx, int32_t dy) {
        int nb = signedBitsFor({dx, dy});
        // The field stores the width less 2, so 2 is the least. dx = 200 needs 9 bits and is
        // stored as 7.
        if (nb < 2) nb = 2;
        w.bits(1, 1).bits(1, 1).bits(nb - 2, 4);
        if (dx != 0 && dy != 0) {
            w.bits(1, 1).sbits(dx, nb).sbits(dy, nb);
        } else if (dy == 0) {
            w.bits(0, 1).bits(0, 1).sbits(dx, nb);
        } else {
            w.bits(0, 1).bits(1, 1).sbits(dy, nb);
        }
    };
    // The four edges sum to zero, which closes the outline: right, down, left and up when x1 and
    // y1 are the larger.
    straight(x1 - x0, 0);
    straight(0, y1 - y0);
    straight(x0 - x1, 0);
    straight(0, y0 - y1);
    w.bits(0, 6);  // end of shape
    w.align();
    int code = level == 1 ? 2 : level == 2 ? 22 : 32;
    return tag(code, w);
}

Bytes actionGotoFrame(uint16_t frame) {
    Writer w;
    w.u8(0x81).u16(2).u16(frame);
    return w.data();
}

Bytes actionGetURL(const std::string &url, const std::string &target) {
    Writer w;
    w.u8(0x83)
        .u16(static_cast<uint32_t>(url.size() + target.size() + 2))
        .string(url)
        .string(target);
    return w.data();
}

Bytes actionGoToLabel(const std::string &label) {
    Writer w;
    w.u8(0x8C).u16(static_cast<uint32_t>(label.size() + 1)).string(label);
    return w.data();
}

Bytes actionSimple(uint8_t code) {
    return Bytes{code};
}

Bytes defineSound(uint16_t id, uint8_t format, uint32_t frames, const Bytes &data) {
    Writer w;
    w.u16(id).u8(format).u32(frames).bytes(data);
    return tag(TagDefineSound, w);
}

Bytes startSound(uint16_t id) {
    Writer w;
    w.u16(id).u8(0);
    return tag(TagStartSound, w);
}

Bytes defineButtonSound(uint16_t button, uint16_t toIdle, uint16_t toOverUp, uint16_t toOverDown,
                        uint16_t toRelease) {
    Writer w;
    w.u16(button);
    for (uint16_t sound : {toIdle, toOverUp, toOverDown, toRelease}) {
        w.u16(sound);
        // A nonzero sound is followed by its play settings, here a zero flags byte. A zero sound
        // has none, and writing one would shift the fields after it.
        if (sound != 0) w.u8(0);
    }
    return tag(TagDefineButtonSound, w);
}

// The low four flags follow from which fields are set, so flags and contents agree; only 0x30 is
// taken from the caller. A negative number or an empty envelope means absent, while 0 is written
// as a value.
Bytes soundInfo(const SoundInfoFields &info) {
    uint8_t flags = info.flags & 0x30;
    if (info.inPoint >= 0) flags |= 0x01;
    if (info.outPoint >= 0) flags |= 0x02;
    if (info.loops >= 0) flags |= 0x04;
    if (!info.envelope.empty()) flags |= 0x08;
    Writer w;
    w.u8(flags);
    if (info.inPoint >= 0) w.u32(static_cast<uint32_t>(info.inPoint));
    if (info.outPoint >= 0) w.u32(static_cast<uint32_t>(info.outPoint));
    if (info.loops >= 0) w.u16(static_cast<uint32_t>(info.loops));
    if (!info.envelope.empty()) {
        w.u8(static_cast<uint32_t>(info.envelope.size()));
        for (const auto &p : info.envelope) w.u32(p[0]).u16(p[1]).u16(p[2]);
    }
    return w.data();
}

Bytes startSound(uint16_t id, const SoundInfoFields &info) {
    Writer w;
    w.u16(id).bytes(soundInfo(info));
    return tag(TagStartSound, w);
}

Bytes soundStreamHead(uint8_t format, uint16_t samplesPerBlock, int16_t latencySeek, bool head2) {
    Writer w;
    // The first byte keeps just the low four bits of format: 0x2A gives 0A, then 2A. An upper half
    // of 2 also adds the latency field at the end.
    w.u8(format & 0x0F).u8(format).u16(samplesPerBlock);
    if ((format >> 4) == 2) w.u16(static_cast<uint16_t>(latencySeek));
    return tag(head2 ? TagSoundStreamHead2 : TagSoundStreamHead, w);
}

Bytes soundStreamBlock(const Bytes &data) {
    return tag(TagSoundStreamBlock, data);
}

Bytes mp3StreamBlock(uint16_t sampleCount, int16_t seekSamples, const Bytes &frames) {
    Writer w;
    w.u16(sampleCount).u16(static_cast<uint16_t>(seekSamples)).bytes(frames);
    return tag(TagSoundStreamBlock, w);
}

// The caller owns the result, which must be released with free. One byte is asked for when empty
// because malloc(0) may return null.
unsigned char *mallocCopy(const Bytes &bytes) {
    unsigned char *p = static_cast<unsigned char *>(std::malloc(bytes.empty() ? 1 : bytes.size()));
    if (!bytes.empty()) std::memcpy(p, bytes.data(), bytes.size());
    return p;
}

}  // namespace swftest

namespace swftest {

// Returns a 1-based index for moveTo(), since 0 stands for no style in the records.
int ShapeBuilder::solidFill(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    fills.push_back({0, r, g, b, a});
    return static_cast<int>(fills.size());
}

int ShapeBuilder::lineStyle(uint16_t width, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    lines.push_back({width, r, g, b, a});
    return static_cast<int>(lines.size());
}

// Coordinates are absolute throughout the builder; records() turns those of edges into
// differences. A negative style leaves the current one unchanged, while 0 clears it.
ShapeBuilder &ShapeBuilder::moveTo(int32_t x, int32_t y, int fill0, int fill1, int line) {
    ops.push_back({0, x, y, 0, 0, fill0, fill1, line});
    return *this;
}

ShapeBuilder &ShapeBuilder::lineTo(int32_t x, int32_t y) {
    ops.push_back({1, x, y, 0, 0, -1, -1, -1});
    return *this;
}

ShapeBuilder &ShapeBuilder::curveTo(int32_t cx, int32_t cy, int32_t x, int32_t y) {
    ops.push_back({2, x, y, cx, cy, -1, -1, -1});
    return *this;
}

Bytes ShapeBuilder::define(uint16_t id, int32_t xmin, int32_t xmax, int32_t ymin,
                           int32_t ymax) const {
    Writer w;
    w.u16(id).rect(xmin, xmax, ymin, ymax);
    auto colour = [&](const Style &s) {
        if (level >= 3)
            w.rgba(s.r, s.g, s.b, s.a);
        else
            w.rgb(s.r, s.g, s.b);
    };
    w.u8(static_cast<uint32_t>(fills.size()));
    for (const Style &s : fills) {
        w.u8(0x00);  // solid
        colour(s);
    }
    w.u8(static_cast<uint32_t>(lines.size()));
    for (const Style &s : lines) {
        w.u16(s.width);
        colour(s);
    }
    w.bytes(records());
    return tag(level == 1 ? 2 : level == 2 ? 22 : 32, w);
}

// Negative widths are derived from the style counts: 3 fills need 2 bits. Given widths must hold
// the largest index used, or its top bits are lost.
Bytes ShapeBuilder::records(int fillBits, int lineBits) const {
    Writer w;
    if (fillBits < 0)
        fillBits = static_cast<int>(unsignedBitsFor({static_cast<uint32_t>(fills.size())}));
    if (lineBits < 0)
        lineBits = static_cast<int>(unsignedBitsFor({static_cast<uint32_t>(lines.size())}));
    w.bits(fillBits, 4).bits(lineBits, 4);
    int32_t penX = 0, penY = 0;
    for (const Op &op : ops) {
        if (op.kind == 0) {
            bool f0 = op.fill0 >= 0, f1 = op.fill1 >= 0, ln = op.line >= 0;
            // TypeFlag 0, StateNewStyles 0, then line, fill1, fill0, move flags.
            w.bits(0, 1).bits(0, 1).bits(ln, 1).bits(f1, 1).bits(f0, 1).bits(1, 1);
            int n = signedBitsFor({op.x, op.y});
            w.bits(n, 5).sbits(op.x, n).sbits(op.y, n);
            // Values follow in the order fill0, fill1, line, the reverse of their flags.
            if (f0) w.bits(op.fill0, fillBits);
            if (f1) w.bits(op.fill1, fillBits);
            if (ln) w.bits(op.line, lineBits);
        } else if (op.kind == 1) {
            int32_t dx = op.x - penX, dy = op.y - penY;
            int n = std::max(2, signedBitsFor({dx, dy}));
            w.bits(1, 1).bits(1, 1).bits(n - 2, 4);  // edge, straight, NumBits - 2
            w.bits(1, 1).sbits(dx, n).sbits(dy, n);  // general line
        } else {
            // The control point is relative to the pen and the end point to the control point:
            // from 0, 0 through 50, 0 to 50, 50 gives 50, 0, 0, 50 in 7 bits.
            int32_t cdx = op.cx - penX, cdy = op.cy - penY;
            int32_t adx = op.x - op.cx, ady = op.y - op.cy;
            int n = std::max(2, signedBitsFor({cdx, cdy, adx, ady}));
            w.bits(1, 1).bits(0, 1).bits(n - 2, 4);  // edge, curved, NumBits - 2
            w.sbits(cdx, n).sbits(cdy, n).sbits(adx, n).sbits(ady, n);
        }
        // Moves the pen after each kind of step, since the next edge is measured from here.
        penX = op.x;
        penY = op.y;
    }
    w.bits(0, 6);  // end of shape
    w.align();
    return w.data();
}

}  // namespace swftest

namespace swftest {

ButtonBuilder &ButtonBuilder::record(uint8_t states, uint16_t character, uint16_t layer, int32_t tx,
                                     int32_t ty) {
    records.push_back({states, character, layer, tx, ty});
    return *this;
}

ButtonBuilder &ButtonBuilder::onTransitions(uint16_t bits, const Bytes &actions) {
    conditions.push_back({bits, actions});
    return *this;
}

Bytes ButtonBuilder::define() const {
    Writer recs;
    for (const Record &r : records) {
        recs.u8(r.states).u16(r.character).u16(r.layer).matrix(1, 0, 0, 1, r.tx, r.ty);
        recs.cxform(true, false, {}, false, {});
    }
    recs.u8(0);  // end of records
    Writer w;
    w.u16(id).u8(menu ? 1 : 0);
    // The action offset counts from its own field to the first condition entry; 0 is none.
    w.u16(conditions.empty() ? 0 : static_cast<uint32_t>(2 + recs.size()));
    w.bytes(recs.data());
    for (size_t i = 0; i < conditions.size(); ++i) {
        const Condition &c = conditions[i];
        // Each entry's size field counts from itself to the next entry; the last one holds 0.
        bool last = i + 1 == conditions.size();
        // 4 covers the size field and the condition bits, 1 the closing zero: 3 bytes of actions
        // give 8.
        w.u16(last ? 0 : static_cast<uint32_t>(4 + c.actions.size() + 1));
        w.u16(c.bits).bytes(c.actions).u8(0);
    }
    return tag(TagDefineButton2, w);
}

}  // namespace swftest

namespace swftest {

namespace {

void put16(Bytes &b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v & 0xFF));
    b.push_back(static_cast<uint8_t>(v >> 8 & 0xFF));
}

void put32(Bytes &b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i) & 0xFF));
}

void putString(Bytes &b, const std::string &s) {
    b.insert(b.end(), s.begin(), s.end());
    b.push_back(0);
}

}  // namespace

Script &Script::op(uint8_t code) {
    out.push_back(code);
    return *this;
}

// The length is 16 bits and counts the operands alone, not the code or itself.
Script &Script::op(uint8_t code, const Bytes &operands) {
    out.push_back(code);
    put16(out, static_cast<uint32_t>(operands.size()));
    out.insert(out.end(), operands.begin(), operands.end());
    return *this;
}

// The push methods share code 0x96; the first operand byte names the type, 0 for a string, and the
// value follows.
Script &Script::push(const std::string &s) {
    Bytes b{0};
    putString(b, s);
    return op(0x96, b);
}

Script &Script::push(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    // 1.0 is 0x3FF0000000000000, so the operands are 06, 00 00 F0 3F, 00 00 00 00.
    Bytes b{6};
    // The high word first, each word little-endian.
    put32(b, static_cast<uint32_t>(bits >> 32));
    put32(b, static_cast<uint32_t>(bits));
    return op(0x96, b);
}

Script &Script::pushInt(int32_t v) {
    Bytes b{7};
    put32(b, static_cast<uint32_t>(v));
    return op(0x96, b);
}

Script &Script::pushFloat(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    Bytes b{1};
    put32(b, bits);
    return op(0x96, b);
}

Script &Script::pushBool(bool v) {
    return op(0x96, Bytes{5, static_cast<uint8_t>(v ? 1 : 0)});
}

Script &Script::pushNull() {
    return op(0x96, Bytes{2});
}

Script &Script::pushUndefined() {
    return op(0x96, Bytes{3});
}

Script &Script::pushRegister(uint8_t r) {
    return op(0x96, Bytes{4, r});
}

// Type 8 holds a one-byte index and type 9 two bytes: 255 gives 08 FF, 256 gives 09 00 01.
Script &Script::pushConstant(uint16_t index) {
    if (index < 256) return op(0x96, Bytes{8, static_cast<uint8_t>(index)});
    Bytes b{9};
    put16(b, index);
    return op(0x96, b);
}

Script &Script::constants(const std::vector<std::string> &pool) {
    Bytes b;
    put16(b, static_cast<uint32_t>(pool.size()));
    for (const std::string &s : pool) putString(b, s);
    return op(0x88, b);
}

Script &Script::storeRegister(uint8_t r) {
    return op(0x87, Bytes{r});
}

// Marks the place of the next action. It may come before or after the jumps that name it, since
// they are resolved in bytes().
Script &Script::label(const std::string &name) {
    labels.emplace_back(name, out.size());
    return *this;
}

// Writes two zero bytes as the distance and remembers their place, the last two of out, for
// bytes() to fill in.
Script &Script::jump(const std::string &target) {
    op(0x99, Bytes{0, 0});
    fixups.push_back(Fixup{out.size() - 2, target});
    return *this;
}

Script &Script::ifTrue(const std::string &target) {
    op(0x9D, Bytes{0, 0});
    fixups.push_back(Fixup{out.size() - 2, target});
    return *this;
}

Script &Script::gotoFrame(uint16_t frame) {
    Bytes b;
    put16(b, frame);
    return op(0x81, b);
}

Script &Script::gotoFrame2(bool play) {
    return op(0x9F, Bytes{static_cast<uint8_t>(play ? 1 : 0)});
}

Script &Script::getUrl2(uint8_t method) {
    return op(0x9A, Bytes{method});
}

Script &Script::setTarget(const std::string &path) {
    Bytes b;
    putString(b, path);
    return op(0x8B, b);
}

Script &Script::goToLabel(const std::string &name) {
    Bytes b;
    putString(b, name);
    return op(0x8C, b);
}

Script &Script::waitForFrame(uint16_t frame, uint8_t skip) {
    Bytes b;
    put16(b, frame);
    b.push_back(skip);
    return op(0x8A, b);
}

// The action's length covers the name, parameters and code size but not the body, which follows
// directly. body.bytes() settles the body's own jumps first; its labels are not visible outside,
// and its relative distances survive the move.
Script &Script::defineFunction(const std::string &name, const std::vector<std::string> &params,
                               const Script &body) {
    Bytes code = body.bytes();
    Bytes b;
    putString(b, name);
    put16(b, static_cast<uint32_t>(params.size()));
    for (const std::string &p : params) putString(b, p);
    put16(b, static_cast<uint32_t>(code.size()));
    op(0x9B, b);
    out.insert(out.end(), code.begin(), code.end());
    return *this;
}

Script &Script::with(const Script &body) {
    Bytes code = body.bytes();
    Bytes b;
    put16(b, static_cast<uint32_t>(code.size()));
    op(0x94, b);
    out.insert(out.end(), code.begin(), code.end());
    return *this;
}

// Patches a copy, so the script can be extended and turned into bytes again.
Bytes Script::bytes() const {
    Bytes b = out;
    for (const Fixup &f : fixups) {
        // With a repeated label the last one wins; a name with no label leaves 0, the start of the
        // script.
        size_t target = 0;
        for (const auto &l : labels)
            if (l.first == f.label) target = l.second;
        // Offsets count from the end of the jump's operands.
        const int32_t offset = static_cast<int32_t>(target) - static_cast<int32_t>(f.at + 2);
        // A jump at byte 10 ends at 15: a label at 30 gives 15, and one at 10 gives -5, stored as
        // FB FF.
        b[f.at] = static_cast<uint8_t>(offset & 0xFF);
        b[f.at + 1] = static_cast<uint8_t>(offset >> 8 & 0xFF);
    }
    return b;
}

}  // namespace swftest
