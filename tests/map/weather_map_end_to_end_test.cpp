// test-label: threads
// The weather on the map end to end: riduzeru runs headless on a unit root prepared from the
// traffic sample (sample-traffic-wx/), whose COM3 carries the simulated satellite weather
// receiver, with the RADAR background in its saved state. After the first radar frames and strike
// sets arrived (requested by the display after the receiver's first inventory), the map page's
// snapshot shows weather colours where the storm cell lies and cyan strike marks; the run ends
// with exit code 0 and no FAULT.LOG record.
#include "host/png.h"

#include "support/sample_unit_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace weather_map_end_to_end_test {

namespace fs = std::filesystem;

std::string wxMapE2eRead(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void wxMapE2eWriteChecked(const fs::path& path, const std::vector<std::string>& lines, const std::string& type)
{
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    text += "CHECKTYPE=" + type + "\n";
    text += std::string("CHECKSIZE=").append(std::to_string(text.size())) + "\n";
    unsigned sum = 0;
    for (const char c : text) sum += static_cast<unsigned char>(c);
    text += std::string("CHECKSUM=").append(std::to_string(sum)) + "\n";
    std::ofstream(path, std::ios::binary) << text;
}

// ACCEPT on the power-up Status page, F1 again (it shows the keys, or is PFD on keys already shown),
// MAP; a snapshot once frames arrived. Each key waits until the screen offers it, and the map's
// own keys (SHOW on the fourth) are up before the snapshot, so that a loaded machine only runs the
// script later.
const char* const kWxMapE2eScript = "at 5000 wait F1 ACCEPT\n"
                                    "at 5000 tap F1\n"
                                    "at 6000 tap F1\n"
                                    "at 6000 wait F2 MAP\n"
                                    "at 7500 tap F2\n"
                                    "at 7500 wait F4 SHOW\n"
                                    "at 11500 snapshot\n"
                                    "at 11600 close\n";

class WeatherMapEndToEndTest : public testsupport::SampleUnitTest {
protected:
    WeatherMapEndToEndTest() : SampleUnitTest("sample-traffic-wx") {}
};

TEST_F(WeatherMapEndToEndTest, RadarAndStrikesOfTheStormCellOnTheMap)
{
    const fs::path flash = unit() / "fs" / "FlashFX Disk";
    wxMapE2eWriteChecked(flash / "State.dat", {"3", "UPDATE=1", "33=1"}, "STATE");  // the RADAR background
    ASSERT_EQ(runScript(kWxMapE2eScript, "--host-run-ms=120000 --host-store-free=0"), 0)
        << wxMapE2eRead(base / "out.txt");
    EXPECT_FALSE(fs::exists(flash / "FAULT.LOG")) << wxMapE2eRead(flash / "FAULT.LOG");
    const std::vector<fs::path> shots = snapshots();
    ASSERT_EQ(shots.size(), 1u) << wxMapE2eRead(base / "out.txt");
    host::Image image;
    std::string error;
    ASSERT_TRUE(host::readPng(shots[0].string(), image, error)) << error;
    ASSERT_EQ(image.width, 400);
    // The simulated cell lies about 8 nm ahead of the flight, a little right of its track: on the
    // track-up map at 20 nm, above and right of the aircraft symbol (which sits low in the middle).
    int weather = 0, cyan = 0;
    for (int y = 20; y < 160; ++y) {
        for (int x = 140; x < 340; ++x) {
            const std::uint32_t p = image.at(x, y) & 0xFFFFFF;
            // Levels 1, 3, 4 and 7 (yellow, orange, magenta, the light green).
            weather += p == 0x009900 || p == 0xFFFF00 || p == 0xFF6600 || p == 0xFF00FF;
            cyan += p == 0x00FFFF;
        }
    }
    EXPECT_GT(weather, 2000) << shots[0];
    EXPECT_GT(cyan, 20) << shots[0];
}

}  // namespace weather_map_end_to_end_test
