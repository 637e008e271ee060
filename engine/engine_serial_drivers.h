#pragma once
// The device codes whose drivers live in engine/: input 2, the engine monitor reader
// ("OKU/Engine Monitor").
#include "io/serial_driver_table.h"

SerialDriverRows engineSerialDrivers();
