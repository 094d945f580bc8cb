#include "movieinflate.h"

#include <lzma.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace {

// Output grows by at most this much at a time, so memory follows what actually inflates.
constexpr size_t kInflateStep = 256 * 1024;

uint32_t readU32(const std::vector<uint8_t> &b, size_t at) {
    return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 |
           uint32_t{b[at + 3]} << 24;
}

void writeU32(std::vector<uint8_t> &b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// How the compressed body ended.
enum class BodyEnd { Full, Short, Damaged };

// Inflates a zlib stream into out (which holds the 8 header bytes) up to limit body bytes.
BodyEnd inflateZlib(const uint8_t *in, size_t inSize, size_t limit, std::vector<uint8_t> &out) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return BodyEnd::Damaged;
    z.next_in = const_cast<Bytef *>(in);
    // The input is a file in memory; feed it in pieces zlib's counter can hold.
    size_t inLeft = inSize;
    BodyEnd end = BodyEnd::Short;
    size_t produced = 0;
    while (produced < limit) {
        size_t step = std::min(kInflateStep, limit - produced);
        size_t base = out.size();
        out.resize(base + step);
        z.next_out = out.data() + base;
        z.avail_out = static_cast<uInt>(step);
        int rc = Z_OK;
        while (z.avail_out > 0) {
            if (z.avail_in == 0 && inLeft > 0) {
                z.avail_in = static_cast<uInt>(std::min<size_t>(inLeft, 1u << 30));
                inLeft -= z.avail_in;
            }
            uInt before = z.avail_out;
            uInt inBefore = z.avail_in;
            rc = inflate(&z, Z_NO_FLUSH);
            if (rc != Z_OK) break;
            if (z.avail_out == before && z.avail_in == inBefore) break;  // input used up
        }
        produced += step - z.avail_out;
        out.resize(base + (step - z.avail_out));
        if (rc == Z_STREAM_END) {
            end = produced == limit ? BodyEnd::Full : BodyEnd::Short;
            break;
        }
        if (rc != Z_OK && rc != Z_BUF_ERROR) {
            end = BodyEnd::Damaged;
            break;
        }
        if (z.avail_out > 0) break;  // no more input: the file is cut
    }
    if (produced == limit) end = BodyEnd::Full;
    inflateEnd(&z);
    return end;
}

// Decodes raw LZMA data with the five property bytes of a "ZWS" header into out, up to limit
// body bytes.
BodyEnd inflateLzma(const uint8_t *props, const uint8_t *in, size_t inSize, size_t limit,
                    std::vector<uint8_t> &out) {
    lzma_options_lzma options{};
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
    if (lzma_properties_decode(&filters[0], nullptr, props, 5) != LZMA_OK) return BodyEnd::Damaged;
    options = *static_cast<lzma_options_lzma *>(filters[0].options);
    free(filters[0].options);  // allocated by liblzma with the default allocator (malloc)
    // The dictionary never needs to be larger than the whole output; a header asking for up to
    // 4 GB would otherwise have that much allocated before a byte is decoded.
    uint64_t wanted = std::max<uint64_t>(limit, LZMA_DICT_SIZE_MIN);
    options.dict_size = static_cast<uint32_t>(std::min<uint64_t>(options.dict_size, wanted));
    filters[0].options = &options;

    lzma_stream s = LZMA_STREAM_INIT;
    if (lzma_raw_decoder(&s, filters) != LZMA_OK) return BodyEnd::Damaged;
    s.next_in = in;
    s.avail_in = inSize;
    BodyEnd end = BodyEnd::Short;
    size_t produced = 0;
    while (produced < limit) {
        size_t step = std::min(kInflateStep, limit - produced);
        size_t base = out.size();
        out.resize(base + step);
        s.next_out = out.data() + base;
        s.avail_out = step;
        lzma_ret rc = lzma_code(&s, LZMA_FINISH);
        produced += step - s.avail_out;
        out.resize(base + (step - s.avail_out));
        if (rc == LZMA_STREAM_END) {
            end = produced == limit ? BodyEnd::Full : BodyEnd::Short;
            break;
        }
        if (rc == LZMA_BUF_ERROR) break;  // the input ran out: the file is cut
        if (rc != LZMA_OK) {
            end = BodyEnd::Damaged;
            break;
        }
        if (s.avail_out > 0) break;
    }
    if (produced == limit) end = BodyEnd::Full;
    lzma_end(&s);
    return end;
}

// Bytes the header needs after signature, version and length: the frame rectangle (its field
// width is in the first five bits), the rate and the frame count.
size_t headerRestBytes(const std::vector<uint8_t> &movie) {
    if (movie.size() <= kMovieHeadBytes) return 1;
    unsigned nbits = movie[kMovieHeadBytes] >> 3;
    return (5 + 4 * nbits + 7) / 8 + 4;
}

}  // namespace

InflatedMovie inflateMovie(std::vector<uint8_t> file) {
    InflatedMovie r;
    if (file.size() < kMovieHeadBytes || file[1] != 'W' || file[2] != 'S' ||
        (file[0] != 'F' && file[0] != 'C' && file[0] != 'Z')) {
        r.reason = "not a movie (no FWS, CWS or ZWS signature)";
        return r;
    }
    r.declaredLength = readU32(file, 4);
    if (file[0] == 'F') {
        r.status = InflateStatus::Uncompressed;
        r.bytes = std::move(file);
        return r;
    }
    uint32_t total = std::min(r.declaredLength, kMaxInflatedMovieBytes);
    size_t limit = total > kMovieHeadBytes ? total - kMovieHeadBytes : 0;
    std::vector<uint8_t> &out = r.bytes;
    // Room for the most the movie may grow to, taken at once: pages are only touched as the
    // output fills them, and the vector never doubles past the cap (a growth from 128 MB copies
    // into 256 MB while holding both).
    out.reserve(kMovieHeadBytes + limit);
    out.assign(file.begin(), file.begin() + kMovieHeadBytes);
    out[0] = 'F';
    BodyEnd end = BodyEnd::Damaged;
    if (file[0] == 'C') {
        end = inflateZlib(file.data() + kMovieHeadBytes, file.size() - kMovieHeadBytes, limit, out);
    } else if (file.size() >= kLzmaHeadBytes) {
        end = inflateLzma(file.data() + 12, file.data() + kLzmaHeadBytes,
                          file.size() - kLzmaHeadBytes, limit, out);
    }
    size_t body = out.size() - kMovieHeadBytes;
    if (body < headerRestBytes(out)) {
        r.status = InflateStatus::Failed;
        r.bytes.clear();
        r.reason = file[0] == 'C' ? "compressed (zlib) movie is damaged before its header ends"
                                  : "compressed (LZMA) movie is damaged before its header ends";
        return r;
    }
    writeU32(out, 4, static_cast<uint32_t>(out.size()));
    // A movie far shorter than it declared gives the rest of the room back.
    if (out.capacity() - out.size() > kInflateStep) out.shrink_to_fit();
    if (end == BodyEnd::Full && total == r.declaredLength) {
        r.status = InflateStatus::Inflated;
        return r;
    }
    r.status = InflateStatus::Partial;
    if (end == BodyEnd::Full) {
        r.reason = "declares " + std::to_string(r.declaredLength) + " bytes, more than the " +
                   std::to_string(kMaxInflatedMovieBytes) +
                   " this player inflates; playing the first " + std::to_string(out.size());
    } else {
        r.reason = std::string(end == BodyEnd::Damaged ? "compressed data is damaged"
                                                       : "compressed data ends") +
                   " after " + std::to_string(out.size()) + " of " +
                   std::to_string(r.declaredLength) + " bytes; playing what was read";
    }
    return r;
}
