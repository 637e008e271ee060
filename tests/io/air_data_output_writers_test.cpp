// test-label: threads
// The air-data output threads on the manual clock: what they send after signals, how often, and
// what they send when the AHRS data goes away.
#include "base/frame_flags.h"
#include "base/serial_port.h"
#include "io/alt_enc_writer.h"
#include "io/discrete_alt_encoder.h"
#include "io/fuel_air_writer.h"
#include "io/pic_controller.h"
#include "io/vspeed_writer.h"
#include "sensors/ahrs_data.h"

#include "host/time.h"

#include "support/recording_port.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {


constexpr std::uint32_t kStepMs = 10;

// Moves the manual clock in small steps, calling each (a signal, say) before every step, until
// done() holds. The real-time limit only guards against a hang.
bool advanceUntil(host::ManualClock& clock, const std::function<bool()>& done,
                  const std::function<void()>& each = [] {})
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        each();
        clock.advance(kStepMs);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Waits in real time, the manual clock standing still, until done() holds; the limit only guards
// against a hang.
bool settle(const std::function<bool()>& done)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A short real pause with the clock standing: a thread that had anything to do by now has had the
// time to start it. (Only used before checking that nothing happened, which a slow machine cannot
// make fail.)
void pause() { std::this_thread::sleep_for(std::chrono::milliseconds(50)); }

// The pacing of an output on the manual clock: the first signal gives an output at once; more
// signals, the clock standing, give nothing until `period` ms have passed since it, then one output
// exactly then. Signals that come while the output waits collapse: at most one more output, a
// period later, then nothing without a new signal. count() is the outputs so far, lastTick() the
// tick of the last one.
void expectPaced(host::ManualClock& clock, std::uint32_t period, const std::function<void()>& signal,
                 const std::function<std::size_t()>& count, const std::function<host::Tick()>& lastTick)
{
    signal();
    ASSERT_TRUE(settle([&] { return count() == 1; }));
    const host::Tick first = lastTick();
    EXPECT_EQ(first, clock.now());
    for (int i = 0; i < 10; ++i) signal();
    pause();
    clock.advance(period - 1);
    pause();
    EXPECT_EQ(count(), 1u) << "nothing before the period has passed";
    clock.advance(1);
    ASSERT_TRUE(settle([&] { return count() >= 2; }));
    EXPECT_EQ(lastTick(), first + period);
    for (int i = 0; i < 4; ++i) {
        clock.advance(period);
        pause();
    }
    const std::size_t n = count();
    EXPECT_GE(n, 2u);
    EXPECT_LE(n, 3u) << "the ten signals gave at most two outputs after the first";
    if (n == 3) {
        EXPECT_GE(host::ageMs(lastTick(), first), 2 * period);
    }
}

// Runs a call that waits for a thread on the manual clock, moving the clock until it returns.
void whileAdvancing(host::ManualClock& clock, const std::function<void()>& call)
{
    std::atomic<bool> done{false};
    std::thread caller([&] {
        call();
        done = true;
    });
    advanceUntil(clock, [&] { return done.load(); });
    caller.join();
}

// Detaches (or destroys) on the way out of a test, also when an assertion ends it early: a writer
// thread sleeping on the manual clock only ends while the clock moves.
struct DetachOnExit {
    host::ManualClock& clock;
    std::function<void()> detach;
    ~DetachOnExit() { whileAdvancing(clock, detach); }
};

void publishAltitude(std::int32_t feet, bool altimeterFailed = false)
{
    AhrsData a;
    a.altitudeValid = true;
    a.pressureAltitude = feet;
    a.outsideAirTemp = 59;
    a.altimeterSensorFailed = altimeterFailed;
    gAhrsData.publish(a);
}

class AirDataOutputThreads : public ::testing::Test {
protected:
    void SetUp() override
    {
        gAhrsCurrent = 1;
        publishAltitude(4500);
        gPicDiscreteBlock.clear();
    }
    void TearDown() override
    {
        gAhrsCurrent = 0;
        gAhrsData.publish(AhrsData{});
        gPicDiscreteBlock.clear();
        gAltEncSerialFormat[0] = 1;
        gAltEncSerialFormat[1] = 1;
    }
    host::ManualClock clock_;
};

TEST_F(AirDataOutputThreads, AnEncoderSendsAtMostOneSentencePer500Ms)
{
    gAltEncSerialFormat[0] = 3;
    AltEncWriter writer(gAltEncSerialFormat[0]);
    RecordingPort port;
    writer.attachWriter(&port);
    DetachOnExit detach{clock_, [&] { writer.detachWriter(); }};
    ASSERT_TRUE(writer.hasWritePort());
    expectPaced(
        clock_, 500, [&] { writer.signal(); }, [&] { return port.count(); },
        [&] { return port.writes().back().tick; });
    for (const auto& w : port.writes()) EXPECT_EQ(w.bytes.substr(0, 14), "$MGL+04500T+15");
}

TEST_F(AirDataOutputThreads, TheFramesSingleSignalSendsOneNoDataSentence)
{
    gAltEncSerialFormat[1] = 3;
    AltEncWriter writer(gAltEncSerialFormat[1]);
    RecordingPort port;
    writer.attachWriter(&port);
    DetachOnExit detach{clock_, [&] { writer.detachWriter(); }};
    gAhrsCurrent = 0;
    writer.signal();
    ASSERT_TRUE(advanceUntil(clock_, [&] { return port.count() == 1; }));
    // No further signal: nothing more, however long.
    const host::Tick start = clock_.now();
    ASSERT_TRUE(advanceUntil(clock_, [&] { return host::ageMs(clock_.now(), start) >= 3000; }));
    const auto writes = port.writes();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].bytes.substr(0, 14), "$MGL-09980T+00");
}

TEST_F(AirDataOutputThreads, NoSentenceWithoutASignal)
{
    AltEncWriter writer(gAltEncSerialFormat[0]);
    RecordingPort port;
    writer.attachWriter(&port);
    DetachOnExit detach{clock_, [&] { writer.detachWriter(); }};
    const host::Tick start = clock_.now();
    ASSERT_TRUE(advanceUntil(clock_, [&] { return host::ageMs(clock_.now(), start) >= 2000; }));
    EXPECT_EQ(port.count(), 0u);
}

std::vector<std::uint32_t> altitudeLines()
{
    std::lock_guard lock(gPicDiscreteBlock.mutex);
    const PicDiscreteBlock& b = gPicDiscreteBlock;
    return {b.A1.load(), b.A2.load(), b.A4.load(), b.B1.load(), b.B2.load(),
            b.B4.load(), b.C1.load(), b.C2.load(), b.C4.load(), b.D4.load()};
}

std::vector<std::uint32_t> rowLines(std::int32_t altitude)
{
    const GillhamRow& row = gGillhamTable[static_cast<std::size_t>((altitude + 1200) / 100)];
    return std::vector<std::uint32_t>(std::begin(row.lines), std::end(row.lines));
}

TEST_F(AirDataOutputThreads, TheGrayLinesFollowTheAltitudeAtMostEvery500MsAndClearWithTheFirstFailureFlag)
{
    auto encoder = std::make_unique<DiscreteAltEncoder>();
    DetachOnExit destroy{clock_, [&] { encoder.reset(); }};
    host::Tick lastUpdate = 0;
    std::size_t seen = 0;
    // The update count, noting the clock when it moves (the clock stands while it is read).
    auto count = [&] {
        const std::size_t n = encoder->updates();
        if (n != seen) seen = n, lastUpdate = clock_.now();
        return n;
    };
    expectPaced(
        clock_, 500, [&] { encoder->signal(); }, count, [&] { return lastUpdate; });
    EXPECT_EQ(altitudeLines(), rowLines(4500));
    clock_.advance(500);

    // The temperature sensor's flag alone keeps the lines encoding.
    publishAltitude(4600);
    AhrsData a = gAhrsData.snapshot();
    a.internalTemperatureSensorFailed = true;
    gAhrsData.publish(a);
    std::uint32_t before = encoder->updates();
    encoder->signal();
    ASSERT_TRUE(advanceUntil(clock_, [&] { return encoder->updates() > before; }));
    EXPECT_EQ(altitudeLines(), rowLines(4600));

    // The altimeter's flag clears all ten lines.
    publishAltitude(4600, true);
    before = encoder->updates();
    encoder->signal();
    ASSERT_TRUE(advanceUntil(clock_, [&] { return encoder->updates() > before; }));
    EXPECT_EQ(altitudeLines(), std::vector<std::uint32_t>(10, 0));

    // So does the frame's signal when the AHRS stops being current; nothing changes afterwards.
    publishAltitude(4600);
    gAhrsCurrent = 0;
    before = encoder->updates();
    encoder->signal();
    ASSERT_TRUE(advanceUntil(clock_, [&] { return encoder->updates() > before; }));
    EXPECT_EQ(altitudeLines(), std::vector<std::uint32_t>(10, 0));
    const host::Tick quiet = clock_.now();
    ASSERT_TRUE(advanceUntil(clock_, [&] { return host::ageMs(clock_.now(), quiet) >= 3000; }));
    EXPECT_EQ(encoder->updates(), before + 1);
}

TEST_F(AirDataOutputThreads, TheDRecordGoesOutEvery1600MsWithoutNewData)
{
    FuelAirWriter writer;
    writer.setFormat(FuelAirWriter::kFormatD);
    RecordingPort port;
    const host::Tick start = clock_.now();
    writer.attachWriter(&port);
    DetachOnExit detach{clock_, [&] { writer.detachWriter(); }};
    for (std::size_t n = 1; n <= 3; ++n) {
        ASSERT_TRUE(settle([&] { return port.count() == n; }));
        EXPECT_EQ(port.writes().back().tick, start + 1600 * (n - 1));
        EXPECT_EQ(port.writes().back().bytes.substr(0, 2), "\x02G");
        // The thread's slices of sleep end at fixed times, so the clock may move before it gets
        // to its first one.
        clock_.advance(1599);
        pause();
        EXPECT_EQ(port.count(), n);
        clock_.advance(1);
    }
}

TEST_F(AirDataOutputThreads, ZBlocksFollowNewDataAtMostEvery500Ms)
{
    FuelAirWriter writer;
    writer.setFormat(FuelAirWriter::kFormatZ);
    RecordingPort port;
    writer.attachWriter(&port);
    DetachOnExit detach{clock_, [&] { writer.detachWriter(); }};
    const host::Tick start = clock_.now();
    ASSERT_TRUE(advanceUntil(clock_, [&] { return host::ageMs(clock_.now(), start) >= 2000; }));
    EXPECT_EQ(port.count(), 0u) << "nothing without new data";
    expectPaced(
        clock_, 500, [&] { writer.signal(); }, [&] { return port.count(); },
        [&] { return port.writes().back().tick; });
    for (const auto& w : port.writes()) {
        EXPECT_EQ(w.bytes.substr(0, 3), "\x02ZA");
        EXPECT_NE(w.bytes.find("ZM0000\r\n"), std::string::npos) << "no engine data: no fuel flow";
    }
}

TEST_F(AirDataOutputThreads, VSpeedSendsOneRecordPerSignalAndDetachWakesItAtOnce)
{
    VSpeedWriter writer;
    RecordingPort port;
    writer.attachWriter(&port);
    DetachOnExit detach{clock_, [&] { writer.detachWriter(); }};
    const host::Tick start = clock_.now();
    ASSERT_TRUE(advanceUntil(clock_, [&] { return host::ageMs(clock_.now(), start) >= 25000; }));
    EXPECT_EQ(port.count(), 0u) << "no record without a signal";
    writer.signal();
    ASSERT_TRUE(advanceUntil(clock_, [&] { return port.count() == 1; }));
    writer.signal();
    ASSERT_TRUE(advanceUntil(clock_, [&] { return port.count() == 2; }));
    const auto writes = port.writes();
    EXPECT_EQ(writes[0].bytes.size(), 53u);
    EXPECT_EQ(writes[0].bytes.substr(41, 6), "000001") << "the first record is odd";
    EXPECT_EQ(writes[1].bytes.substr(41, 6), "000000");

    // The clock stands still: only the detach's own release can wake the thread.
    std::atomic<bool> done{false};
    std::thread detacher([&] {
        writer.detachWriter();
        done = true;
    });
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done && std::chrono::steady_clock::now() < limit) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const bool detached = done.load();
    if (!detached) clock_.advance(20000);
    detacher.join();
    EXPECT_TRUE(detached);
    EXPECT_EQ(port.count(), 2u) << "the detach's wake-up sends nothing";
    EXPECT_EQ(port.outputStops.load(), 1);
}

}  // namespace
