// test-label: threads
// An SL30 on "Serial Port 1" bound by the port router (input code 15, output code 16) through the
// driver table, the simulated radio at the far end of the in-process line: the NAV indications
// follow the radio, the frame's OBS synchronisation takes the radio's OBS into the NAV1 course
// slot, and a COM request reaches the radio as "V42" with a good checksum.
#include "app/frame_flight_logic.h"
#include "io/internal_serial_port.h"
#include "io/nav_radios.h"
#include "io/radio_link.h"
#include "io/serial_device_drivers.h"
#include "io/serial_ports.h"
#include "pfd/approach_inputs.h"
#include "settings/autopilot_state.h"
#include "settings/nav_source_settings.h"
#include "settings/port_settings.h"
#include "sim/radio_sim.h"
#include "sim/sim_link.h"

#include "host/options.h"
#include "host/serial.h"
#include "host/time.h"

#include "support/com1_device_binding.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>

namespace {

std::atomic<sim::RadioSim*> radio{nullptr};

class ReachableRadio final : public host::SimulatedDevice {
public:
    explicit ReachableRadio(std::shared_ptr<host::SerialEndpoint> farEnd)
        : sim_(sim::endpointLink(std::move(farEnd)), sim::RadioSimConfig{.scripted = false, .periodMs = 50})
    {
        radio = &sim_;
    }
    ~ReachableRadio() override { radio = nullptr; }

private:
    sim::RadioSim sim_;
};

using test::within;

TEST(RadioBinding, Sl30FollowsTheSimulatedRadioBothWays)
{
    test::Com1DeviceBinding binding("sl30-e2e", [](std::shared_ptr<host::SerialEndpoint> farEnd) {
        return std::make_unique<ReachableRadio>(std::move(farEnd));
    }, 9600, 15, 16);
    test::StandInPorts ports;
    InternalSerialPort& com1 = ports.com1;
    createRadioLinks();
    RadioLink* sl30 = gRadioLinks[0].load();

    bindSerialDrivers();
    ASSERT_TRUE(sl30->hasReader());
    ASSERT_TRUE(sl30->hasWriter());
    EXPECT_EQ(com1.dataTimeoutMs.load(), 5000u);
    ASSERT_TRUE(within([] { return radio.load() != nullptr; }));

    // NAV indications follow the radio.
    sim::RadioSimState state = radio.load()->state();
    state.cdi = 25;
    state.obs = 123;
    radio.load()->setState(state);
    int cdi = 0;
    EXPECT_TRUE(within([&] { return getNavRadio1Cdi(cdi) && cdi == 25; }));
    state.cdi = -40;
    radio.load()->setState(state);
    EXPECT_TRUE(within([&] { return getNavRadio1Cdi(cdi) && cdi == -40; }));
    int kHz = 0;
    EXPECT_TRUE(within([&] { return getActiveNavFrequency(1, kHz) && kHz == state.navActive; }));
    EXPECT_TRUE(within([&] { return sl30->isReady(); }));  // the radio's ready message comes on its own time

    // The frame's OBS synchronisation fills the NAV1 course slot.
    gSl30ObsSource = 1;
    gLastCourseKnobTick = 0;
    gNavSourceCourses[kCourseSlotNav1] = 0.0f;
    EXPECT_TRUE(within([] {
        updateApproachAndNavigation();
        return std::fabs(gNavSourceCourses[kCourseSlotNav1].load() - 123 * 0.017453292f) < 1e-6f;
    }));

    // A COM request arrives as "V42" with a good checksum.
    sl30->setComActive(121500, 'N');
    EXPECT_TRUE(radio.load()->waitUntil(
        [](const std::vector<sim::RadioSimSentence>& got) {
            for (const auto& s : got)
                if (s.letter == 'V' && s.number == 42) return s.checksumOk && s.payload == "IDN";
            return false;
        },
        10000));
    EXPECT_TRUE(within([] { return radio.load()->state().comActive == 121500; }));

    // A wrong checksum from the radio is counted.
    radio.load()->breakNextChecksum();
    EXPECT_TRUE(within([&] { return sl30->badChecksums() >= 1; }));

    detachAllActiveCodes();
    EXPECT_FALSE(sl30->hasReader());
    EXPECT_FALSE(sl30->hasWriter());
    destroyRadioLinks();
    gNavSourceCourses[kCourseSlotNav1] = 0.0f;
    gSelectedCourse = 0.0f;
}

}  // namespace
