// PNG files of 8-bit RGB images, through libpng.
#ifndef SWF_TOOLS_PNGIO_H
#define SWF_TOOLS_PNGIO_H

#include <cstdint>
#include <string>
#include <vector>

struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;  // width * height * 3, rows top to bottom

    bool operator==(const RgbImage &other) const = default;
};

// Both return false and fill error (when given) with a one-line reason on failure.
bool writePng(const std::string &path, const RgbImage &image, std::string *error = nullptr);
// width * height pixels of 8-bit R, G, B, A, rows top to bottom.
bool writePngRgba(const std::string &path, int width, int height, const uint8_t *rgba,
                  std::string *error = nullptr);
bool readPng(const std::string &path, RgbImage &image, std::string *error = nullptr);

#endif
