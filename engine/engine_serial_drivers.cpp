#include "engine/engine_serial_drivers.h"

SerialDriverRows engineSerialDrivers() { return {}; }
