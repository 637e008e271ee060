/*
 * Supplies the serial-driver rows for the air-data output codes and the attach and detach
 * callbacks those rows name. Each callback passes the port to a global writer. Codes 12, 13 and 28
 * share the fuel/air writer and differ only in the format set on it, codes 14 and 17 choose one of
 * two altitude-encoder writers, and code 38 goes to the V-Speed writer. Each callback does nothing
 * while its writer is null.
 */
#include "io/air_data_output_drivers.h"

#include "host/memory_order.h"
#include "io/alt_enc_writer.h"
#include "io/fuel_air_writer.h"
#include "io/vspeed_writer.h"

namespace {

// The fuel/air format of a code: 1 Z (12), 0 S (13), 2 D (28).
std::uint32_t fuelAirFormat(SerialDeviceCode code)
{
    // Any code other than 12 or 13 yields D. The table and setFuelAirFormatOfCode only ever pass
    // 12, 13 or 28.
    return code == 12 ? FuelAirWriter::kFormatZ : code == 13 ? FuelAirWriter::kFormatS : FuelAirWriter::kFormatD;
}

void attachFuelAir(SerialDeviceCode code, SerialPort* port)
{
    if (FuelAirWriter* writer = gFuelAirWriter.load(kAcquire)) {
        // The format is set before the port is attached, so output sent after attaching already
        // uses the code's format.
        writer->setFormat(fuelAirFormat(code));
        writer->attachWriter(port);
    }
}
void detachFuelAir(SerialDeviceCode)
{
    if (FuelAirWriter* writer = gFuelAirWriter.load(kAcquire)) writer->detachWriter();
}

// Code 14 is encoder #1, code 17 encoder #2.
AltEncWriter* altEncWriter(SerialDeviceCode code) { return gAltEncWriters[code == 17 ? 1 : 0].load(kAcquire); }
void attachAltEnc(SerialDeviceCode code, SerialPort* port)
{
    // altEncWriter maps every code other than 17 to writer 0. A writer that has not been created
    // is skipped.
    if (AltEncWriter* writer = altEncWriter(code)) writer->attachWriter(port);
}
void detachAltEnc(SerialDeviceCode code)
{
    if (AltEncWriter* writer = altEncWriter(code)) writer->detachWriter();
}

void attachVSpeed(SerialDeviceCode, SerialPort* port)
{
    if (VSpeedWriter* writer = gVSpeedWriter) writer->attachWriter(port);
}
void detachVSpeed(SerialDeviceCode)
{
    if (VSpeedWriter* writer = gVSpeedWriter) writer->detachWriter();
}

// The input callbacks are null because these codes only have an output side.
constexpr SerialDriverRow kRows[] = {
    // code  input attach, detach   output attach, detach
    {12, nullptr, nullptr, attachFuelAir, detachFuelAir},
    {13, nullptr, nullptr, attachFuelAir, detachFuelAir},
    {14, nullptr, nullptr, attachAltEnc, detachAltEnc},
    {17, nullptr, nullptr, attachAltEnc, detachAltEnc},
    {28, nullptr, nullptr, attachFuelAir, detachFuelAir},
    {38, nullptr, nullptr, attachVSpeed, detachVSpeed},
};

}  // namespace

void setFuelAirFormatOfCode(SerialDeviceCode code)
{
    // Codes 14, 17 and 38 return at once and leave the shared fuel/air writer's format unchanged.
    if (code != 12 && code != 13 && code != 28) return;
    if (FuelAirWriter* writer = gFuelAirWriter.load(kAcquire)) writer->setFormat(fuelAirFormat(code));
}

SerialDriverRows airDataOutputSerialDrivers() { return kRows; }
