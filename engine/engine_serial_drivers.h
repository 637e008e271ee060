#pragma once
// The device codes whose drivers live in engine/: input 2, the engine monitor reader. Not built
// yet: the table is empty and the code binds nothing.
#include "io/serial_driver_table.h"

SerialDriverRows engineSerialDrivers();
