// Every file of the real-file corpus through the engine interface: uncompressed movies load and
// report the header facts the corpus manifest lists, compressed and foreign files are refused,
// and every movie that loads plays a few dozen ticks on the memory screen.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "flash.h"
#include "golden.h"
#include "memscreen.h"
#include "swfwriter.h"

namespace fs = std::filesystem;

namespace {

struct ManifestRow {
    std::string path;
    std::string sig;
    int64_t version = -1;
    int64_t declaredLength = -1;
    int32_t xmin = 0, xmax = 0, ymin = 0, ymax = 0;
    int64_t frameRate = -1;
    int64_t frameCount = -1;
};

std::vector<std::string> splitTabs(const std::string &line) {
    std::vector<std::string> out;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, '\t')) out.push_back(field);
    return out;
}

int64_t number(const std::string &s) {
    char *end = nullptr;
    long long v = std::strtoll(s.c_str(), &end, 10);
    return s.empty() || *end ? -1 : v;
}

// Reads MANIFEST.tsv by its header names, so that added columns do not matter.
std::vector<ManifestRow> readManifest(const std::string &dir, std::string *why) {
    std::ifstream in(dir + "/MANIFEST.tsv");
    std::vector<ManifestRow> rows;
    std::string line;
    if (!in || !std::getline(in, line)) {
        *why = "no MANIFEST.tsv in " + dir;
        return rows;
    }
    std::vector<std::string> header = splitTabs(line);
    auto column = [&](const char *name) {
        for (size_t i = 0; i < header.size(); ++i) {
            if (header[i] == name) return static_cast<int>(i);
        }
        return -1;
    };
    int cPath = column("corpus_path"), cSig = column("sig"), cVersion = column("version"),
        cLength = column("declared_len"), cRect = column("rect_twips"),
        cRate = column("frame_rate"), cCount = column("frame_count");
    if (cPath < 0 || cSig < 0 || cVersion < 0 || cLength < 0 || cRect < 0 || cRate < 0 ||
        cCount < 0) {
        *why = "MANIFEST.tsv lacks an expected column";
        return rows;
    }
    while (std::getline(in, line)) {
        std::vector<std::string> f = splitTabs(line);
        if (f.size() < header.size()) continue;
        ManifestRow r;
        r.path = f[cPath];
        r.sig = f[cSig];
        r.version = number(f[cVersion]);
        r.declaredLength = number(f[cLength]);
        std::sscanf(f[cRect].c_str(), "%d,%d,%d,%d", &r.xmin, &r.xmax, &r.ymin, &r.ymax);
        r.frameRate = number(f[cRate]);
        r.frameCount = number(f[cCount]);
        rows.push_back(r);
    }
    return rows;
}

std::vector<uint8_t> readFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
}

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

// A few dozen ticks on a small window, with pointer moves and a click in the middle.
void play(FlashHandle movie) {
    HWND window = MemScreenCreateWindow(64, 48);
    FlashAttachWindow(movie, window);
    FlashAttachSound(movie, "sound.txt");
    FlashSetUrlHandler(movie, ignoreUrl, nullptr);
    FlashEnableBlit(movie);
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
    if (window) MemScreenDestroyWindow(window);
}

}  // namespace

TEST(Corpus, EveryFileLoadsOrIsRefusedAndPlays) {
    std::string why;
    std::string dir = swftest::corpusDir(&why);
    if (dir.empty()) GTEST_SKIP() << why;
    std::vector<ManifestRow> rows = readManifest(dir, &why);
    if (rows.empty()) GTEST_SKIP() << why;
    if (!engineLoadsMovies()) GTEST_SKIP() << "the engine cannot load movies yet";
    MemScreenConfigure(32, 0);

    int loaded = 0, refused = 0;
    for (const ManifestRow &row : rows) {
        SCOPED_TRACE(row.path);
        std::vector<uint8_t> bytes = readFile(dir + "/" + row.path);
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
        bool fws = row.sig == "FWS" && header;
        if (!fws || row.declaredLength < 21) {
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
        MovieInfo info;
        FlashQueryInfo(movie, &info);
        EXPECT_EQ(info.version, row.version);
        EXPECT_EQ(info.width, row.xmax - row.xmin);
        EXPECT_EQ(info.height, row.ymax - row.ymin);
        EXPECT_EQ(info.frameRate, row.frameRate);
        EXPECT_EQ(info.frameCount, row.frameCount);
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        play(movie);
        ::testing::internal::GetCapturedStderr();
        ::testing::internal::GetCapturedStdout();
        ++loaded;
    }
    std::printf("corpus: %d movies loaded and played, %d files refused\n", loaded, refused);
}
