#pragma once
// The device codes whose drivers live in traffic_wx/: 23 satellite weather receiver (input and
// output), 36 GTX 330 (input; the transponder's output
// side has no device code, so no row binds Gtx330Link::attachWriter) and 41 ADS-B
// receiver (input), 34 Zaon traffic detector and 40 WX-500 lightning detector (input and output).
#include "io/serial_driver_table.h"

SerialDriverRows trafficWxSerialDrivers();
