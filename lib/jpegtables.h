// JpegTables: the tables of a movie's last JPEGTables tag, which the reader keeps and the bitmap
// decoder reads before each DefineBits image after it.
#ifndef SWF_JPEGTABLES_H
#define SWF_JPEGTABLES_H

#include <cstdint>
#include <vector>

// A tables-only JPEG stream, copied out of the movie. Each DefineBits decodes with a fresh
// decompressor that reads these bytes first, so one damaged image cannot spoil the next.
struct JpegTables {
    std::vector<uint8_t> stream;
};

struct JpegTablesDeleter {
    void operator()(JpegTables *tables) const;  // bitmap.cpp
};

#endif
