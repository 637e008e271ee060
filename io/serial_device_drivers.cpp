#include "io/serial_device_drivers.h"

#include "io/key_panel.h"
#include "io/pic_controller.h"
#include "io/pic_programmer.h"
#include "io/serial_mux.h"
#include "pfd/servo_link.h"
#include "sensors/ahrs_units.h"
#include "sensors/gps_receiver.h"

#include <atomic>

namespace {

class UnitDrivers final : public SerialDeviceDrivers {
public:
    void attachInput(SerialDeviceCode code, SerialPort* port) override
    {
        switch (code) {
        case 1:
        case 33: bindAhrsInputCode(static_cast<int>(code), port); break;
        case 3:
        case 11:
        case 24:
        case 26: bindGpsInputCode(static_cast<int>(code), port); break;
        case 43: bindServoInput(port); break;
        case 4:
            if (KeyPanel* panel = gKeyPanel) panel->attachReader(port);
            break;
        case 7:
            if (SerialMux* mux = gSerialMux) mux->attachReader(port);
            break;
        case 9:
            if (PicController* pic = gPicController) pic->attachReader(port);
            break;
        case 10:
            if (PicProgrammer* programmer = gPicProgrammer) programmer->attachReader(port);
            break;
        default: break;
        }
    }

    void detachInput(SerialDeviceCode code) override
    {
        switch (code) {
        case 1:
        case 33: bindAhrsInputCode(static_cast<int>(code), nullptr); break;
        case 3:
        case 11:
        case 24:
        case 26: bindGpsInputCode(static_cast<int>(code), nullptr); break;
        case 43: bindServoInput(nullptr); break;
        case 4:
            if (KeyPanel* panel = gKeyPanel) panel->detachReader();
            break;
        case 7:
            if (SerialMux* mux = gSerialMux) mux->detachReader();
            break;
        case 9:
            if (PicController* pic = gPicController) pic->detachReader();
            break;
        case 10:
            if (PicProgrammer* programmer = gPicProgrammer) programmer->detachReader();
            break;
        default: break;
        }
    }

    void attachOutput(SerialDeviceCode code, SerialPort* port) override
    {
        switch (code) {
        case 6:
        case 33: bindAhrsOutputCode(static_cast<int>(code), port); break;
        case 21:
        case 25: bindGpsOutputCode(static_cast<int>(code), port); break;
        case 43: bindServoOutput(port); break;
        case 7:
            if (SerialMux* mux = gSerialMux) mux->attachWriter(port);
            break;
        case 9:
            if (PicController* pic = gPicController) pic->attachWriter(port);
            break;
        default: break;
        }
    }

    void detachOutput(SerialDeviceCode code) override
    {
        switch (code) {
        case 6:
        case 33: bindAhrsOutputCode(static_cast<int>(code), nullptr); break;
        case 21:
        case 25: bindGpsOutputCode(static_cast<int>(code), nullptr); break;
        case 43: bindServoOutput(nullptr); break;
        case 7:
            if (SerialMux* mux = gSerialMux) mux->detachWriter();
            break;
        case 9:
            if (PicController* pic = gPicController) pic->detachWriter();
            break;
        default: break;
        }
    }

    // The demo recorder keeps no replay ports yet.
    SerialPort* replayPort(SerialDeviceCode) override { return nullptr; }
};

UnitDrivers unitDrivers;
std::atomic<SerialDeviceDrivers*> installed{nullptr};

}  // namespace

SerialDeviceDrivers& serialDeviceDrivers()
{
    SerialDeviceDrivers* drivers = installed.load(std::memory_order_acquire);
    return drivers ? *drivers : unitDrivers;
}

SerialDeviceDrivers* setSerialDeviceDrivers(SerialDeviceDrivers* drivers)
{
    return installed.exchange(drivers, std::memory_order_acq_rel);
}
