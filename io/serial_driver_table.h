#pragma once
// The device codes' drivers as rows of one table: each row names a code and the functions that
// attach and detach its driver on the input side and on the output side (null where the code
// binds nothing on that side). The port router calls them through serialDeviceDrivers().
//
// Each subsystem keeps the rows of its own drivers in a table file of its own folder (for
// example sensors/sensor_serial_drivers.cpp) and offers them through a function declared in the
// header beside it; serial_driver_table.cpp lists those functions. A new driver is one row in its
// subsystem's table; a subsystem's first table is one more entry in that list. Nothing is
// registered by static objects, so the order of static initialisation does not matter and the
// linker keeps every table the list names.
//
// Attach hands the driver the port to use (the driver detaches what it held, starts its side of
// the port and its threads); detach stops them. A code in no row, or in a row without a function
// for a side, binds nothing on that side.
#include "base/serial_driver_row.h"
#include "io/serial_ports.h"

#include <span>

// The subsystems' tables, in the order they are searched.
std::span<const SerialDriverTableFunction> serialDriverTables();

// The row of a code (the first one found), or null when no table has it.
const SerialDriverRow* findSerialDriverRow(SerialDeviceCode code);
