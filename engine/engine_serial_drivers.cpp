/*
 * Registers the engine monitor reader as the serial driver for input device code 2. The attach
 * hook hands the port to the global reader and the detach hook releases it; both do nothing while
 * no reader exists.
 */
#include "engine/engine_serial_drivers.h"

#include "engine/engine_monitor_reader.h"

namespace {

void attachEngineMonitorInput(SerialDeviceCode, SerialPort* port)
{
    if (EngineMonitorReader* reader = gEngineMonitorReader) reader->attachReader(port);
}

void detachEngineMonitorInput(SerialDeviceCode)
{
    if (EngineMonitorReader* reader = gEngineMonitorReader) reader->detachReader();
}

// The row's last two hooks are left null.
constexpr SerialDriverRow kEngineRows[] = {
    {2, attachEngineMonitorInput, detachEngineMonitorInput, nullptr, nullptr},
};

}  // namespace

SerialDriverRows engineSerialDrivers() { return kEngineRows; }
