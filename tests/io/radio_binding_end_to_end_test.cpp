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
#include "sim/flight_source.h"
#include "sim/sim_link.h"

#include "host/options.h"
#include "host/serial.h"
#include "host/time.h"

#include "support/com1_device_binding.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <string>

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

// An aircraft that stays at one place, north-east of the Seattle VOR (116.80).
class StandingAircraft final : public sim::FlightSource {
public:
    sim::FlightState advanceTo(double) override
    {
        sim::FlightState s;
        s.latitudeDeg = 47.60, s.longitudeDeg = -122.10;
        return s;
    }
};

class StationRadio final : public host::SimulatedDevice {
public:
    explicit StationRadio(std::shared_ptr<host::SerialEndpoint> farEnd)
        : sim_(sim::endpointLink(std::move(farEnd)),
               sim::RadioSimConfig{.scripted = false, .periodMs = 50, .stationRadials = true,
                                   .flight = std::make_shared<StandingAircraft>()})
    {
        radio = &sim_;
    }
    ~StationRadio() override { radio = nullptr; }

private:
    sim::RadioSim sim_;
};

// True course (degrees) from point 1 to point 2 on the sphere, worked out here on its own.
double courseDeg(double lat1, double lon1, double lat2, double lon2)
{
    constexpr double d = 3.14159265358979323846 / 180.0;
    const double y = std::sin((lon2 - lon1) * d) * std::cos(lat2 * d);
    const double x = std::cos(lat1 * d) * std::sin(lat2 * d) - std::sin(lat1 * d) * std::cos(lat2 * d) * std::cos((lon2 - lon1) * d);
    return std::fmod(std::atan2(y, x) / d + 360.0, 360.0);
}

double angleBetween(double a, double b) { return std::fabs(std::remainder(a - b, 360.0)); }

// The radio reads its radials from the stations it is tuned to, at the aircraft's position, in
// degrees magnetic by the station's own variation (Seattle: 19.0 E); the bearing to the station
// the display draws from them is the true course from the aircraft to the station. A localizer
// frequency gives no radial, and a swap moves the radial with the station.
TEST(RadioBinding, Sl30RadialsAreThoseOfTheTunedStationsAtTheAircraftsPlace)
{
    test::Com1DeviceBinding binding("sl30-stations", [](std::shared_ptr<host::SerialEndpoint> farEnd) {
        return std::make_unique<StationRadio>(std::move(farEnd));
    }, 9600, 15, 16);
    test::StandInPorts ports;
    createRadioLinks();
    RadioLink* sl30 = gRadioLinks[0].load();
    bindSerialDrivers();
    ASSERT_TRUE(within([] { return radio.load() != nullptr; }));

    constexpr double seaLat = 47.43539810180664, seaLon = -122.30999755859375, seaVariation = 19.001;
    const double toStation = courseDeg(47.60, -122.10, seaLat, seaLon);
    const double fromStation = courseDeg(seaLat, seaLon, 47.60, -122.10);
    auto drawnTrueBearing = [&](int radialTenths) {
        // As the HSI turns a radial into the bearing to the station, with the station's variation.
        return std::fmod((radialTenths + 1800) % 3600 * 0.1 + seaVariation + 360.0, 360.0);
    };
    int active = 0, standby = 0;
    bool activeValid = true, standbyValid = false;
    auto radials = [&] { sl30->getVorRadials(active, activeValid, standby, standbyValid); };
    // Active 109.30 (a localizer), standby 116.80.
    EXPECT_TRUE(within([&] { return radials(), standbyValid && !activeValid; }));
    EXPECT_NEAR(standby * 0.1, fromStation - seaVariation, 0.06);
    EXPECT_LT(angleBetween(drawnTrueBearing(standby), toStation), 0.3) << "toward SEA: " << toStation;

    sl30->setNavActive(116800, 'N');
    sl30->setNavStandby(109300, 'N');
    EXPECT_TRUE(within([&] { return radials(), activeValid && !standbyValid; }));
    EXPECT_LT(angleBetween(drawnTrueBearing(active), toStation), 0.3);
    char ident[8] = {};
    EXPECT_TRUE(within([&] { return sl30->getDecodedNavId(ident) && std::string(ident) == "SEA"; }));

    detachAllActiveCodes();
    destroyRadioLinks();
}

}  // namespace
