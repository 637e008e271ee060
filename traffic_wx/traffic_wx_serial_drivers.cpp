#include "traffic_wx/traffic_wx_serial_drivers.h"

SerialDriverRows trafficWxSerialDrivers() { return {}; }
