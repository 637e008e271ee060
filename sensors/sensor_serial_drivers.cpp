/*
 * Binds the device codes handled in this directory to their drivers. Each row pairs a code with an
 * input and an output attach/detach pair, and a null pair means that side has no driver. Each hook
 * passes its code on to the AHRS or GPS binding function, together with the port when attaching or
 * a null port when detaching. Codes 1, 3, 11, 24 and 26 have only an input side, codes 6, 21 and
 * 25 only an output side, and code 33 has both.
 */
#include "sensors/sensor_serial_drivers.h"

#include "sensors/ahrs_units.h"
#include "sensors/gps_receiver.h"

namespace {

// The binding functions take the code (it picks the unit and the format); a null port detaches.
void attachAhrsInput(SerialDeviceCode code, SerialPort* port) { bindAhrsInputCode(static_cast<int>(code), port); }
void detachAhrsInput(SerialDeviceCode code) { bindAhrsInputCode(static_cast<int>(code), nullptr); }
void attachAhrsOutput(SerialDeviceCode code, SerialPort* port) { bindAhrsOutputCode(static_cast<int>(code), port); }
void detachAhrsOutput(SerialDeviceCode code) { bindAhrsOutputCode(static_cast<int>(code), nullptr); }
void attachGpsInput(SerialDeviceCode code, SerialPort* port) { bindGpsInputCode(static_cast<int>(code), port); }
void detachGpsInput(SerialDeviceCode code) { bindGpsInputCode(static_cast<int>(code), nullptr); }
void attachGpsOutput(SerialDeviceCode code, SerialPort* port) { bindGpsOutputCode(static_cast<int>(code), port); }
void detachGpsOutput(SerialDeviceCode code) { bindGpsOutputCode(static_cast<int>(code), nullptr); }

// The code is stored in the row and also given to the hooks at call time, so one hook pair can
// serve several codes, such as the GPS input pair for 3, 11, 24 and 26.
constexpr SerialDriverRow kRows[] = {
    // code  input attach, detach             output attach, detach
    {1, attachAhrsInput, detachAhrsInput, nullptr, nullptr},
    {3, attachGpsInput, detachGpsInput, nullptr, nullptr},
    {6, nullptr, nullptr, attachAhrsOutput, detachAhrsOutput},
    {11, attachGpsInput, detachGpsInput, nullptr, nullptr},
    {21, nullptr, nullptr, attachGpsOutput, detachGpsOutput},
    {24, attachGpsInput, detachGpsInput, nullptr, nullptr},
    {25, nullptr, nullptr, attachGpsOutput, detachGpsOutput},
    {26, attachGpsInput, detachGpsInput, nullptr, nullptr},
    {33, attachAhrsInput, detachAhrsInput, attachAhrsOutput, detachAhrsOutput},
};

}  // namespace

// Returns the static table itself, which lasts for the whole program.
SerialDriverRows sensorSerialDrivers() { return kRows; }
