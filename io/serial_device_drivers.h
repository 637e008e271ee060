#pragma once
// The drivers behind the device codes, as the port router calls them: one attach and one detach
// per side. attach hands the driver the port to use (the driver detaches what it held, starts its
// side of the port and its threads); detach stops them. A code of the other side's table, or any
// other number, binds nothing.
//
// The unit's drivers are the rows of the subsystems' tables (io/serial_driver_table.h). A test
// may put drivers of its own in their place (setSerialDeviceDrivers, base/test_hooks.h).
#include "io/serial_ports.h"

class SerialDeviceDrivers {
public:
    virtual ~SerialDeviceDrivers() = default;
    virtual void attachInput(SerialDeviceCode code, SerialPort* port) = 0;
    virtual void detachInput(SerialDeviceCode code) = 0;
    virtual void attachOutput(SerialDeviceCode code, SerialPort* port) = 0;
    virtual void detachOutput(SerialDeviceCode code) = 0;
    // The demo recorder's replay port of an input code (null when there is none).
    virtual SerialPort* replayPort(SerialDeviceCode code) = 0;
};

// The drivers the router uses: the unit's own unless a test installed others.
SerialDeviceDrivers& serialDeviceDrivers();
