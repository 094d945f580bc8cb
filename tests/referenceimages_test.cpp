// The high-quality picture against the reference images kept beside corpus movies
// (NAME.swf.png): every uncompressed movie of version 6 or lower that has one is played on the
// memory screen at high quality on a white stage, and a frame matches when 99% of its pixels lie
// within 16 levels of the reference in each channel. The frame a reference shows is not
// recorded, so frames 0, 1, 2, the middle and the last are tried and the best counts.
//
// The movies known to match are listed: one of them that stops matching fails the test; the
// share of matches is printed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "corpus.h"
#include "flash.h"
#include "flashmovie.h"
#include "flashwindow.h"
#include "golden.h"
#include "memscreen.h"
#include "pngio.h"

namespace {

// Movies whose high-quality picture matches their reference image.
const std::set<std::string> kExpectedMatches = {
    "swfdec/clip-change-backward-5.swf",
    "swfdec/clip-change-forward-5.swf",
    "swfdec/clip-change-forward-6.swf",
    "swfdec/clip-change-remove-5.swf",
    "swfdec/clip-change-remove-6.swf",
    "swfdec/clip-change-set-5.swf",
    "swfdec/clip-change-set-6.swf",
    "swfdec/mask-affected-by-clip-5.swf",
    "swfdec/mask-terminates-clip-maskee-5.swf",
    "swfdec/morph-end-4.swf",
    "swfdec/morph-end-6.swf",
    "swfdec/morph-gradient-5.swf",
    "swfdec/morph-gradient-6.swf",
    "swfdec/replace-button-button-5.swf",
    "swfdec/replace-button-movie-5.swf",
    "swfdec/replace-button-movie-6.swf",
    "swfdec/replace-button-shape-5.swf",
    "swfdec/replace-movie-button-5.swf",
    "swfdec/replace-movie-button-6.swf",
    "swfdec/replace-movie-movie-5.swf",
    "swfdec/replace-movie-movie-6.swf",
    "swfdec/replace-movie-shape-5.swf",
    "swfdec/replace-shape-shape-5.swf",
};

constexpr double kMatchShare = 0.99;
constexpr int kChannelTolerance = 16;

int32_t ignoreUrl(const char *, const char *, void *) {
    return 0;
}

// The share of pixels within the tolerance; 0 for images of different sizes.
double matchingShare(const RgbImage &a, const RgbImage &b) {
    if (a.width != b.width || a.height != b.height || a.rgb.size() != b.rgb.size() || a.rgb.empty())
        return 0;
    size_t good = 0;
    for (size_t i = 0; i + 2 < a.rgb.size(); i += 3) {
        bool close = true;
        for (size_t c = 0; c < 3; c++)
            if (std::abs(int{a.rgb[i + c]} - int{b.rgb[i + c]}) > kChannelTolerance) close = false;
        good += close;
    }
    return static_cast<double>(good) / static_cast<double>(a.rgb.size() / 3);
}

// Plays the movie at high quality and returns the best share over the frames tried.
double bestShare(const swftest::CorpusEntry &row, const RgbImage &reference, int *bestFrame) {
    swftest::Bytes bytes;
    if (!row.readBytes(&bytes) || bytes.empty()) return 0;
    auto *buffer = static_cast<unsigned char *>(std::malloc(bytes.size()));
    std::memcpy(buffer, bytes.data(), bytes.size());
    FlashHandle movie = FlashCreate(buffer, static_cast<uint32_t>(bytes.size()));
    if (!movie) return 0;
    MovieInfo info{};
    FlashQueryInfo(movie, &info);
    HWND window = MemScreenCreateWindow(reference.width, reference.height);
    FlashAttachWindow(movie, window);
    FlashSetUrlHandler(movie, ignoreUrl, nullptr);
    FlashSetQuality(movie, QUALITY_HIGH);
    Color white;
    white.red = white.green = white.blue = 255;
    if (movie->device) movie->device->setBackgroundColor(white);
    FlashEnableBlit(movie);
    const int32_t frames = std::max<int32_t>(info.frameCount, 1);
    std::set<int32_t> wanted = {0, 1, 2, frames / 2, frames - 1};
    double best = 0;
    uint32_t wakeUp = 0;
    RgbImage shown;
    shown.width = reference.width;
    shown.height = reference.height;
    shown.rgb.resize(static_cast<size_t>(reference.width) * reference.height * 3);
    for (int32_t frame = 0; frame <= *wanted.rbegin(); frame++) {
        FlashRun(movie, RUN_ADVANCE, nullptr, &wakeUp);
        if (!wanted.count(frame)) continue;
        MemScreenReadRGB(window, shown.rgb.data());
        const double share = matchingShare(shown, reference);
        if (share > best) {
            best = share;
            *bestFrame = frame;
        }
        if (std::getenv("SWF_REFERENCE_DUMP")) {
            std::string name = row.name;
            std::replace(name.begin(), name.end(), '/', '_');
            writePng(swftest::testOutputDir() + "/" + name + "." + std::to_string(frame) + ".png",
                     shown);
        }
    }
    FlashDestroy(movie);
    if (window) MemScreenDestroyWindow(window);
    return best;
}

}  // namespace

TEST(ReferenceImages, HighQualityMatchesTheKnownMovies) {
    std::string why;
    swftest::Corpus corpus;
    if (!swftest::readCorpus(&corpus, &why)) GTEST_SKIP() << why;
    if (!corpus.hasColumn("ref_png") || !corpus.hasColumn("version"))
        GTEST_SKIP() << "MANIFEST.tsv lacks the ref_png or version column";
    MemScreenConfigure(32, 0);
    int tried = 0, matched = 0;
    std::vector<std::string> lost;
    for (const swftest::CorpusEntry &row : corpus.entries) {
        if (!row.complete || row.signature() != "FWS" || row.number("version") > 6) continue;
        RgbImage reference;
        if (!readPng(row.path + ".png", reference)) continue;
        tried++;
        int frame = -1;
        const double share = bestShare(row, reference, &frame);
        const bool match = share >= kMatchShare;
        matched += match;
        std::printf("  %-50s %6.2f%% (frame %d)%s\n", row.name.c_str(), share * 100, frame,
                    match ? " match" : "");
        if (!match && kExpectedMatches.count(row.name)) lost.push_back(row.name);
    }
    if (tried == 0) GTEST_SKIP() << "no reference images beside uncompressed movies";
    std::printf("reference images matched at high quality: %d of %d\n", matched, tried);
    for (const std::string &name : lost) ADD_FAILURE() << name << " no longer matches";
}

TEST(ReferenceImages, EveryCorpusMoviePlaysAtHighQuality) {
    // Damaged files included: the high-quality path meets the same input as the exact one.
    std::string why;
    swftest::Corpus corpus;
    if (!swftest::readCorpus(&corpus, &why)) GTEST_SKIP() << why;
    MemScreenConfigure(32, 0);
    int played = 0;
    for (const swftest::CorpusEntry &row : corpus.entries) {
        if (!row.complete || row.signature() != "FWS") continue;
        SCOPED_TRACE(row.name);
        swftest::Bytes bytes;
        if (!row.readBytes(&bytes) || bytes.empty()) continue;
        auto *buffer = static_cast<unsigned char *>(std::malloc(bytes.size()));
        std::memcpy(buffer, bytes.data(), bytes.size());
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        FlashHandle movie = FlashCreate(buffer, static_cast<uint32_t>(bytes.size()));
        if (movie) {
            HWND window = MemScreenCreateWindow(96, 72);
            FlashAttachWindow(movie, window);
            FlashSetUrlHandler(movie, ignoreUrl, nullptr);
            FlashSetQuality(movie, QUALITY_HIGH);
            FlashEnableBlit(movie);
            uint32_t wakeUp = 0;
            for (int t = 0; t < 12; t++) FlashRun(movie, RUN_ADVANCE, nullptr, &wakeUp);
            FlashDestroy(movie);
            if (window) MemScreenDestroyWindow(window);
            played++;
        } else {
            std::free(buffer);
        }
        testing::internal::GetCapturedStderr();
        testing::internal::GetCapturedStdout();
    }
    if (played == 0) GTEST_SKIP() << "no movie of the corpus loads";
}
