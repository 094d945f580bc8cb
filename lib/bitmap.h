// Bitmap: the character behind a bitmap fill, a palette image decoded from JPEG or zlib data.
#ifndef SWF_BITMAP_H
#define SWF_BITMAP_H

#include <cstdint>
#include <memory>
#include <vector>

#include "character.h"
#include "fillstyle.h"
#include "graphic.h"
#include "jpegtables.h"
#include "matrix.h"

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
    int32_t decodeJpegWithTables(const JpegTables *tables, const unsigned char *data,
                                 uint32_t length);
    // DefineBitsJPEG2/3: a stream with its own tables, optionally preceded by a tables-only
    // stream. 0 or -1.
    int32_t decodeJpeg(const unsigned char *data, uint32_t length);
    // DefineBitsLossless; colorTableSize is one less than the palette size (format 3 only).
    // 0, or 1 after a zlib error, a size beyond the limits or a format other than 3, 4 and 5.
    int32_t decodeLossless(const unsigned char *data, uint32_t length, int32_t width,
                           int32_t height, int32_t format, int32_t colorTableSize);

    // A copy scaled by the matrix's a/20 and d/20 (nearest neighbour), in the device's pixels
    // after the colour transform; null without pixels or with a negative scale. Only the part
    // that can be seen is made: at most maxColumns columns from column firstColumn and maxRows
    // rows from row firstRow of the full result on. Null too when even that part is beyond the
    // size limits.
    std::unique_ptr<DeviceImage> getScaledImage(GraphicSurface *device, const Matrix *matrix,
                                                const Cxform *cxform,
                                                int32_t maxColumns = INT32_MAX,
                                                int32_t maxRows = INT32_MAX, int32_t firstRow = 0,
                                                int32_t firstColumn = 0) const override;

    int32_t getWidth() const { return width; }
    int32_t getHeight() const { return height; }
    int32_t getBytesPerPixel() const { return bytesPerPixel; }
    const uint8_t *getPixels() const { return pixels.get(); }
    const Color *getColormap() const { return colormap.get(); }
    int32_t getColorCount() const { return colorCount; }

  private:
    int32_t decodeJpegStreams(const unsigned char *tables, uint32_t tablesLength,
                              const unsigned char *data, uint32_t length);

    int32_t width = 0;
    int32_t height = 0;
    int32_t bytesPerPixel = 0;
    std::unique_ptr<uint8_t[]> pixels;  // width * height palette indices, rows top to bottom
    std::unique_ptr<Color[]> colormap;  // colorCount entries
    int32_t colorCount = 0;
};

#endif
