// test-label: threads
// The blocking command exchanges (a thread of the test waits in them; the test plays the unit by
// feeding replies to the unit's reader side) on the manual clock.

#include "ahrs_test_support.h"

#include "sensors/ahrs_protocol.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <thread>

namespace {

// Polls a condition in real time; the limit is only a safety net against a hang.
bool eventually(const std::function<bool()>& condition)
{
    for (int i = 0; i < 20000; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return condition();
}

Bytes calibrationReport(int bias)
{
    Bytes d;
    appendI16(d, bias);
    d.push_back(3);  // scale factor
    for (int i = 0; i < 7; ++i) appendI16(d, 10 * i);
    d.push_back(0xFE);  // airspeed bias -2
    d.resize(21, 0);
    return ahrsTestPacket(252, d);
}

class AhrsExchanges : public ::testing::Test {
protected:
    void SetUp() override
    {
        createAhrsUnits();
        unit = gAhrsUnits[0];
        ASSERT_TRUE(unit->attachWriter(&port));
    }
    void TearDown() override { destroyAhrsUnits(); }

    void send(const Bytes& b) { unit->processReceived(b.data(), b.size()); }
    // Waits until the unit has written `count` more commands of `length` bytes; returns the last.
    Bytes nextCommand(std::size_t length)
    {
        Bytes got;
        EXPECT_TRUE(eventually([&] {
            Bytes w = port.takeWritten();
            got.insert(got.end(), w.begin(), w.end());
            return got.size() >= length;
        }));
        return got;
    }

    host::ManualClock clock{1000};
    TestSerialPort port;
    AhrsUnit* unit = nullptr;
};

TEST_F(AhrsExchanges, ReadRetriesAnotherCountFiveTimes)
{
    std::uint8_t dest[2] = {};
    auto read = std::async(std::launch::async, [&] { return unit->readParameterMemory(0xFFF9, 2, dest); });
    for (int attempt = 0; attempt < 5; ++attempt) {
        const Bytes cmd = nextCommand(7);
        ASSERT_EQ(cmd, (Bytes{0x7F, 0xFF, 250, 0xFF, 0xF9, 2, ahrsChecksum(cmd.data() + 2, 4)}));
        send(parameterReply(0xFFF9, 1, {0x12}));  // the address, another count
    }
    EXPECT_FALSE(read.get());
    EXPECT_TRUE(port.takeWritten().empty());

    // Four wrong replies, then the right one.
    read = std::async(std::launch::async, [&] { return unit->readParameterMemory(0xFFF9, 2, dest); });
    for (int attempt = 0; attempt < 4; ++attempt) {
        nextCommand(7);
        send(parameterReply(0xFFF9, 1, {0x12}));
    }
    nextCommand(7);
    send(parameterReply(0xFFF9, 2, {0x0B, 0x55}));
    EXPECT_TRUE(read.get());
    EXPECT_EQ(dest[0], 0x0B);
    EXPECT_EQ(dest[1], 0x55);
}

TEST_F(AhrsExchanges, SilentUnitFailsEachAttemptAfter2000ms)
{
    std::uint8_t dest[1];
    auto read = std::async(std::launch::async, [&] { return unit->readParameterMemory(443, 1, dest); });
    nextCommand(7);
    host::Tick sent = clock.now();
    // Each further attempt comes no earlier than 2000 ms after the one before (the clock is moved
    // in steps until it comes: a thread not yet waiting only makes the gap longer).
    int attempts = 1;
    for (int i = 0; i < 20000 && read.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready; ++i) {
        clock.advance(100);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (!port.takeWritten().empty()) {
            EXPECT_GE(host::ageMs(clock.now(), sent), 2000u);
            sent = clock.now();
            ++attempts;
        }
    }
    EXPECT_FALSE(read.get());
    EXPECT_EQ(attempts, 5);
}

TEST_F(AhrsExchanges, WriteOnceAcceptsAnyCountWriteRetries)
{
    auto once = std::async(std::launch::async, [&] { return unit->writeParameterByteOnce(100, 7); });
    const Bytes cmd = nextCommand(7);
    EXPECT_EQ(cmd, (Bytes{0x7F, 0xFF, 251, 0, 100, 7, ahrsChecksum(cmd.data() + 2, 4)}));
    send(parameterReply(100, 2, {7, 7}));
    EXPECT_TRUE(once.get());

    auto write = std::async(std::launch::async, [&] { return unit->writeParameterByte(100, 7); });
    nextCommand(7);
    send(parameterReply(100, 2, {7, 7}));  // another count: again
    nextCommand(7);
    send(parameterReply(101, 1, {7}));  // another address: again
    nextCommand(7);
    send(parameterReply(100, 1, {7}));
    EXPECT_TRUE(write.get());
}

TEST_F(AhrsExchanges, DifferingCalibrationReportRepeatsAtOnceAndFailsAfter3000ms)
{
    SensorCalibrationRequest request;
    request.calibration.bias = 5;
    request.calibration.scaleFactor = 3;
    for (int i = 0; i < 7; ++i) request.calibration.corrections[i] = static_cast<std::int16_t>(10 * i);
    request.calibration.airspeedBias = -2;
    auto write = std::async(std::launch::async, [&] { return unit->writeSensorCalibration(request); });
    Bytes cmd = nextCommand(25);
    EXPECT_EQ(request.sent.load(), 1u);
    EXPECT_EQ(cmd[2], 252);
    EXPECT_EQ(cmd[24], ahrsChecksum(cmd.data() + 2, 22));
    // A report that differs in the bias: written again at once, with no time passing.
    send(calibrationReport(6));
    const host::Tick repeated = clock.now();
    nextCommand(25);
    EXPECT_EQ(clock.now(), repeated);
    // Without a matching report the exchange gives up 3000 ms after its start.
    for (int i = 0; i < 20000 && write.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready; ++i)
        clock.advance(50);
    EXPECT_GE(host::ageMs(clock.now(), repeated), 3000u);
    EXPECT_FALSE(write.get());
    EXPECT_EQ(unit->calibrationReportRequest.load(), 1u);

    // The same values reported: true. The first exchange's repeats are cleared away first, so that
    // the report answers the new exchange's command, not an old one.
    port.takeWritten();
    write = std::async(std::launch::async, [&] { return unit->writeSensorCalibration(request); });
    nextCommand(25);
    send(calibrationReport(5));
    for (int i = 0; i < 20000 && write.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready; ++i)
        clock.advance(50);
    EXPECT_TRUE(write.get());
}

TEST_F(AhrsExchanges, SilentUnitFailsWithinItsBoundThenAnotherThreadsExchangeProceeds)
{
    // The reader's own request holds the parameter mutex; the unit falls silent.
    send(attitudePacket(AttitudeWords{.flags = 0x04}));
    ASSERT_TRUE(unit->parameterRequestPending());
    port.takeWritten();

    std::uint8_t a[1], b[1];
    auto first = std::async(std::launch::async, [&] { return unit->readParameterMemory(443, 1, a); });
    auto second = std::async(std::launch::async, [&] { return unit->readParameterMemory(364, 1, b); });
    // Both wait at most 10000 ms, the mutexes included, even though nothing ever answers (the
    // reader's request expires on its silent reads).
    const host::Tick start = clock.now();
    auto ready = [](std::future<bool>& f) { return f.wait_for(std::chrono::milliseconds(2)) == std::future_status::ready; };
    for (int i = 0; i < 2000 && !(ready(first) && ready(second)); ++i) {
        clock.advance(100);
        unit->processSilence();
    }
    ASSERT_TRUE(ready(first) && ready(second));
    // The clock runs on while a thread is not scheduled: a generous margin over 2000 + 10000 ms.
    EXPECT_LT(host::ageMs(clock.now(), start), 20000u);
    EXPECT_FALSE(first.get());
    EXPECT_FALSE(second.get());

    // The unit talks again: the next thread's exchange goes through.
    port.takeWritten();
    auto third = std::async(std::launch::async, [&] { return unit->readParameterMemory(364, 1, b); });
    nextCommand(7);
    send(parameterReply(364, 1, {0x22}));
    EXPECT_TRUE(third.get());
    EXPECT_EQ(b[0], 0x22);
}

TEST_F(AhrsExchanges, NoWritePortFailsAtOnce)
{
    unit->detachWriter();
    std::uint8_t d[1];
    EXPECT_FALSE(unit->readParameterMemory(1993, 1, d));
    EXPECT_FALSE(unit->writeParameterByte(1993, 1));
    SensorCalibrationRequest r;
    EXPECT_FALSE(unit->writeSensorCalibration(r));
    EXPECT_EQ(r.sent.load(), 0u);
}

TEST_F(AhrsExchanges, RequestSensorDataWaitsForAReport)
{
    auto asked = std::async(std::launch::async, [&] { return unit->requestSensorData(); });
    ASSERT_TRUE(eventually([&] { return unit->calibrationReportRequest.load() == 1; }));
    send(calibrationReport(1));
    EXPECT_TRUE(asked.get());
    unit->stopSensorData();
    EXPECT_EQ(unit->calibrationReportRequest.load(), 0u);
    asked = std::async(std::launch::async, [&] { return unit->requestSensorData(); });
    ASSERT_TRUE(eventually([&] { return unit->calibrationReportRequest.load() == 1; }));
    // The wait takes its start a moment after the request shows: move the clock in steps until
    // it gives up, so that a late start cannot leave it waiting for time that never comes.
    std::uint32_t advanced = 0;
    while (advanced < 20000 && asked.wait_for(std::chrono::milliseconds(2)) != std::future_status::ready) {
        clock.advance(100);
        advanced += 100;
    }
    EXPECT_GE(advanced, 3000u);
    EXPECT_FALSE(asked.get());
}

}  // namespace
