// Turns a movie file as found on disk into the uncompressed movie the plug-in reads: "FWS" files
// pass through; "CWS" (zlib) and "ZWS" (LZMA) files are inflated into an "FWS" movie with the same
// version and a length field that gives the real length of what was inflated.
#ifndef SWF_TOOLS_MOVIEINFLATE_H
#define SWF_TOOLS_MOVIEINFLATE_H

#include <cstdint>
#include <string>
#include <vector>

// The most a compressed movie may inflate to, header included. The declared length bounds the
// output first; this caps a declared length no early movie comes near (they are kilobytes to a
// few megabytes) so that a hostile header cannot make us hold gigabytes.
constexpr uint32_t kMaxInflatedMovieBytes = 128u * 1024 * 1024;

// Bytes of the uncompressed file header that come before the compressed part: signature,
// version and length.
constexpr uint32_t kMovieHeadBytes = 8;
// A "ZWS" file adds the compressed length and the five LZMA property bytes.
constexpr uint32_t kLzmaHeadBytes = 17;

enum class InflateStatus {
    Uncompressed,  // "FWS": the bytes are the file's own
    Inflated,      // the whole declared length inflated cleanly
    Partial,       // the compressed data was cut or damaged; what inflated before that is kept
    NotAMovie,     // no movie signature
    Failed,        // compressed, but not enough inflated to make a movie
};

struct InflatedMovie {
    InflateStatus status = InflateStatus::NotAMovie;
    std::vector<uint8_t> bytes;  // an uncompressed movie, except for NotAMovie and Failed
    uint32_t declaredLength = 0;
    // Why the status is Partial or Failed (or NotAMovie), one line without the file name.
    std::string reason;
};

// Inflates a compressed movie, or passes an uncompressed one through unchanged.
InflatedMovie inflateMovie(std::vector<uint8_t> file);

#endif
