// ShapeStore: what the shapes of one movie share so that their records stay in the movie's bytes
// until they are needed: the bytes, the routine that reads records from them, one reusable buffer
// of records, and the arena that holds the movie's glyph shapes. RecordSpan: where one shape's
// records lie.
#ifndef SWF_SHAPESTORE_H
#define SWF_SHAPESTORE_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class Shape;
struct ShapeRecord;

// The records of one shape in the movie's bytes: count records from the byte at start (which
// holds the widths of the fill and line indices), every read past end giving zeros.
struct RecordSpan {
    uint32_t start = 0;
    uint32_t end = 0;
    uint32_t count = 0;
};

// Appends the records of span, read from bytes, to out.
using RecordReader = void (*)(const unsigned char *bytes, const RecordSpan &span,
                              std::vector<ShapeRecord> &out);

class ShapeStore {
  public:
    // bytes stay the movie's and outlive the store's shapes; reader knows their record format.
    ShapeStore(const unsigned char *bytes, RecordReader reader);
    ~ShapeStore();
    ShapeStore(const ShapeStore &) = delete;
    ShapeStore &operator=(const ShapeStore &) = delete;

    void readRecords(const RecordSpan &span, std::vector<ShapeRecord> &out) const {
        reader(bytes, span, out);
    }
    // Records read only to build paths from go here; the buffer keeps its room for the next,
    // unless a very long shape made it large (doneWithScratch).
    std::vector<ShapeRecord> &scratch() { return *scratchRecords; }
    void doneWithScratch();

    // A glyph shape held by the store: destroyed with it, all at once.
    Shape *newGlyph();
    size_t glyphCount() const { return glyphs; }

  private:
    const unsigned char *bytes;
    RecordReader reader;
    std::unique_ptr<std::vector<ShapeRecord>> scratchRecords;
    // Glyph shapes are made in blocks that double in size up to kMaxBlock shapes, so a movie
    // of thousands of glyphs takes a handful of allocations for them.
    struct Block {
        void *storage = nullptr;
        size_t capacity = 0;
        size_t used = 0;
    };
    std::vector<Block> blocks;
    size_t glyphs = 0;
};

#endif
