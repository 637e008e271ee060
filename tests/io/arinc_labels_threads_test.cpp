// test-label: threads
// unity: alone (its helpers share names with other tests of the folder)
// End to end through the port router on an in-process line: "ARINC Module Connected" on "Serial
// Port 1" with the "sim:arinc" device (the simulated module, its scripted navigator and an AHRS
// behind its auxiliary port). The AHRS binds on port 11 and turns current; the module reads
// labels 320, 324 and 325 that follow the AHRS attitude; with "ARINC VOR/ILS Inputs" on NAV1 the
// navigator's localizer reaches gCdi.
#include "app/validity_flags.h"
#include "base/frame_flags.h"
#include "io/arinc.h"
#include "io/arinc_labels.h"
#include "io/serial_device_drivers.h"
#include "io/serial_ports.h"
#include "pfd/navigation_source.h"
#include "sensors/ahrs_data.h"
#include "sensors/ahrs_units.h"
#include "sensors/course_deviation.h"
#include "settings/ahrs_settings.h"
#include "settings/autopilot_state.h"
#include "settings/nav_source_settings.h"
#include "settings/port_settings.h"
#include "sim/ahrs_sim.h"
#include "sim/arinc_module_sim.h"
#include "sim/arinc_navigator_sim.h"
#include "sim/sim_link_pair.h"

#include "host/options.h"
#include "host/serial.h"
#include "host/time.h"

#include "support/com1_device_binding.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace {

constexpr double kRadToDeg = 180.0 / 3.14159265358979323846;

// Polls a condition on the real clock; the limit only guards against a hang.
bool eventually(const std::function<bool()>& condition, int limitMs = 30000)
{
    for (int waited = 0; waited < limitMs; waited += 10) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
}

double angleDifference(double a, double b)
{
    double d = std::fmod(a - b + 540.0, 360.0);
    if (d < 0.0) d += 360.0;
    return std::fabs(d - 180.0);
}

std::atomic<sim::ArincModuleSim*> moduleSim{nullptr};

// The module with the navigator on its receivers and an AHRS on its auxiliary port, as "sim:arinc"
// has them, with the module reachable for the test.
class ModuleWithNavigator final : public host::SimulatedDevice {
public:
    explicit ModuleWithNavigator(std::shared_ptr<host::SerialEndpoint> farEnd)
    {
        auto [moduleSide, ahrsSide] = sim::simLinkPair();
        sim::AhrsSimConfig ahrs;
        ahrs.packetsPerSecond = 20;
        ahrs.alignSeconds = 0.2;
        ahrs.startSeconds = 450;
        ahrs_ = std::make_unique<sim::AhrsSim>(std::move(ahrsSide), ahrs);
        module_ = std::make_unique<sim::ArincModuleSim>(sim::endpointLink(std::move(farEnd)),
                                                        sim::ArincModuleSimConfig{}, std::move(moduleSide));
        navigator_ = std::make_unique<sim::ArincNavigatorSim>(*module_, sim::ArincNavigatorConfig{});
        moduleSim = module_.get();
    }
    ~ModuleWithNavigator() override
    {
        moduleSim = nullptr;
        navigator_.reset();
        module_.reset();
        ahrs_.reset();
    }

private:
    std::unique_ptr<sim::AhrsSim> ahrs_;
    std::unique_ptr<sim::ArincModuleSim> module_;
    std::unique_ptr<sim::ArincNavigatorSim> navigator_;
};

// The module's reading of the last heading, pitch and roll words the display transmitted.
sim::DisplayArincReadings lastAttitude()
{
    sim::DisplayArincReadings r;
    sim::ArincModuleSim* module = moduleSim.load();
    if (!module) return r;
    const sim::ArincModuleSimLog log = module->log();
    bool heading = false, pitch = false, roll = false;
    for (auto it = log.transmittedWords.rbegin(); it != log.transmittedWords.rend() && !(heading && pitch && roll);
         ++it) {
        const unsigned label = sim::simArincLabel(*it);
        bool* seen = label == 0320 ? &heading : label == 0324 ? &pitch : label == 0325 ? &roll : nullptr;
        if (!seen || *seen) continue;
        *seen = true;
        sim::readDisplayArincWord(*it, r);
    }
    return r;
}

TEST(ArincLabelsEndToEnd, AttitudeGoesOutAndTheLocalizerComesIn)
{
    // "Serial Port 1": AHRS-1 with its commands.
    test::Com1DeviceBinding binding("arinc-labels-e2e", [](std::shared_ptr<host::SerialEndpoint> farEnd) {
        return std::make_unique<ModuleWithNavigator>(std::move(farEnd));
    }, 115200, 1, 6);
    const int savedModulePort = gArincModulePort;
    gArincModulePort = 1;  // "ARINC Module Connected" on "Serial Port 1"
    gArincVorIlsInputs = 1;
    gNavSource = kNavNav1;
    resetArincData();

    gAhrsSource = 0;
    gInterDisplayLinkId = 1;
    gAhrsData.publish(AhrsData{});
    createArinc();
    createSerialPorts();
    createAhrsUnits();
    ARINC* arinc = gArinc.load();
    ASSERT_EQ(gSerialPorts[11].load(), arinc);
    bindSerialDrivers();
    EXPECT_EQ(gActiveInputCode[0].load(), 20u);
    EXPECT_EQ(gActiveInputCode[11].load(), 1u);

    // The AHRS behind the module's auxiliary port turns current.
    EXPECT_TRUE(eventually([] {
        const host::Tick now = host::tick();
        updateFreshnessFlags(now);
        updateValidityFlags(now);
        return gAhrsCurrent.load() != 0;
    }));

    // The navigator's labels arrive: the GPS navigator names its receiver, the ILS is tuned.
    EXPECT_TRUE(eventually([] { return gArincGpsChannel.load() == 0 && gArincData.navFrequencyKhz.load() == 110300; }));

    // The localizer reaches gCdi as NAV1's localizer, deviation as decoded.
    EXPECT_TRUE(eventually([] {
        updateNavigationAndSteering();
        return gCdi.found.load() && gCdi.isLocalizer.load() && gCdi.source.load() == kNavNav1 &&
               gCdi.lateralValid.load() && gCdi.frequency.load() == 110300;
    }));
    EXPECT_TRUE(eventually([] {
        updateNavigationAndSteering();
        return gCdi.lateralDeviation.load() == gArincData.locDeviation.load();
    }));

    // Pitch and roll (and heading, once the AHRS reports a magnetic heading) go out with SSM 11
    // and follow the AHRS attitude.
    ASSERT_TRUE(eventually([] { return moduleSim.load() != nullptr; }));
    sim::DisplayArincReadings r;
    AhrsData ahrs;
    EXPECT_TRUE(eventually([&] {
        ahrs = gAhrsData.snapshot();
        r = lastAttitude();
        // Once the AHRS reports a magnetic heading, wait for the heading word too: the words
        // looked at may have gone out before it.
        const bool headingDone = (ahrs.headingStatus & 1) == 0 ||
                                 (r.heading && angleDifference(r.headingDeg, ahrs.headingRaw * kRadToDeg) < 3.0);
        return r.roll && r.pitch && angleDifference(r.rollDeg, ahrs.rollRaw * kRadToDeg) < 3.0 &&
               std::fabs(r.pitchDeg - ahrs.pitchRaw * kRadToDeg) < 3.0 && headingDone;
    })) << "roll " << r.rollDeg << " vs " << ahrs.rollRaw * kRadToDeg << ", pitch " << r.pitchDeg << " vs "
        << ahrs.pitchRaw * kRadToDeg;
    EXPECT_EQ(r.ssm325, 3u);
    EXPECT_EQ(r.ssm324, 3u);
    if ((ahrs.headingStatus & 1) != 0) {
        EXPECT_TRUE(r.heading);
        EXPECT_LT(angleDifference(r.headingDeg, ahrs.headingRaw * kRadToDeg), 3.0);
    }
    const sim::ArincModuleSimLog log = moduleSim.load()->log();
    EXPECT_EQ(log.badWordChecksums, 0u);
    EXPECT_EQ(log.badTransmitParity, 0u);

    detachAllActiveCodes();
    destroyAhrsUnits();
    destroySerialPorts();
    destroyArinc();

    gArincVorIlsInputs = 0;
    gNavSource = kNavGps1;
    resetArincData();
    gArincModulePort = savedModulePort;
}

}  // namespace
