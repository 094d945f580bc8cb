// Every file of the real-file corpus through the engine interface: uncompressed movies load and
// report the header facts the corpus manifest lists, compressed and foreign files are refused,
// and every movie that loads plays a few dozen ticks on the memory screen.
#include "corpus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "flash.h"
#include "swfwriter.h"

namespace {

bool engineLoadsMovies() {
    swftest::Bytes b =
        swftest::movie(swftest::MovieHeader{}, {swftest::showFrame(), swftest::end()});
    FlashHandle h = FlashCreate(swftest::mallocCopy(b), static_cast<uint32_t>(b.size()));
    if (!h) return false;
    FlashDestroy(h);
    return true;
}

int32_t ignoreUrl(const char *, const char *, void *) {
    return 0;
}

// A few dozen ticks into a small buffer, with pointer moves and a click in the middle.
void play(FlashHandle movie) {
    std::vector<uint32_t> pixels(64 * 48);
    FlashBuffer frame{pixels.data(), 64, 48, 64 * 4, FLASH_FORMAT_RGBX};
    FlashSetBuffer(movie, &frame);
    FlashAttachSound(movie, "sound.txt");
    FlashSetUrlHandler(movie, ignoreUrl, nullptr);
    uint32_t wakeUp = 0;
    for (int t = 1; t <= 30; ++t) {
        FlashRun(movie, RUN_ADVANCE, nullptr, &wakeUp);
        if (t % 5 == 0) {
            HostInput in[] = {{HOST_MOUSEMOVE, t % 64, t % 48},
                              {HOST_BUTTON1DOWN, t % 64, t % 48},
                              {HOST_BUTTON1UP, t % 64, t % 48}};
            for (HostInput &e : in) FlashRun(movie, RUN_EVENT, &e, &wakeUp);
        }
    }
    FlashDestroy(movie);
}

}  // namespace

TEST(Corpus, EveryFileLoadsOrIsRefusedAndPlays) {
    std::string why;
    swftest::Corpus corpus;
    if (!swftest::readCorpus(&corpus, &why)) GTEST_SKIP() << why;
    // Columns by their header names, so that added columns do not matter.
    for (const char *column : {"corpus_path", "sig", "version", "declared_len", "rect_twips",
                               "frame_rate", "frame_count"}) {
        if (!corpus.hasColumn(column)) GTEST_SKIP() << "MANIFEST.tsv lacks an expected column";
    }
    auto complete = [](const swftest::CorpusEntry &e) { return e.complete; };
    if (std::none_of(corpus.entries.begin(), corpus.entries.end(), complete))
        GTEST_SKIP() << "MANIFEST.tsv lists no files";
    ASSERT_TRUE(engineLoadsMovies()) << "the engine refuses the smallest movie (ShowFrame, End)";

    int loaded = 0, refused = 0;
    for (const swftest::CorpusEntry &row : corpus.entries) {
        if (!row.complete) continue;
        SCOPED_TRACE(row.name);
        swftest::Bytes bytes;
        row.readBytes(&bytes);
        auto *buffer = static_cast<unsigned char *>(std::malloc(bytes.empty() ? 1 : bytes.size()));
        if (!bytes.empty()) std::memcpy(buffer, bytes.data(), bytes.size());
        // The engine's diagnostics for damaged files are expected; keep them out of the log but
        // check the refusal message.
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        FlashHandle movie = FlashCreate(buffer, static_cast<uint32_t>(bytes.size()));
        std::string err = ::testing::internal::GetCapturedStderr();
        ::testing::internal::GetCapturedStdout();
        bool header = bytes.size() >= 8;
        bool fws = row.signature() == "FWS" && header;
        if (!fws || row.number("declared_len") < 21) {
            EXPECT_EQ(movie, nullptr);
            if (movie) FlashDestroy(movie);
            std::free(buffer);
            if (header && !fws) {
                EXPECT_EQ(err, "Not a Flash File.\n");
            }
            ++refused;
            continue;
        }
        ASSERT_NE(movie, nullptr);
        int32_t xmin = 0, xmax = 0, ymin = 0, ymax = 0;
        std::sscanf(row.field("rect_twips").c_str(), "%d,%d,%d,%d", &xmin, &xmax, &ymin, &ymax);
        MovieInfo info;
        FlashQueryInfo(movie, &info);
        EXPECT_EQ(info.version, row.number("version"));
        EXPECT_EQ(info.width, xmax - xmin);
        EXPECT_EQ(info.height, ymax - ymin);
        EXPECT_EQ(info.frameRate, row.number("frame_rate"));
        EXPECT_EQ(info.frameCount, row.number("frame_count"));
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        play(movie);
        ::testing::internal::GetCapturedStderr();
        ::testing::internal::GetCapturedStdout();
        ++loaded;
    }
    std::printf("corpus: %d movies loaded and played, %d files refused\n", loaded, refused);
}
