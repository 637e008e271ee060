// test-label: threads
// The autopilot GPS output end to end: the simulated GPS (a "GN" multi-constellation receiver with
// an active waypoint) on input code 3 and the autopilot output on output code 5, both bound
// through the port router's driver table to in-process lines, with the simulated autopilot at the
// far end checking every byte. The frame's validity flags are set by the test as the frame would
// set them. Time is the real clock: every bound is an upper bound on what a correct writer can
// send in the time that passed, and every wait is generous, so a slow machine only waits longer.

#include "io/autopilot_gps_writer.h"
#include "io/internal_serial_port.h"
#include "io/serial_device_drivers.h"
#include "sim/autopilot_sim.h"
#include "sim/flight_path.h"
#include "sim/gps_sim.h"

#include "io/autopilot_output_support.h"

#include "host/options.h"
#include "host/serial.h"
#include "host/time.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace autopilot_test;

bool waitFor(const std::function<bool()>& condition, std::uint32_t limitMs = 60000)
{
    for (std::uint32_t t = 0; t < limitMs; t += 20) {
        if (condition()) return true;
        host::sleep(20);
    }
    return condition();
}

// The GPS, the output and the autopilot on their lines, bound as the router binds them.
class AutopilotLine {
public:
    explicit AutopilotLine(sim::GpsSimConfig gpsConfig)
    {
        saved_ = host::options();
        host::HostOptions o = saved_;
        o.com[0] = "virtual";
        o.com[2] = "virtual";
        host::setOptions(o);
        resetInputs();
        gPositionSource = 0;
        initGps();
        createAutopilotGpsWriter();
        gps = std::make_unique<sim::GpsSim>(sim::endpointLink(host::serialFarEnd(L"COM1:")), gpsConfig);
        // The active leg runs from a point behind the start to one ahead of it.
        const sim::FlightState start = sim::FlightPath().state();
        gps->setRoute({{"ONE", start.latitudeDeg - 0.2, start.longitudeDeg},
                       {"TWO", start.latitudeDeg + 0.3, start.longitudeDeg + 0.1}},
                      1);
        autopilot = std::make_unique<sim::AutopilotSim>(sim::endpointLink(host::serialFarEnd(L"COM3:")));
        gpsPort_ = std::make_unique<InternalSerialPort>(L"COM1:");
        outputPort_ = std::make_unique<InternalSerialPort>(L"COM3:");
        drivers_.attachOutput(5, outputPort_.get());
        drivers_.attachInput(3, gpsPort_.get());
        attached = host::tick();
    }

    ~AutopilotLine()
    {
        drivers_.detachInput(3);
        drivers_.detachOutput(5);
        autopilot.reset();
        gps.reset();
        destroyAutopilotGpsWriter();
        shutdownGps();
        resetInputs();
        host::setOptions(saved_);
    }

    // The frame's flags while the GPS gives a position, a fix and its destination.
    void gpsNavigating()
    {
        gPositionValid = 1;
        gPositionStale = 0;
        gGpsFixValid = 1;
        gDestinationValid = 1;
    }

    std::unique_ptr<sim::GpsSim> gps;
    std::unique_ptr<sim::AutopilotSim> autopilot;
    host::Tick attached = 0;

private:
    host::HostOptions saved_;
    SerialDeviceDrivers& drivers_ = serialDeviceDrivers();
    std::unique_ptr<InternalSerialPort> gpsPort_;
    std::unique_ptr<InternalSerialPort> outputPort_;
};

// The good sentences' names from the first GPRMC on.
std::vector<std::string> namesFromFirstRmc(const std::vector<sim::AutopilotSentence>& all)
{
    std::vector<std::string> names;
    for (const sim::AutopilotSentence& s : all) {
        if (!s.good || (names.empty() && s.name != "RMC")) continue;
        names.push_back(s.name);
    }
    return names;
}

// No more GPRMB or GPGGA than cycles (a GPRMC starts one), give or take the cycle in progress.
// A GPS second whose GPRMC came too soon after the last cycle (the 900 ms rule, with a loaded
// machine's jitter) may put its GPRMB and GPGGA into the cycle before, so the count is checked
// over the whole run rather than per cycle.
void expectOneOfEachPerCycle(const std::vector<std::string>& names)
{
    const auto count = [&](const char* n) { return std::count(names.begin(), names.end(), std::string(n)); };
    EXPECT_LE(count("RMB"), count("RMC") + 1);
    EXPECT_LE(count("GGA"), count("RMC") + 1);
}

TEST(AutopilotGpsEndToEnd, RelayedGnSentencesReachTheAutopilotAsGp)
{
    sim::GpsSimConfig config;
    config.fixTalker = "GN";
    AutopilotLine line(config);
    ASSERT_TRUE(waitFor([] {
        std::lock_guard lock(gGpsDestinationMutex);
        return gGpsDestination.valid;
    }));
    line.gpsNavigating();
    sim::AutopilotSim& ap = *line.autopilot;
    ASSERT_TRUE(waitFor([&] { return ap.count("RMC") >= 3 && ap.count("RMB") >= 2 && ap.count("GGA") >= 2; }))
        << ap.count("RMC") << " " << ap.count("RMB") << " " << ap.count("GGA") << ": " << ap.lastFault();

    EXPECT_EQ(ap.badSentences(), 0u) << "talker, checksum and fields: " << ap.lastFault();
    EXPECT_EQ(ap.strayBytes(), 0u);
    EXPECT_EQ(ap.goodBlocks() + ap.badBlocks(), 0u);
    const auto rmb = ap.lastRmb();
    ASSERT_TRUE(rmb);
    EXPECT_EQ(rmb->origin, "ONE");
    EXPECT_EQ(rmb->destination, "TWO");
    EXPECT_EQ(rmb->status, 'A');
    const auto rmc = ap.lastRmc();
    ASSERT_TRUE(rmc);
    EXPECT_EQ(rmc->status, 'A');
    const sim::FlightState s = line.gps->lastFlightState();
    EXPECT_NEAR(rmc->latitudeDeg, s.latitudeDeg, 0.05);
    EXPECT_NEAR(rmc->longitudeDeg, s.longitudeDeg, 0.05);
    expectOneOfEachPerCycle(namesFromFirstRmc(ap.sentences()));
}

TEST(AutopilotGpsEndToEnd, ComposedSentencesStartAtMostOneCyclePer900Ms)
{
    // Four fixes a second, each on a whole second of the GPS's clock, all handed to the writer;
    // with passthru off each is composed anew.
    sim::GpsSimConfig config;
    config.fixTalker = "GN";
    config.fixPeriodMs = 250;
    config.timeScale = 4.0;
    AutopilotLine line(config);
    gApgpsNmea0183Passthru = 0;
    ASSERT_TRUE(waitFor([] {
        std::lock_guard lock(gGpsDestinationMutex);
        return gGpsDestination.valid;
    }));
    line.gpsNavigating();
    sim::AutopilotSim& ap = *line.autopilot;
    ASSERT_TRUE(waitFor([&] { return ap.count("RMC") >= 4 && ap.count("RMB") >= 2 && ap.count("GGA") >= 2; }))
        << ap.count("RMC") << " " << ap.count("RMB") << " " << ap.count("GGA") << ": " << ap.lastFault();
    const host::Tick now = host::tick();
    const std::vector<sim::AutopilotSentence> all = ap.sentences();

    EXPECT_EQ(ap.badSentences(), 0u) << ap.lastFault();
    std::size_t cycles = 0;
    for (const sim::AutopilotSentence& s : all) cycles += s.name == "RMC" ? 1 : 0;
    // Every cycle began after the output was attached and before now, 900 ms or more apart.
    EXPECT_LE(cycles, host::ageMs(now, line.attached) / 900 + 1) << "in " << host::ageMs(now, line.attached) << " ms";
    EXPECT_GE(line.gps->fixesSent(), cycles) << "the GPS offered more GPRMC than went out";
    const auto rmb = ap.lastRmb();
    ASSERT_TRUE(rmb);
    EXPECT_EQ(rmb->origin, "ONE");
    EXPECT_EQ(rmb->destination, "TWO");
    expectOneOfEachPerCycle(namesFromFirstRmc(all));
}

TEST(AutopilotGpsEndToEnd, DeadReckoningSendsOneGprmcASecondWithTheOwnGprmb)
{
    sim::GpsSimConfig config;
    config.fixTalker = "GN";
    AutopilotLine line(config);
    ASSERT_TRUE(waitFor([] {
        std::lock_guard lock(gGpsDestinationMutex);
        return gGpsDestination.valid;
    }));
    line.gpsNavigating();
    sim::AutopilotSim& ap = *line.autopilot;
    ASSERT_TRUE(waitFor([&] { return ap.count("RMC") >= 1; })) << ap.lastFault();

    // The GPS goes quiet; the frame keeps the position from dead reckoning (valid and stale) and
    // lets the GPS destination go.
    line.gps->setSilent(true);
    gPositionStale = 1;
    gDestinationValid = 0;
    const host::Tick from = host::tick();
    const std::size_t mark = ap.sentences().size();
    const auto rmcSinceMark = [&] {
        const std::vector<sim::AutopilotSentence> all = ap.sentences();
        std::size_t n = 0;
        for (std::size_t i = mark; i < all.size(); ++i) n += all[i].name == "RMC" ? 1 : 0;
        return n;
    };
    ASSERT_TRUE(waitFor([&] { return rmcSinceMark() >= 4; })) << ap.lastFault();
    const host::Tick now = host::tick();
    const std::vector<sim::AutopilotSentence> all = ap.sentences();

    EXPECT_EQ(ap.badSentences(), 0u) << ap.lastFault();
    // One GPRMC a second, plus one the GPS may have had in flight at the change.
    EXPECT_LE(rmcSinceMark(), host::ageMs(now, from) / 1000 + 2) << "in " << host::ageMs(now, from) << " ms";
    // From the second GPRMC on, every GPRMC is the writer's own with status A, followed by the
    // system's own GPRMB (course guidance: the invented waypoint "001"); no GPGGA without a GPS.
    std::vector<std::string> after;
    int rmcs = 0;
    for (std::size_t i = mark; i < all.size(); ++i) {
        if (all[i].name == "RMC") ++rmcs;
        if (rmcs >= 2) after.push_back(all[i].text);
    }
    ASSERT_GE(after.size(), 4u);
    for (std::size_t i = 0; i + 1 < after.size(); i += 2) {
        EXPECT_EQ(after[i].rfind("$GPRMC,", 0), 0u) << after[i];
        EXPECT_EQ(fields(after[i]).at(2), "A") << after[i];
        EXPECT_EQ(after[i + 1].rfind("$GPRMB,", 0), 0u) << after[i + 1];
        EXPECT_EQ(fields(after[i + 1]).at(5), "001") << after[i + 1];
    }
}

}  // namespace
