// A flight recording shared over the display link, end to end: two headless riduzeru processes in
// a ring through the relay. Unit A (link ID 1, "Send Demo Data" Yes) holds the sample root's
// recording of the simulated flight on its flash and plays it from DEMO, PLAY and knob 2, then
// stops it with DEMO, STOP. Unit B (no AHRS, GPS or engine monitor bound) enters demo mode on A's
// control 1, replays the data A sends (its flight display shows the recorded attitude), and leaves
// demo mode on A's control 0: its flight display has no attitude again.
#include "support/link_ring_fixture.h"
#include "support/sample_unit_test.h"

#include "host/png.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace demo_link_end_to_end_test {

namespace fs = std::filesystem;
using Records = std::vector<sim::RelayLogRecord>;

constexpr std::uint8_t kDemoLinkType = 0x0C;

// A's 0x0C message on its way to B (hop 1): a control with the value, or data.
bool demoControlFromA(const sim::RelayLogRecord& r, int value)
{
    return r.deliveredMessage() && r.hop == 1 && r.source == 1 && r.type == kDemoLinkType && r.payload.size() >= 4 &&
           r.payload[0] == 0 && r.payload[3] == value;
}
bool demoDataFromA(const sim::RelayLogRecord& r)
{
    return r.deliveredMessage() && r.hop == 1 && r.source == 1 && r.type == kDemoLinkType && !r.payload.empty() &&
           r.payload[0] == 1;
}

// Sky (blue) in the upper middle and ground (brown) in the lower middle of the flight display.
int demoLinkSkyAndGround(const host::Image& image)
{
    int hits = 0;
    for (int x = 170; x < 230; x += 5) {
        const host::Pixel32 sky = image.at(x, 80), ground = image.at(x, 200);
        const int sr = (sky >> 16) & 0xFF, sg = (sky >> 8) & 0xFF, sb = sky & 0xFF;
        const int gr = (ground >> 16) & 0xFF, gg = (ground >> 8) & 0xFF, gb = ground & 0xFF;
        hits += (sb > 120 && sb > sr + 40 && sb > sg) ? 1 : 0;
        hits += (gr > 60 && gg > 40 && gr > gb + 30 && gg > gb + 20) ? 1 : 0;
    }
    return hits;
}

class DemoLinkEndToEnd : public testsupport::LinkRingFixture {
protected:
    DemoLinkEndToEnd() : LinkRingFixture("demo-link") {}

    // B's snapshots in the order taken.
    std::vector<fs::path> snapshotsOfB() const
    {
        std::vector<fs::path> shots;
        const fs::path dir = units_[1].root / "host" / "snapshots";
        if (fs::exists(dir))
            // A snapshot being written is a ".part" file until it is whole.
            for (const auto& entry : fs::directory_iterator(dir))
                if (entry.path().extension() == ".png") shots.push_back(entry.path());
        std::sort(shots.begin(), shots.end());
        return shots;
    }
};

TEST_F(DemoLinkEndToEnd, TheOtherDisplayReplaysAPlaybackAndLeavesDemoModeWhenItStops)
{
    // A: ACCEPT, the flight display's keys, ENG, Next, each once the screen offers it; DEMO to
    // PLAY, Exit; knob 2 plays the first recording (the flash's). 12 s later DEMO stepped past
    // CHANGE to STOP, Exit.
    addUnit(1, {{465, "1"}},
            testsupport::kToDemoKeyScript +
            "at 2100 tap F4\n"
            "at 2600 tap F5\n"
            "at 4500 tap knob2\n"
            "at 5200 tap knob2\n"
            "at 17000 tap F1\n"
            "at 17700 tap F5\n"
            "at 18400 tap F4\n"
            "at 18900 tap F4\n"
            "at 19400 tap F5\n");
    // B: ACCEPT; five snapshots while A plays (from about 6 s to 19 s: on a loaded machine the
    // first of A's data reaches B seconds after its control) and one after B's own state is back.
    addUnit(0, {},
            "at 3000 tap F1\n"
            "at 8000 snapshot\n"
            "at 9000 tap F1\n"
            "at 10000 snapshot\n"
            "at 12000 snapshot\n"
            "at 14000 snapshot\n"
            "at 16000 snapshot\n"
            "at 29000 snapshot\n"
            "at 30000 close\n");
    ASSERT_FALSE(HasFatalFailure());
    const fs::path sample = fs::path(RZ_SOURCE_DIR) / "sample" / "fs" / "FlashFX Disk" / "DEMO-20240614-120020.LOG";
    fs::copy_file(sample, units_[0].root / "fs" / "FlashFX Disk" / sample.filename());
    startUnits();
    ASSERT_FALSE(HasFatalFailure());

    // Control 1, data, then control 0 once A stops; B passes none of A's own messages back to A
    // as new (the relay sees them come back on hop 2 with one hop less).
    ASSERT_TRUE(eventually([](const Records& records) {
        const auto start = std::find_if(records.begin(), records.end(), [](const auto& r) { return demoControlFromA(r, 1); });
        if (start == records.end()) return false;
        const auto data = std::find_if(start, records.end(), demoDataFromA);
        if (data == records.end()) return false;
        return std::any_of(data, records.end(), [](const auto& r) { return demoControlFromA(r, 0); });
    }, 90000)) << log();

    // B ends its run by itself (its script closes it).
    for (int waited = 0; waited < 60000 && snapshotsOfB().size() < 6; waited += 200)
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const std::vector<fs::path> shots = snapshotsOfB();
    ASSERT_EQ(shots.size(), 6u) << log();
    std::string error;
    int bestDuring = 0;
    for (std::size_t k = 0; k + 1 < shots.size(); ++k) {
        host::Image during;
        ASSERT_TRUE(host::readPng(shots[k].string(), during, error)) << error;
        bestDuring = std::max(bestDuring, demoLinkSkyAndGround(during));
    }
    EXPECT_GE(bestDuring, 20) << "no snapshot during the playback shows the attitude: " << shots.front() << " to "
                              << shots[shots.size() - 2];
    host::Image after;
    ASSERT_TRUE(host::readPng(shots.back().string(), after, error)) << error;
    EXPECT_EQ(demoLinkSkyAndGround(after), 0) << shots.back();
    EXPECT_FALSE(fs::exists(units_[1].root / "fs" / "FlashFX Disk" / "FAULT.LOG"));
}

}  // namespace demo_link_end_to_end_test
