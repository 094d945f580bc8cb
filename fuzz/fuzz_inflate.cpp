// swfplay's inflater of compressed movies: the first byte picks the signature the rest is given
// under (0 "CWS", 1 "ZWS", 2 "FWS", 3 the bytes as they are), so the mutator works on the
// compressed stream rather than on finding a signature.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "movieinflate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) return 0;
    static const char *const kSignatures[] = {"CWS", "ZWS", "FWS"};
    std::vector<uint8_t> file;
    uint8_t pick = data[0] & 3;
    if (pick < 3) file.assign(kSignatures[pick], kSignatures[pick] + 3);
    file.insert(file.end(), data + 1, data + size);
    InflatedMovie m = inflateMovie(std::move(file));
    // What a caller relies on: a movie comes with at least its head, and a short or damaged one
    // says why.
    bool movie = m.status == InflateStatus::Uncompressed || m.status == InflateStatus::Inflated ||
                 m.status == InflateStatus::Partial;
    if (movie && m.bytes.size() < kMovieHeadBytes) __builtin_trap();
    if (m.bytes.size() > kMaxInflatedMovieBytes) __builtin_trap();
    if (m.status == InflateStatus::Partial && m.reason.empty()) __builtin_trap();
    return 0;
}
