// ScriptParser: reads one SWF movie held in memory into its character dictionary and its main
// Program. Dictionary: the characters by id. The primitive readers are the byte reader's
// (bytereader.h); the file header and the tag loop live in script.cpp; the tag readers of each
// family in script_<family>.cpp.
#ifndef SWF_SCRIPT_H
#define SWF_SCRIPT_H

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "bytereader.h"
#include "character.h"
#include "jpegtables.h"
#include "matrix.h"
#include "moviebudget.h"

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

// The parser reads through its byte reader, whose cursor the tag readers share: the position,
// the bits held and the end they may read to (a reader bounds it to its tag where it must).
class ScriptParser : public Dictionary, public ByteReader {
  public:
    // Reads under the movie's budget, which must outlive the parser. Without one the parser keeps
    // a budget of its own with the default limits (a movie read alone, by a tool or a test).
    ScriptParser();
    explicit ScriptParser(MovieBudget &budget);
    ~ScriptParser();

    // 1 when the header was accepted and the tag loop ran (the parser then owns the malloc'd
    // buffer), 0 when the header was rejected (the buffer stays the caller's).
    int32_t parseMovie(unsigned char *buffer, uint32_t bufferLength);
    void parseTags();

    // The primitive readers (readU8, readU16, readU32, readString, readBits, readSignedBits,
    // alignBits) are the byte reader's. A read past bufferLength marks the parser as overrun; the
    // tag loop stops at the next tag.
    Rect readRect();
    Matrix readMatrix();
    Cxform readCxform(bool withAlpha);
    // The tag code, or -1 when not even the header fits in the bytes present. Sets tagStart,
    // tagEnd, tagLength and tagFits (false when the body runs past bufferLength).
    int32_t readTagHeader();
    // Bytes of the current tag left from position (0 when at or past tagEnd).
    uint32_t bytesLeftInTag() const { return position < tagEnd ? tagEnd - position : 0; }
    bool atTagEnd() const { return position >= tagEnd; }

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
    uint32_t fileLength = 0;
    uint16_t version = 0;
    uint32_t tagStart = 0;
    uint32_t tagEnd = 0;
    int32_t tagLength = 0;
    int32_t fillBits = 0;
    int32_t lineBits = 0;
    int32_t glyphBits = 0;
    int32_t advanceBits = 0;
    // The movie's limits and what the reader spent of them: decoded bytes, sprite definitions
    // inside sprites, glyph outline reads. Its timelines play under the same budget.
    std::unique_ptr<MovieBudget> ownBudget;  // null when the budget is the movie handle's
    MovieBudget &budget;
    bool tagFits = false;  // the current tag's body lies inside the bytes present
    // Tables of the last JPEGTables tag, this movie's own; null before one was read or after a
    // failed one.
    std::unique_ptr<JpegTables, JpegTablesDeleter> jpegTables;
    // The tables of earlier JPEGTables tags that DefineBits images read before a later one
    // decode with when first drawn: they live as long as the movie's characters.
    std::vector<std::unique_ptr<JpegTables, JpegTablesDeleter>> earlierJpegTables;
    bool jpegTablesAwaited = false;  // a DefineBits waits with the current tables
    // The records of the shape being read, gathered here so that each shape's own records take
    // one allocation of their exact size; emptied and given back when the tag loop ends.
    std::vector<ShapeRecord> shapeRecords;

  private:
    std::unique_ptr<Program> mainProgram;
};

#endif
