#pragma once
// The device codes whose drivers live in sensors/: the AHRS units (input 1 and output 6 unit 1,
// 33 both sides unit 2) and the GPS receivers (input 3 and 11 GPS1, 24 and 26 GPS2; output 21
// and 25 their configuration outputs).
#include "base/serial_driver_row.h"

SerialDriverRows sensorSerialDrivers();
