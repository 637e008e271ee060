#pragma once
// The device codes whose drivers live in dulink/: 22, the display-unit link (its reader on the
// input side, its writer on the output side).
#include "base/serial_driver_row.h"

SerialDriverRows dulinkSerialDrivers();
