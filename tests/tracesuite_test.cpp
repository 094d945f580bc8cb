// The trace suite: every movie of ../shared/tracesuite played for 10 ticks, its trace output
// compared with the lines its NAME.swf.trace holds. The share that matches is printed with the
// list of the others; the test fails only when a movie on the kept list of matching movies
// (tests/tracesuite/expected.txt) stops matching. Skipped when the folder is absent.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "flash.h"

namespace {

namespace fs = std::filesystem;

constexpr int kTicks = 10;

std::vector<std::string> lines(const std::string &text) {
    std::vector<std::string> out;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out.push_back(line);
    }
    return out;
}

bool readFile(const fs::path &path, std::string &out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    out = s.str();
    return true;
}

void collect(const char *text, void *data) {
    static_cast<std::vector<std::string> *>(data)->push_back(text);
}

void quiet(int32_t, const char *, void *) {}

// The movie's trace lines over the ticks; false when it cannot be read.
bool traceOf(const std::string &bytes, std::vector<std::string> &out) {
    auto *buffer = static_cast<unsigned char *>(std::malloc(bytes.size() ? bytes.size() : 1));
    if (!buffer) return false;
    std::copy(bytes.begin(), bytes.end(), buffer);
    FlashCreateOptions options{nullptr, quiet, nullptr};
    FlashHandle h = FlashCreateEx(buffer, static_cast<uint32_t>(bytes.size()), &options, nullptr);
    if (!h) {
        std::free(buffer);
        return false;
    }
    FlashSetTraceHandler(h, collect, &out);
    for (int t = 0; t < kTicks; ++t) FlashRun(h, RUN_ADVANCE, nullptr, nullptr);
    FlashDestroy(h);
    return true;
}

}  // namespace

TEST(TraceSuite, MoviesGiveTheirRecordedTraceOutput) {
    const fs::path suite = SWF_TRACESUITE_DIR;
    if (!fs::is_directory(suite)) GTEST_SKIP() << "no trace suite at " << suite.string();
    std::set<std::string> expected;
    {
        std::string text;
        ASSERT_TRUE(readFile(SWF_TRACESUITE_EXPECTED, text)) << SWF_TRACESUITE_EXPECTED;
        for (const std::string &l : lines(text))
            if (!l.empty() && l[0] != '#') expected.insert(l);
    }
    std::vector<fs::path> movies;
    for (const auto &entry : fs::recursive_directory_iterator(suite))
        if (entry.is_regular_file() && entry.path().extension() == ".swf" &&
            fs::exists(entry.path().string() + ".trace"))
            movies.push_back(entry.path());
    std::sort(movies.begin(), movies.end());
    if (movies.empty()) GTEST_SKIP() << "the trace suite holds no movie with its trace";
    std::vector<std::string> failing;
    size_t matching = 0;
    for (const fs::path &movie : movies) {
        const std::string name = fs::relative(movie, suite).string();
        std::string bytes, recorded;
        std::vector<std::string> got;
        const bool read = readFile(movie, bytes) && readFile(movie.string() + ".trace", recorded);
        if (read && traceOf(bytes, got) && got == lines(recorded)) {
            ++matching;
            continue;
        }
        failing.push_back(name);
        EXPECT_EQ(expected.count(name), 0u) << name << " matched its trace and no longer does";
    }
    std::printf("trace suite: %zu of %zu movies match (%.1f%%)\n", matching, movies.size(),
                100.0 * static_cast<double>(matching) / static_cast<double>(movies.size()));
    for (const std::string &name : failing) std::printf("  differs: %s\n", name.c_str());
}
