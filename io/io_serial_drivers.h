#pragma once
// The device codes whose drivers live in io/: 4 key panel (input), 7 multiplexer link (both
// sides), 9 co-processor command channel (both sides), 10 co-processor firmware programmer
// (input), 5 and 27 the autopilot GPS output (NMEA-0183, aviation format).
#include "io/serial_driver_table.h"

SerialDriverRows ioSerialDrivers();
