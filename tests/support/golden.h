#pragma once
// Golden pictures in tests:
//
//   EXPECT_TRUE(golden::matches(view, "pfd/level-flight"));
//
// compares a picture exactly with the reviewed PNG tests/data/golden/<name>.png. On a mismatch
// the failure message says how many pixels differ and where the first one is, and the actual
// picture and a difference picture (differing pixels red, equal ones dimmed) are written to
// <build folder>/golden-out/<name>.actual.png and .diff.png; the source tree is never written.
//
// To accept new pictures, run the tests with the environment variable RZ_UPDATE_GOLDENS=1: every
// compared golden is rewritten from the actual picture (and the comparison passes). Review the
// changed PNG files before committing them.
//
// Test programs that include this get RZ_SOURCE_DIR and RZ_BINARY_DIR from the build.

#include "host/golden.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace golden {

inline bool updating()
{
    const char* v = std::getenv("RZ_UPDATE_GOLDENS");
    return v && std::string(v) == "1";
}

inline ::testing::AssertionResult matches(const host::FrameView& picture, const std::string& name)
{
    const std::string goldenPath = std::string(RZ_SOURCE_DIR) + "/tests/data/golden/" + name + ".png";
    const std::string outDir =
        (std::filesystem::path(RZ_BINARY_DIR) / "golden-out" / std::filesystem::path(name).parent_path()).string();
    const host::GoldenResult r = host::compareWithGolden(picture, goldenPath, outDir, updating());
    if (!r.match) return ::testing::AssertionFailure() << name << ": " << r.message;
    if (!r.message.empty()) std::printf("%s\n", r.message.c_str());
    return ::testing::AssertionSuccess();
}

}  // namespace golden
