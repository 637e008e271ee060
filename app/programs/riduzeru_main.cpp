#include "app/program_entry.h"
#include "sim/simulated_devices.h"

// The display application's entry, called by the host layer once its options are read: the
// program takes no arguments. The simulated devices are registered first, so that a COM port
// option "sim:NAME" finds them (they run only on ports the options connect to them).
int programMain()
{
    sim::registerSimulatedDevices();
    return WinMain(0, 0, L"", 1);
}
