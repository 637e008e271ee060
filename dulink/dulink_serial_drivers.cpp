/*
 * Maps serial device code 22 to four callbacks that attach or detach the reader and the writer of
 * the DULink published in gDULink, so the serial layer can bind ports to the link without knowing
 * its type.
 */
#include "dulink/dulink_serial_drivers.h"

#include "dulink/du_link.h"

namespace {

void attachInput(SerialDeviceCode, SerialPort* port)
{
    // Each callback does nothing while no DULink is published; the device code argument is not
    // used.
    if (DULink* link = gDULink.load(std::memory_order_acquire)) link->attachReader(port);
}
void detachInput(SerialDeviceCode)
{
    if (DULink* link = gDULink.load(std::memory_order_acquire)) link->detachReader();
}
void attachOutput(SerialDeviceCode, SerialPort* port)
{
    if (DULink* link = gDULink.load(std::memory_order_acquire)) link->attachWriter(port);
}
void detachOutput(SerialDeviceCode)
{
    if (DULink* link = gDULink.load(std::memory_order_acquire)) link->detachWriter();
}

// A single row, for device code 22: input-side attach and detach, then output-side attach and
// detach.
constexpr SerialDriverRow kRows[] = {
    // code  input attach, detach   output attach, detach
    {22, attachInput, detachInput, attachOutput, detachOutput},
};

}  // namespace

SerialDriverRows dulinkSerialDrivers() { return kRows; }
