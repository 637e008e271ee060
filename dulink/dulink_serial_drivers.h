#pragma once
// The device codes whose drivers live in dulink/: 22, the display-unit link (both sides). Not
// built yet: the table is empty and the code binds nothing.
#include "io/serial_driver_table.h"

SerialDriverRows dulinkSerialDrivers();
