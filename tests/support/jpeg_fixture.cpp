/*
 * Makes JPEG and zlib test data in memory with libjpeg and zlib. An Encoder is set up from a
 * picture, optionally adjusted through its cinfo, then run by writeImage, and take() hands over
 * the bytes. The adjustments have to come between construction and writeImage, since compression
 * starts there. encodeJpegPair uses one Encoder twice, so that the tables and the image that needs
 * them match.
 */
#include "jpeg_fixture.h"

#include <cstdio>
// jpeglib.h needs the stdio declarations first.
#include <jpeglib.h>
#include <zlib.h>

#include <cstdlib>

namespace swftest {

JpegPicture quadrantPicture(int width, int height) {
    JpegPicture p;
    p.width = width;
    p.height = height;
    p.samples.resize(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t *s = &p.samples[(static_cast<size_t>(y) * width + x) * 3];
            // Integer halves give an odd extra column or row to the right or bottom: a width of 5
            // splits into 2 and 3.
            const bool right = x >= width / 2, bottom = y >= height / 2;
            const uint8_t rgb[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
            // The index is row times two plus column: red and green on top, blue and white below.
            const uint8_t *c = rgb[(bottom ? 2 : 0) + (right ? 1 : 0)];
            s[0] = c[0], s[1] = c[1], s[2] = c[2];
        }
    }
    return p;
}

namespace {

// Fixtures are built from known-good input; the library's default error exit (which ends the
// process) is fine here.
struct Encoder {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr err{};
    unsigned char *out = nullptr;
    unsigned long outSize = 0;

    Encoder(const JpegPicture &p, int quality) {
        // The error manager has to be in place before the create call, which may already report
        // through it.
        cinfo.err = jpeg_std_error(&err);
        jpeg_create_compress(&cinfo);
        cinfo.image_width = static_cast<JDIMENSION>(p.width);
        cinfo.image_height = static_cast<JDIMENSION>(p.height);
        cinfo.input_components = p.components;
        // jpeg_set_defaults picks the file's colour space from this value, so it must be set
        // before that call.
        cinfo.in_color_space = p.components == 1 ? JCS_GRAYSCALE : JCS_RGB;
        jpeg_set_defaults(&cinfo);
        jpeg_set_quality(&cinfo, quality, TRUE);
    }
    ~Encoder() {
        jpeg_destroy_compress(&cinfo);
        // The memory destination allocates this buffer with malloc and leaves freeing it to the
        // caller; destroying the compressor does not release it.
        std::free(out);
    }
    Bytes take() {
        Bytes b(out, out + outSize);
        std::free(out);
        // A null pointer makes the next jpeg_mem_dest allocate a fresh buffer and leaves the
        // destructor nothing to free twice.
        out = nullptr;
        outSize = 0;
        return b;
    }
    void writeImage(const JpegPicture &p, bool allTables) {
        jpeg_mem_dest(&cinfo, &out, &outSize);
        jpeg_start_compress(&cinfo, allTables ? TRUE : FALSE);
        const size_t stride = static_cast<size_t>(p.width) * p.components;
        // The library advances next_scanline as rows are written, which is what ends the loop.
        while (cinfo.next_scanline < cinfo.image_height) {
            JSAMPROW row = const_cast<JSAMPROW>(&p.samples[cinfo.next_scanline * stride]);
            jpeg_write_scanlines(&cinfo, &row, 1);
        }
        jpeg_finish_compress(&cinfo);
    }
};

}  // namespace

Bytes encodeJpeg(const JpegPicture &picture, int quality, bool progressive) {
    Encoder e(picture, quality);
    if (progressive) jpeg_simple_progression(&e.cinfo);
    e.writeImage(picture, true);
    return e.take();
}

Bytes encodeJpegManyScans(const JpegPicture &grey) {
    Encoder e(grey, 90);
    // One DC scan, 63 first passes and 63 refinements make 127.
    static jpeg_scan_info scans[127];
    scans[0] = {1, {0, 0, 0, 0}, 0, 0, 0, 0};
    // Coefficient 1 uses entries 1 and 64, coefficient 63 uses 63 and 126, so each refinement
    // comes after the first pass it completes.
    for (int k = 1; k <= 63; ++k) {
        scans[k] = {1, {0, 0, 0, 0}, k, k, 0, 1};       // coefficient k, low bit dropped
        scans[63 + k] = {1, {0, 0, 0, 0}, k, k, 1, 0};  // its refinement
    }
    e.cinfo.scan_info = scans;
    e.cinfo.num_scans = 127;
    e.writeImage(grey, true);
    return e.take();
}

JpegPair encodeJpegPair(const JpegPicture &picture, int quality) {
    Encoder e(picture, quality);
    JpegPair pair;
    jpeg_mem_dest(&e.cinfo, &e.out, &e.outSize);
    // Writing the tables marks them as sent, so the image started with FALSE below leaves them out
    // and can be decoded just with these.
    jpeg_write_tables(&e.cinfo);
    pair.tables = e.take();
    e.writeImage(picture, false);
    pair.image = e.take();
    return pair;
}

Bytes deflateBytes(const Bytes &raw) {
    // size goes in as the worst-case capacity and comes back as the length used, to which the
    // buffer is then cut.
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    Bytes out(size);
    compress2(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 9);
    out.resize(size);
    return out;
}

}  // namespace swftest
