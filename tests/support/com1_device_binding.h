#pragma once
// End-to-end binding tests: a simulated device, registered under the test's own name, stands at
// the far end of "Serial Port 1" (COM1's in-process line) and the port router binds it by its
// codes; COM2 and COM3 are "none". The object saves the host options and the port settings it
// changes and puts them back when it goes; the test detaches its drivers before that.
//
// StandInPorts puts COM1 in gSerialPorts[0] and silent counting ports everywhere else, for tests
// that do not create the unit's ports.
#include "io/internal_serial_port.h"
#include "io/serial_ports.h"
#include "settings/port_settings.h"

#include "host/options.h"
#include "host/serial.h"
#include "host/time.h"

#include "support/counting_port.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

namespace test {

// Polls pred every 10 ms of the host clock until it holds or limitMs pass.
template <class Pred>
bool within(Pred pred, std::uint32_t limitMs = 20000)
{
    const host::Tick start = host::tick();
    while (!pred()) {
        if (host::ageMs(host::tick(), start) > limitMs) return false;
        host::sleep(10);
    }
    return true;
}

class Com1DeviceBinding {
public:
    Com1DeviceBinding(std::string deviceName, host::SimulatedDeviceFactory factory, int baud, int inputCode,
                      int outputCode)
        : savedOptions_(host::options()), deviceName_(std::move(deviceName))
    {
        host::HostOptions o = savedOptions_;
        o.com[0] = "sim:" + deviceName_;
        o.com[1] = "none";
        o.com[2] = "none";
        host::setOptions(o);
        host::registerSimulatedDevice(deviceName_, std::move(factory));
        for (int i = 0; i < kPortCount; ++i) {
            saved_[0][i] = gPortBaudSetting[i];
            saved_[1][i] = gPortInputSetting[i];
            saved_[2][i] = gPortOutputSetting[i];
            gPortBaudSetting[i] = baud;
            gPortInputSetting[i] = i == 0 ? inputCode : 0;
            gPortOutputSetting[i] = i == 0 ? outputCode : 0;
        }
    }
    ~Com1DeviceBinding()
    {
        for (int i = 0; i < kPortCount; ++i) {
            gAppliedPortBaud[i] = 0;
            gPortBaudSetting[i] = saved_[0][i];
            gPortInputSetting[i] = saved_[1][i];
            gPortOutputSetting[i] = saved_[2][i];
        }
        host::registerSimulatedDevice(deviceName_, nullptr);
        host::setOptions(savedOptions_);
    }
    Com1DeviceBinding(const Com1DeviceBinding&) = delete;
    Com1DeviceBinding& operator=(const Com1DeviceBinding&) = delete;

private:
    host::HostOptions savedOptions_;
    std::string deviceName_;
    int saved_[3][kPortCount] = {};
};

class StandInPorts {
public:
    StandInPorts()
    {
        for (int i = 0; i < kPortCount; ++i) gSerialPorts[i] = i == 0 ? static_cast<SerialPort*>(&com1) : &others_[i];
    }
    ~StandInPorts()
    {
        for (int i = 0; i < kPortCount; ++i) gSerialPorts[i] = nullptr;
    }
    StandInPorts(const StandInPorts&) = delete;
    StandInPorts& operator=(const StandInPorts&) = delete;

    InternalSerialPort com1{L"COM1:"};

private:
    CountingPort others_[kPortCount];
};

}  // namespace test
