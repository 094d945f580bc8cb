// ScriptParser: reads one SWF movie held in memory into its character dictionary and its main
// Program. Dictionary: the characters by id. The primitive readers and the tag loop live in
// script.cpp; the tag readers of each family in script_<family>.cpp.
#ifndef SWF_SCRIPT_H
#define SWF_SCRIPT_H

#include <cstdint>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

#include "character.h"
#include "jpegtables.h"
#include "matrix.h"

class Program;
struct ActionRecord;
class ActionList;
struct FillStyle;
struct LineStyle;
struct ShapeRecord;
class Shape;
class Bitmap;
struct TextRecord;

// The movie's characters. A later definition with the same id wins every lookup made after it was
// added. The dictionary owns its characters and destroys them with the movie.
class Dictionary {
  public:
    Dictionary() = default;
    ~Dictionary();
    Dictionary(const Dictionary &) = delete;
    Dictionary &operator=(const Dictionary &) = delete;

    // Returns the character, now owned by the dictionary.
    Character *addCharacter(std::unique_ptr<Character> character);
    Character *getCharacter(int32_t id) const;
    size_t characterCount() const { return characters.size(); }
    // Destroys every character (the movie does this after its timeline is gone).
    void clearCharacters();
    // In the order added.
    const std::vector<std::unique_ptr<Character>> &getCharacters() const { return characters; }

  private:
    std::vector<std::unique_ptr<Character>> characters;
    // The latest character of each id, so that a lookup does not scan every definition: a movie
    // made of many definitions and many references would otherwise take quadratic time to load.
    std::unordered_map<int32_t, Character *> latest;
};

class ScriptParser : public Dictionary {
  public:
    ScriptParser();
    ~ScriptParser();

    // 1 when the header was accepted and the tag loop ran (the parser then owns the malloc'd
    // buffer), 0 when the header was rejected (the buffer stays the caller's).
    int32_t parseMovie(unsigned char *buffer, uint32_t bufferLength);
    void parseTags();

    // Primitive readers. A read past bufferLength yields 0 (strings: "") and marks the parser
    // as overrun; the tag loop stops at the next tag.
    uint32_t readU8();
    uint32_t readU16();
    uint32_t readU32();
    const char *readString();
    void alignBits() { bitCount = 0, bitBuffer = 0; }
    uint32_t readBits(int32_t n) {
        if (n <= 0) return 0;
        if (n <= bitCount) {
            const uint32_t v = bitBuffer >> (bitCount - n);
            bitCount -= n;
            bitBuffer &= 0xFFu >> (8 - bitCount);
            return v;
        }
        // A field of up to 32 bits with eight bytes ahead: the bits it needs after the held ones
        // come from one 64-bit big-endian word, and the last byte it reaches is held as the byte
        // loop would hold it.
        if (n <= 32 && haveBytes(8)) {
            uint64_t word;
            std::memcpy(&word, buffer + position, sizeof word);
            word = __builtin_bswap64(word);
            const int32_t need = n - bitCount;
            const int32_t bytes = (need + 7) >> 3;
            const uint32_t v = static_cast<uint32_t>(static_cast<uint64_t>(bitBuffer) << need |
                                                     word >> (64 - need));
            position += static_cast<uint32_t>(bytes);
            bitCount = bytes * 8 - need;
            bitBuffer = static_cast<uint32_t>(word >> (64 - bytes * 8)) & (0xFFu >> (8 - bitCount));
            return v;
        }
        return readBitsNearEnd(n);
    }
    int32_t readSignedBits(int32_t n) {
        uint32_t v = readBits(n);
        if (n > 0 && n <= 32 && (v >> (n - 1)) & 1u) v |= ~0u << (n - 1);
        return static_cast<int32_t>(v);
    }
    Rect readRect();
    Matrix readMatrix();
    Cxform readCxform(bool withAlpha);
    // The tag code, or -1 when not even the header fits in the bytes present. Sets tagStart,
    // tagEnd, tagLength and tagFits (false when the body runs past bufferLength).
    int32_t readTagHeader();
    // Bytes of the current tag left from position (0 when at or past tagEnd).
    uint32_t bytesLeftInTag() const { return position < tagEnd ? tagEnd - position : 0; }
    bool atTagEnd() const { return position >= tagEnd; }
    bool isOverrun() const { return overrun; }
    const unsigned char *getBuffer() const { return buffer; }

    // Movie facts, valid after parseMovie returned 1.
    Program *getProgram() const { return program; }
    Program *getMainProgram() const { return mainProgram.get(); }
    int32_t getFrameRate() const { return frameRate; }
    int32_t getFrameCount() const { return frameCount; }
    const Rect &getFrameRect() const { return frameRect; }
    int32_t getVersion() const { return version; }
    uint32_t getBufferLength() const { return bufferLength; }
    uint32_t getFileLength() const { return fileLength; }

    // --- Tag readers of the timeline (script.cpp) ---
    void readShowFrame(int32_t &frameCounter);
    void readSetBackgroundColor();
    void readFrameLabel();
    void readFreeCharacter();
    void readNameCharacter();

    // --- Shape definitions (script_shape.cpp) ---
    void readDefineShape(int32_t level);
    void readDefineMorphShape();
    // Style arrays; level 3 reads RGBA colours.
    std::unique_ptr<FillStyle[]> readFillStyles(int32_t level, int32_t &count);
    std::unique_ptr<LineStyle[]> readLineStyles(int32_t level, int32_t &count);
    // One shape record with fillBits/lineBits in force, into record (which starts as a new
    // record); false at the end-of-shape record.
    bool readShapeRecord(int32_t level, int32_t &penX, int32_t &penY, ShapeRecord &record);
    // The records of a shape up to its end record (or tagEnd), added to shape.
    void readShapeRecords(Shape *shape, int32_t level);

    // --- Bitmap definitions (script_bitmap.cpp) ---
    void readDefineBits();
    void readJPEGTables();
    void readDefineBitsJPEG2();
    void readDefineBitsJPEG3();
    void readDefineBitsLossless();
    void readDefineBitsLossless2();

    // --- Font and text definitions (script_font.cpp) ---
    void readDefineFont();
    void readDefineFontInfo();
    void readDefineFont2();
    void readDefineText(int32_t level);
    // One record of a DefineText (withAlpha false) or DefineText2; null at the end record.
    std::unique_ptr<TextRecord> readTextRecord(bool withAlpha);

    // --- Button and sprite definitions (script_button.cpp) ---
    void readDefineButton();
    void readDefineButton2();
    void readDefineButtonCxform();
    void readDefineButtonSound();
    void readDefineSprite();

    // --- Sound definitions (script_sound.cpp) ---
    void readDefineSound();
    void readSoundStreamHead();
    void readSoundStreamHead2();
    void readSoundStreamBlock();

    // --- Placement and action tags (script_place.cpp) ---
    void readPlaceObject();
    void readPlaceObject2();
    void readRemoveObject();
    void readRemoveObject2();
    void readDoAction();
    void readStartSound();
    void readStopSounds();
    // One action, appended to the list; null at the end of the list (the zero byte is consumed).
    ActionRecord *readActionRecord(ActionList &list);

    // Tag state, shared with the tag readers.
    Program *program = nullptr;  // receives controls: the main Program or a sprite's
    int32_t frameRate = 0;
    int32_t frameCount = 0;
    Rect frameRect;
    unsigned char *buffer = nullptr;
    uint32_t position = 0;
    uint32_t fileLength = 0;
    uint32_t bufferLength = 0;
    uint16_t version = 0;
    int32_t bitCount = 0;
    uint32_t bitBuffer = 0;
    uint32_t tagStart = 0;
    uint32_t tagEnd = 0;
    int32_t tagLength = 0;
    int32_t fillBits = 0;
    int32_t lineBits = 0;
    int32_t glyphBits = 0;
    int32_t advanceBits = 0;
    int32_t spriteNesting = 0;  // DefineSprite readers active (bounded by the nesting limit)
    bool overrun = false;
    // Bytes of bitmap pixels and sound samples decoded so far, against the movie's limit.
    int64_t decodedBytes = 0;
    bool decodeBudgetLeft(int64_t bytes = 0) const;
    bool tagFits = false;  // the current tag's body lies inside the bytes present
    // Tables of the last JPEGTables tag, this movie's own; null before one was read or after a
    // failed one.
    std::unique_ptr<JpegTables, JpegTablesDeleter> jpegTables;
    // The one bitmap whose JPEG decode waits for its first use (see Bitmap::decodeJpeg): the
    // next JPEG finishes it first, so at most one decoder's work memory outlives its tag.
    Bitmap *deferredJpeg = nullptr;

  private:
    // At least n bytes are left before bufferLength.
    bool haveBytes(uint32_t n) const {
        return position <= bufferLength && bufferLength - position >= n;
    }
    // readBits within the last eight bytes, or for fields wider than 32 bits.
    uint32_t readBitsNearEnd(int32_t n);
    uint32_t readBitsByBytes(int32_t n);
    // A read past the end: nothing more can be read, and the tag loop stops at its next tag.
    void markOverrun();

    std::unique_ptr<Program> mainProgram;
};

#endif
