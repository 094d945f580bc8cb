/*
 * Loads the files to play into memory. Playlist::add looks at the first bytes of a file and sends
 * it either straight to addMovie or through PageReader, which yields one addMovie call for each
 * movie found. addMovie reads, inflates and sizes a movie, then appends it to the list. Failures
 * are collected as lines of text in the shared problems list, so one bad file does not stop the
 * rest.
 */
#include "playlist.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "filereader.h"
#include "movieinflate.h"

namespace fs = std::filesystem;

namespace {

// Bytes looked at to tell a page from a movie.
constexpr size_t kSniffBytes = 512;

bool readFile(const std::string &path, uint64_t cap, std::vector<uint8_t> &out,
              std::string &error) {
    return readRegularFile(path, cap, true, out, error) == FileRead::Read;
}

// Accepts "FWS", "CWS" and "ZWS"; fewer than three bytes are no signature.
bool isMovieSignature(const std::vector<uint8_t> &b) {
    return b.size() >= 3 && b[1] == 'W' && b[2] == 'S' &&
           (b[0] == 'F' || b[0] == 'C' || b[0] == 'Z');
}

}  // namespace

bool Playlist::frameSize(const std::vector<uint8_t> &movie, int &width, int &height) {
    // The frame rectangle follows the 8 header bytes: a 5-bit field width, then xmin, xmax,
    // ymin, ymax as signed fields of that width, in twips.
    if (movie.size() < 9) return false;
    // The top five bits of the byte, so nbits is 0 to 31 and each field fits in a uint32_t.
    const unsigned nbits = movie[8] >> 3;
    // Rounds the rectangle's bits up to whole bytes: with nbits 15 it is 5 + 60 = 65 bits, so 9
    // bytes, and the movie needs at least 17. This check keeps the bit loop inside the vector.
    if (nbits == 0 || movie.size() < 8 + (5 + 4 * nbits + 7) / 8) return false;
    size_t bit = 8 * 8 + 5;
    int64_t v[4];
    for (int64_t &field : v) {
        uint32_t u = 0;
        for (unsigned i = 0; i < nbits; ++i, ++bit) {
            u = (u << 1) | ((movie[bit / 8] >> (7 - bit % 8)) & 1);
        }
        // A set top bit means a negative field: for nbits 5, 31 becomes 31 - 32 = -1.
        field = nbits < 32 && (u >> (nbits - 1)) ? int64_t(u) - (int64_t(1) << nbits) : u;
    }
    // A pixel is 20 twips, so 0 to 11000 gives 550. Less than one whole pixel gives 0 and is
    // rejected.
    int64_t w = (v[1] - v[0]) / 20, h = (v[3] - v[2]) / 20;
    if (w < 1 || h < 1 || w > kMaxEmbedSide || h > kMaxEmbedSide) return false;
    // The outputs are written only on success; addMovie relies on this to keep its fallback size.
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

bool Playlist::addMovie(const std::string &source, const std::string &path, int width, int height,
                        bool fromPage,
                        std::vector<std::pair<std::string, std::string>> attributes) {
    std::vector<uint8_t> file;
    std::string error;
    if (!readFile(path, kMaxMovieFileBytes, file, error)) {
        problems.push_back(fromPage ? source + ": " + error : error);
        return false;
    }
    InflatedMovie m = inflateMovie(std::move(file));
    switch (m.status) {
        case InflateStatus::NotAMovie:
        case InflateStatus::Failed:
            problems.push_back(path + ": " + m.reason);
            return false;
        case InflateStatus::Partial:
            notes.push_back(path + ": " + m.reason);
            break;
        case InflateStatus::Uncompressed:
        case InflateStatus::Inflated:
            break;
    }
    LoadedMovie movie;
    movie.source = source;
    movie.path = path;
    movie.bytes = std::move(m.bytes);
    int w = kFallbackWidth, h = kFallbackHeight;
    frameSize(movie.bytes, w, h);
    // Each side is chosen separately, so a tag with only a width still takes its height from the
    // movie.
    movie.width = width > 0 ? width : w;
    movie.height = height > 0 ? height : h;
    movie.attributes = std::move(attributes);
    list.push_back(std::move(movie));
    return true;
}

bool Playlist::add(const std::string &file, int width, int height) {
    std::vector<uint8_t> head;
    std::string error;
    if (readRegularFile(file, kSniffBytes, false, head, error) != FileRead::Read) {
        problems.push_back(error);
        return false;
    }
    std::string start(head.begin(), head.end());
    std::error_code ec;
    // The signature wins over the file name, so a movie called x.html still plays as a movie. A
    // file that looks like neither also goes to addMovie, where inflateMovie judges it.
    if (isMovieSignature(head) || !looksLikePage(file, start)) {
        return addMovie(file, file, width, height, false);
    }
    // Made absolute first, because the parent of a bare "page.html" is an empty path.
    fs::path folder = fs::absolute(fs::path(file), ec).parent_path();
    PageReader reader(type, folder);
    PageContents page;
    if (!reader.readFile(file, page, error)) {
        problems.push_back(error);
        return false;
    }
    for (const std::string &s : page.skipped) problems.push_back(file + ": " + s);
    // The list may already hold movies from earlier calls, so success is judged by growth, not by
    // its being non-empty.
    size_t before = list.size();
    for (const PageMovie &m : page.movies) {
        addMovie(m.source, m.path.string(), m.width, m.height, true, m.attributes);
    }
    if (list.size() == before) {
        problems.push_back(file + ": the page embeds no movie that can be played");
        return false;
    }
    return true;
}
