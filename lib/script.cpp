// The movie reader: dictionary, file header, the tag loop and the compound field readers.
#include "script.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "message.h"
#include "program.h"
#include "shape.h"
#include "tagcode.h"

// Turns the bytes of one movie into characters kept by id and controls placed on timelines.
// parseMovie checks the signature and lengths, reads the header fields and creates the main
// Program; parseTags then reads one tag header at a time and picks a reader by its code. Those
// readers share the cursor `in`, the tag's bounds and `program`, the timeline that receives
// controls. A sprite definition swaps `program` and enters the same loop again. The buffer is
// taken over only once the header checks pass, and from then on the destructor frees it.
Dictionary::~Dictionary() = default;

// The vector owns the characters and the map holds bare pointers to the newest of each id. Adding
// id 5 twice leaves two characters in the vector, with getCharacter(5) giving the second; the
// first stays alive, so pointers already taken to it remain valid. A null argument adds nothing.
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
    // The map owns nothing, so it is emptied first and never holds pointers to destroyed
    // characters.
    latest.clear();
    characters.clear();
}

// Members are initialised in declaration order, so ownBudget must stay declared ahead of the
// reference that is bound to it here.
ScriptParser::ScriptParser() : ownBudget(std::make_unique<MovieBudget>()), budget(*ownBudget) {}

ScriptParser::ScriptParser(MovieBudget &movieBudget) : budget(movieBudget) {}

// Strings of the file point into the buffer and controls point at characters, so the timeline
// goes first, then the characters, and the buffer last.
ScriptParser::~ScriptParser() {
    if (!in.buffer) return;
    mainProgram.reset();
    program = nullptr;
    clearCharacters();
    machine.reset();
    store.reset();
    std::free(in.buffer);
    in.buffer = nullptr;
    fileLength = 0;
}

ShapeStore &ScriptParser::shapeStore() {
    // The store takes in.buffer as it stands at the first call, so that call must come after
    // parseMovie has set the buffer.
    if (!store) store = std::make_unique<ShapeStore>(in.buffer, &ScriptParser::readRecordsAt);
    return *store;
}

ScriptParser::TagReader::TagReader(ScriptParser &parser, uint32_t end, Overrun overrun)
    : parser(parser), outer(parser.in), overrun(overrun) {
    // `outer` already holds a copy of the full reader, taken in the initialiser list, so replacing
    // parser.in loses nothing.
    parser.in = outer.bounded(end);
}

ScriptParser::TagReader::~TagReader() {
    ByteReader &inner = parser.in;
    // The cursor is carried back by hand because `outer` still has its values from construction.
    // With 100 bytes present, an overrun in a tag ending at 60 is dropped here, while one in a tag
    // ending at 100 is kept under FileOverrunStops and ends the tag loop.
    outer.position = inner.position;
    outer.bitCount = inner.bitCount;
    outer.bitBuffer = inner.bitBuffer;
    if (overrun == FileOverrunStops && inner.bufferLength == outer.bufferLength)
        outer.overrun = outer.overrun || inner.overrun;
    parser.in = outer;
}

int32_t ScriptParser::parseMovie(unsigned char *data, uint32_t length) {
    if (!data || length < 3 || data[0] != 'F' || data[1] != 'W' || data[2] != 'S') {
        message::sendText(message::Warning, "Not a Flash File.");
        return 0;
    }
    // Without the length field there is no header to accept.
    if (length < 8) return 0;
    version = data[3];
    fileLength = static_cast<uint32_t>(data[4]) | static_cast<uint32_t>(data[5]) << 8 |
                 static_cast<uint32_t>(data[6]) << 16 | static_cast<uint32_t>(data[7]) << 24;
    in.bufferLength = length;
    if (fileLength < 21) return 0;

    in.buffer = data;
    in.position = 8;
    frameRect = readRect();
    frameRate = static_cast<int32_t>(readU16() >> 8);
    frameCount = static_cast<int32_t>(readU16());
    // A file cut inside its header leaves no bytes for the first tag header: the tag loop then
    // says the file is shorter than expected, as for any tag that does not fit.
    in.overrun = false;
    mainProgram = std::make_unique<Program>(frameCount, budget);
    machine = std::make_unique<ActionMachine>(version, budget);
    mainProgram->setMachine(machine.get());
    mainProgram->setDictionary(
        [](int32_t id, void *data) { return static_cast<ScriptParser *>(data)->getCharacter(id); },
        this);
    mainProgram->setMovieBytes(fileLength);
    machine->setRoot(mainProgram.get());
    program = mainProgram.get();
    parseTags();
    std::vector<ShapeRecord>().swap(shapeRecords);
    program = mainProgram.get();
    return 1;
}

namespace {

// A character's own record with its dictionary entries (the list slot and the lookup's node), as
// charged against the movie's memory; its tables and records are charged as they are made.
constexpr int64_t kCharacterBytes = 384;

}  // namespace

void ScriptParser::parseTags() {
    int32_t frameCounter = 0;
    for (;;) {
        // A reader ran off the end of the bytes present: nothing after it can be read.
        if (in.isOverrun()) return;
        budget.chargeMemory(static_cast<int64_t>(characterCount() - chargedCharacters) *
                            kCharacterBytes);
        chargedCharacters = characterCount();
        // The movie's records take all the memory they may: the rest of the file is left out,
        // and the movie plays as far as it was read.
        if (!budget.memoryLeft()) {
            if (budget.firstReached(MovieBudget::ReachedLoadMemory))
                message::send(message::Warning,
                              "The movie needs more memory than its limit of %lld bytes: it "
                              "is read up to byte %u of %u",
                              static_cast<long long>(budget.memoryBound()), in.position,
                              in.bufferLength);
            return;
        }
        // Inside a sprite the bytes end with the DefineSprite tag (its reader bounds them): a
        // sprite whose tags lack their End stops there, without the message of a cut file.
        if (budget.inSpriteDefinition() && in.position == in.bufferLength) return;
        int32_t code = readTagHeader();
        uint32_t end = tagEnd;
        if (code < 0 || !tagFits) {
            message::send(message::Info, "File is shorter than expected (%d/%d)!",
                          static_cast<int32_t>(in.bufferLength), static_cast<int32_t>(tagEnd));
            return;
        }
        // The code is the header's upper ten bits.
        ++tagCounts[static_cast<uint32_t>(code) % kTagCodes];
        switch (code) {
            case TagEnd:
                in.position = end;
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
            case TagDoInitAction:
                readDoInitAction();
                break;
            case TagExportAssets:
                readExportAssets();
                break;
            default:
                break;
        }
        in.position = end;
    }
}

Rect ScriptParser::readRect() {
    Rect r;
    alignBits();
    // One five-bit width serves all four fields: a width of 15 makes the record 5 + 4 * 15 = 65
    // bits.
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
    // Scale and rotation are each optional behind a flag bit, and an absent pair keeps the
    // defaults of Matrix. Values are 16.16 fixed point, so a raw 98304 becomes 1.5.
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
    // The translation has no flag bit: its width is read every time, and the values stay integers.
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
    // Multipliers come before the added terms when both flags are set, and share one width. They
    // are 8.8 fixed point, so 128 becomes 0.5. withAlpha must match the record's format, since a
    // wrong choice shifts every field after blue.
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
    tagStart = in.position;
    tagFits = false;
    auto saturate = [](uint64_t v) {
        return v > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(v);
    };
    if (!in.haveBytes(2)) {
        // tagEnd is set to where the header would have ended, because the caller prints it as the
        // expected size.
        tagEnd = saturate(uint64_t{in.position} + 2);
        tagLength = 0;
        return -1;
    }
    uint32_t w = readU16();
    // The low six bits are the length and the rest the code: 0x0243 gives code 9 and length 3. A
    // length of 0x3F instead announces a 32-bit length in the next four bytes.
    uint32_t length = w & 0x3F;
    int32_t code = static_cast<int32_t>(w >> 6);
    if (length == 0x3F) {
        if (!in.haveBytes(4)) {
            tagEnd = saturate(uint64_t{in.position} + 4);
            tagLength = 0;
            return -1;
        }
        length = readU32();
    }
    uint64_t end = uint64_t{in.position} + length;
    tagEnd = saturate(end);
    tagLength = length > INT32_MAX ? INT32_MAX : static_cast<int32_t>(length);
    // The test uses the 64-bit end, not the saturated one. At position 100, a length of 0xFFFFFFF0
    // would wrap to 84 in 32 bits and seem to fit.
    tagFits = end <= in.bufferLength;
    return code;
}

void ScriptParser::readShowFrame(int32_t &frameCounter) {
    // Raised before setFrame, so the first ShowFrame selects frame 1 for the controls that follow
    // it. It stops at INT32_MAX because signed overflow is undefined.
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
    // readString gives a pointer into the movie's buffer, so it is good only while that buffer
    // lives.
    program->setFrameLabel(readString());
}

void ScriptParser::readFreeCharacter() {
    // The id is read and dropped: the character stays in the dictionary and later lookups still
    // find it.
    readU16();
}

void ScriptParser::readNameCharacter() {
    // Both the id and the name are read past, and nothing is recorded.
    readU16();
    readString();
}
