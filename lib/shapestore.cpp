/*
 * Builds glyph shapes in place inside malloc'd blocks and trims the record buffer reused between
 * path builds. Only the last block has room and blocks never move, so returned pointers hold until
 * the store dies. The destructor then ends all shapes together.
 */
#include "shapestore.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "shape.h"

namespace {
constexpr size_t kFirstBlock = 16;
constexpr size_t kMaxBlock = 4096;
// Room for this many records stays with the store between builds (64 KB).
constexpr size_t kKeptScratchRecords = 2048;
}  // namespace

ShapeStore::ShapeStore(const unsigned char *bytes, RecordReader reader)
    : bytes(bytes), reader(reader), scratchRecords(std::make_unique<std::vector<ShapeRecord>>()) {}

ShapeStore::~ShapeStore() {
    for (Block &block : blocks) {
        Shape *shapes = static_cast<Shape *>(block.storage);
        for (size_t i = 0; i < block.used; i++) shapes[i].~Shape();
        std::free(block.storage);
    }
}

void ShapeStore::doneWithScratch() {
    scratchRecords->clear();
    // clear keeps the capacity; swapping with an empty vector gives it back.
    if (scratchRecords->capacity() > kKeptScratchRecords)
        std::vector<ShapeRecord>().swap(*scratchRecords);
}

Shape *ShapeStore::newGlyph() {
    if (blocks.empty() || blocks.back().used == blocks.back().capacity) {
        // Capacities run 16, 32, 64 up to 4096: the 17th glyph opens a block of 32.
        const size_t capacity =
            blocks.empty() ? kFirstBlock : std::min(blocks.back().capacity * 2, kMaxBlock);
        void *storage = std::malloc(capacity * sizeof(Shape));
        if (!storage) return nullptr;
        blocks.push_back({storage, capacity, 0});
    }
    Block &block = blocks.back();
    Shape *shape = new (static_cast<Shape *>(block.storage) + block.used) Shape(0, 1);
    // Counted only once constructed, because the destructor runs ~Shape on exactly used entries.
    block.used++;
    glyphs++;
    return shape;
}
