// The movie reader: dictionary, primitive readers, file header and the tag loop.
#include "script.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "movielimits.h"
#include "program.h"
#include "tagcode.h"

Dictionary::~Dictionary() = default;

Character *Dictionary::addCharacter(std::unique_ptr<Character> character) {
    if (!character) return nullptr;
    Character *added = character.get();
    characters.push_back(std::move(character));
    latest[added->getId()] = added;
    return added;
}

Character *Dictionary::getCharacter(int32_t id) const {
    auto it = latest.find(id);
    return it == latest.end() ? nullptr : it->second;
}

void Dictionary::clearCharacters() {
    latest.clear();
    characters.clear();
}

ScriptParser::ScriptParser() = default;

// Strings of the file point into the buffer and controls point at characters, so the timeline
// goes first, then the characters, and the buffer last.
ScriptParser::~ScriptParser() {
    if (!buffer) return;
    mainProgram.reset();
    program = nullptr;
    clearCharacters();
    std::free(buffer);
    buffer = nullptr;
    fileLength = 0;
}

int32_t ScriptParser::parseMovie(unsigned char *data, uint32_t length) {
    if (!data || length < 3 || data[0] != 'F' || data[1] != 'W' || data[2] != 'S') {
        std::fputs("Not a Flash File.\n", stderr);
        return 0;
    }
    // Without the length field there is no header to accept.
    if (length < 8) return 0;
    version = data[3];
    fileLength = static_cast<uint32_t>(data[4]) | static_cast<uint32_t>(data[5]) << 8 |
                 static_cast<uint32_t>(data[6]) << 16 | static_cast<uint32_t>(data[7]) << 24;
    bufferLength = length;
    if (fileLength < 21) return 0;

    buffer = data;
    position = 8;
    frameRect = readRect();
    frameRate = static_cast<int32_t>(readU16() >> 8);
    frameCount = static_cast<int32_t>(readU16());
    // A file cut inside its header leaves no bytes for the first tag header: the tag loop then
    // says the file is shorter than expected, as for any tag that does not fit.
    overrun = false;
    mainProgram = std::make_unique<Program>(frameCount);
    program = mainProgram.get();
    parseTags();
    program = mainProgram.get();
    return 1;
}

void ScriptParser::parseTags() {
    int32_t frameCounter = 0;
    for (;;) {
        // A reader ran off the end of the bytes present: nothing after it can be read.
        if (overrun) return;
        // Inside a sprite the bytes end with the DefineSprite tag (its reader bounds them): a
        // sprite whose tags lack their End stops there, without the message of a cut file.
        if (spriteNesting > 0 && position == bufferLength) return;
        int32_t code = readTagHeader();
        uint32_t end = tagEnd;
        if (code < 0 || !tagFits) {
            std::printf("File is shorter than expected (%d/%d)!\n",
                        static_cast<int32_t>(bufferLength), static_cast<int32_t>(tagEnd));
            return;
        }
        switch (code) {
            case TagEnd:
                position = end;
                return;
            case TagShowFrame:
                readShowFrame(frameCounter);
                break;
            case TagDefineShape:
                readDefineShape(1);
                break;
            case TagFreeCharacter:
                readFreeCharacter();
                break;
            case TagPlaceObject:
                readPlaceObject();
                break;
            case TagRemoveObject:
                readRemoveObject();
                break;
            case TagDefineBits:
                readDefineBits();
                break;
            case TagDefineButton:
                readDefineButton();
                break;
            case TagJPEGTables:
                readJPEGTables();
                break;
            case TagSetBackgroundColor:
                readSetBackgroundColor();
                break;
            case TagDefineFont:
                readDefineFont();
                break;
            case TagDefineText:
                readDefineText(1);
                break;
            case TagDoAction:
                readDoAction();
                break;
            case TagDefineFontInfo:
                readDefineFontInfo();
                break;
            case TagDefineSound:
                readDefineSound();
                break;
            case TagStartSound:
                readStartSound();
                break;
            case TagStopSounds:
                readStopSounds();
                break;
            case TagDefineButtonSound:
                readDefineButtonSound();
                break;
            case TagSoundStreamHead:
                readSoundStreamHead();
                break;
            case TagSoundStreamBlock:
                readSoundStreamBlock();
                break;
            case TagDefineBitsLossless:
                readDefineBitsLossless();
                break;
            case TagDefineBitsJPEG2:
                readDefineBitsJPEG2();
                break;
            case TagDefineShape2:
                readDefineShape(2);
                break;
            case TagDefineButtonCxform:
                readDefineButtonCxform();
                break;
            case TagProtect:
                break;
            case TagPlaceObject2:
                readPlaceObject2();
                break;
            case TagRemoveObject2:
                readRemoveObject2();
                break;
            case TagDefineShape3:
                readDefineShape(3);
                break;
            case TagDefineText2:
                readDefineText(2);
                break;
            case TagDefineButton2:
                readDefineButton2();
                break;
            case TagDefineBitsJPEG3:
                readDefineBitsJPEG3();
                break;
            case TagDefineBitsLossless2:
                readDefineBitsLossless2();
                break;
            case TagDefineSprite: {
                // The sprite reader switches program to the sprite's and runs this loop again;
                // whatever it did, the enclosing timeline goes on filling its own frame.
                Program *saved = program;
                readDefineSprite();
                if (program && program != saved) program->rewind();
                program = saved;
                break;
            }
            case TagNameCharacter:
                readNameCharacter();
                break;
            case TagFrameLabel:
                readFrameLabel();
                break;
            case TagSoundStreamHead2:
                readSoundStreamHead2();
                break;
            case TagDefineMorphShape:
                readDefineMorphShape();
                break;
            case TagDefineFont2:
                readDefineFont2();
                break;
            default:
                break;
        }
        position = end;
    }
}

bool ScriptParser::decodeBudgetLeft(int64_t bytes) const {
    return bytes >= 0 && decodedBytes <= limits::kMaxMovieDecodedBytes - bytes;
}

void ScriptParser::markOverrun() {
    overrun = true;
    position = bufferLength;
}

uint32_t ScriptParser::readU8() {
    if (!haveBytes(1)) {
        markOverrun();
        return 0;
    }
    return buffer[position++];
}

uint32_t ScriptParser::readU16() {
    if (!haveBytes(2)) {
        markOverrun();
        return 0;
    }
    uint32_t v =
        static_cast<uint32_t>(buffer[position]) | static_cast<uint32_t>(buffer[position + 1]) << 8;
    position += 2;
    return v;
}

uint32_t ScriptParser::readU32() {
    if (!haveBytes(4)) {
        markOverrun();
        return 0;
    }
    uint32_t v = static_cast<uint32_t>(buffer[position]) |
                 static_cast<uint32_t>(buffer[position + 1]) << 8 |
                 static_cast<uint32_t>(buffer[position + 2]) << 16 |
                 static_cast<uint32_t>(buffer[position + 3]) << 24;
    position += 4;
    return v;
}

const char *ScriptParser::readString() {
    if (!haveBytes(1)) {
        markOverrun();
        return "";
    }
    const void *zero = std::memchr(buffer + position, 0, bufferLength - position);
    if (!zero) {
        // An unterminated string would run off the buffer for whoever reads it later.
        markOverrun();
        return "";
    }
    const char *s = reinterpret_cast<const char *>(buffer + position);
    position = static_cast<uint32_t>(static_cast<const unsigned char *>(zero) - buffer) + 1;
    return s;
}

namespace {

// Shifts of 32 or more give 0, so fields wider than the accumulator keep their low 32 bits.
uint32_t shiftLeft(uint32_t v, int32_t s) {
    return s >= 32 ? 0 : v << s;
}
uint32_t shiftRight(uint32_t v, int32_t s) {
    return s >= 32 ? 0 : v >> s;
}

}  // namespace

// A field of up to 32 bits whose bytes are all present reads from a word zero-filled past the
// last byte, as readBits does with eight bytes ahead; the others byte by byte.
uint32_t ScriptParser::readBitsNearEnd(int32_t n) {
    const int32_t need = n - bitCount;
    const int32_t bytes = (need + 7) >> 3;
    if (n > 32 || !haveBytes(static_cast<uint32_t>(bytes))) return readBitsByBytes(n);
    uint64_t word = 0;
    for (int32_t i = 0; i < bytes; i++)
        word |= static_cast<uint64_t>(buffer[position + static_cast<uint32_t>(i)]) << (56 - 8 * i);
    const uint32_t v =
        static_cast<uint32_t>(static_cast<uint64_t>(bitBuffer) << need | word >> (64 - need));
    position += static_cast<uint32_t>(bytes);
    bitCount = bytes * 8 - need;
    bitBuffer = static_cast<uint32_t>(word >> (64 - bytes * 8)) & (0xFFu >> (8 - bitCount));
    return v;
}

// The byte-at-a-time form, for fields wider than 32 bits and reads past the bytes present: a
// byte that is not there reads as 0 and marks the overrun.
uint32_t ScriptParser::readBitsByBytes(int32_t n) {
    uint32_t v = 0;
    for (;;) {
        int32_t s = n - bitCount;
        if (s > 0) {
            v |= shiftLeft(bitBuffer, s);
            n = s;
            bitBuffer = readU8();
            bitCount = 8;
        } else {
            v |= shiftRight(bitBuffer, -s);
            bitCount -= n;
            bitBuffer &= 0xFFu >> (8 - bitCount);
            return v;
        }
    }
}

Rect ScriptParser::readRect() {
    Rect r;
    alignBits();
    int32_t nbits = static_cast<int32_t>(readBits(5));
    r.xmin = readSignedBits(nbits);
    r.xmax = readSignedBits(nbits);
    r.ymin = readSignedBits(nbits);
    r.ymax = readSignedBits(nbits);
    return r;
}

Matrix ScriptParser::readMatrix() {
    Matrix m;
    alignBits();
    if (readBits(1)) {
        int32_t nbits = static_cast<int32_t>(readBits(5));
        m.a = static_cast<float>(readSignedBits(nbits)) / 65536.0f;
        m.d = static_cast<float>(readSignedBits(nbits)) / 65536.0f;
    }
    if (readBits(1)) {
        int32_t nbits = static_cast<int32_t>(readBits(5));
        // The first rotate value scales x into y', the second y into x'.
        m.c = static_cast<float>(readSignedBits(nbits)) / 65536.0f;
        m.b = static_cast<float>(readSignedBits(nbits)) / 65536.0f;
    }
    int32_t nbits = static_cast<int32_t>(readBits(5));
    m.tx = readSignedBits(nbits);
    m.ty = readSignedBits(nbits);
    return m;
}

Cxform ScriptParser::readCxform(bool withAlpha) {
    Cxform cx;
    alignBits();
    uint32_t flags = readBits(2);
    int32_t nbits = static_cast<int32_t>(readBits(4));
    if (flags & 1u) {
        cx.redMul = static_cast<float>(readSignedBits(nbits)) / 256.0f;
        cx.greenMul = static_cast<float>(readSignedBits(nbits)) / 256.0f;
        cx.blueMul = static_cast<float>(readSignedBits(nbits)) / 256.0f;
        if (withAlpha) cx.alphaMul = static_cast<float>(readSignedBits(nbits)) / 256.0f;
    }
    if (flags & 2u) {
        cx.redAdd = readSignedBits(nbits);
        cx.greenAdd = readSignedBits(nbits);
        cx.blueAdd = readSignedBits(nbits);
        if (withAlpha) cx.alphaAdd = readSignedBits(nbits);
    }
    return cx;
}

// A header that is cut short or a body that runs past the bytes present leaves tagFits false;
// the end is computed in 64 bits and saturates, so a huge long-form length cannot wrap around.
int32_t ScriptParser::readTagHeader() {
    tagStart = position;
    tagFits = false;
    auto saturate = [](uint64_t v) {
        return v > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(v);
    };
    if (!haveBytes(2)) {
        tagEnd = saturate(uint64_t{position} + 2);
        tagLength = 0;
        return -1;
    }
    uint32_t w = readU16();
    uint32_t length = w & 0x3F;
    int32_t code = static_cast<int32_t>(w >> 6);
    if (length == 0x3F) {
        if (!haveBytes(4)) {
            tagEnd = saturate(uint64_t{position} + 4);
            tagLength = 0;
            return -1;
        }
        length = readU32();
    }
    uint64_t end = uint64_t{position} + length;
    tagEnd = saturate(end);
    tagLength = length > INT32_MAX ? INT32_MAX : static_cast<int32_t>(length);
    tagFits = end <= bufferLength;
    return code;
}

void ScriptParser::readShowFrame(int32_t &frameCounter) {
    if (frameCounter < INT32_MAX) ++frameCounter;
    program->setFrame(frameCounter);
}

void ScriptParser::readSetBackgroundColor() {
    auto control = std::make_unique<Control>();
    control->kind = CtlBackground;
    control->color.red = static_cast<int32_t>(readU8());
    control->color.green = static_cast<int32_t>(readU8());
    control->color.blue = static_cast<int32_t>(readU8());
    program->appendControl(std::move(control));
}

void ScriptParser::readFrameLabel() {
    program->setFrameLabel(readString());
}

void ScriptParser::readFreeCharacter() {
    readU16();
}

void ScriptParser::readNameCharacter() {
    readU16();
    readString();
}
