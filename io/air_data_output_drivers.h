#pragma once
// The device codes of the air-data outputs (output side only): 12 fuel/air data Z format, 13 S
// format, 28 D format; 14 altitude encoder #1, 17 altitude encoder #2; 38 the "V-Speed" record.
#include "io/serial_driver_table.h"

SerialDriverRows airDataOutputSerialDrivers();

// Sets the fuel/air writer's format of an output code 12, 13 or 28 without attaching it: demo
// playback attaches no writer there, but the format follows the configuration all the same.
// Other codes are left alone.
void setFuelAirFormatOfCode(SerialDeviceCode code);
