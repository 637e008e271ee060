#include "io/serial_device_drivers.h"

#include "base/test_hooks.h"
#include "dulink/demo_recorder.h"
#include "dulink/replay_port.h"
#include "io/serial_driver_table.h"

namespace {

// The unit's drivers: the row of the code, when it has a function for that side.
class UnitDrivers final : public SerialDeviceDrivers {
public:
    void attachInput(SerialDeviceCode code, SerialPort* port) override
    {
        if (const SerialDriverRow* row = findSerialDriverRow(code); row && row->attachInput)
            row->attachInput(code, port);
    }
    void detachInput(SerialDeviceCode code) override
    {
        if (const SerialDriverRow* row = findSerialDriverRow(code); row && row->detachInput) row->detachInput(code);
    }
    void attachOutput(SerialDeviceCode code, SerialPort* port) override
    {
        if (const SerialDriverRow* row = findSerialDriverRow(code); row && row->attachOutput)
            row->attachOutput(code, port);
    }
    void detachOutput(SerialDeviceCode code) override
    {
        if (const SerialDriverRow* row = findSerialDriverRow(code); row && row->detachOutput)
            row->detachOutput(code);
    }

    // The recorder's replay port of the code's recording channel (null without a recorder).
    SerialPort* replayPort(SerialDeviceCode code) override
    {
        const int index = replayPortIndex(replayChannelOfInputCode(code));
        return index >= 0 ? gReplayPorts[index] : nullptr;
    }
};

UnitDrivers unitDrivers;

}  // namespace

SerialDeviceDrivers& serialDeviceDrivers()
{
    SerialDeviceDrivers* drivers = installedSerialDeviceDrivers();
    return drivers ? *drivers : unitDrivers;
}
