// test-label: threads
// unity: alone (its helpers share names with other tests of the folder)
// The power unit's writer thread: the configuration upload as the unit grants it, the air-data
// frame every 250 ms, and a firmware job that pauses the reader; all on the manual clock.
#include "io/vpower.h"

#include "host/time.h"

#include "support/recording_port.h"
#include "vpower_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Frame {
    std::uint8_t cls = 0, id = 0;
    std::vector<std::uint8_t> payload;
};

std::vector<Frame> framesOf(const std::vector<std::string>& writes)
{
    std::vector<Frame> out;
    for (const std::string& w : writes) {
        if (w.size() < 9) continue;
        const auto* b = reinterpret_cast<const std::uint8_t*>(w.data());
        out.push_back({b[2], b[3], std::vector<std::uint8_t>(b + 8, b + 8 + b[7])});
    }
    return out;
}

// Advances the manual clock in small steps, giving the threads real time to follow, until the
// condition holds (a generous real-time bound only against a hang).
bool advanceUntil(host::ManualClock& clock, const std::function<bool()>& done, std::uint32_t stepMs = 50)
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (std::chrono::steady_clock::now() > giveUp) return false;
        clock.advance(stepMs);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Runs a detach (which waits for a thread that may sleep on the manual clock) while the clock moves.
void whileAdvancing(host::ManualClock& clock, const std::function<void()>& action)
{
    std::atomic<bool> done{false};
    std::thread worker([&] {
        action();
        done = true;
    });
    advanceUntil(clock, [&] { return done.load(); }, 10);
    worker.join();
}

class VPowerWriter : public ::testing::Test {
protected:
    void SetUp() override
    {
        gVpxConfiguration.result = 0;
        unit.setVariant(1);
        unit.attachWriter(&port);
        ASSERT_TRUE(unit.hasWriterPort());
    }
    void TearDown() override
    {
        whileAdvancing(clock, [&] {
            unit.detachReader();
            unit.detachWriter();
        });
    }

    // Grants the upload the way the unit does.
    void grantUpload()
    {
        unit.requestUpload();
        feedFrames(unit, vpxFrame(0x10, 0x03, {1}));
        ASSERT_EQ(unit.uploadState(), 2);
    }

    host::ManualClock clock;
    RecordingPort port;
    PortedVPower unit;
};

TEST_F(VPowerWriter, AirDataFrameEvery250Ms)
{
    ASSERT_TRUE(advanceUntil(clock, [&] { return port.count() >= 4; }));
    const std::vector<PortWrite> writes = port.writes();
    for (std::size_t i = 0; i < writes.size(); ++i) {
        const Frame f = framesOf({writes[i].bytes}).front();
        EXPECT_EQ(f.cls, 0x15);
        EXPECT_EQ(f.id, 0x00);
        EXPECT_EQ(f.payload.size(), kVpxAirDataLength);
        if (i > 0) {
            EXPECT_GE(host::ageMs(writes[i].tick, writes[i - 1].tick), 250u);
        }
    }
}

TEST_F(VPowerWriter, GeneralItemUnansweredEndsTheUploadWithMinusTwo)
{
    grantUpload();
    ASSERT_TRUE(advanceUntil(clock, [&] { return gVpxConfiguration.result.load() == -2 && unit.uploadState() == 0; }));
    std::vector<std::string> items;
    for (const Frame& f : framesOf(port.take()))
        if (f.cls == 0x11) items.push_back(std::to_string(f.id));
    EXPECT_EQ(items, std::vector<std::string>{"1"});  // nothing after the general item
}

TEST_F(VPowerWriter, UploadSendsEveryItemAndReadsTheConfigurationBackAfter)
{
    // The download had the general item and the channel items.
    feedFrames(unit, vpxFrame(0x11, 0x01, {1, 2}));
    feedFrames(unit, vpxFrame(0x11, 0x00, {3, 1, 2, 3}));
    ASSERT_NE(unit.answerStamp(VPower::kRequestGeneral), 0u);
    gVpxConfiguration.image.generalMode = 32;
    gVpxConfiguration.image.channels[3][0] = 33;
    gVpxConfiguration.image.mainSwitches[1] = true;
    gVpxConfiguration.image.trimWord30 = 0x1234;
    grantUpload();

    // Acknowledge every item except item 5, as it arrives.
    std::vector<int> sent;
    const bool finished = advanceUntil(clock, [&] {
        for (const Frame& f : framesOf(port.take())) {
            if (f.cls != 0x11) continue;
            int item = -1;
            switch (f.id) {
            case 0x01: item = 253; EXPECT_EQ(f.payload, (std::vector<std::uint8_t>{1, 0})); break;
            case 0x03: item = 0; EXPECT_EQ(f.payload.size(), 11u); EXPECT_EQ(f.payload[0], 0x40); break;
            case 0x02:
                item = f.payload[0] & 0x80 ? 29 : 30;
                if (item == 29) {
                    EXPECT_EQ(f.payload, (std::vector<std::uint8_t>{0x80, 0, 0, 0, 90, 0x01, 0x2C}));
                } else {
                    EXPECT_EQ(f.payload[5] << 8 | f.payload[6], 0x1234);
                }
                break;
            case 0x00: item = f.payload[0]; break;
            case 0x04: item = 254; break;
            default: break;
            }
            if (item < 0) continue;
            sent.push_back(item);
            if (item != 5) feedFrames(unit, vpxFrame(0x11, 0x06, {static_cast<std::uint8_t>(item), 0}));
        }
        return gVpxConfiguration.result.load() == 0 && unit.uploadState() == 0;
    });
    ASSERT_TRUE(finished);
    std::vector<int> expected = {253};
    for (int i = 0; i <= 30; ++i) expected.push_back(i);
    expected.push_back(254);
    EXPECT_EQ(sent, expected);
    EXPECT_EQ(gVpxConfiguration.channelAck[5].load(), -1);
    EXPECT_EQ(unit.answerStamp(VPower::kRequestGeneral), 0u);
    EXPECT_EQ(unit.channelItemMask(), 0u);
    EXPECT_EQ(unit.unitConfiguration().channels[3][0], 33);  // the mirror holds what was sent
    EXPECT_EQ(unit.unitConfiguration().generalMode, 32);
    gVpxConfiguration.image = VpxConfigurationImage{};
}

TEST_F(VPowerWriter, AFirmwareJobPausesTheReaderAndIsFreedAfter)
{
    RecordingPort input(10);
    unit.attachReader(&input);
    auto job = std::make_unique<VPowerFirmwareJob>();
    job->image.assign(16, 0xAB);
    job->first = 0;
    job->end = 16;
    ASSERT_TRUE(unit.setFirmwareJob(std::move(job)));
    EXPECT_FALSE(unit.setFirmwareJob(std::make_unique<VPowerFirmwareJob>()));
    ASSERT_TRUE(advanceUntil(clock, [&] { return !unit.hasFirmwareJob(); }, 100));
    // The writer goes back to its air data.
    port.take();
    ASSERT_TRUE(advanceUntil(clock, [&] {
        const auto frames = framesOf(port.writeTexts());
        return !frames.empty() && frames.back().cls == 0x15;
    }));
    whileAdvancing(clock, [&] { unit.detachReader(); });
    EXPECT_EQ(input.inputStarts.load(), input.inputStops.load());
}

TEST(VPowerAttach, ReaderSetsTheDataTimeOutAndDetachStopsBothSides)
{
    host::ManualClock clock;
    RecordingPort port(10);
    VPower unit;
    unit.setVariant(0);
    unit.attachReader(&port);
    ASSERT_TRUE(unit.hasReaderPort());
    EXPECT_EQ(port.dataTimeoutMs.load(), 5000u);
    EXPECT_EQ(port.lastDataTick.load(), clock.now());
    whileAdvancing(clock, [&] { unit.attachReader(&port); });  // detaches first
    EXPECT_EQ(port.inputStarts.load(), 2);
    EXPECT_EQ(port.inputStops.load(), 1);
    whileAdvancing(clock, [&] { unit.detachReader(); });
    EXPECT_FALSE(unit.hasReaderPort());
    EXPECT_EQ(port.inputStops.load(), 2);
}

}  // namespace
