#pragma once
// The device codes whose drivers live in traffic_wx/: 23 weather receiver, 34 Zaon traffic
// detector, 36 GTX 330, 40 WX-500, 41 ADS-B. Not built yet: the table is empty and those codes
// bind nothing.
#include "io/serial_driver_table.h"

SerialDriverRows trafficWxSerialDrivers();
