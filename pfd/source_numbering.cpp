#include "pfd/source_numbering.h"

#include "host/memory_order.h"
#include "io/serial_ports.h"
#include "pfd/navigation_source.h"
#include "pfd/pfd_state_values.h"
#include "sensors/gps_receivers.h"
#include "settings/analog_input_settings.h"
#include "settings/nav_source_settings.h"
#include "settings/navigation_settings.h"

namespace {
int get(const std::atomic<int>& word) { return word.load(kRelaxed); }
}  // namespace

int gps2ConfigurationWord() { return 0; }

bool hasSecondGpsNavigator()
{
    return get(gAnalogExt2NavMode) != 0 || get(gArincGpsInput) == 2 || get(gExternalNavSelection) == 2;
}

bool hasSecondGps()
{
    const GpsReceiver* gps2 = gGpsReceivers[1];
    return get(gVirtualGps2) != 0 || (gps2 && gps2->hasReadPort()) || gps2ConfigurationWord() == 2 ||
           hasSecondGpsNavigator();
}

bool hasSecondNav()
{
    return get(gNavSource) == kNavNav2 || get(gRadioDataPaths[2]) != -1 || get(gAnalogVorIlsInputs) == 2 ||
           get(gAnalogExt2NavMode) == 2 || get(gArincVorIlsInputs) == 2;
}
