#pragma once
// Exact comparison of a picture with a reviewed golden PNG, for tests.
//
// On a mismatch (or a missing golden) the actual picture and a difference picture are written to
// the output folder as <name>.actual.png and <name>.diff.png, <name> being the golden's file name
// without ".png". In the difference picture equal pixels are the actual picture dimmed to a
// quarter, differing pixels are red, and pixels that only one of two differently sized pictures
// has are magenta. A golden is only written when `update` is set (tests set it from the
// environment variable RZ_UPDATE_GOLDENS=1; see tests/support/golden.h); then the comparison
// passes and says that it rewrote the file.

#include "host/geometry.h"

#include <cstdint>
#include <string>

namespace host {

struct GoldenResult {
    bool match = false;
    std::uint64_t differingPixels = 0;
    std::string message;  // what differed and where the actual and difference pictures are
};

GoldenResult compareWithGolden(const FrameView& actual, const std::string& goldenPath, const std::string& outputDir,
                               bool update);

}  // namespace host
