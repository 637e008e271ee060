// test-label: threads
// unity: alone (its helpers share names with other tests of the folder)
// The ARINC module link with its reader and writer threads: what attaching the writer sends,
// port-11 writes around a firmware load, and the module bound by the port router on "Serial
// Port 1" with an AHRS behind its auxiliary port (the simulated module on an in-process line).
#include "app/validity_flags.h"
#include "base/frame_flags.h"
#include "io/arinc.h"
#include "io/serial_device_drivers.h"
#include "io/serial_ports.h"
#include "sensors/ahrs_data.h"
#include "sensors/ahrs_units.h"
#include "settings/ahrs_settings.h"
#include "settings/port_settings.h"
#include "sim/ahrs_sim.h"
#include "sim/arinc_module_sim.h"
#include "sim/sim_link_pair.h"

#include "host/options.h"
#include "host/serial.h"
#include "host/time.h"

#include "support/recording_port.h"

#include "support/com1_device_binding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Polls a condition on the real clock; the limit only guards against a hang.
bool eventually(const std::function<bool()>& condition, int limitMs = 30000)
{
    for (int waited = 0; waited < limitMs; waited += 10) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
}

// A link port that keeps every byte written to it and receives nothing.
class LinkPort : public RecordingPort {
public:
    LinkPort() : RecordingPort(1) {}
    std::vector<std::uint8_t> sent() const { return sentBytes(); }
    // How often the byte sequence occurs in what was sent.
    int occurrences(const std::vector<std::uint8_t>& pattern) const
    {
        const std::vector<std::uint8_t> s = sent();
        int n = 0;
        for (auto it = s.begin();; ++it) {
            it = std::search(it, s.end(), pattern.begin(), pattern.end());
            if (it == s.end()) return n;
            ++n;
        }
    }
};

struct RateSettings {
    RateSettings(int receive, int transmit) : receive_(gArincReceiveRate.load()), transmit_(gArincTransmitRate.load())
    {
        gArincReceiveRate = receive;
        gArincTransmitRate = transmit;
    }
    ~RateSettings()
    {
        gArincReceiveRate = receive_;
        gArincTransmitRate = transmit_;
    }
    int receive_, transmit_;
};

TEST(ArincLinkThreads, AttachingTheWriterSendsResyncConfigurationRateAndVersionRequest)
{
    RateSettings rates(0, 1);  // receivers "Low", transmitter "High"
    LinkPort in, out;
    {
        ARINC arinc;
        arinc.setBaud(9600);  // stored: no link yet
        arinc.attachReader(&in);
        EXPECT_TRUE(arinc.isReaderBound());
        EXPECT_EQ(in.dataTimeoutMs.load(), 12000u);
        EXPECT_TRUE(out.sent().empty());
        arinc.attachWriter(&out);
        ASSERT_TRUE(arinc.isWriterBound());
        const std::vector<std::uint8_t> expected = {
            0xD0, 0xC0, 0xD0, 0xC0, 0xD0, 0xC0, 0xD0, 0xC0,  // resync
            0xA1, 0x80, 'A',  'R',  'I',  'N',  'C',         // receivers low, transmitter high
            0x24, 'S',  'E',  'R',  'I',  'A',  'L',         // auxiliary port at 9600 baud
            0xE0};                                           // version request
        const std::vector<std::uint8_t> sent = out.sent();
        ASSERT_GE(sent.size(), expected.size());
        EXPECT_EQ(std::vector<std::uint8_t>(sent.begin(), sent.begin() + expected.size()), expected);
        EXPECT_EQ(out.outputStarts.load(), 1);
        EXPECT_EQ(in.inputStarts.load(), 1);
        EXPECT_EQ(in.outputStarts.load(), 0);
        EXPECT_EQ(out.inputStarts.load(), 0);
        // The object goes: both threads stop and both sides are released.
    }
    EXPECT_EQ(in.inputStops.load(), 1);
    EXPECT_EQ(out.outputStops.load(), 1);
}

TEST(ArincLinkThreads, Port11WritesAreHeldBackOnlyWhileAFirmwareLoadRuns)
{
    LinkPort in, out;
    ARINC arinc;
    const std::uint8_t data[3] = {0xA5, 0x5A, 0xC3};
    const std::vector<std::uint8_t> nibbles = {0x1A, 0x05, 0x15, 0x0A, 0x1C, 0x03};
    std::uint32_t written = 0;

    // No module: the write fails.
    EXPECT_FALSE(arinc.write(data, 3, written));
    EXPECT_EQ(written, 0u);

    arinc.attachReader(&in);
    arinc.attachWriter(&out);
    int expectedCount = 0;
    for (int state : {0, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15}) {
        SCOPED_TRACE(std::string("firmware state ").append(std::to_string(state)));
        gArincFirmwareState = state;
        // Under way: from the start through the transfer to the 3 s its outcome is shown. A
        // failed attempt at rest (6, 7, 8, 15) does not hold the port back.
        const bool loading = !(state == 0 || state == 6 || state == 7 || state == 8 || state == 15);
        EXPECT_EQ(isArincFirmwareLoadRunning(), loading);
        written = 0;
        EXPECT_TRUE(arinc.write(data, 3, written));
        EXPECT_EQ(written, 3u);
        if (!loading) ++expectedCount;
        EXPECT_EQ(out.occurrences(nibbles), expectedCount) << (loading ? "held back" : "sent");
    }
    gArincFirmwareState = 0;
    arinc.detachWriter();
    EXPECT_FALSE(arinc.write(data, 3, written));
    arinc.detachReader();
}

// ---- the module bound by the router, an AHRS behind its auxiliary port ----

std::atomic<sim::ArincModuleSim*> moduleSim{nullptr};

class ModuleWithAhrs final : public host::SimulatedDevice {
public:
    explicit ModuleWithAhrs(std::shared_ptr<host::SerialEndpoint> farEnd)
    {
        auto [moduleSide, ahrsSide] = sim::simLinkPair();
        sim::AhrsSimConfig ahrs;
        ahrs.packetsPerSecond = 20;
        ahrs.alignSeconds = 0.2;
        ahrs.startSeconds = 450;
        ahrs_ = std::make_unique<sim::AhrsSim>(std::move(ahrsSide), ahrs);
        module_ = std::make_unique<sim::ArincModuleSim>(sim::endpointLink(std::move(farEnd)), sim::ArincModuleSimConfig{},
                                                        std::move(moduleSide));
        moduleSim = module_.get();
    }
    ~ModuleWithAhrs() override
    {
        moduleSim = nullptr;
        module_.reset();
        ahrs_.reset();
    }

private:
    std::unique_ptr<sim::AhrsSim> ahrs_;
    std::unique_ptr<sim::ArincModuleSim> module_;
};

TEST(ArincLinkThreads, ModuleOnSerialPort1CarriesTheAhrsOnItsAuxiliaryPort)
{
    // "Serial Port 1": AHRS-1 with its commands.
    test::Com1DeviceBinding binding("arinc-module-e2e", [](std::shared_ptr<host::SerialEndpoint> farEnd) {
        return std::make_unique<ModuleWithAhrs>(std::move(farEnd));
    }, 115200, 1, 6);
    const int savedModulePort = gArincModulePort;
    gArincModulePort = 1;  // "ARINC Module Connected" on "Serial Port 1"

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
    EXPECT_EQ(gActiveOutputCode[0].load(), 20u);
    EXPECT_EQ(gActiveInputCode[11].load(), 1u);
    EXPECT_EQ(gActiveOutputCode[11].load(), 6u);
    EXPECT_TRUE(arinc->isReaderBound());
    EXPECT_TRUE(arinc->isWriterBound());
    EXPECT_TRUE(gAhrsUnits[0]->hasReadPort());
    ASSERT_TRUE(eventually([] { return moduleSim.load() != nullptr; }));

    // The AHRS's packets come through the module's auxiliary channel: the AHRS turns current.
    EXPECT_TRUE(eventually([] {
        const host::Tick now = host::tick();
        updateFreshnessFlags(now);
        updateValidityFlags(now);
        return gAhrsCurrent.load() != 0;
    }));
    EXPECT_GT(arinc->receivedCount(), 0u);
    EXPECT_TRUE(arinc->isReaderBound());

    // The module answered the version request; the configuration and the auxiliary rate arrived.
    std::uint16_t version = 0;
    EXPECT_TRUE(eventually([&] { return arinc->getVersion(version); }));
    EXPECT_EQ(version, 21);
    char date[16] = {};
    EXPECT_TRUE(arinc->formatDate(date, sizeof date));
    EXPECT_STREQ(date, "2011-09-14");
    const sim::ArincModuleSimLog log = moduleSim.load()->log();
    EXPECT_GE(log.versionRequests, 1u);
    EXPECT_GE(log.resyncs, 1u);
    ASSERT_FALSE(log.configurationFlags.empty());
    EXPECT_EQ(log.configurationFlags.front(), 0xC0);  // both at "Low" by default
    ASSERT_FALSE(log.rateCodes.empty());
    EXPECT_EQ(log.rateCodes.back(), 5);  // 115200 baud is "any other rate"
    EXPECT_EQ(log.malformed, 0u);
    EXPECT_EQ(log.badWordChecksums, 0u);
    EXPECT_EQ(log.badTransmitParity, 0u);

    // Shut-down order: every code detached before the objects go.
    detachAllActiveCodes();
    EXPECT_FALSE(arinc->isReaderBound());
    EXPECT_FALSE(arinc->isWriterBound());
    EXPECT_FALSE(gAhrsUnits[0]->hasReadPort());
    EXPECT_EQ(arinc->dataTimeoutMs.load(), 0u);
    destroyAhrsUnits();
    destroySerialPorts();
    destroyArinc();

    gArincModulePort = savedModulePort;
}

}  // namespace
