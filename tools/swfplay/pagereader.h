// PageReader: finds the movies a page embeds, as a browser would hand them to the plug-in:
// <embed src=... width=... height=...> and <object data=...> or <object> with a "movie" or "src"
// parameter, whose type or file extension is the one the plug-in handles. The page is parsed by
// libgumbo, with the browser's own rules for broken markup.
#ifndef SWF_TOOLS_SWFPLAY_PAGEREADER_H
#define SWF_TOOLS_SWFPLAY_PAGEREADER_H

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// Pages larger than this are refused: a page of embeds is a few kilobytes.
constexpr size_t kMaxPageBytes = 16u * 1024 * 1024;
// A page's movies after this many are skipped: each one is a window and a thread.
constexpr size_t kMaxPageMovies = 32;
// Embed sizes above this are taken from the movie instead.
constexpr int kMaxEmbedSide = 16384;

// What the plug-in says it plays.
struct MovieType {
    std::string mimeType;   // "application/x-shockwave-flash"
    std::string extension;  // "swf", without the dot
};

struct PageMovie {
    std::string source;          // the URL as the page writes it
    std::filesystem::path path;  // the local file it names
    int width = 0;               // pixels from the tag; 0: the movie's own
    int height = 0;
    // The tag's other attributes that tell the plug-in how to play (loop, play, bgcolor,
    // quality, scale), and an object's parameters of those names, names in lower case.
    std::vector<std::pair<std::string, std::string>> attributes;
};

struct PageContents {
    std::vector<PageMovie> movies;  // in page order
    // Embeds of our type that cannot be played from disk (a web URL, a bad path), one line each.
    std::vector<std::string> skipped;
};

class PageReader {
  public:
    // pageFolder: where relative URLs of the page start.
    PageReader(MovieType type, std::filesystem::path pageFolder);

    PageContents read(std::string_view html) const;
    // Reads the page file; false with a one-line reason when it cannot be read.
    bool readFile(const std::filesystem::path &page, PageContents &out, std::string &error) const;

    // The local file a movie URL of the page names; false for URLs that are not local files.
    bool resolve(std::string_view url, std::filesystem::path &out) const;
    // Whether a tag with this type attribute (may be empty) and this URL is one of ours.
    bool isOurs(std::string_view typeAttribute, std::string_view url) const;

  private:
    MovieType type;
    std::filesystem::path folder;
};

// Whether a file starts like a page rather than a movie (used to pick how to open it).
bool looksLikePage(const std::filesystem::path &file, std::string_view firstBytes);

#endif
