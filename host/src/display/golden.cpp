/*
 * Compares a picture with a golden PNG and, when they differ or the golden cannot be read, leaves
 * evidence in the output directory: the actual picture and, if the golden was read, a difference
 * picture, with both paths in the result message. With update set it instead rewrites the golden
 * from the picture and reports a match. differencePicture does the per-pixel work and counts the
 * differences; compareWithGolden handles files, sizes and the message.
 */
#include "host/golden.h"

#include "host/png.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace host {
namespace {

std::string hex(Pixel32 p)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%06X", static_cast<unsigned>(p & 0xFFFFFF));
    return buf;
}

// Quarters each colour channel, so matching pixels show dark and differences stand out: 0xFFFFFF
// becomes 0x3F3F3F, 0x804020 becomes 0x201008.
Pixel32 dimmed(Pixel32 p) { return (p >> 2) & 0x3F3F3F; }

Image differencePicture(const FrameView& actual, const Image& golden, std::uint64_t& differing, std::string& first)
{
    // The difference picture covers the larger of the two sizes; a pixel inside only one picture
    // counts as differing and is shown magenta, a pixel inside both with another colour red.
    const int w = std::max(actual.width, golden.width);
    const int h = std::max(actual.height, golden.height);
    Image diff(w, h);
    differing = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool inA = x < actual.width && y < actual.height;
            const bool inG = x < golden.width && y < golden.height;
            // Only the actual pixel's top byte is masked off; golden pixels come from readPng and
            // hold just the 24 colour bits.
            if (inA && inG && (actual.at(x, y) & 0xFFFFFF) == golden.at(x, y)) {
                diff.at(x, y) = dimmed(actual.at(x, y));
                continue;
            }
            ++differing;
            diff.at(x, y) = inA && inG ? 0xFF0000 : 0xFF00FF;
            // Records only the first differing pixel that lies inside both pictures; this relies
            // on the caller passing first empty.
            if (first.empty() && inA && inG)
                first = "first at (" + std::to_string(x) + ", " + std::to_string(y) + "): golden " +
                        hex(golden.at(x, y)) + ", actual " + hex(actual.at(x, y));
        }
    return diff;
}

}  // namespace

GoldenResult compareWithGolden(const FrameView& actual, const std::string& goldenPath, const std::string& outputDir,
                               bool update)
{
    GoldenResult r;
    namespace fs = std::filesystem;
    if (actual.pixels == nullptr || actual.width <= 0 || actual.height <= 0 || actual.stridePixels < actual.width) {
        r.message = "the picture to compare with " + goldenPath + " is empty or malformed";
        return r;
    }
    const std::string name = fs::path(goldenPath).stem().string();
    std::string error;
    if (update) {
        std::error_code ec;
        // Errors creating the directory are ignored here; a missing directory shows up as
        // writePng's error.
        fs::create_directories(fs::path(goldenPath).parent_path(), ec);
        if (!writePng(actual, goldenPath, error)) {
            r.message = "could not update the golden: " + error;
            return r;
        }
        r.match = true;
        r.message = "rewrote golden " + goldenPath + " (review it before committing)";
        return r;
    }

    Image golden;
    // Any read failure, a missing file included, leads to the "no usable golden" message, and then
    // only the actual picture is written.
    const bool haveGolden = readPng(goldenPath, golden, error);
    std::uint64_t differing = 0;
    std::string first;
    Image diff;
    if (haveGolden) {
        diff = differencePicture(actual, golden, differing, first);
        // A match returns at once with an empty message and writes no files.
        if (differing == 0) {
            r.match = true;
            return r;
        }
        r.differingPixels = differing;
        r.message = std::to_string(differing) + " pixels differ from " + goldenPath;
        if (actual.width != golden.width || actual.height != golden.height)
            r.message += " (sizes: golden " + std::to_string(golden.width) + " x " + std::to_string(golden.height) +
                         ", actual " + std::to_string(actual.width) + " x " + std::to_string(actual.height) + ")";
        if (!first.empty()) r.message += "; " + first;
    } else {
        r.message = "no usable golden: " + error + "; review the actual picture and rerun with RZ_UPDATE_GOLDENS=1";
    }

    std::error_code ec;
    fs::create_directories(outputDir, ec);
    const std::string actualPath = outputDir + "/" + name + ".actual.png";
    if (writePng(actual, actualPath, error)) r.message += "; actual: " + actualPath;
    else r.message += "; " + error;
    if (haveGolden) {
        const std::string diffPath = outputDir + "/" + name + ".diff.png";
        if (writePng(diff.view(), diffPath, error)) r.message += "; difference: " + diffPath;
        else r.message += "; " + error;
    }
    return r;
}

}  // namespace host
