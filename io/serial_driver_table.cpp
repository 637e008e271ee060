/*
 * Lists the subsystems' driver-table functions in search order and finds a device code's row by
 * scanning them.
 */
#include "io/serial_driver_table.h"

#include "dulink/dulink_serial_drivers.h"
#include "engine/engine_serial_drivers.h"
#include "io/air_data_output_drivers.h"
#include "io/io_serial_drivers.h"
#include "io/radio_serial_drivers.h"
#include "io/vpower_serial_drivers.h"
#include "pfd/pfd_serial_drivers.h"
#include "sensors/sensor_serial_drivers.h"
#include "traffic_wx/traffic_wx_serial_drivers.h"

namespace {

constexpr SerialDriverTableFunction kTables[] = {
    ioSerialDrivers, sensorSerialDrivers, engineSerialDrivers, pfdSerialDrivers, trafficWxSerialDrivers,
    dulinkSerialDrivers,
    radioSerialDrivers,
    airDataOutputSerialDrivers,
    vpowerSerialDrivers,
};

}  // namespace

std::span<const SerialDriverTableFunction> serialDriverTables() { return kTables; }

const SerialDriverRow* findSerialDriverRow(SerialDeviceCode code)
{
    // Each table function is called again on every lookup, and the first row with the code wins,
    // so a code listed twice binds only through the earlier table.
    for (SerialDriverTableFunction table : kTables) {
        for (const SerialDriverRow& row : table())
            if (row.code == code) return &row;
    }
    return nullptr;
}
