#pragma once
// The device codes of the NAV/COM radios: 15/16 SL30-1 input/output, 18/19 SL30-2, 29/30 SL40.
#include "io/serial_driver_table.h"

SerialDriverRows radioSerialDrivers();
