// Golden images: exact comparison against tests/golden/<name>.png. On a mismatch the actual image
// and a diff image are written to the test output folder and the failure names them. With
// SWF_UPDATE_GOLDEN=1 in the environment the golden file is (re)written instead.
#ifndef SWF_TESTS_GOLDEN_H
#define SWF_TESTS_GOLDEN_H

#include <gtest/gtest.h>

#include <string>

#include "pngio.h"

namespace swftest {

::testing::AssertionResult matchesGolden(const std::string &name, const RgbImage &actual);

// Compares two images exactly; on a mismatch writes <name>.actual.png, <name>.expected.png and
// <name>.diff.png to the output folder and says where.
::testing::AssertionResult imagesEqual(const std::string &name, const RgbImage &expected,
                                       const RgbImage &actual);

// The folder failure images go to (created on demand).
std::string testOutputDir();

// The corpus folder, or "" (with the reason in why) when it is absent.
std::string corpusDir(std::string *why = nullptr);

}  // namespace swftest

#endif
