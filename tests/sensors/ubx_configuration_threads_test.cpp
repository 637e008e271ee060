// test-label: threads
// test-cost: long
// The u-blox configuration thread of a GPS receiver against the simulated u-blox receiver on an
// in-process line ("COM1:"), on the manual clock: the exact poll and set frames in pass order, the
// settings the receiver ends with, the 5 s polls once configured, a factory reset set up again,
// the stand-aside after PGRMT, the pilot's configuration reset sent once by the matching receiver,
// acknowledgements that must not count (late, for another message, NAK), and detachWriter.
//
// Expected frames are written out here from the published layout, never built by the product.

#include "io/internal_serial_port.h"
#include "sensors/gps_receiver.h"
#include "settings/gps_config_request.h"
#include "sim/ublox_sim.h"

#include "tests/sensors/ubx_test_support.h"

#include "host/options.h"
#include "host/serial.h"
#include "host/time.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

void realPause() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

using ubxtest::withChecksum;

Bytes msgSet(std::uint8_t cls, std::uint8_t id, int portIndex, std::uint8_t rate)
{
    Bytes f{0xB5, 0x62, 0x06, 0x01, 0x06, 0x00, cls, id, 0, 0, 0, 0};
    f[8 + portIndex] = rate;
    return withChecksum(f);
}

const Bytes kMonVerPoll{0xB5, 0x62, 0x0A, 0x04, 0x00, 0x00, 0x0E, 0x34};
const Bytes kRatePoll{0xB5, 0x62, 0x06, 0x08, 0x00, 0x00, 0x0E, 0x30};
const Bytes kPrtPoll{0xB5, 0x62, 0x06, 0x00, 0x00, 0x00, 0x06, 0x18};
const Bytes kNavEnginePoll{0xB5, 0x62, 0x06, 0x1A, 0x00, 0x00, 0x20, 0x66};
const Bytes kSbasPoll{0xB5, 0x62, 0x06, 0x16, 0x00, 0x00, 0x1C, 0x5A};
const Bytes kVelNedPoll{0xB5, 0x62, 0x06, 0x01, 0x02, 0x00, 0x01, 0x12, 0x1C, 0x45};
const Bytes kRateSet{0xB5, 0x62, 0x06, 0x08, 0x06, 0x00, 0xFA, 0x00, 0x01, 0x00, 0x00, 0x00, 0x0F, 0x94};
const Bytes kNmea0Off{0xB5, 0x62, 0x06, 0x01, 0x06, 0x00, 0xF0, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFD, 0x15};
const Bytes kPosLlhPort1{0xB5, 0x62, 0x06, 0x01, 0x06, 0x00, 0x01, 0x02, 0x00, 0x01, 0x00, 0x00, 0x11, 0x88};

struct TableEntry {
    std::uint8_t cls, id, rate;
};
constexpr TableEntry kTable[] = {
    {0x01, 0x02, 1}, {0x01, 0x04, 4}, {0x01, 0x03, 1}, {0x01, 0x06, 4},  {0x01, 0x12, 1},  {0x01, 0x21, 4},
    {0x01, 0x30, 4}, {0x01, 0x32, 20}, {0x0A, 0x01, 10}, {0x0A, 0x02, 10}, {0x0A, 0x08, 10},
};

bool isSet(const Bytes& f) { return f.size() > 8 && f[2] == 0x06 && !(f[3] == 0x01 && f[4] == 2); }

// One receiver (GPS2) and the simulated receiver on COM1's in-process line, the manual clock.
class UbxConfiguration : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_ = host::options();
        host::HostOptions o = saved_;
        o.com[0] = "virtual";
        host::setOptions(o);
        gGpsFactoryResetRequest = 0;
        // A Garmin status heard in an earlier test stands for a time of that test's clock, which
        // this test's starts before (a stamp from the future counts as fresh). The reader clears it
        // when it starts, but the configuration thread can look first.
        for (GpsReceiverStatus* s : {&gGps1Status, &gGps2Status}) {
            std::lock_guard lock(s->mutex);
            s->tick = 0;
        }
    }
    void TearDown() override
    {
        stop();
        gGpsFactoryResetRequest = 0;
        host::setOptions(saved_);
    }

    void start(sim::UbloxSimConfig config = {}, const sim::UbloxSimSettings* settings = nullptr,
               bool attachWriterNow = true)
    {
        sim_ = std::make_unique<sim::UbloxSim>(sim::endpointLink(host::serialFarEnd(L"COM1:")), config);
        if (settings) sim_->setSettings(*settings);
        sim_->receivedFrames().setListener([this](const Bytes&) {
            std::lock_guard lock(ticksMutex_);
            frameTicks_.push_back(host::tick());
        });
        port_ = std::make_unique<InternalSerialPort>(L"COM1:");
        receiver_ = std::make_unique<GpsReceiver>(1);
        ASSERT_TRUE(receiver_->attachReader(port_.get()));
        if (attachWriterNow) {
            ASSERT_TRUE(receiver_->attachWriter(port_.get()));
        }
    }

    // Everything stopped while a helper moves the clock on.
    void stop()
    {
        std::atomic<bool> done{false};
        std::thread driver([&] {
            while (!done.load()) {
                clock_.advance(10);
                realPause();
            }
        });
        if (receiver_) {
            receiver_->detachWriter();
            receiver_->detachReader();
        }
        receiver_.reset();
        sim_.reset();
        port_.reset();
        done = true;
        driver.join();
    }

    // Moves the manual clock on in steps until pred holds (false after limitMs of manual time or
    // 60 s of real time). Unless told otherwise the clock stands while the configuration thread
    // waits for an acknowledgement, so that a reply on its way never finds the wait expired.
    bool runUntil(const std::function<bool()>& pred, std::uint32_t limitMs, bool standDuringAckWait = true,
                  std::uint32_t stepMs = 10)
    {
        const host::Tick start = host::tick();
        const auto realStart = std::chrono::steady_clock::now();
        while (!pred()) {
            if (host::ageMs(host::tick(), start) > limitMs) return pred();
            if (std::chrono::steady_clock::now() - realStart > std::chrono::seconds(60)) return pred();
            if (!standDuringAckWait || receiver_->ackEvent().waiting() == 0) clock_.advance(stepMs);
            realPause();
        }
        return true;
    }

    void runFor(std::uint32_t ms, std::uint32_t stepMs = 10) { runUntil([] { return false; }, ms, true, stepMs); }

    // Waits (real time, clock standing) for what the simulator's answers alone bring about.
    static bool settlesWithoutTheClock(const std::function<bool()>& pred)
    {
        const auto realStart = std::chrono::steady_clock::now();
        while (!pred()) {
            if (std::chrono::steady_clock::now() - realStart > std::chrono::seconds(30)) return pred();
            realPause();
        }
        return true;
    }

    // Waits (real time, clock standing) until the simulator has received n frames.
    bool framesReach(std::size_t n)
    {
        return sim_->receivedFrames().waitUntil([n](const std::vector<Bytes>& f) { return f.size() >= n; }, 30000);
    }

    std::vector<host::Tick> frameTicks()
    {
        std::lock_guard lock(ticksMutex_);
        return frameTicks_;
    }

    bool configuredAsWanted(int portIndex) const
    {
        const sim::UbloxSimSettings s = sim_->settings();
        if (s.measurementPeriodMs != 250 || s.navigationRate != 1 || s.timeReference != 0) return false;
        if (s.navEngine[0] != 6 || s.navEngine[7] != 2 || (s.navEngine[17] & 1) == 0) return false;
        if (s.sbas[0] != 1 || (s.sbas[1] & 7) != 7 || s.sbas[2] < 1 || s.sbas[2] > 3) return false;
        for (int id = 0; id < 11; ++id)
            if (s.ratesOf(0xF0, static_cast<std::uint8_t>(id)) != std::array<std::uint8_t, 4>{}) return false;
        for (const TableEntry& e : kTable)
            if (s.ratesOf(e.cls, e.id)[static_cast<std::size_t>(portIndex)] != e.rate) return false;
        return true;
    }

    host::ManualClock clock_;
    host::HostOptions saved_;
    std::unique_ptr<sim::UbloxSim> sim_;
    std::unique_ptr<InternalSerialPort> port_;
    std::unique_ptr<GpsReceiver> receiver_;
    std::mutex ticksMutex_;
    std::vector<host::Tick> frameTicks_;
};

TEST_F(UbxConfiguration, FirstPassPollsThenSetsEverythingInOrder)
{
    start();
    // The whole first pass runs on the simulator's answers alone: 6 polls, 3 sets, 11 NMEA ids off,
    // 11 table rates.
    ASSERT_TRUE(framesReach(31));
    const std::vector<Bytes> f = sim_->receivedFrames().records();
    EXPECT_EQ(f[0], kMonVerPoll);
    EXPECT_EQ(f[1], kRatePoll);
    EXPECT_EQ(f[2], kPrtPoll);
    EXPECT_EQ(f[3], kNavEnginePoll);
    EXPECT_EQ(f[4], kSbasPoll);
    EXPECT_EQ(f[5], kVelNedPoll);

    // The navigation engine payload rebuilt from the kept 28 bytes, with the changes.
    const std::array<std::uint8_t, 40> reported = sim::UbloxSim::startSettings().navEngine;
    Bytes nav{0xB5, 0x62, 0x06, 0x1A, 40, 0};
    for (int i = 0; i < 40; ++i) {
        const bool kept = i == 0 || (i >= 4 && i <= 17) || (i >= 20 && i <= 28);
        nav.push_back(kept ? reported[static_cast<std::size_t>(i)] : 0);
    }
    nav[6 + 0] = 6;
    nav[6 + 7] = 2;
    nav[6 + 17] = static_cast<std::uint8_t>(nav[6 + 17] | 1);
    EXPECT_EQ(f[6], withChecksum(nav));

    // SBAS: enabled, usage bits 0-2, a maximum of 0 made 1, the scan mask as reported.
    const std::array<std::uint8_t, 8> sbas = sim::UbloxSim::startSettings().sbas;
    EXPECT_EQ(f[7], withChecksum({0xB5, 0x62, 0x06, 0x16, 8, 0, 1, static_cast<std::uint8_t>(sbas[1] | 7), 1, sbas[3],
                                  sbas[4], sbas[5], sbas[6], sbas[7]}));
    EXPECT_EQ(f[8], kRateSet);
    EXPECT_EQ(f[9], kNmea0Off);
    for (int id = 0; id < 11; ++id) EXPECT_EQ(f[9 + id], msgSet(0xF0, static_cast<std::uint8_t>(id), 0, 0)) << id;
    EXPECT_EQ(f[20], kPosLlhPort1);
    for (std::size_t i = 0; i < std::size(kTable); ++i)
        EXPECT_EQ(f[20 + i], msgSet(kTable[i].cls, kTable[i].id, 1, kTable[i].rate)) << i;

    ASSERT_TRUE(settlesWithoutTheClock([&] { return receiver_->configurationNeeded() == 0; }));
    EXPECT_TRUE(configuredAsWanted(1));

    // Then a CFG-RATE poll after the 1000 ms sleep, and every 5 s from then on. The clock runs on
    // while a loaded machine keeps the polling thread from running, so the upper bounds only tell
    // the periods apart from the next longer ones.
    ASSERT_TRUE(runUntil([&] { return frameTicks().size() >= 34; }, 20000));
    const std::vector<Bytes> later = sim_->receivedFrames().records();
    const std::vector<host::Tick> ticks = frameTicks();
    for (std::size_t i = 31; i < 34; ++i) EXPECT_EQ(later[i], kRatePoll) << i;
    EXPECT_GE(host::ageMs(ticks[31], ticks[30]), 1000u);
    EXPECT_LT(host::ageMs(ticks[31], ticks[30]), 2000u);
    EXPECT_GE(host::ageMs(ticks[32], ticks[31]), 5000u);
    EXPECT_LT(host::ageMs(ticks[32], ticks[31]), 6000u);
    EXPECT_GE(host::ageMs(ticks[33], ticks[32]), 5000u);
    EXPECT_LT(host::ageMs(ticks[33], ticks[32]), 6000u);
}

TEST_F(UbxConfiguration, FactoryResetReceiverIsSetUpAgainOnTheNextPass)
{
    start();
    ASSERT_TRUE(framesReach(31));
    ASSERT_TRUE(settlesWithoutTheClock([&] { return receiver_->configurationNeeded() == 0; }));
    ASSERT_TRUE(configuredAsWanted(1));
    sim_->factoryReset();
    EXPECT_FALSE(configuredAsWanted(1));
    EXPECT_TRUE(runUntil([&] { return configuredAsWanted(1) && receiver_->configurationNeeded() == 0; }, 20000));
}

struct PortCase {
    const char* name;
    std::uint8_t portNumber;
    int index;
};

class UbxConfigurationPorts : public UbxConfiguration, public ::testing::WithParamInterface<PortCase> {};

TEST_P(UbxConfigurationPorts, TableRatesGoToThePortIndex)
{
    sim::UbloxSimConfig config;
    config.portNumber = GetParam().portNumber;
    start(config);
    ASSERT_TRUE(framesReach(31));
    const std::vector<Bytes> f = sim_->receivedFrames().records();
    for (std::size_t i = 0; i < std::size(kTable); ++i)
        EXPECT_EQ(f[20 + i], msgSet(kTable[i].cls, kTable[i].id, GetParam().index, kTable[i].rate)) << i;
    ASSERT_TRUE(settlesWithoutTheClock([&] { return receiver_->configurationNeeded() == 0; }));
    EXPECT_TRUE(configuredAsWanted(GetParam().index));
}

INSTANTIATE_TEST_SUITE_P(Ports, UbxConfigurationPorts,
                         ::testing::Values(PortCase{"I2c", 0, 0}, PortCase{"Uart1", 1, 1}, PortCase{"Uart2", 2, 2},
                                           PortCase{"Usb", 3, 3}, PortCase{"Spi", 4, 3}, PortCase{"Above", 9, 3}),
                         [](const ::testing::TestParamInfo<PortCase>& info) { return std::string(info.param.name); });

struct SbasCase {
    const char* name;
    std::uint8_t reportedMaximum;
    std::uint8_t sentMaximum;
};

class UbxConfigurationSbas : public UbxConfiguration, public ::testing::WithParamInterface<SbasCase> {};

TEST_P(UbxConfigurationSbas, MaximumChannelsKeptWithinOneToThree)
{
    sim::UbloxSimSettings settings = sim::UbloxSim::startSettings();
    settings.sbas = {1, 3, GetParam().reportedMaximum, 0, 0x00, 0xA8, 0x04, 0x00};
    if (GetParam().reportedMaximum >= 1 && GetParam().reportedMaximum <= 3) settings.sbas[0] = 0;  // still needed
    start({}, &settings);
    ASSERT_TRUE(framesReach(31));
    const Bytes sent = sim_->receivedFrames().records()[7];
    ASSERT_EQ(sent.size(), 16u);
    EXPECT_EQ(sent[3], 0x16);
    EXPECT_EQ(sent[6], 1);
    EXPECT_EQ(sent[7], 7);
    EXPECT_EQ(sent[8], GetParam().sentMaximum);
    EXPECT_EQ(sent[11], 0xA8);
}

INSTANTIATE_TEST_SUITE_P(Maximum, UbxConfigurationSbas,
                         ::testing::Values(SbasCase{"Zero", 0, 1}, SbasCase{"Two", 2, 2}, SbasCase{"Three", 3, 3},
                                           SbasCase{"Five", 5, 3}, SbasCase{"All", 255, 3}),
                         [](const ::testing::TestParamInfo<SbasCase>& info) { return std::string(info.param.name); });

TEST_F(UbxConfiguration, GarminStatusSentencesKeepUbxAwayFor125Seconds)
{
    start({}, nullptr, false);
    sim_->setPgrmt(true);
    ASSERT_TRUE(runUntil([&] {
        std::lock_guard lock(receiver_->status.mutex);
        return receiver_->status.tick != 0;
    }, 5000));
    ASSERT_TRUE(receiver_->attachWriter(port_.get()));
    runFor(10000, 50);
    sim_->setPgrmt(false);
    host::Tick lastPgrmt = 0;
    runFor(3000, 50);
    {
        std::lock_guard lock(receiver_->status.mutex);
        lastPgrmt = receiver_->status.tick;
    }
    EXPECT_EQ(sim_->receivedFrames().size(), 0u);
    // The tick is taken by the log's listener, just after the frame is counted.
    ASSERT_TRUE(runUntil([&] { return !frameTicks().empty(); }, 200000, true, 50));
    const host::Tick first = frameTicks().front();
    EXPECT_GE(host::ageMs(first, lastPgrmt), 125000u);
    EXPECT_LT(host::ageMs(first, lastPgrmt), 125000u + 62000u);
    EXPECT_TRUE(runUntil([&] { return configuredAsWanted(1); }, 20000));
}

TEST_F(UbxConfiguration, ConfigurationResetOnSaveGoesOutOnceFromTheMatchingReceiver)
{
    gGpsFactoryResetRequest = 1;  // GPS1's: this receiver is GPS2
    start();
    ASSERT_TRUE(framesReach(31));
    EXPECT_TRUE(runUntil([&] { return sim_->receivedFrames().size() >= 33; }, 20000));
    EXPECT_EQ(gGpsFactoryResetRequest.load(), 1);
    EXPECT_TRUE(sim_->receivedSentences().records().empty());

    gGpsFactoryResetRequest = 2;
    EXPECT_TRUE(runUntil([&] { return gGpsFactoryResetRequest.load() == 0; }, 20000));
    EXPECT_TRUE(runUntil([&] { return sim_->resets() == 1 && configuredAsWanted(1); }, 30000));
    runFor(15000);
    const std::vector<std::string> sentences = sim_->receivedSentences().records();
    ASSERT_EQ(sentences.size(), 1u);
    EXPECT_EQ(sentences[0], "$PGRMO,,4\r\n");
    EXPECT_EQ(sim_->resets(), 1u);
}

struct AckFaultCase {
    const char* name;
    void (sim::UbloxSim::*set)(bool);
    bool setsReached;  // the thread gets as far as sending settings
};

class UbxConfigurationAckFaults : public UbxConfiguration, public ::testing::WithParamInterface<AckFaultCase> {};

TEST_P(UbxConfigurationAckFaults, NeverClearANeededBit)
{
    sim::UbloxSimConfig config;
    start(config, nullptr, false);
    (sim_.get()->*GetParam().set)(true);
    ASSERT_TRUE(receiver_->attachWriter(port_.get()));
    // Long enough for many passes; the clock runs on through acknowledgement waits.
    EXPECT_FALSE(runUntil([&] { return configuredAsWanted(1); }, 40000, false));
    EXPECT_NE(receiver_->configurationNeeded() & kUbxNeedRate, 0u);
    const sim::UbloxSimSettings start = sim::UbloxSim::startSettings();
    const sim::UbloxSimSettings now = sim_->settings();
    EXPECT_EQ(now.measurementPeriodMs, start.measurementPeriodMs);
    EXPECT_EQ(now.navEngine, start.navEngine);
    EXPECT_EQ(now.sbas, start.sbas);
    if (GetParam().setsReached) {
        EXPECT_EQ(receiver_->configurationNeeded() &
                      (kUbxNeedRate | kUbxNeedNavEngine | kUbxNeedSbas | kUbxNeedMessageRates),
                  kUbxNeedRate | kUbxNeedNavEngine | kUbxNeedSbas | kUbxNeedMessageRates);
        // Each change tried 3 times a pass.
        const std::vector<Bytes> f = sim_->receivedFrames().records();
        ASSERT_GE(f.size(), 9u);
        EXPECT_EQ(f[6][3], 0x1A);
        EXPECT_EQ(f[7], f[6]);
        EXPECT_EQ(f[8], f[6]);
    } else {
        for (const Bytes& f : sim_->receivedFrames().records()) EXPECT_FALSE(isSet(f));
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, UbxConfigurationAckFaults,
                         ::testing::Values(AckFaultCase{"Nak", &sim::UbloxSim::setNakSets, true},
                                           AckFaultCase{"LateAck", &sim::UbloxSim::setLateAcks, false},
                                           AckFaultCase{"AckForAnotherMessage", &sim::UbloxSim::setWrongAcks, false}),
                         [](const ::testing::TestParamInfo<AckFaultCase>& info) { return std::string(info.param.name); });

// detachWriter with the clock moving on at about the real rate (10 ms steps, 10 ms apart): the
// manual time it took. At the real rate a thread scheduled late adds only its real delay.
std::uint32_t timedDetach(GpsReceiver& receiver, host::ManualClock& clock)
{
    std::atomic<bool> done{false};
    const host::Tick start = host::tick();
    std::thread detach([&] {
        receiver.detachWriter();
        done = true;
    });
    while (!done.load()) {
        clock.advance(10);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    detach.join();
    return host::ageMs(host::tick(), start);
}

TEST_F(UbxConfiguration, DetachWriterEndsTheThreadWithinASecond)
{
    start();
    ASSERT_TRUE(framesReach(31));
    ASSERT_TRUE(runUntil([&] { return sim_->receivedFrames().size() >= 32; }, 5000));  // in the 5 s sleeps
    EXPECT_LE(timedDetach(*receiver_, clock_), 2000u) << "within about a second";
    EXPECT_FALSE(receiver_->hasWritePort());
    EXPECT_FALSE(receiver_->isWriterRunning());

    // And while it waits for an acknowledgement that never comes.
    sim_->setSilent(true);
    ASSERT_TRUE(receiver_->attachWriter(port_.get()));
    ASSERT_TRUE(runUntil([&] { return receiver_->ackEvent().waiting() > 0; }, 5000, true, 0));
    EXPECT_LE(timedDetach(*receiver_, clock_), 2000u) << "within about a second";
}

}  // namespace
