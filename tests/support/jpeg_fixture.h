// JPEG and zlib fixtures made in the tests: images are encoded here with libjpeg and deflated
// with zlib, so every test shows the picture it feeds.
#ifndef SWF_TESTS_JPEG_FIXTURE_H
#define SWF_TESTS_JPEG_FIXTURE_H

#include <cstdint>
#include <vector>

namespace swftest {

using Bytes = std::vector<uint8_t>;

// An image to encode: 8-bit samples, rows top to bottom, 3 (RGB) or 1 (grey) per pixel.
struct JpegPicture {
    int width = 0;
    int height = 0;
    int components = 3;
    Bytes samples;
};

// A picture of four flat quadrants: red, green (top), blue, white (bottom).
JpegPicture quadrantPicture(int width, int height);

// One complete stream (SOI, tables, frame, scan, EOI); progressive streams have several scans.
Bytes encodeJpeg(const JpegPicture &picture, int quality, bool progressive = false);

// A progressive greyscale stream of 127 scans: the DC scan, then every AC coefficient alone at
// half precision, then each one refined.
Bytes encodeJpegManyScans(const JpegPicture &grey);

// The same picture as two streams: a tables-only stream (SOI, DQT, DHT, EOI) and an
// abbreviated image stream that relies on those tables.
struct JpegPair {
    Bytes tables;
    Bytes image;
};
JpegPair encodeJpegPair(const JpegPicture &picture, int quality);

// zlib (deflate) stream of the bytes.
Bytes deflateBytes(const Bytes &raw);

}  // namespace swftest

#endif
