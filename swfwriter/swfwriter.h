// A small SWF writer for tests, fuzz seeds and demo movies: every fixture is built field by field
// so that a test shows the bytes it feeds.
#ifndef SWF_SWFWRITER_H
#define SWF_SWFWRITER_H

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "tagcode.h"

namespace swftest {

using Bytes = std::vector<uint8_t>;

// Little-endian bytes and most-significant-first bit fields. Byte writes first flush a partly
// written bit byte (padding it with zero bits), as the format's structures do.
class Writer {
  public:
    Writer &u8(uint32_t v);
    Writer &u16(uint32_t v);
    Writer &u32(uint32_t v);
    Writer &bytes(const Bytes &b);
    Writer &bytes(std::initializer_list<uint8_t> b);
    Writer &string(const std::string &s);  // with its zero byte
    Writer &bits(uint32_t value, int n);   // unsigned field of n bits
    Writer &sbits(int32_t value, int n);   // signed field of n bits
    Writer &align();                       // pad to the next whole byte

    // Structures.
    Writer &rect(int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax, int nbits = -1);
    // Matrix with scale (a, d) and rotate/skew (b, c) as floats, translation in twips.
    Writer &matrix(double a = 1, double b = 0, double c = 0, double d = 1, int32_t tx = 0,
                   int32_t ty = 0);
    Writer &matrixIdentity() { return align().u8(0); }
    // Colour transform; mul values are the file's 8.8 integers (256 = 1.0).
    Writer &cxform(bool withAlpha, bool hasMul, std::initializer_list<int32_t> mul, bool hasAdd,
                   std::initializer_list<int32_t> add);
    Writer &rgb(uint8_t r, uint8_t g, uint8_t b) { return u8(r).u8(g).u8(b); }
    Writer &rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a) { return u8(r).u8(g).u8(b).u8(a); }

    const Bytes &data();
    size_t size();

  private:
    void flushBits();
    Bytes out;
    uint32_t bitAcc = 0;
    int bitFill = 0;
};

// Smallest signed-field width that holds every value (at least 1).
int signedBitsFor(std::initializer_list<int32_t> values);
int unsignedBitsFor(std::initializer_list<uint32_t> values);

// A tag header and body; long form when the body is 63 bytes or more, or when forced. The code is
// a TagCode, or any number for a tag the engine does not know.
Bytes tag(int code, const Bytes &body = {}, bool forceLong = false);
Bytes tag(int code, Writer &body, bool forceLong = false);

struct MovieHeader {
    uint8_t version = 4;
    int32_t xmin = 0, xmax = 11000, ymin = 0, ymax = 8000;  // twips
    uint16_t rate = 12 << 8;                                // 8.8 fixed point
    uint16_t frames = 1;
    // Declared file length; -1 writes the real one.
    int64_t declaredLength = -1;
    const char *signature = "FWS";
};

// A whole file: signature, version, length, frame rectangle, rate, count, then the tags.
Bytes movie(const MovieHeader &header, std::initializer_list<Bytes> tags);
Bytes movie(const MovieHeader &header, const std::vector<Bytes> &tags);

// Common tags.
Bytes showFrame();
Bytes end();
Bytes setBackgroundColor(uint8_t r, uint8_t g, uint8_t b);
Bytes frameLabel(const std::string &label);
// PlaceObject2 with character and matrix translation (twips), optional move flag.
Bytes placeObject2(uint16_t depth, int32_t id, int32_t tx = 0, int32_t ty = 0, bool move = false);
Bytes removeObject2(uint16_t depth);
Bytes doAction(const Bytes &actions);  // actions without the end byte; it is added

// A DefineShape (level 1..3) of one solid-filled rectangle in twips.
Bytes defineRectShape(uint16_t id, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t r,
                      uint8_t g, uint8_t b, int level = 1);

// Actions.
Bytes actionGotoFrame(uint16_t frame);
Bytes actionGetURL(const std::string &url, const std::string &target);
Bytes actionGoToLabel(const std::string &label);
Bytes actionSimple(uint8_t code);  // codes below 0x80

// Sounds. The format byte is as stored: coding << 4 | rate << 2 | 16-bit << 1 | stereo (0x0E is
// uncompressed 16-bit mono at 44100 Hz); frames is the sample count per channel the data holds.
Bytes defineSound(uint16_t id, uint8_t format, uint32_t frames, const Bytes &data);
// StartSound of a sound with an empty sound-info record.
Bytes startSound(uint16_t id);
// DefineButtonSound: the sounds of the four transitions in their stored order (over-up to idle,
// idle to over-up, over-up to over-down, over-down to over-up); 0 is none. Each given sound gets
// an empty sound-info record.
Bytes defineButtonSound(uint16_t button, uint16_t toIdle, uint16_t toOverUp, uint16_t toOverDown,
                        uint16_t toRelease);

// A sound-info record: flags as stored (0x20 stop, 0x10 no multiple; the field flags are set
// from what is given), in and out points in 44.1 kHz samples, loop count, envelope points
// (position, left level, right level).
struct SoundInfoFields {
    uint8_t flags = 0;
    int64_t inPoint = -1;  // -1: none
    int64_t outPoint = -1;
    int32_t loops = -1;
    std::vector<std::array<uint32_t, 3>> envelope;
};
Bytes soundInfo(const SoundInfoFields &info);
// StartSound with a sound-info record.
Bytes startSound(uint16_t id, const SoundInfoFields &info);
// SoundStreamHead (or SoundStreamHead2 when head2): the stream's format byte laid out as
// DefineSound's (the playback byte is made the same), its samples per block, and for MP3 the
// latency seek.
Bytes soundStreamHead(uint8_t format, uint16_t samplesPerBlock, int16_t latencySeek = 0,
                      bool head2 = false);
// SoundStreamBlock of raw data; for MP3 use mp3StreamBlock.
Bytes soundStreamBlock(const Bytes &data);
// An MP3 stream block: the sample count, the seek samples, then the frames.
Bytes mp3StreamBlock(uint16_t sampleCount, int16_t seekSamples, const Bytes &frames);

// Copies bytes into a malloc'd buffer, as FlashCreate wants it.
unsigned char *mallocCopy(const Bytes &bytes);

}  // namespace swftest

namespace swftest {

// Builds a DefineShape, DefineShape2 or DefineShape3 tag from solid fill styles, line styles and
// absolute pen moves, straight edges and quadratic curves (all in twips).
class ShapeBuilder {
  public:
    explicit ShapeBuilder(int level = 1) : level(level) {}
    // Style indices are 1-based, as the records use them; 0 means no style.
    int solidFill(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255);
    int lineStyle(uint16_t width, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255);
    // A style-change record that moves the pen to (x, y); a style of -1 is left as it was.
    ShapeBuilder &moveTo(int32_t x, int32_t y, int fill0 = -1, int fill1 = -1, int line = -1);
    ShapeBuilder &lineTo(int32_t x, int32_t y);
    ShapeBuilder &curveTo(int32_t cx, int32_t cy, int32_t x, int32_t y);
    // The whole tag, with the given bounds.
    Bytes define(uint16_t id, int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax) const;
    // The shape part alone (style bit widths, records, end record), as font glyphs store it;
    // the bit widths follow the styles added, or are given (a glyph has one fill, no lines).
    Bytes records(int fillBits = -1, int lineBits = -1) const;

  private:
    struct Op {
        int kind;  // 0 move, 1 line, 2 curve
        int32_t x, y, cx, cy;
        int fill0, fill1, line;
    };
    struct Style {
        uint16_t width;
        uint8_t r, g, b, a;
    };
    int level;
    std::vector<Style> fills;
    std::vector<Style> lines;
    std::vector<Op> ops;
};

}  // namespace swftest

namespace swftest {

// Builds a DefineButton2 tag: records (which states show a character, at which layer and offset;
// each with an identity colour transform) and condition entries (transition bits and their
// actions), written with the action offset and entry sizes that link them.
class ButtonBuilder {
  public:
    explicit ButtonBuilder(uint16_t id, bool trackAsMenu = false) : id(id), menu(trackAsMenu) {}
    // states: up 0x01, over 0x02, down 0x04, hit area 0x08.
    ButtonBuilder &record(uint8_t states, uint16_t character, uint16_t layer, int32_t tx = 0,
                          int32_t ty = 0);
    // Actions without their end byte; it is added.
    ButtonBuilder &onTransitions(uint16_t conditions, const Bytes &actions);
    Bytes define() const;

  private:
    struct Record {
        uint8_t states;
        uint16_t character, layer;
        int32_t tx, ty;
    };
    struct Condition {
        uint16_t bits;
        Bytes actions;
    };
    uint16_t id;
    bool menu;
    std::vector<Record> records;
    std::vector<Condition> conditions;
};

}  // namespace swftest

namespace swftest {

// Writes action lists of the later format versions: pushes of every value type, the actions
// with operands, and jumps to named labels resolved when the bytes are taken. Functions take
// their body as another Script.
class Script {
  public:
    Script &op(uint8_t code);                         // an action without operands
    Script &op(uint8_t code, const Bytes &operands);  // with its operands
    // Push, one value per call (each its own Push action).
    Script &push(const std::string &s);
    Script &push(const char *s) { return push(std::string(s)); }
    Script &push(double v);  // as a double
    Script &pushInt(int32_t v);
    Script &pushFloat(float v);
    Script &pushBool(bool v);
    Script &pushNull();
    Script &pushUndefined();
    Script &pushRegister(uint8_t r);
    Script &pushConstant(uint16_t index);  // 8-bit form below 256
    Script &constants(const std::vector<std::string> &pool);
    Script &storeRegister(uint8_t r);
    Script &label(const std::string &name);
    Script &jump(const std::string &label);
    Script &ifTrue(const std::string &label);
    Script &gotoFrame(uint16_t frame);
    Script &gotoFrame2(bool play);
    Script &getUrl2(uint8_t method);
    Script &setTarget(const std::string &path);
    Script &goToLabel(const std::string &label);
    Script &waitForFrame(uint16_t frame, uint8_t skip);
    Script &defineFunction(const std::string &name, const std::vector<std::string> &params,
                           const Script &body);
    Script &with(const Script &body);
    // Common shorthands.
    Script &trace() { return op(0x26); }
    Script &getVariable() { return op(0x1C); }
    Script &setVariable() { return op(0x1D); }
    // The list's bytes, without the end byte (doAction adds it).
    Bytes bytes() const;

  private:
    struct Fixup {
        size_t at;  // offset of the 16-bit operand
        std::string label;
    };
    Bytes out;
    std::vector<std::pair<std::string, size_t>> labels;
    std::vector<Fixup> fixups;
};

}  // namespace swftest

#endif
