// ScriptParser: reads one SWF movie held in memory into its character dictionary and its main
// Program. Dictionary: the characters by id. The primitive readers are the byte reader's
// (bytereader.h); the file header and the tag loop live in script.cpp; the tag readers of each
// family in script_<family>.cpp.
#ifndef SWF_SCRIPT_H
#define SWF_SCRIPT_H

#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "action.h"
#include "avm.h"
#include "bytereader.h"
#include "character.h"
#include "jpegtables.h"
#include "matrix.h"
#include "moviebudget.h"
#include "shapestore.h"

class Program;
struct FillStyle;
struct LineStyle;
struct ShapeRecord;
class Shape;
class Bitmap;
struct SoundInfo;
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

// What a shape record turned out to be when read or skipped.
enum ShapeRecordKind { EndOfShape, PlainRecord, WithNewStyles };

// Records counted without reading them (ScriptParser::countShapeRecords).
struct ShapeRecordCount {
    uint32_t records = 0;    // before the end record, or before where the count stopped
    bool newStyles = false;  // stopped at a record with new styles: read the shape instead
};

// The parser reads through its byte reader `in`, whose cursor the tag readers share: the position,
// the bits held and the end they may read to. A tag reader that must not read past its tag reads
// through a reader bounded to it (TagReader) while it runs.
class ScriptParser : public Dictionary {
  public:
    // Reads under the movie's budget, which must outlive the parser. Without one the parser keeps
    // a budget of its own with the default limits (a movie read alone, by a tool or a test).
    ScriptParser();
    explicit ScriptParser(MovieBudget &budget);
    ~ScriptParser();
    ScriptParser(const ScriptParser &) = delete;
    ScriptParser &operator=(const ScriptParser &) = delete;

    // Puts a reader over the bytes from the parser's position to end (at most the current end)
    // in place of the parser's own while it lives: a read past end yields zeros and overruns
    // only the bounded reader. When it goes, the parser's reader takes up the bounded one's
    // cursor. Whether that overrun then stops the tag loop: with FileOverrunStops, when the bound
    // was the end of the bytes anyway (the read ran off the file); with OverrunStaysInTag, never.
    class TagReader {
      public:
        enum Overrun { FileOverrunStops, OverrunStaysInTag };
        TagReader(ScriptParser &parser, uint32_t end, Overrun overrun);
        ~TagReader();
        TagReader(const TagReader &) = delete;
        TagReader &operator=(const TagReader &) = delete;

      private:
        ScriptParser &parser;
        ByteReader outer;
        Overrun overrun;
    };

    // 1 when the header was accepted and the tag loop ran (the parser then owns the malloc'd
    // buffer), 0 when the header was rejected (the buffer stays the caller's).
    int32_t parseMovie(unsigned char *buffer, uint32_t bufferLength);
    void parseTags();

    // The primitive readers are the byte reader's, read through `in`. A read past its end marks
    // it as overrun; the tag loop stops at the next tag.
    uint32_t readU8() { return in.readU8(); }
    uint32_t readU16() { return in.readU16(); }
    uint32_t readU32() { return in.readU32(); }
    const char *readString() { return in.readString(); }
    void alignBits() { in.alignBits(); }
    uint32_t readBits(int32_t n) { return in.readBits(n); }
    int32_t readSignedBits(int32_t n) { return in.readSignedBits(n); }
    bool isOverrun() const { return in.isOverrun(); }
    Rect readRect();
    Matrix readMatrix();
    Cxform readCxform(bool withAlpha);
    // The tag code, or -1 when not even the header fits in the bytes present. Sets tagStart,
    // tagEnd, tagLength and tagFits (false when the body runs past bufferLength).
    int32_t readTagHeader();
    // Bytes of the current tag left from position (0 when at or past tagEnd).
    uint32_t bytesLeftInTag() const { return in.position < tagEnd ? tagEnd - in.position : 0; }
    bool atTagEnd() const { return in.position >= tagEnd; }

    // Movie facts, valid after parseMovie returned 1.
    Program *getProgram() const { return program; }
    Program *getMainProgram() const { return mainProgram.get(); }
    int32_t getFrameRate() const { return frameRate; }
    int32_t getFrameCount() const { return frameCount; }
    const Rect &getFrameRect() const { return frameRect; }
    int32_t getVersion() const { return version; }
    uint32_t getBufferLength() const { return in.bufferLength; }
    const unsigned char *getBuffer() const { return in.getBuffer(); }
    uint32_t getFileLength() const { return fileLength; }
    // How many tags of each code the tag loops read, the End tags and the tags inside sprites
    // included; a tag cut off by the end of the bytes is not counted.
    static constexpr int32_t kTagCodes = 1024;
    const std::array<uint32_t, kTagCodes> &getTagCounts() const { return tagCounts; }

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
    // record), new style tables included; false at the end-of-shape record.
    bool readShapeRecord(int32_t level, ShapeRecord &record);
    // The records of a shape up to its end record (or tagEnd), added to shape.
    void readShapeRecords(Shape *shape, int32_t level);
    // Counts the records from in's position as the record loops read them, moving in past them
    // as reading them would (byte, held bits, overrun): up to and including the end record, and
    // no record starting at or past stopAt or after an overrun. With a budget, each record read
    // costs 1 plus the bytes the cursor moved, and no record starts once it is spent. At a record
    // with new styles the count stops with newStyles set and in left undefined: the caller reads
    // that shape instead.
    static ShapeRecordCount countShapeRecords(ByteReader &in, int32_t fillBits, int32_t lineBits,
                                              uint32_t stopAt, int64_t *budget = nullptr);
    // The records of span, which holds none with new styles (the store's RecordReader).
    static void readRecordsAt(const unsigned char *bytes, const RecordSpan &span,
                              std::vector<ShapeRecord> &out);
    // The movie's store of shapes whose records stay in its bytes, made on first use.
    ShapeStore &shapeStore();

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
    // The sound-info record of StartSound and DefineButtonSound, up to the tag's end: the flags
    // of fields the tag has no room for are cleared.
    SoundInfo readSoundInfo();

    // --- Placement and action tags (script_place.cpp) ---
    void readPlaceObject();
    void readPlaceObject2();
    void readRemoveObject();
    void readRemoveObject2();
    void readDoAction();
    void readDoInitAction();
    void readExportAssets();
    // The bytes from start up to end (the list's end byte included) run as the list whose first
    // record the list has; an empty list runs nothing.
    void registerActions(const ActionList &list, uint32_t start, uint32_t end);
    // PlaceObject2's clip actions, from the position to the tag's end.
    void readClipActions(std::vector<ClipEventList> &out);
    ActionMachine *getMachine() const { return machine.get(); }
    void readStartSound();
    void readStopSounds();
    // One action, appended to the list; null at the end of the list (the zero byte is consumed).
    ActionRecord *readActionRecord(ActionList &list);

    // The cursor every tag reader reads through: over the movie's bytes, or over one tag's while
    // a TagReader lives.
    ByteReader in;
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
    // The action records and GetURL texts of every list of the movie, its sprites' and buttons'
    // included; the lists only link them.
    ActionArena actionArena;
    // Characters whose memory the budget was charged for.
    size_t chargedCharacters = 0;

  private:
    // The script machine: made with the main timeline, gone after every timeline.
    std::unique_ptr<ActionMachine> machine;
    std::unique_ptr<Program> mainProgram;
    std::unique_ptr<ShapeStore> store;
    std::array<uint32_t, kTagCodes> tagCounts{};
};

#endif
