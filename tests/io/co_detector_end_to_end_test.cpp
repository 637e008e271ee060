// test-label: threads
// The carbon-monoxide detector on "Serial Port 1" bound by the port router (input and output code
// 35) through the driver table, the simulated detector at the far end of the in-process line:
// its readings reach the link's fields (also when every sentence comes in two writes), a unit
// record for unit 2 is stored, and a reset request reaches the detector as one "$PCOG452RS"
// command, which clears its alarm.
#include "io/co_guardian_link.h"
#include "io/internal_serial_port.h"
#include "io/serial_ports.h"
#include "settings/port_settings.h"
#include "sim/co_detector_sim.h"
#include "sim/sim_link.h"

#include "host/options.h"
#include "host/serial.h"
#include "host/time.h"

#include "support/com1_device_binding.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace {

std::atomic<sim::CoDetectorSim*> detector{nullptr};

class ReachableDetector final : public host::SimulatedDevice {
public:
    explicit ReachableDetector(std::shared_ptr<host::SerialEndpoint> farEnd)
        : sim_(sim::endpointLink(std::move(farEnd)), sim::CoDetectorSimConfig{.periodMs = 50})
    {
        detector = &sim_;
    }
    ~ReachableDetector() override { detector = nullptr; }

private:
    sim::CoDetectorSim sim_;
};

using test::within;

TEST(CoDetectorBinding, ReadingsArriveAndResetReachesTheDetector)
{
    test::Com1DeviceBinding binding("codetector-e2e", [](std::shared_ptr<host::SerialEndpoint> farEnd) {
        return std::make_unique<ReachableDetector>(std::move(farEnd));
    }, 9600, 35, 35);
    test::StandInPorts ports;
    InternalSerialPort& com1 = ports.com1;
    gCoGuardianLink = new CoGuardianLink;
    CoGuardianLink* link = gCoGuardianLink;

    bindSerialDrivers();
    ASSERT_TRUE(link->hasReader());
    ASSERT_TRUE(link->hasWriter());
    EXPECT_EQ(com1.dataTimeoutMs.load(), 5000u);
    ASSERT_TRUE(within([] { return detector.load() != nullptr; }));

    // Readings reach the fields.
    sim::CoDetectorState state = detector.load()->state();
    state.coAlarm = true;
    state.ppm = 72;
    state.cabinAltitudeFt = -120;
    state.temperatureC[0] = -7;
    state.model = 452;
    state.serialNumber = 4711;
    state.versionMajor = 2;
    state.versionMinor = 5;
    state.units[1].present = true;
    state.units[1].heartRate = 64;
    state.units[1].pid = 321;
    detector.load()->setState(state);
    EXPECT_TRUE(within([&] { return link->coPpm.load() == 72 && link->lgPid[1].load() == 321; }));
    EXPECT_EQ(link->coAlarm.load(), 1u);
    EXPECT_TRUE(within([&] { return link->cabinAltitudeFt.load() == -120 && link->temperatureC[0].load() == -7; }));
    EXPECT_TRUE(within([&] { return link->serialNumber.load() == 4711 && link->versionMinor.load() == 5; }));
    EXPECT_EQ(link->versionMajor.load(), 2);
    EXPECT_EQ(link->lgHeartRate[1].load(), 64u);
    EXPECT_TRUE(link->coFresh(host::tick()));
    EXPECT_FALSE(com1.dataLost(host::tick()));

    // Every sentence in two writes.
    detector.load()->setSplitWrites(true);
    state.ppm = 9;
    detector.load()->setState(state);
    EXPECT_TRUE(within([&] { return link->coPpm.load() == 9; }));

    // A reset request: one command, and the detector clears its alarm.
    link->requestReset();
    EXPECT_TRUE(detector.load()->commands().waitUntil(
        [](const std::vector<sim::CoDetectorCommand>& got) { return !got.empty(); }, 20000));
    const std::vector<sim::CoDetectorCommand> commands = detector.load()->commands().records();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_TRUE(commands[0].reset);
    EXPECT_EQ(commands[0].raw, "$PCOG452RS\r\n");
    EXPECT_TRUE(within([&] { return link->coAlarm.load() == 0; }));

    detachAllActiveCodes();
    EXPECT_FALSE(link->hasReader());
    EXPECT_FALSE(link->hasWriter());
    delete gCoGuardianLink;
    gCoGuardianLink = nullptr;
}

}  // namespace
