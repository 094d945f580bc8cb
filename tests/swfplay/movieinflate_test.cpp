// Compressed movies become the uncompressed movie they hold, with the real length in the header;
// cut and damaged ones keep what inflated cleanly, or are refused in one line.
#include "movieinflate.h"

#include <gtest/gtest.h>
#include <lzma.h>
#include <zlib.h>

#include <cstring>

#include "flash.h"
#include "swfwriter.h"

using namespace swftest;

namespace {

// A small real movie: two frames, a red rectangle placed on the first.
Bytes sampleMovie() {
    MovieHeader h;
    h.frames = 2;
    return movie(h,
                 {setBackgroundColor(10, 20, 30), defineRectShape(1, 0, 0, 2000, 2000, 255, 0, 0),
                  placeObject2(1, 1), showFrame(), showFrame(), end()});
}

Bytes zlibBody(const Bytes &body) {
    uLongf size = compressBound(body.size());
    Bytes out(size);
    EXPECT_EQ(compress2(out.data(), &size, body.data(), body.size(), 9), Z_OK);
    out.resize(size);
    return out;
}

// "CWS": the uncompressed header's first 8 bytes with the signature changed, then zlib data.
Bytes toCws(const Bytes &fws, int64_t declared = -1) {
    Bytes out(fws.begin(), fws.begin() + 8);
    out[0] = 'C';
    if (declared >= 0) {
        for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<uint8_t>(declared >> (8 * i));
    }
    Bytes z = zlibBody(Bytes(fws.begin() + 8, fws.end()));
    out.insert(out.end(), z.begin(), z.end());
    return out;
}

// "ZWS": 8 header bytes, the compressed length, five LZMA property bytes, raw LZMA data.
Bytes toZws(const Bytes &fws, uint32_t dictSize = 1 << 16) {
    lzma_options_lzma opt;
    EXPECT_FALSE(lzma_lzma_preset(&opt, 6));
    opt.dict_size = dictSize;
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, &opt}, {LZMA_VLI_UNKNOWN, nullptr}};
    lzma_stream s = LZMA_STREAM_INIT;
    EXPECT_EQ(lzma_raw_encoder(&s, filters), LZMA_OK);
    Bytes data(fws.size() * 2 + 1024);
    s.next_in = fws.data() + 8;
    s.avail_in = fws.size() - 8;
    s.next_out = data.data();
    s.avail_out = data.size();
    EXPECT_EQ(lzma_code(&s, LZMA_FINISH), LZMA_STREAM_END);
    data.resize(data.size() - s.avail_out);
    lzma_end(&s);
    uint8_t props[5];
    EXPECT_EQ(lzma_properties_encode(&filters[0], props), LZMA_OK);

    Bytes out(fws.begin(), fws.begin() + 8);
    out[0] = 'Z';
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(data.size() >> (8 * i)));
    out.insert(out.end(), props, props + 5);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

uint32_t lengthField(const Bytes &b) {
    return b[4] | b[5] << 8 | b[6] << 16 | static_cast<uint32_t>(b[7]) << 24;
}

TEST(MovieInflate, CompressedMoviesInflateToTheSameUncompressedMovie) {
    Bytes fws = sampleMovie();
    struct Case {
        const char *name;
        Bytes file;
    } cases[] = {{"FWS", fws}, {"CWS", toCws(fws)}, {"ZWS", toZws(fws)}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        InflatedMovie m = inflateMovie(c.file);
        EXPECT_EQ(m.status,
                  c.name[0] == 'F' ? InflateStatus::Uncompressed : InflateStatus::Inflated);
        EXPECT_EQ(m.bytes, fws);
        EXPECT_TRUE(m.reason.empty()) << m.reason;
    }
}

TEST(MovieInflate, InflatedMovieLoadsWithItsVersion) {
    MovieHeader h;
    h.version = 6;
    Bytes fws = movie(h, {showFrame(), end()});
    InflatedMovie m = inflateMovie(toCws(fws));
    ASSERT_EQ(m.status, InflateStatus::Inflated);
    EXPECT_EQ(m.bytes[3], 6);
    unsigned char *buffer = mallocCopy(m.bytes);
    FlashHandle movie = FlashCreate(buffer, static_cast<uint32_t>(m.bytes.size()));
    ASSERT_NE(movie, nullptr);
    MovieInfo info{};
    FlashQueryInfo(movie, &info);
    EXPECT_EQ(info.version, 6);
    EXPECT_EQ(info.frameCount, 1);
    FlashDestroy(movie);
}

// The declared length bounds what is inflated, and the header always tells the real length.
TEST(MovieInflate, LengthFieldIsWhatWasInflated) {
    Bytes fws = sampleMovie();
    const uint32_t real = static_cast<uint32_t>(fws.size());
    struct Case {
        const char *name;
        Bytes file;
        InflateStatus status;
        uint32_t length;
    } cases[] = {
        // A header declaring less than the data holds: cut at the declared length.
        {"declared shorter", toCws(fws, real - 10), InflateStatus::Inflated, real - 10},
        // Declaring more than the stream holds: the stream's end is the movie's end.
        {"declared longer", toCws(fws, real + 5000), InflateStatus::Partial, real},
        // A declared length of 4 GB: memory follows the data, not the header.
        {"declared 4 GB", toCws(fws, 0xFFFFFFFFll), InflateStatus::Partial, real},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        InflatedMovie m = inflateMovie(c.file);
        EXPECT_EQ(m.status, c.status) << m.reason;
        EXPECT_EQ(m.bytes.size(), c.length);
        EXPECT_EQ(lengthField(m.bytes), c.length);
        EXPECT_EQ(m.bytes[0], 'F');
    }
}

// "CWS" whose zlib data holds the first `keep` body bytes, flushed, and then a block of the
// reserved type 3: zlib stops there with a data error.
Bytes cwsDamagedAfter(const Bytes &fws, size_t keep) {
    z_stream z{};
    EXPECT_EQ(deflateInit(&z, 9), Z_OK);
    Bytes out(fws.begin(), fws.begin() + 8);
    out[0] = 'C';
    Bytes data(compressBound(fws.size()) + 64);
    z.next_in = const_cast<Bytef *>(fws.data() + 8);
    z.avail_in = static_cast<uInt>(keep);
    z.next_out = data.data();
    z.avail_out = static_cast<uInt>(data.size());
    EXPECT_EQ(deflate(&z, Z_FULL_FLUSH), Z_OK);
    data.resize(data.size() - z.avail_out);
    deflateEnd(&z);
    out.insert(out.end(), data.begin(), data.end());
    out.insert(out.end(), {0xFF, 0xFF, 0xFF, 0xFF});  // final block, type 3
    return out;
}

TEST(MovieInflate, CutStreamsKeepWhatInflatedCleanly) {
    Bytes fws = sampleMovie();
    Bytes cws = toCws(fws);
    Bytes zws = toZws(fws);
    const size_t keep = 30;
    struct Case {
        const char *name;
        Bytes file;
        size_t exactly;  // body bytes expected, 0: some prefix
    } cases[] = {
        {"CWS cut", Bytes(cws.begin(), cws.end() - 12), 0},
        {"ZWS cut", Bytes(zws.begin(), zws.end() - 12), 0},
        {"CWS damaged", cwsDamagedAfter(fws, keep), keep},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        InflatedMovie m = inflateMovie(c.file);
        ASSERT_EQ(m.status, InflateStatus::Partial) << m.reason;
        EXPECT_NE(m.reason.find("of " + std::to_string(fws.size()) + " bytes"), std::string::npos)
            << m.reason;
        ASSERT_LT(m.bytes.size(), fws.size());
        if (c.exactly) {
            EXPECT_EQ(m.bytes.size(), 8 + c.exactly);
        }
        EXPECT_EQ(lengthField(m.bytes), m.bytes.size());
        // What came out is exactly the start of the real movie.
        EXPECT_TRUE(std::equal(m.bytes.begin() + 8, m.bytes.end(), fws.begin() + 8));
    }
}

TEST(MovieInflate, RefusedInOneLine) {
    Bytes fws = sampleMovie();
    Bytes cws = toCws(fws);
    Bytes zws = toZws(fws);
    Bytes garbage = cws;
    std::memset(garbage.data() + 8, 0x55, garbage.size() - 8);
    struct Case {
        const char *name;
        Bytes file;
        InflateStatus status;
    } cases[] = {
        {"text", Bytes{'<', 'h', 't', 'm', 'l', '>', 0, 0, 0}, InflateStatus::NotAMovie},
        {"short", Bytes{'F', 'W', 'S'}, InflateStatus::NotAMovie},
        {"empty", Bytes{}, InflateStatus::NotAMovie},
        {"CWS header only", Bytes(cws.begin(), cws.begin() + 8), InflateStatus::Failed},
        {"CWS not zlib", garbage, InflateStatus::Failed},
        {"ZWS without properties", Bytes(zws.begin(), zws.begin() + 14), InflateStatus::Failed},
        {"ZWS bad properties",
         [&] {
             Bytes z = zws;
             z[12] = 0xFF;  // lc/lp/pb byte out of range
             return z;
         }(),
         InflateStatus::Failed},
        {"declared below the header", toCws(fws, 9), InflateStatus::Failed},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        InflatedMovie m = inflateMovie(c.file);
        EXPECT_EQ(m.status, c.status);
        EXPECT_TRUE(m.bytes.empty());
        EXPECT_FALSE(m.reason.empty());
        EXPECT_EQ(m.reason.find('\n'), std::string::npos);
    }
}

// A header asking for a 4 GB dictionary must not make the decoder allocate it.
TEST(MovieInflate, LzmaDictionaryFollowsTheOutput) {
    Bytes fws = sampleMovie();
    Bytes zws = toZws(fws, 1 << 16);
    const uint32_t huge = 0xFFFFFFFFu;
    for (int i = 0; i < 4; ++i) zws[13 + i] = static_cast<uint8_t>(huge >> (8 * i));
    InflatedMovie m = inflateMovie(zws);
    EXPECT_EQ(m.status, InflateStatus::Inflated) << m.reason;
    EXPECT_EQ(m.bytes, fws);
}

}  // namespace
