// test-label: threads
// The power unit bound by the port router through the driver table, the simulated unit at the far
// end of the in-process line of "Serial Port 1": VP-200 text blocks reach the accessors (a wrong
// CS is counted), a VP-X unit answers the configuration download and its status and positions
// reach the accessors, the unit decodes the air-data frames and the switch command it receives.
#include "io/internal_serial_port.h"
#include "io/serial_device_drivers.h"
#include "io/serial_ports.h"
#include "io/vpower.h"
#include "sensors/air_data_values.h"
#include "settings/port_settings.h"
#include "sim/sim_link.h"
#include "sim/vpower_sim.h"

#include "host/options.h"
#include "host/serial.h"
#include "host/time.h"

#include "support/com1_device_binding.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace {

std::atomic<sim::VPowerSim*> unitSim{nullptr};
sim::VPowerSimConfig simConfig;

class ReachableUnit final : public host::SimulatedDevice {
public:
    explicit ReachableUnit(std::shared_ptr<host::SerialEndpoint> farEnd)
        : sim_(sim::endpointLink(std::move(farEnd)), simConfig)
    {
        unitSim = &sim_;
    }
    ~ReachableUnit() override { unitSim = nullptr; }

private:
    sim::VPowerSim sim_;
};

using test::within;

// Port 1 runs the simulated unit with the codes given; the other ports are silent.
class VPowerEndToEnd : public ::testing::Test {
protected:
    void bind(int inputCode, int outputCode, sim::VPowerSimConfig config)
    {
        simConfig = config;
        binding = std::make_unique<test::Com1DeviceBinding>(
            "vpower-e2e",
            [](std::shared_ptr<host::SerialEndpoint> farEnd) { return std::make_unique<ReachableUnit>(std::move(farEnd)); },
            57600, inputCode, outputCode);
        ports = std::make_unique<test::StandInPorts>();
        com1 = &ports->com1;
        gVPower = new VPower;
        bindSerialDrivers();
    }
    void TearDown() override
    {
        detachAllActiveCodes();
        delete gVPower;
        gVPower = nullptr;
        com1 = nullptr;
        ports.reset();
        binding.reset();
    }

    std::unique_ptr<test::Com1DeviceBinding> binding;
    std::unique_ptr<test::StandInPorts> ports;
    InternalSerialPort* com1 = nullptr;
};

TEST_F(VPowerEndToEnd, Vp200TextBlocksReachTheAccessors)
{
    bind(39, 0, {.protocol = sim::VPowerSimProtocol::vp200, .periodMs = 100});
    VPower* unit = gVPower;
    ASSERT_TRUE(unit->hasReaderPort());
    EXPECT_FALSE(unit->hasWriterPort());
    EXPECT_EQ(unit->variant(), 0);
    EXPECT_EQ(com1->dataTimeoutMs.load(), 5000u);
    ASSERT_TRUE(within([] { return unitSim.load() != nullptr; }));

    sim::Vp200SimValues values;
    values.voltA = 142;
    values.ampA = 37;
    values.voltAux = 121;
    values.flap = {0, 100, 33, 66, 47};
    unitSim.load()->setVp200Values(values);
    std::int32_t volts = 0, amps = 0;
    EXPECT_TRUE(within([&] {
        if (!unit->hasVoltAmpA()) return false;
        unit->getVoltAmpA(volts, amps);
        return volts == 142 && amps == 37;
    }));
    EXPECT_TRUE(unit->hasStatus());
    EXPECT_EQ(unit->getVoltAux(), 121);
    std::uint8_t flap[5] = {};
    ASSERT_TRUE(unit->hasFlapPosition());
    unit->getFlapPosition(flap);
    EXPECT_EQ(flap[4], 47);

    const std::uint32_t bad = gVp200BadChecksums.load();
    unitSim.load()->breakNextChecksum();
    EXPECT_TRUE(within([&] { return gVp200BadChecksums.load() == bad + 1; }));
}

TEST_F(VPowerEndToEnd, VpxUnitAnswersTheDownloadAndItsDataReachTheAccessors)
{
    bind(42, 42, {.protocol = sim::VPowerSimProtocol::vpx, .periodMs = 100});
    VPower* unit = gVPower;
    ASSERT_TRUE(unit->hasReaderPort());
    ASSERT_TRUE(unit->hasWriterPort());
    EXPECT_EQ(unit->variant(), 1);
    ASSERT_TRUE(within([] { return unitSim.load() != nullptr; }));
    sim::VPowerSim& simUnit = *unitSim.load();
    std::array<std::uint8_t, 18> positions{};
    positions[0] = 200;  // flap data present
    positions[2] = 61;
    positions[8] = 5;
    simUnit.setPositions(positions);

    // Every request of the download is answered.
    EXPECT_TRUE(within([&] {
        for (int r = 0; r < VPower::kRequestSteps; ++r)
            if (unit->answerStamp(r) == 0) return false;
        return true;
    }));
    const VpxUnitConfiguration config = unit->unitConfiguration();
    EXPECT_EQ(config.identity[0], 3);
    EXPECT_EQ(config.identity[2], 7);
    EXPECT_EQ(config.generalMode, 32);
    EXPECT_EQ(config.extra[3], 4);

    // Status and positions.
    EXPECT_TRUE(within([&] { return unit->unitStatus().receiveTick != 0 && unit->hasFlapPosition(); }));
    std::uint8_t flap[5] = {};
    unit->getFlapPosition(flap);
    EXPECT_EQ(flap[0], 5);
    EXPECT_EQ(flap[4], 61);

    // The unit decodes the air-data frames the writer sends.
    gBaroAltitude = 4321;
    EXPECT_TRUE(within([&] {
        for (const sim::VpxSimAirData& a : simUnit.airData().records())
            if (a.altitude == 4321) return true;
        return false;
    }));

    // A switch request reaches the unit, whose status then reports it.
    unit->requestSwitchState(true);
    EXPECT_TRUE(within([&] {
        for (const sim::VpxSimCommand& c : simUnit.commands().records())
            if (c.cls == 0x13 && c.id == 0x03 && c.payload == std::vector<std::uint8_t>{1}) return true;
        return false;
    }));
    EXPECT_TRUE(within([&] { return (unit->unitStatus().bytes[0] & 0x40) != 0; }));
    EXPECT_EQ(unit->requestedSwitchState(), 1);
    gBaroAltitude = 0;
}

}  // namespace
