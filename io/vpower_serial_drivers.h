#pragma once
// The power-distribution unit's rows of the port router's driver table: input codes 39 (VP-200,
// variant 0), 42, 44, 45 (VP-X, variants 1 to 3) and output codes 42, 44, 45.
#include "io/serial_driver_table.h"

SerialDriverRows vpowerSerialDrivers();
