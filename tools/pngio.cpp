/*
 * Writes and reads whole PNG files in one go through libpng's simplified interface. Each function
 * fills a zeroed png_image, names the pixel layout it wants and lets libpng do the file work and
 * any conversion. On failure libpng's own message, joined to the path, goes to the caller's error
 * string.
 */
#include "pngio.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

void setError(std::string *error, const std::string &text) {
    if (error) *error = text;
}

}  // namespace

bool writePng(const std::string &path, const RgbImage &image, std::string *error) {
    // libpng is not told how long the vector is, so its size must match the sides exactly: 2 by 2
    // pixels need 12 bytes.
    if (image.width <= 0 || image.height <= 0 ||
        image.rgb.size() != static_cast<size_t>(image.width) * image.height * 3) {
        setError(error, "image has no pixels");
        return false;
    }
    png_image out;
    std::memset(&out, 0, sizeof out);
    // Set after the memset, which would wipe it; libpng refuses a structure whose version does not
    // match.
    out.version = PNG_IMAGE_VERSION;
    out.width = static_cast<png_uint_32>(image.width);
    out.height = static_cast<png_uint_32>(image.height);
    out.format = PNG_FORMAT_RGB;
    if (!png_image_write_to_file(&out, path.c_str(), 0, image.rgb.data(), image.width * 3,
                                 nullptr)) {
        setError(error, std::string("cannot write ") + path + ": " + out.message);
        png_image_free(&out);
        return false;
    }
    return true;
}

bool writePngRgba(const std::string &path, int width, int height, const uint8_t *rgba,
                  std::string *error) {
    // Only the pointer can be checked here; the caller must supply width * height * 4 bytes, 16
    // for a 2 by 2 image.
    if (width <= 0 || height <= 0 || !rgba) {
        setError(error, "image has no pixels");
        return false;
    }
    png_image out;
    std::memset(&out, 0, sizeof out);
    out.version = PNG_IMAGE_VERSION;
    out.width = static_cast<png_uint_32>(width);
    out.height = static_cast<png_uint_32>(height);
    out.format = PNG_FORMAT_RGBA;
    if (!png_image_write_to_file(&out, path.c_str(), 0, rgba, width * 4, nullptr)) {
        setError(error, std::string("cannot write ") + path + ": " + out.message);
        png_image_free(&out);
        return false;
    }
    return true;
}

bool readPng(const std::string &path, RgbImage &image, std::string *error) {
    png_image in;
    std::memset(&in, 0, sizeof in);
    in.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&in, path.c_str())) {
        setError(error, std::string("cannot read ") + path + ": " + in.message);
        return false;
    }
    // Chosen after the header is read, which fills in the file's own format, and before
    // PNG_IMAGE_SIZE, which depends on it: 3 by 2 pixels take 18 bytes as RGB.
    in.format = PNG_FORMAT_RGB;
    image.width = static_cast<int>(in.width);
    image.height = static_cast<int>(in.height);
    // The zeros matter for files with alpha: with no background colour given, libpng composes them
    // onto what the buffer holds, here black. image is already overwritten at this point, so its
    // contents count only when the function returns true.
    image.rgb.assign(PNG_IMAGE_SIZE(in), 0);
    if (!png_image_finish_read(&in, nullptr, image.rgb.data(), 0, nullptr)) {
        setError(error, std::string("cannot decode ") + path + ": " + in.message);
        png_image_free(&in);
        return false;
    }
    return true;
}
