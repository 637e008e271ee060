#pragma once
// One row of the device codes' driver tables: a code and the functions that attach and detach its
// driver on the input side and on the output side (null where the code binds nothing on that
// side). Each subsystem keeps the rows of its own drivers in a table file of its own folder and
// offers them through a function declared in the header beside it (io/serial_driver_table.h lists
// those functions and searches them).
//
// Attach hands the driver the port to use (the driver detaches what it held, starts its side of
// the port and its threads); detach stops them.
#include <cstdint>
#include <span>

class SerialPort;

// Names the function bound to one side of a port; 0 is "Off".
using SerialDeviceCode = std::uint32_t;

struct SerialDriverRow {
    SerialDeviceCode code;
    void (*attachInput)(SerialDeviceCode code, SerialPort* port);
    void (*detachInput)(SerialDeviceCode code);
    void (*attachOutput)(SerialDeviceCode code, SerialPort* port);
    void (*detachOutput)(SerialDeviceCode code);
};

using SerialDriverRows = std::span<const SerialDriverRow>;

// One subsystem's table.
using SerialDriverTableFunction = SerialDriverRows (*)();
