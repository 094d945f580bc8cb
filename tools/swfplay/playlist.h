// Playlist: what swfplay is asked to play, read from the files named: a movie file (compressed
// ones inflated) or a page with the movies it embeds. Every problem a user can act on becomes one
// line naming the file.
#ifndef SWF_TOOLS_SWFPLAY_PLAYLIST_H
#define SWF_TOOLS_SWFPLAY_PLAYLIST_H

#include <cstdint>
#include <string>
#include <vector>

#include "pagereader.h"

// Movies smaller than this on disk are not movies; larger ones than the cap are refused before
// they are read (the inflater caps what compressed ones grow to).
constexpr uint64_t kMaxMovieFileBytes = 128ull * 1024 * 1024;
// Size of a window for a movie whose header gives no usable frame size.
constexpr int kFallbackWidth = 550;
constexpr int kFallbackHeight = 400;

struct LoadedMovie {
    std::string source;          // the name given, or the page's URL for an embedded movie
    std::string path;            // the file read
    std::vector<uint8_t> bytes;  // an uncompressed movie
    int width = 0;               // window size in pixels
    int height = 0;
    // The page tag's play attributes (see PageMovie); none for a movie given directly.
    std::vector<std::pair<std::string, std::string>> attributes;
};

class Playlist {
  public:
    explicit Playlist(MovieType type) : type(std::move(type)) {}

    // Adds the movie or the page's movies; false (with the lines in errors) when nothing of it
    // can be played. width/height (non-zero) size a movie given directly.
    bool add(const std::string &file, int width = 0, int height = 0);

    std::vector<LoadedMovie> &movies() { return list; }
    // One line per problem (without the program name), in the order met.
    const std::vector<std::string> &errors() const { return problems; }
    // Warnings that did not stop a movie from playing (a cut compressed movie).
    const std::vector<std::string> &warnings() const { return notes; }

    // The frame size a movie header gives, in whole pixels; false when there is none.
    static bool frameSize(const std::vector<uint8_t> &movie, int &width, int &height);

  private:
    bool addMovie(const std::string &source, const std::string &path, int width, int height,
                  bool fromPage, std::vector<std::pair<std::string, std::string>> attributes = {});
    MovieType type;
    std::vector<LoadedMovie> list;
    std::vector<std::string> problems;
    std::vector<std::string> notes;
};

#endif
