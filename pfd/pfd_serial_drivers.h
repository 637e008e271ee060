#pragma once
// The device codes whose drivers live in pfd/: 43 the autopilot servo link (both sides).
#include "io/serial_driver_table.h"

SerialDriverRows pfdSerialDrivers();
