// test-label: threads
// The flight display end to end: riduzeru runs headless on a unit root prepared from the sample
// (simulated AHRS, co-processor and GPS flying one aircraft) for some seconds after the sample
// script's ACCEPT; the snapshot at the end shows page Pfd with the heading tape's scale and its
// readout, the altitude tape's green column and its white readout digits, and the run ends with
// exit code 0 and no FAULT.LOG.
#include "host/png.h"

#include "support/sample_unit_test.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace flight_display_end_to_end_test {

namespace fs = std::filesystem;

constexpr std::uint32_t kWhite = 0xFFFFFF;
constexpr std::uint32_t kTapeGreen = 0x00FF00;

class FlightDisplayEndToEndTest : public testsupport::SampleUnitTest {
protected:
    // The sample's own host.ini (simulated devices, the input script's ACCEPT at 6 s), headless.
    int run() { return runRiduzeru("--host-run-ms=10000 --host-snapshot-exit"); }
};

TEST_F(FlightDisplayEndToEndTest, PagePfdAfterAcceptShowsTheTapes)
{
    ASSERT_EQ(run(), 0);
    EXPECT_FALSE(fs::exists(unit() / "fs" / "FlashFX Disk" / "FAULT.LOG"));
    fs::path snapshot;
    for (const auto& entry : fs::directory_iterator(unit() / "host" / "snapshots"))
        if (snapshot.empty() || entry.path() > snapshot) snapshot = entry.path();
    ASSERT_FALSE(snapshot.empty());
    host::Image image;
    std::string error;
    ASSERT_TRUE(host::readPng(snapshot.string(), image, error)) << error;
    ASSERT_EQ(image.width, 400);
    ASSERT_EQ(image.height, 240);
    auto at = [&](int x, int y) { return image.pixels[static_cast<std::size_t>(y) * 400 + static_cast<std::size_t>(x)] & 0xFFFFFF; };

    // The heading tape: white ticks every 20 pixels along rows 0 to 7 between x 62 and 338.
    int tickColumns = 0;
    for (int x = 62; x < 338; ++x)
        if (at(x, 4) == kWhite) ++tickColumns;
    EXPECT_GE(tickColumns, 13);
    // The readout: a black box (180, 21) to (221, 39) with white digits in it.
    int white = 0, black = 0;
    for (int y = 21; y < 39; ++y) {
        for (int x = 180; x < 221; ++x) {
            if (at(x, y) == kWhite) ++white;
            if (at(x, y) == 0) ++black;
        }
    }
    EXPECT_GT(white, 20);
    EXPECT_GT(black, 200);
    // The altitude tape (365, 20) to (400, 220) at the simulated 4500 ft: green between its ticks
    // (x 365 to 372) and its labels (from x 377), nothing but the selected-altitude bug across it.
    int green = 0;
    for (int y = 20; y < 220; ++y)
        if (at(375, y) == kTapeGreen) ++green;
    EXPECT_GE(green, 170);
    // Its readout: a black box (306, 86) to (349, 113) left of the tape, around the current-altitude
    // row 100, with the white digits "4500" in it.
    white = 0;
    black = 0;
    for (int y = 86; y < 113; ++y) {
        for (int x = 306; x < 349; ++x) {
            if (at(x, y) == kWhite) ++white;
            if (at(x, y) == 0) ++black;
        }
    }
    EXPECT_GT(white, 60);
    EXPECT_GT(black, 400);
    // The attitude area below the tape is sky or ground, not black (the page is Pfd).
    EXPECT_NE(at(100, 120), 0u);
}

}  // namespace flight_display_end_to_end_test
