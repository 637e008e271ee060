#include "dulink/dulink_serial_drivers.h"

SerialDriverRows dulinkSerialDrivers() { return {}; }
