// Limits that keep a damaged or hostile movie from making the engine allocate or loop without
// bound. Each is far above what a real movie of this format needs.
//
// Those with a counter are the defaults of a movie's MovieLimits (moviebudget.h), which a host may
// lower for one movie; the others bound one image, sound, canvas or decoder for every movie.
#ifndef SWF_MOVIELIMITS_H
#define SWF_MOVIELIMITS_H

#include <cstdint>

namespace limits {

// Frames of one timeline (the file field is 16 bits, so this only documents the bound). Only the
// frames that hold a control or a label take storage, so a declared count costs no memory.
constexpr int32_t kMaxFrames = 65535;
// ShowFrame tags counted beyond the header's frame count are still counted, but their controls
// are dropped (see Program::appendControl).
// Canvas side in pixels.
constexpr int32_t kMaxCanvasSide = 16384;
// Decoded bitmap: pixels in all, and side.
constexpr int64_t kMaxBitmapPixels = 64ll * 1024 * 1024;
constexpr int32_t kMaxBitmapSide = 16384;
// Decoded sound: bytes of sample buffer.
constexpr int64_t kMaxSampleBytes = 64ll * 1024 * 1024;
// Memory the timeline records (frame controls and actions, frames) and the characters of one movie
// may take, whatever the host allows: kLoadMemoryPerBodyByte bytes a byte of the uncompressed
// file plus kLoadMemoryAllowance, so that with the file's own bytes they hold at most four times
// its size and a megabyte. A movie that would take more is read up to the tag that reaches it.
// The records and paths of shapes are not counted here.
constexpr int64_t kMaxLoadMemoryBytes = 4ll * 1024 * 1024 * 1024;
constexpr int64_t kLoadMemoryPerBodyByte = 3;
constexpr int64_t kLoadMemoryAllowance = 1 << 20;
// Decoded bitmap pixels and sound samples of one movie, all together. Each image and sound is
// also bounded on its own, but a movie of many small tags that each declare a huge image or sample
// count must not add up to more than this.
constexpr int64_t kMaxMovieDecodedBytes = 512ll * 1024 * 1024;
// Gradient ramps and scaled bitmap images one surface holds prepared at once (a shape prepares
// every style of a group together, and a style table can hold 65535 entries).
constexpr int64_t kMaxPreparedFillBytes = 256ll * 1024 * 1024;
// Sprites defined inside sprites.
constexpr int kMaxSpriteNesting = 32;
// Sprites drawn inside sprites at play time (a sprite that places itself).
constexpr int kMaxRenderNesting = 32;
// Characters one tick or one event may draw or ask (display list entries, button records and
// shapes, at every nesting level together).
constexpr int64_t kMaxDrawsPerFrame = 1 << 18;
// Drawing work of one tick or one event, in canvases' worth of pixels: the pixels of the boxes
// that shapes cover on the canvas, of the bitmap images prepared for them and of their lines,
// and the rows their edges cross. A few draws that each cover the canvas are few enough, but
// without this the draw count alone would let a few hundred bytes of sprites fill the canvas a
// quarter of a million times a tick. Real frames cover the canvas a few times over.
constexpr int64_t kMaxDrawWorkCanvasesPerFrame = 256;
// Added to that, so that a tiny canvas still draws shapes of many edges.
constexpr int64_t kMinDrawWork = 1 << 22;
// Frame controls and actions one tick or one event may apply. Sprites shown many times apply a
// frame at each showing; past this they stay on the frame they show until the next tick. A jump
// that replays a long timeline counts too, but is never cut short.
constexpr int64_t kMaxControlsPerFrame = 1 << 18;
// Jumps taken at once while paused, each running its target frame's actions.
constexpr int kMaxJumpChain = 64;

// Scripts. Actions one tick or event may run (an endless loop stops there and the movie plays
// on), calls inside calls, values on the script stack, objects and string bytes a movie's
// scripts may hold. Real movies run a few thousand actions a tick and hold far fewer objects.
constexpr int64_t kMaxActionsPerTick = 1 << 21;
constexpr int32_t kMaxScriptCallDepth = 256;
constexpr int64_t kMaxScriptStackValues = 1 << 20;
constexpr int64_t kMaxScriptObjects = 1 << 20;
constexpr int64_t kMaxScriptStringBytes = 256ll * 1024 * 1024;
// Movie clips alive at once: every sprite shown on a stage is a clip of its own, and sprites
// that show each other many times over would otherwise make millions.
constexpr int64_t kMaxClips = 1 << 16;

// Shape records, glyphs of a text and glyph outlines of a font have no count of their own: each
// takes some of its tag's bits, so the tag bounds how many a file can hold. What is bounded here
// is the work a few bytes can ask for when they are drawn or read more than once.

// Outline records drawn for one text in one draw (or hit-area pass). Every glyph of a text may
// name the same outline, and a glyph takes as little as a bit of the file, so without this a
// small file could ask each draw for billions of records; real texts stay far below it.
constexpr int64_t kMaxTextDrawRecords = 4 * 1024 * 1024;
// Glyph outlines of one font are read from their own offsets, and an offset may point into the
// middle of another glyph's outline, so one byte of the tag could be read once per offset. Each
// distinct offset is read once, and all of them together read at most this many units per byte
// of the font tag, a unit being one byte consumed or one record made. A font whose outlines do
// not overlap (shared ones are read once) reads each byte once and stays below 2.5 units a byte.
constexpr int64_t kGlyphReadUnitsPerTagByte = 4;

// JPEG decoding: scans of one progressive image, and the library's working memory (whole-image
// buffers of progressive data and two-pass colour quantization).
constexpr int32_t kMaxJpegScans = 100;
constexpr int64_t kMaxJpegWorkBytes = 512ll * 1024 * 1024;
// Deflate cannot expand data by more than this factor; a lossless bitmap that declares more
// pixel bytes than its data could ever inflate to is rejected before its buffers are allocated.
constexpr int64_t kMaxInflateRatio = 1032;

}  // namespace limits

#endif
