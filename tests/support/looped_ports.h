#pragma once
// The built-in ports as the loopback tests need them: COM1 on the host layer's loopback port, COM3
// on nothing, both open and in gSerialPorts (every other entry empty), the test's drivers bound in
// place of the unit's. close() puts the drivers and the host options back.

#include "base/test_hooks.h"
#include "io/internal_serial_port.h"
#include "io/serial_device_drivers.h"
#include "io/serial_ports.h"

#include "host/options.h"

#include <memory>

class LoopedPorts {
public:
    void open(SerialDeviceDrivers& drivers)
    {
        saved_ = host::options();
        host::HostOptions o = saved_;
        o.com[0] = "loopback";
        o.com[1] = "none";
        o.com[2] = "none";
        host::setOptions(o);
        previous_ = setSerialDeviceDrivers(&drivers);
        com1 = std::make_unique<InternalSerialPort>(L"COM1:");
        com3 = std::make_unique<InternalSerialPort>(L"COM3:");
        for (auto& p : gSerialPorts) p = nullptr;
        gSerialPorts[0] = com1.get();
        gSerialPorts[2] = com3.get();
    }
    void close()
    {
        setSerialDeviceDrivers(previous_);
        for (auto& p : gSerialPorts) p = nullptr;
        host::setOptions(saved_);
    }

    std::unique_ptr<InternalSerialPort> com1;
    std::unique_ptr<InternalSerialPort> com3;

private:
    host::HostOptions saved_;
    SerialDeviceDrivers* previous_ = nullptr;
};
