/*
 * Supplies the serial driver table's rows for the flight display: device code 43 binds the
 * autopilot servo link's input and output sides to the given port on attach, and binds null on
 * detach.
 */
#include "pfd/pfd_serial_drivers.h"

#include "pfd/servo_link.h"

namespace {

void attachServoInput(SerialDeviceCode, SerialPort* port) { bindServoInput(port); }
void detachServoInput(SerialDeviceCode) { bindServoInput(nullptr); }
void attachServoOutput(SerialDeviceCode, SerialPort* port) { bindServoOutput(port); }
void detachServoOutput(SerialDeviceCode) { bindServoOutput(nullptr); }

// One row, read through pfdSerialDrivers.
constexpr SerialDriverRow kRows[] = {
    // code  input attach, detach             output attach, detach
    {43, attachServoInput, detachServoInput, attachServoOutput, detachServoOutput},
};

}  // namespace

SerialDriverRows pfdSerialDrivers() { return kRows; }
