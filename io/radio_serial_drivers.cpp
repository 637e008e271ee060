/*
 * Maps each radio's serial device codes to its RadioLink and offers one driver row per code. Codes
 * 15, 18 and 29 bind the link's reader on the input side; 16, 19 and 30 bind its writer on the
 * output side. Each function looks the link up at call time and does nothing while that link is
 * null.
 */
#include "io/radio_serial_drivers.h"

#include "io/radio_link.h"

namespace {

// The radio of a device code (-1 for none).
int radioOf(SerialDeviceCode code)
{
    switch (code) {
    case 15:
    case 16: return kRadioSl30First;
    case 18:
    case 19: return kRadioSl30Second;
    case 29:
    case 30: return kRadioSl40;
    default: return -1;
    }
}

RadioLink* linkOf(SerialDeviceCode code)
{
    const int radio = radioOf(code);
    // The SL40 is loaded from gSl40RadioLink, which the header documents as the same object as
    // gRadioLinks[2].
    if (radio == kRadioSl40) return gSl40RadioLink.load(std::memory_order_acquire);
    return radio < 0 ? nullptr : gRadioLinks[radio].load(std::memory_order_acquire);
}

void attachReader(SerialDeviceCode code, SerialPort* port)
{
    if (RadioLink* link = linkOf(code)) link->attachReader(port);
}
void detachReader(SerialDeviceCode code)
{
    if (RadioLink* link = linkOf(code)) link->detachReader();
}
void attachWriter(SerialDeviceCode code, SerialPort* port)
{
    if (RadioLink* link = linkOf(code)) link->attachWriter(port);
}
void detachWriter(SerialDeviceCode code)
{
    if (RadioLink* link = linkOf(code)) link->detachWriter();
}

// A null function leaves that side of the code unbound, so a reader code never attaches a writer.
constexpr SerialDriverRow kRows[] = {
    // code  input attach, detach        output attach, detach
    {15, attachReader, detachReader, nullptr, nullptr},
    {16, nullptr, nullptr, attachWriter, detachWriter},
    {18, attachReader, detachReader, nullptr, nullptr},
    {19, nullptr, nullptr, attachWriter, detachWriter},
    {29, attachReader, detachReader, nullptr, nullptr},
    {30, nullptr, nullptr, attachWriter, detachWriter},
};

}  // namespace

SerialDriverRows radioSerialDrivers() { return kRows; }
