#pragma once
// The drivers behind the device codes, as the port router calls them: one attach and one detach
// per side. attach hands the driver the port to use (the driver detaches what it held, starts its
// side of the port and its threads); detach stops them. A code of the other side's table, or any
// other number, binds nothing.
//
// The unit's table calls the drivers that exist:
//   input  1, 33 AHRS-1/AHRS-2 reader   3, 11 GPS1 (NMEA-0183, aviation format)   24, 26 GPS2
//          4 key panel   7 multiplexer link   9 co-processor command channel   10 co-processor
//          firmware programmer   43 servo link
//   output 6, 33 AHRS-1/AHRS-2 writer   21, 25 GPS1/GPS2 configuration   7 multiplexer link
//          9 co-processor command channel   43 servo link
// The other codes' drivers are not built yet; their codes bind nothing.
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

// The table the router uses: the unit's own unless a test installed another.
SerialDeviceDrivers& serialDeviceDrivers();
// Installs a table (a test's recording drivers); null puts the unit's back. Returns the previous
// one (null for the unit's).
SerialDeviceDrivers* setSerialDeviceDrivers(SerialDeviceDrivers* drivers);
