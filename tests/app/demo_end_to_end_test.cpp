// test-label: threads
// unity: alone (its helpers share names with other tests of the folder)
// Flight recordings end to end: riduzeru runs headless on a temporary unit root whose internal
// flash holds the sample root's recording of the simulated flight; the simulated co-processor
// carries an input script's keys and no AHRS, GPS or engine monitor is bound. From the engine
// page's keys: DEMO stepped to RECORD (applied with Exit), then to STOP, which saves the recording
// to the stick; then PLAY opens SELECT DEMO, whose list has both files (the flash's first, so the
// sample's), and knob 2 plays the sample's. STATUS shows "DEMO: Playing" and the flight display
// the recorded flight's attitude (sky above, ground below) although no AHRS is bound; the settings
// on file stay the unit's own (those the new recording starts with), not the played recording's;
// no FAULT.LOG is written.
#include "base/back_buffer.h"
#include "base/gdi_resources.h"
#include "host/png.h"
#include "support/sample_unit_test.h"
#include "support/text_in_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const char* const kSampleDemoName = "DEMO-20240614-120020.LOG";

std::string demoE2eReadFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The channels of a recording whose records (channel, tick and length big-endian, data) run
// exactly to its end with ticks that never go back; empty when it does not parse that way.
std::set<int> demoE2eChannels(const std::string& bytes)
{
    std::set<int> channels;
    std::size_t at = 0;
    std::uint32_t lastTick = 0;
    auto be32 = [&](std::size_t i) {
        return (std::uint32_t(std::uint8_t(bytes[i])) << 24) | (std::uint32_t(std::uint8_t(bytes[i + 1])) << 16) |
               (std::uint32_t(std::uint8_t(bytes[i + 2])) << 8) | std::uint32_t(std::uint8_t(bytes[i + 3]));
    };
    while (at < bytes.size()) {
        if (bytes.size() - at < 9) return {};
        const std::uint32_t tick = be32(at + 1);
        const std::uint32_t length = be32(at + 5);
        if (bytes.size() - at - 9 < length || (!channels.empty() && tick < lastTick)) return {};
        channels.insert(std::uint8_t(bytes[at]));
        lastTick = tick;
        at += 9 + length;
    }
    return channels;
}

fs::path sampleRecording() { return fs::path(RZ_SOURCE_DIR) / "sample" / "fs" / "FlashFX Disk" / kSampleDemoName; }

// The "key=value" texts of a recording's records on one channel.
std::vector<std::string> demoE2eTexts(const std::string& bytes, int channel)
{
    std::vector<std::string> texts;
    for (std::size_t at = 0; bytes.size() - at >= 9;) {
        std::uint32_t length = 0;
        for (int i = 5; i < 9; ++i) length = (length << 8) | std::uint8_t(bytes[at + i]);
        if (bytes.size() - at - 9 < length) break;
        if (std::uint8_t(bytes[at]) == channel) texts.push_back(bytes.substr(at + 9, length));
        at += 9 + length;
    }
    return texts;
}

// The value of a key in a recording's settings records or a settings file's lines ("" when none).
std::string demoE2eValue(const std::vector<std::string>& lines, const std::string& key)
{
    for (const std::string& line : lines)
        if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
    return "";
}

std::vector<std::string> demoE2eLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) end = text.size();
        if (end > start) lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

class DemoEndToEndTest : public testsupport::BareUnitTest {
protected:
    DemoEndToEndTest() : BareUnitTest(true) {}
    void SetUp() override
    {
        BareUnitTest::SetUp();
        fs::copy_file(sampleRecording(), root / "fs" / "FlashFX Disk" / kSampleDemoName);
    }
    // Whether a snapshot shows a line in the STATUS window's font.
    static bool statusShows(const host::Image& image, std::wstring_view text)
    {
        EXPECT_TRUE(createBackBuffer(nullptr, 400, 240));
        createGdiResources(*gBackBuffer.dc);
        const bool shown = gGdi.fonts[0] && testsupport::imageShowsText(image, text, gGdi.fonts[0]);
        deleteGdiResources();
        destroyBackBuffer();
        return shown;
    }
};

bool demoE2eIsSky(std::uint32_t argb)
{
    const int r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
    return b > 120 && b > r + 40 && b > g;
}

bool demoE2eIsGround(std::uint32_t argb)
{
    const int r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
    return r > 60 && g > 40 && r > b + 30 && g > b + 20;
}

TEST_F(DemoEndToEndTest, RecordStopThenPlayTheSampleFlightFromSelectDemo)
{
    // To the DEMO key (ACCEPT, ENG, Next); then per step DEMO pressed until the wanted choice is up
    // and Exit (the fifth key) applies it at once.
    const std::string script = testsupport::kToDemoKeyScript +
                               "at 2100 tap F4\n"  // DEMO: PLAY
                               "at 2600 tap F4\n"  // RECORD
                               "at 3100 tap F5\n"
                               "at 6000 tap F1\n"
                               "at 6700 tap F5\n"
                               "at 7400 tap F4\n"  // DEMO: STOP
                               "at 7900 tap F5\n"
                               "at 9500 tap F1\n"
                               "at 10200 tap F5\n"
                               "at 10900 tap F4\n"  // DEMO: PLAY
                               "at 11400 tap F5\n"
                               "at 13000 tap knob2\n"  // SELECT: the first file, the sample's
                               "at 13700 tap knob2\n"
                               // The load shows "Configuring..." while the recording's settings
                               // apply. Then STATUS from the engine page's keys, CLOSE, and PFD.
                               "at 18000 tap F1\n"
                               "at 18700 tap F5\n"
                               "at 19400 tap F3\n"
                               "at 21000 snapshot\n"
                               "at 22000 tap F1\n"
                               "at 23000 tap F1\n"
                               "at 23700 tap F1\n"
                               "at 26000 snapshot\n"
                               "at 26500 close\n";
    ASSERT_EQ(run(script), 0) << demoE2eReadFile(root / "out.txt");

    // The recording saved by STOP: the settings and state records it starts with.
    fs::path recorded;
    for (const auto& entry : fs::directory_iterator(root / "fs" / "Hard Disk")) {
        const std::string name = entry.path().filename().string();
        if (name != kSampleDemoName && name.rfind("DEMO-", 0) == 0 && entry.path().extension() == ".LOG")
            recorded = entry.path();
    }
    ASSERT_FALSE(recorded.empty()) << "STOP saved no recording";
    const std::string recordedBytes = demoE2eReadFile(recorded);
    const std::set<int> channels = demoE2eChannels(recordedBytes);
    EXPECT_TRUE(channels.count(7) && channels.count(8)) << "records do not parse whole, or no settings and state";

    // The sample recording is played and left as it was.
    const std::string sampleBytes = demoE2eReadFile(sampleRecording());
    EXPECT_EQ(demoE2eReadFile(root / "fs" / "FlashFX Disk" / kSampleDemoName), sampleBytes);

    // The unit's own port settings stay on file; the played recording's (its AHRS and GPS inputs
    // on Serial Ports 1 and 2) never reach it.
    const std::vector<std::string> own = demoE2eTexts(recordedBytes, 7);
    const std::vector<std::string> played = demoE2eTexts(sampleBytes, 7);
    int settingsFiles = 0;
    for (const char* name : {"Settings.dat", "Settings.bak"}) {
        if (!fs::exists(root / "fs" / "FlashFX Disk" / name)) continue;
        ++settingsFiles;
        const std::vector<std::string> lines = demoE2eLines(demoE2eReadFile(root / "fs" / "FlashFX Disk" / name));
        for (const char* key : {"2", "4"}) {
            ASSERT_NE(demoE2eValue(own, key), demoE2eValue(played, key)) << key;
            EXPECT_EQ(demoE2eValue(lines, key), demoE2eValue(own, key)) << name << " key " << key;
        }
    }
    EXPECT_GT(settingsFiles, 0);
    EXPECT_FALSE(fs::exists(root / "fs" / "FlashFX Disk" / "FAULT.LOG"));

    // STATUS shows the playback; then the flight display draws the recorded attitude: sky in the
    // upper middle, ground in the lower.
    const std::vector<fs::path> shots = snapshots();
    ASSERT_EQ(shots.size(), 2u);
    host::Image status;
    std::string statusError;
    ASSERT_TRUE(host::readPng(shots[0].string(), status, statusError)) << statusError;
    EXPECT_TRUE(statusShows(status, L"DEMO: Playing")) << shots[0];
    const fs::path snapshot = shots[1];
    host::Image image;
    std::string error;
    ASSERT_TRUE(host::readPng(snapshot.string(), image, error)) << error;
    ASSERT_EQ(image.width, 400);
    // x 120 to 175 lies in the attitude display of page Pfd and of the PFD/MAP page alike: the
    // recording's altitude alert can open STATUS again after CLOSE, so the last PFD presses land
    // on either page, depending on when the alert comes.
    int sky = 0, ground = 0;
    for (int x = 120; x < 180; x += 5) {
        sky += demoE2eIsSky(image.at(x, 80)) ? 1 : 0;
        ground += demoE2eIsGround(image.at(x, 200)) ? 1 : 0;
    }
    EXPECT_GE(sky, 10) << snapshot;
    EXPECT_GE(ground, 10) << snapshot;
}

}  // namespace
