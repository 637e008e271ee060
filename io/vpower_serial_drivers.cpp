/*
 * Gives the port router four driver rows for the power unit. Code 39 attaches only as an input;
 * codes 42, 44 and 45 attach as input or output. Each attach first sets the unit's variant from
 * the code and then hands the unit the port, while each detach only drops the port. Every callback
 * does nothing while gVPower is null.
 */
#include "io/vpower_serial_drivers.h"

#include "io/vpower.h"

namespace {

// The variant a code selects: 39 the VP-200 text, 42, 44, 45 the binary variants 1, 2, 3.
int variantOf(SerialDeviceCode code) { return code == 42 ? 1 : code == 44 ? 2 : code == 45 ? 3 : 0; }

// The variant is set before the reader is attached, so the reader starts under the variant its
// code selects.
void attachInput(SerialDeviceCode code, SerialPort* port)
{
    if (VPower* unit = gVPower) {
        unit->setVariant(variantOf(code));
        unit->attachReader(port);
    }
}
void detachInput(SerialDeviceCode)
{
    if (VPower* unit = gVPower) unit->detachReader();
}
void attachOutput(SerialDeviceCode code, SerialPort* port)
{
    if (VPower* unit = gVPower) {
        unit->setVariant(variantOf(code));
        unit->attachWriter(port);
    }
}
void detachOutput(SerialDeviceCode)
{
    if (VPower* unit = gVPower) unit->detachWriter();
}

// The null output pair leaves code 39 with no output driver.
constexpr SerialDriverRow kRows[] = {
    // code  input attach, detach   output attach, detach
    {39, attachInput, detachInput, nullptr, nullptr},
    {42, attachInput, detachInput, attachOutput, detachOutput},
    {44, attachInput, detachInput, attachOutput, detachOutput},
    {45, attachInput, detachInput, attachOutput, detachOutput},
};

}  // namespace

SerialDriverRows vpowerSerialDrivers() { return kRows; }
