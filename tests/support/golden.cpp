/*
 * Compares rendered images with stored PNG files and leaves evidence on disk when they differ.
 * matchesGolden either rewrites the stored file or loads it and passes both images to imagesEqual,
 * which calls diffImage just when they are unequal and writes three pictures to the output folder.
 * The output and corpus folders are located here too, from build-time definitions and, for the
 * corpus, an environment variable that takes precedence.
 */
#include "golden.h"

#include <cstdlib>
#include <filesystem>

namespace swftest {

namespace fs = std::filesystem;

std::string testOutputDir() {
#ifdef SWF_TEST_OUTPUT_DIR
    std::string dir = SWF_TEST_OUTPUT_DIR;
#else
    std::string dir = "test-output";
#endif
    std::error_code ec;
    // The error-code form does not throw; the path is returned even if the folder could not be
    // made.
    fs::create_directories(dir, ec);
    return dir;
}

std::string corpusDir(std::string *why) {
    const char *env = std::getenv("SWF_CORPUS");
#ifdef SWF_CORPUS_DIR
    // A variable that is set but empty still wins over the built-in folder, and so makes the
    // corpus count as absent.
    std::string dir = env ? env : SWF_CORPUS_DIR;
#else
    std::string dir = env ? env : "";
#endif
    std::error_code ec;
    if (dir.empty() || !fs::is_directory(dir, ec)) {
        if (why) *why = "corpus folder not found (" + dir + "); set SWF_CORPUS to run";
        return "";
    }
    return dir;
}

namespace {

RgbImage diffImage(const RgbImage &a, const RgbImage &b, int &differing, int &firstX, int &firstY) {
    RgbImage d;
    // The canvas covers both images: 10x5 against 8x7 gives 10x7.
    d.width = std::max(a.width, b.width);
    d.height = std::max(a.height, b.height);
    d.rgb.assign(static_cast<size_t>(d.width) * d.height * 3, 0);
    differing = 0;
    firstX = firstY = -1;
    for (int y = 0; y < d.height; ++y) {
        for (int x = 0; x < d.width; ++x) {
            bool inA = x < a.width && y < a.height, inB = x < b.width && y < b.height;
            const uint8_t *pa = inA ? &a.rgb[(static_cast<size_t>(y) * a.width + x) * 3] : nullptr;
            const uint8_t *pb = inB ? &b.rgb[(static_cast<size_t>(y) * b.width + x) * 3] : nullptr;
            uint8_t *pd = &d.rgb[(static_cast<size_t>(y) * d.width + x) * 3];
            // A pixel outside either image counts as different. The inA and inB tests must come
            // first, because the pointers are null there.
            bool same = inA && inB && pa[0] == pb[0] && pa[1] == pb[1] && pa[2] == pb[2];
            // Dividing the channel sum by 12 gives a quarter of the average, so white becomes 765
            // / 12 = 63.
            if (same) {
                // Unchanged pixels are shown dimmed so the picture stays recognisable.
                pd[0] = pd[1] = pd[2] = static_cast<uint8_t>((pa[0] + pa[1] + pa[2]) / 12);
            } else {
                pd[0] = 255;
                pd[1] = 0;
                pd[2] = 255;
                // The scan goes row by row, so the first difference is the leftmost one in the
                // topmost differing row.
                if (differing++ == 0) firstX = x, firstY = y;
            }
        }
    }
    return d;
}

}  // namespace

::testing::AssertionResult imagesEqual(const std::string &name, const RgbImage &expected,
                                       const RgbImage &actual) {
    if (expected == actual) return ::testing::AssertionSuccess();
    int differing = 0, fx = 0, fy = 0;
    RgbImage diff = diffImage(expected, actual, differing, fx, fy);
    std::string base = testOutputDir() + "/" + name;
    writePng(base + ".actual.png", actual);
    writePng(base + ".expected.png", expected);
    writePng(base + ".diff.png", diff);
    auto r = ::testing::AssertionFailure();
    r << name << ": expected " << expected.width << "x" << expected.height << ", got "
      << actual.width << "x" << actual.height << "; " << differing << " pixels differ, first at ("
      << fx << ", " << fy << "); wrote " << base << ".actual.png, .expected.png and .diff.png";
    return r;
}

::testing::AssertionResult matchesGolden(const std::string &name, const RgbImage &actual) {
#ifdef SWF_GOLDEN_DIR
    std::string path = std::string(SWF_GOLDEN_DIR) + "/" + name + ".png";
#else
    std::string path = "golden/" + name + ".png";
#endif
    const char *update = std::getenv("SWF_UPDATE_GOLDEN");
    // Just the first character is tested, so "0" still compares. In this mode success means that
    // the file was written, not that the image matched anything.
    if (update && *update == '1') {
        std::string error;
        if (!writePng(path, actual, &error)) return ::testing::AssertionFailure() << error;
        return ::testing::AssertionSuccess();
    }
    RgbImage expected;
    std::string error;
    if (!readPng(path, expected, &error)) {
        // A golden that cannot be read is a failure, but the actual image is saved so it can be
        // looked at first.
        writePng(testOutputDir() + "/" + name + ".actual.png", actual);
        return ::testing::AssertionFailure()
               << error << " (run with SWF_UPDATE_GOLDEN=1 to create it; actual image in "
               << testOutputDir() << ")";
    }
    return imagesEqual(name, expected, actual);
}

}  // namespace swftest
