// The port router against recording drivers and recording ports: the default binding, the ARINC
// module substitution, clashes (and a later edit of a port whose device runs lower), rate changes,
// demo playback with the display-unit link kept, the radio paths and the STATUS lines.
#include "base/demo_mode.h"
#include "base/serial_port.h"
#include "base/test_hooks.h"
#include "io/fuel_air_writer.h"
#include "io/peripheral_drivers.h"
#include "io/serial_device_drivers.h"
#include "io/serial_ports.h"
#include "settings/port_settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// A port that only counts what the router does with it.
class RecordingPort : public SerialPort {
public:
    // Keeps the base behaviour, so the rate stored on the port can still be checked, and counts
    // each call.
    void setBaud(std::uint32_t rate) override
    {
        SerialPort::setBaud(rate);
        ++baudCalls;
    }
    bool startInput() override { return true; }
    bool stopInput() override { return true; }
    bool startOutput() override { return true; }
    bool stopOutput() override { return true; }
    // Reads return nothing and writes claim every byte, so no data flows through these ports.
    bool read(std::uint8_t*, std::uint32_t, std::uint32_t& count) override
    {
        count = 0;
        return true;
    }
    bool write(const std::uint8_t*, std::uint32_t count, std::uint32_t& written) override
    {
        written = count;
        return true;
    }
    std::uint32_t receivedCount() override { return received; }
    void resetReceivedCount() override { received = 0; }
    void flush() override {}
    void setReadTimeout(std::uint32_t) override {}
    std::uint32_t overflowCount() override { return 0; }
    std::uint32_t readTimeout() const override { return 1000; }
    int baudCalls = 0;
    // Set directly by tests to make a port look silent when 0, or active otherwise.
    std::uint32_t received = 0;
};

// Drivers that behave as the real ones do toward the router: one port per side per code; an
// attach moves the driver (detaching it from where it ran).
class RecordingDrivers : public SerialDeviceDrivers {
public:
    // Logs "+in code@index". For example, "+in 7@1" means code 7 attached to gSerialPorts[1]. A
    // port outside that table logs as -1.
    void attachInput(SerialDeviceCode code, SerialPort* port) override
    {
        log.push_back(std::string("+in ").append(std::to_string(code)) + "@" + std::to_string(portIndex(port)));
        inputs[code] = port;
    }
    void detachInput(SerialDeviceCode code) override
    {
        log.push_back(std::string("-in ").append(std::to_string(code)));
        inputs[code] = nullptr;
    }
    void attachOutput(SerialDeviceCode code, SerialPort* port) override
    {
        log.push_back(std::string("+out ").append(std::to_string(code)) + "@" + std::to_string(portIndex(port)));
        outputs[code] = port;
    }
    void detachOutput(SerialDeviceCode code) override
    {
        log.push_back(std::string("-out ").append(std::to_string(code)));
        outputs[code] = nullptr;
    }
    // Every code shares one replay port. It is not in gSerialPorts, so it logs as index -1.
    SerialPort* replayPort(SerialDeviceCode) override { return &replay; }

    static int portIndex(SerialPort* port)
    {
        for (int i = 0; i < kPortCount; ++i)
            if (gSerialPorts[i].load() == port) return i;
        return -1;
    }
    // Returns the entries logged since the last take and empties the log, so each step can be
    // checked on its own.
    std::vector<std::string> take()
    {
        std::vector<std::string> out;
        out.swap(log);
        return out;
    }
    // Indexed by device code, so every code used must be below 64.
    SerialPort* inputs[64] = {};
    SerialPort* outputs[64] = {};
    std::vector<std::string> log;
    RecordingPort replay;
};

class PortRouterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The previous drivers are kept so TearDown can put them back.
        previous = setSerialDeviceDrivers(&drivers);
        for (int i = 0; i < kPortCount; ++i) {
            // Active codes and applied rates start at 0, so the first binding treats every port as
            // new.
            gSerialPorts[i] = &ports[i];
            gActiveInputCode[i] = 0;
            gActiveOutputCode[i] = 0;
            gAppliedPortBaud[i] = 0;
        }
        // The fixed ports and the user ports' item defaults (a fresh unit).
        const int baud[kPortCount] = {19200, 115200, 19200, 19200, 9600, 9600, 4800, 9600, 19200, 19200, 19200, 19200};
        const int in[kPortCount] = {0, 7, 1, 4, 0, 2, 3, 0, 8, 9, 10, 0};
        const int out[kPortCount] = {0, 7, 6, 0, 0, 0, 0, 0, 0, 9, 0, 0};
        for (int i = 0; i < kPortCount; ++i) {
            gPortBaudSetting[i] = baud[i];
            gPortInputSetting[i] = in[i];
            gPortOutputSetting[i] = out[i];
        }
        gArincModulePort = 0;
        gDemoMode = 0;
        gDemoModeAtLastBind = 0;
        gSendDemoData = 0;
        gSendSl30Commands[0] = 0;
        gSendSl30Commands[1] = 0;
        // The start-up call and the first binding are logged apart. The test below expects the
        // first to attach only code 7 on port 1 and code 10 on port 10.
        initSerialBindings();
        startLog = drivers.take();
        bindSerialDrivers();
        firstLog = drivers.take();
    }
    void TearDown() override
    {
        setSerialDeviceDrivers(previous);
        // The table is cleared because it points at ports owned by this fixture.
        for (auto& p : gSerialPorts) p = nullptr;
        gDemoMode = 0;
    }
    static bool has(const std::vector<std::string>& log, const std::string& entry)
    {
        return std::find(log.begin(), log.end(), entry) != log.end();
    }

    RecordingDrivers drivers;
    SerialDeviceDrivers* previous = nullptr;
    RecordingPort ports[kPortCount];
    std::vector<std::string> startLog;
    std::vector<std::string> firstLog;
};

TEST(DeviceCodes, ClashPairsInEitherOrder)
{
    // Each pair must clash in both argument orders. 28 with 28 and 1 with 1 show that some codes
    // clash with themselves.
    const std::pair<int, int> clashing[] = {{3, 11}, {24, 26}, {12, 13}, {5, 27}, {28, 28}, {1, 1}};
    for (auto [a, b] : clashing) {
        EXPECT_TRUE(deviceCodesConflict(a, b)) << a << " " << b;
        EXPECT_TRUE(deviceCodesConflict(b, a)) << b << " " << a;
    }
    // Code 0 clashes with nothing, not even itself.
    const std::pair<int, int> free[] = {{0, 0}, {3, 0}, {12, 28}, {13, 28}, {3, 24}, {1, 33}, {5, 12}};
    for (auto [a, b] : free) EXPECT_FALSE(deviceCodesConflict(a, b)) << a << " " << b;
}

TEST_F(PortRouterTest, StartUpBindsTheLinkAndBootChannelThenTheFirstBindingTheRest)
{
    EXPECT_EQ(startLog, (std::vector<std::string>{"+in 7@1", "+out 7@1", "+in 10@10"}));
    // The link and the boot channel stay as they were (no second listen of the programmer).
    EXPECT_FALSE(has(firstLog, "-in 10"));
    EXPECT_FALSE(has(firstLog, "-in 7"));
    // Ports 0, 4, 7 and 11 have input and output set to 0, so they get no attach. Ports 1 and 10
    // were already attached at start-up.
    EXPECT_EQ(firstLog, (std::vector<std::string>{"+in 9@9", "+out 9@9", "+in 1@2", "+out 6@2", "+in 4@3", "+in 2@5",
                                                  "+in 3@6", "+in 8@8"}));
    // A binding that only attaches does not ask for a rebind.
    EXPECT_EQ(gSerialRebindRequest.load(), 0);
    EXPECT_EQ(std::wstring(gPortLabels[2].load()), L"Serial Port 2");
}

TEST_F(PortRouterTest, ASecondBindingChangesNothingButAppliesTheRates)
{
    for (auto& p : ports) p.baudCalls = 0;
    // Same settings a second time: no attach or detach is logged, but each port's rate is set
    // again.
    bindSerialDrivers();
    EXPECT_TRUE(drivers.take().empty());
    EXPECT_GT(ports[2].baudCalls, 0);
    EXPECT_EQ(ports[2].baud.load(), 19200u);
}

TEST_F(PortRouterTest, ChangingOnlyTheRateReattaches)
{
    // Port 5 goes from 9600 to 19200, so its input code 2 is detached and attached again.
    gPortBaudSetting[5] = 19200;
    bindSerialDrivers();
    EXPECT_EQ(drivers.take(), (std::vector<std::string>{"-in 2", "+in 2@5"}));
    EXPECT_EQ(gAppliedPortBaud[5].load(), 19200u);
}

TEST_F(PortRouterTest, ArincModuleTakesPortZeroAndPortElevenCarriesItsDevices)
{
    gPortInputSetting[0] = 1;  // AHRS-1 on "Serial Port 1"
    // Port 2 also carries code 1 by default. It is cleared so the moved device has nothing to
    // clash with.
    gPortInputSetting[2] = 0;
    gPortOutputSetting[2] = 0;
    gArincModulePort = 1;
    bindSerialDrivers();
    const auto log = drivers.take();
    EXPECT_TRUE(has(log, "+in 20@0"));
    EXPECT_TRUE(has(log, "+out 20@0"));
    EXPECT_TRUE(has(log, "+in 1@11"));
    EXPECT_EQ(gEffectivePortConfig.baud[0].load(), 115200u);
    EXPECT_EQ(std::wstring(gPortLabels[11].load()), L"Serial Port 1");
    EXPECT_EQ(gPortNumbers[11].load(), 1);
    EXPECT_EQ(std::wstring(gPortLabels[0].load()), L"ARINC Module");
    EXPECT_EQ(gPortNumbers[0].load(), 0);
    // Index 0 is redirected to 11, while other indexes map to themselves.
    EXPECT_EQ(mapArincPortIndex(0), 11);
    EXPECT_EQ(mapArincPortIndex(2), 2);
}

TEST_F(PortRouterTest, ClashingDevicesRunOnTheLowerPortOnly)
{
    gPortInputSetting[0] = 3;   // GPS1 NMEA on port 0
    gPortInputSetting[2] = 11;  // GPS1 aviation on port 2: clashes
    gPortOutputSetting[0] = 12;
    gPortOutputSetting[2] = 28;  // no clash with 12: the writer ends on port 2
    // Port 6 carries code 3 by default. It is cleared so only the clash between ports 0 and 2 is
    // in play.
    gPortInputSetting[6] = 0;
    bindSerialDrivers();
    const auto log = drivers.take();
    EXPECT_TRUE(has(log, "+in 3@0"));
    EXPECT_FALSE(has(log, "+in 11@2"));
    EXPECT_TRUE(has(log, "+out 12@0"));
    EXPECT_TRUE(has(log, "+out 28@2"));
    // Code 11 does not run on port 2, so its active input stays 0.
    EXPECT_EQ(gActiveInputCode[2].load(), 0u);
}

// A device moved to a lower port while the higher port keeps it: a later edit of the higher port
// must not stop the device where it runs.
TEST_F(PortRouterTest, EditingTheHigherPortOfAMovedDeviceKeepsItRunning)
{
    gPortInputSetting[0] = 3;  // GPS1 also on port 0; port 6 keeps it
    bindSerialDrivers();
    // Code 3 starts on port 0, and port 6, which still lists it, becomes inactive.
    EXPECT_EQ(drivers.take(), (std::vector<std::string>{"+in 3@0"}));
    EXPECT_EQ(drivers.inputs[3], &ports[0]);
    EXPECT_EQ(gActiveInputCode[6].load(), 0u);

    gPortBaudSetting[6] = 9600;  // edit the higher port
    bindSerialDrivers();
    EXPECT_FALSE(has(drivers.take(), "-in 3"));
    EXPECT_EQ(drivers.inputs[3], &ports[0]);

    // Clearing a setting that was never active logs nothing.
    gPortInputSetting[6] = 0;
    bindSerialDrivers();
    EXPECT_TRUE(drivers.take().empty());
    EXPECT_EQ(drivers.inputs[3], &ports[0]);
}

TEST_F(PortRouterTest, DemoPlaybackKeepsTheLinkWhenDemoDataIsSent)
{
    gPortInputSetting[2] = 22;
    gPortOutputSetting[2] = 22;
    bindSerialDrivers();
    drivers.take();
    // Playback with demo data sent keeps port 2's link attached and its rate untouched. It also
    // records port 2 in gDemoLinkPort.
    gSendDemoData = 1;
    gDemoMode = 1;
    for (auto& p : ports) p.baudCalls = 0;
    bindSerialDrivers();
    auto log = drivers.take();
    EXPECT_FALSE(has(log, "-in 22"));
    EXPECT_FALSE(has(log, "-out 22"));
    EXPECT_TRUE(has(log, "+in 2@-1"));  // the engine monitor reads its replay port
    EXPECT_EQ(gDemoLinkPort.load(), 2);
    EXPECT_EQ(ports[2].baudCalls, 0);
    bindSerialDrivers();  // still in playback: the link's port keeps its rate alone
    EXPECT_EQ(ports[2].baudCalls, 0);
    EXPECT_EQ(gDemoLinkPort.load(), 2);
}

TEST_F(PortRouterTest, DemoPlaybackSetsTheFuelAirFormatWithoutAttachingTheWriter)
{
    createFuelAirWriter();
    ASSERT_NE(gFuelAirWriter.load(), nullptr);
    // Format Z is set first, so the binding is seen to change it: output code 28 gives D and code
    // 13 gives S in playback.
    gFuelAirWriter.load()->setFormat(FuelAirWriter::kFormatZ);
    gPortOutputSetting[4] = 28;
    gDemoMode = 1;
    bindSerialDrivers();
    auto log = drivers.take();
    EXPECT_FALSE(has(log, "+out 28@4"));
    EXPECT_EQ(gFuelAirWriter.load()->format(), FuelAirWriter::kFormatD);
    gPortOutputSetting[4] = 13;
    bindSerialDrivers();
    EXPECT_EQ(gFuelAirWriter.load()->format(), FuelAirWriter::kFormatS);
    destroyFuelAirWriter();
}

TEST_F(PortRouterTest, RadioPathsFollowTheConfiguration)
{
    gSendSl30Commands[0] = 1;
    gPortInputSetting[4] = 18;
    gPortOutputSetting[4] = 19;
    bindSerialDrivers();
    // With gSendSl30Commands[0] set, path 0 reads -1. Path 1 reads 22, and paths 2 and 3 take port
    // 4's input and output codes.
    EXPECT_EQ(gRadioDataPaths[0].load(), -1);
    EXPECT_EQ(gRadioDataPaths[1].load(), 22);
    EXPECT_EQ(gRadioDataPaths[2].load(), 18);
    EXPECT_EQ(gRadioDataPaths[3].load(), 19);
}

TEST_F(PortRouterTest, StatusLinesNameSilentPortsButNotTheBootChannel)
{
    // Every port reports traffic except ports 2 and 10. Only port 2 is reported, under its label,
    // because port 10 carries the boot channel.
    for (auto& p : ports) p.received = 5;
    ports[2].received = 0;
    ports[10].received = 0;
    const auto lines = serialPortFaultMessages();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], L"Serial Port 2: No Communication");
}

}  // namespace
