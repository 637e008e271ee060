// The servo link bound by the port router (device code 43, both sides on one port) when its link
// thread cannot start: the link lets go of both sides, is not present, and the STATUS window's
// serial lines name the silent port. The other codes bind nothing here.

#include "base/serial_port.h"
#include "base/test_hooks.h"
#include "io/serial_device_drivers.h"
#include "io/serial_ports.h"
#include "pfd/servo_link.h"
#include "settings/port_settings.h"

#include "support/counting_port.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The unit's drivers for the servo code only.
class ServoDriverOnly : public SerialDeviceDrivers {
public:
    explicit ServoDriverOnly(SerialDeviceDrivers& unit) : unit_(unit) {}
    void attachInput(SerialDeviceCode code, SerialPort* port) override
    {
        if (code == 43) unit_.attachInput(code, port);
    }
    void detachInput(SerialDeviceCode code) override
    {
        if (code == 43) unit_.detachInput(code);
    }
    void attachOutput(SerialDeviceCode code, SerialPort* port) override
    {
        if (code == 43) unit_.attachOutput(code, port);
    }
    void detachOutput(SerialDeviceCode code) override
    {
        if (code == 43) unit_.detachOutput(code);
    }
    SerialPort* replayPort(SerialDeviceCode) override { return nullptr; }

private:
    SerialDeviceDrivers& unit_;
};

TEST(ServoLinkBinding, ThreadThatCannotStartLeavesTheLinkAbsentAndThePortSilent)
{
    constexpr int kServoPort = 2;  // "Serial Port 2"
    int saved[3][kPortCount];
    for (int i = 0; i < kPortCount; ++i) {
        saved[0][i] = gPortBaudSetting[i];
        saved[1][i] = gPortInputSetting[i];
        saved[2][i] = gPortOutputSetting[i];
        gPortBaudSetting[i] = 19200;
        gPortInputSetting[i] = i == kServoPort ? 43 : 0;
        gPortOutputSetting[i] = i == kServoPort ? 43 : 0;
    }
    ServoDriverOnly drivers(serialDeviceDrivers());
    SerialDeviceDrivers* previous = setSerialDeviceDrivers(&drivers);
    CountingPort ports[kPortCount];
    for (int i = 0; i < kPortCount; ++i) gSerialPorts[i] = &ports[i];
    ServoLink link;
    gServoLink = &link;

    setThreadStartFilter([](std::string_view name) { return name != "Servo"; });
    bindSerialDrivers();
    setThreadStartFilter(nullptr);
    const CountingPort& port = ports[kServoPort];
    EXPECT_EQ(port.inputStarts, 1);
    EXPECT_EQ(port.outputStarts, 1);
    EXPECT_EQ(port.inputStops, 1) << "the input side is released again";
    EXPECT_EQ(port.outputStops, 1) << "the output side is released again";
    EXPECT_FALSE(link.hasInputPort());
    EXPECT_FALSE(link.hasOutputPort());
    EXPECT_FALSE(link.isThreadRunning());
    EXPECT_FALSE(link.isPresent()) << "no servo-dependent rule may apply";
    const std::vector<std::wstring> lines = serialPortFaultMessages();
    EXPECT_NE(std::find(lines.begin(), lines.end(), L"Serial Port 2: No Communication"), lines.end());

    // Shut-down detaches the code: the link holds no side, so the port is not stopped twice.
    detachAllActiveCodes();
    EXPECT_EQ(port.inputStops, 1);
    EXPECT_EQ(port.outputStops, 1);

    gServoLink = nullptr;
    setSerialDeviceDrivers(previous);
    for (int i = 0; i < kPortCount; ++i) {
        gSerialPorts[i] = nullptr;
        gAppliedPortBaud[i] = 0;
        gPortBaudSetting[i] = saved[0][i];
        gPortInputSetting[i] = saved[1][i];
        gPortOutputSetting[i] = saved[2][i];
    }
}

}  // namespace
