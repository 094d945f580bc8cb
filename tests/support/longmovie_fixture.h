// Generated movies for the reader's proportional bounds: valid movies longer than a fixed count
// of records, glyphs or outline reads would allow, and their hostile twins, which ask for the
// same counts in as few bytes as the format allows. Shared by the tests and the load benchmark.
#ifndef SWF_TESTS_LONGMOVIE_FIXTURE_H
#define SWF_TESTS_LONGMOVIE_FIXTURE_H

#include <cstdint>

#include "swfwriter.h"

namespace swftest {

// Every movie here has a stage of 10 x 10 pixels on white and shows one character (id 1, 2 or 3)
// at depth 1 in its only frame. Where a movie draws something to look for, it is a square
// covering pixels 2..6 across and 3..7 down.
constexpr int kLongMovieSide = 10;

// A DefineShape of edges tiny horizontal edges (no area) and then a red square.
Bytes shapeAfterEdgesMovie(int32_t edges);
// A text of glyphs glyphs that draw nothing (two empty outlines, alternating, so that no two
// neighbours are alike), then one more record with a blue square glyph.
Bytes glyphAfterGlyphsMovie(int32_t glyphs);
// A DefineFont of glyphs glyphs whose offsets all name one square outline, and a text that
// draws glyph drawn in blue.
Bytes sharedOutlineMovie(int32_t glyphs, int32_t drawn);
// A 4 x 2 bitmap with a colour per column (bitmapColumn(0..3)), filled into a rectangle at its
// own size at the stage's top-left corner.
Bytes bitmapAtItsSizeMovie();
uint32_t bitmapColumn(int column);  // 0xRRGGBB
// Button 3, larger than the stage on every side: red, and green while the pointer is over it.
Bytes stageCoveredMovie();

// Hostile twins.
enum class DenseRecord {
    StyleChange,   // a fill index of no bits: 6 bits each
    StraightEdge,  // a vertical edge of 2-bit delta: 10 bits each
    CurvedEdge,    // 2-bit fields: 14 bits each
    MoveTo,        // a move of 0-bit fields, a new path each: 11 bits each
};
// A DefineShape of count records of one kind, in as few bits as the kind takes.
Bytes denseShapeMovie(int32_t count, DenseRecord kind);
// A text of glyph-only records of 127 glyphs of no bits each: one byte per record.
Bytes zeroBitGlyphsMovie(int32_t glyphs);
// A DefineFont of glyphs offsets, each one byte further into one outline of glyphs edges, and a
// text drawing glyph 0.
Bytes offsetsIntoOneOutlineMovie(int32_t glyphs);

}  // namespace swftest

#endif
