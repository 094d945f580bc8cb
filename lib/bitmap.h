// Bitmap: the character behind a bitmap fill, a palette image decoded from JPEG or zlib data.
#ifndef SWF_BITMAP_H
#define SWF_BITMAP_H

#include <cstdint>
#include <memory>
#include <vector>

#include "character.h"
#include "fillstyle.h"
#include "jpegtables.h"
#include "matrix.h"

struct z_stream_s;

class Bitmap : public Character, public BitmapSource {
  public:
    explicit Bitmap(int32_t id);
    ~Bitmap() override;

    // Every decoder reads at most length bytes from data; a stream that would run past them is
    // damaged. 0 on success.

    // Checks a JPEGTables body and, when the library accepts it, makes tables of it (else
    // null). 0, or -1 when the library reports a fatal error.
    static int32_t loadJpegTables(const unsigned char *data, uint32_t length,
                                  std::unique_ptr<JpegTables, JpegTablesDeleter> &tables);
    // DefineBits image data that relies on the movie's tables. Without tables (none read yet, or
    // the last JPEGTables was damaged) the data is decoded on its own, which fails unless it
    // carries its own tables. 0 or -1.
    //
    // With mayDefer, the stream is read through now at an eighth of its size and without
    // choosing colours: every byte of its data is read as the full decode reads it, so the
    // result, the size and every message the library has about the data come now, in order. The
    // full decode waits until the pixels are first asked for and then runs silently; its pixels
    // and palette are those of the decode done at once. The data (and the tables) are borrowed
    // until then: they must outlive the bitmap or its first use.
    int32_t decodeJpegWithTables(const JpegTables *tables, const unsigned char *data,
                                 uint32_t length, bool mayDefer = false);
    // DefineBitsJPEG2/3: a stream with its own tables, optionally preceded by a tables-only
    // stream. 0 or -1.
    int32_t decodeJpeg(const unsigned char *data, uint32_t length, bool mayDefer = false);
    // Whether a deferred decode still waits, and finishing it now.
    bool decodePending() const { return deferred.kind != DeferredDecode::None; }
    void finishDecode() const;
    // DefineBitsLossless; colorTableSize is one less than the palette size (format 3 only).
    // 0, or 1 after a zlib error, a size beyond the limits or a format other than 3, 4 and 5.
    // The data is inflated once, at once, rows straight into the image (true colour through a
    // small window of rows), whether or not mayDefer is set: the pass that finds the result and
    // the messages makes the pixels too. The data is not kept.
    int32_t decodeLossless(const unsigned char *data, uint32_t length, int32_t width,
                           int32_t height, int32_t format, int32_t colorTableSize,
                           bool mayDefer = false);

    // The pixels and colour map as a bitmap fill reads them; finishes a deferred decode first.
    PaletteImage getPaletteImage() const override;

    int32_t getWidth() const { return width; }
    int32_t getHeight() const { return height; }
    int32_t getBytesPerPixel() const { return bytesPerPixel; }
    // These finish a deferred decode first.
    const uint8_t *getPixels() const {
        finishDecode();
        return pixels.get();
    }
    const Color *getColormap() const {
        finishDecode();
        return colormap.get();
    }
    int32_t getColorCount() const {
        finishDecode();
        return colorCount;
    }
    // Pixels decoded or on their way (a deferred decode), without finishing it.
    bool hasPixels() const { return pixels || decodePending(); }

  private:
    // A decode that waits for the pixels' first use: what it reads, borrowed.
    struct DeferredDecode {
        enum Kind : uint8_t { None, Jpeg };
        Kind kind = None;
        const unsigned char *tables = nullptr;  // JPEG: the tables stream read first, or null
        uint32_t tablesLength = 0;
        const unsigned char *data = nullptr;
        uint32_t length = 0;
    };

    int32_t decodeJpegStreams(const unsigned char *tables, uint32_t tablesLength,
                              const unsigned char *data, uint32_t length, bool mayDefer);
    // The full decode: pixels and palette, or what a decode that fails half way leaves. 0 or -1.
    // The size goes to w and h (the members, or their copies when a deferred decode finishes).
    int32_t decodeJpegNow(const unsigned char *tables, uint32_t tablesLength,
                          const unsigned char *data, uint32_t length, bool silent, int32_t &w,
                          int32_t &h) const;
    // The lossless pixels (and for true colour, the palette) from the stream whose header, size
    // and colour table decodeLossless took; ended: the stream ended with the table. 0, or 1
    // after a zlib error, with the message written and no pixels.
    int32_t inflatePixels(z_stream_s &zs, bool ended, int32_t declaredWidth, int32_t format);

    int32_t width = 0;
    int32_t height = 0;
    int32_t bytesPerPixel = 0;
    // Mutable: a deferred decode fills them in on first use, through the const accessors.
    mutable std::unique_ptr<uint8_t[]> pixels;  // width * height palette indices, top row first
    mutable std::unique_ptr<Color[]> colormap;  // colorCount entries
    mutable int32_t colorCount = 0;
    mutable DeferredDecode deferred;
};

#endif
