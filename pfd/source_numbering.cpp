/*
 * Decides whether a second GPS or NAV source exists by combining local settings, the GPS2
 * receiver's port and what another display reports over the display link. readOtherDisplaySources
 * takes a snapshot of the link's stores under their mutex, then adds the relayed analog, VOR/ILS
 * and radio data. The has-functions test local settings first and read the other display only when
 * those checks fail.
 */
#include "pfd/source_numbering.h"

#include "dulink/du_link.h"
#include "dulink/link_nav_stores.h"
#include "dulink/relayed_nav_data.h"
#include "dulink/relayed_radio_data.h"
#include "host/memory_order.h"
#include "io/serial_ports.h"
#include "pfd/pfd_shared.h"
#include "sensors/gps_receiver.h"
#include "sensors/gps_receivers.h"
#include "settings/analog_input_settings.h"
#include "settings/autopilot_state.h"
#include "settings/nav_source_settings.h"
#include "settings/navigation_settings.h"
#include "settings/pfd_state_values.h"

#include <mutex>

namespace {
}  // namespace

// Always returns 0, so this term of hasSecondGps never holds.
int gps2ConfigurationWord() { return 0; }

OtherDisplaySources readOtherDisplaySources()
{
    OtherDisplaySources o;
    DULink* link = gDULink.load(kAcquire);
    // Without a display link every field stays false.
    if (!link) return o;
    bool arincNav[2] = {false, false};
    {
        LinkNavStores& s = link->navStores();
        // The lock is held only while the flags are copied; the relayed globals below are read
        // outside it.
        std::lock_guard lock(s.mutex);
        o.gps2 = s.gps2Present;
        o.arincGps2 = s.arincGpsSource[1] != 0;
        for (int i = 0; i < 2; ++i) arincNav[i] = s.arincSlotOwner[i] != 0;
    }
    const bool analogValid = gRelayedAnalogNav.valid.load(kAcquire);
    // When the relayed analog data is not valid, both analog settings count as 0 and name no
    // receiver.
    const int analog = analogValid ? gRelayedAnalogNav.analogVorIlsInputs.load(kRelaxed) : 0;
    const int ext2 = analogValid ? gRelayedAnalogNav.analogExt2NavMode.load(kRelaxed) : 0;
    o.ext2Analog = ext2 != 0;
    for (int i = 0; i < 2; ++i) {
        // A setting value of 1 names NAV1 and 2 names NAV2. For example, an analog value of 2 sets
        // externalNav[1].
        const int value = i + 1;
        const bool arinc = arincNav[i] || gRelayedVorIls[i].present.load(kRelaxed);
        const bool analogNames = analog == value || ext2 == value;
        o.externalNav[i] = arinc || analogNames;
        // Received radio data alone also marks the receiver, even when no analog or ARINC setting
        // names it.
        o.nav[i] = o.externalNav[i] || readRelayedRadioData(i).received;
    }
    return o;
}

bool hasSecondGpsNavigator()
{
    // Local settings are tested first; the link is read only when none of them holds.
    if (get(gAnalogExt2NavMode) != 0 || get(gArincGpsInput) == 2 || get(gExternalNavSelection) == 2) return true;
    const OtherDisplaySources other = readOtherDisplaySources();
    return other.ext2Analog || other.arincGps2;
}

bool hasSecondGps()
{
    const GpsReceiver* gps2 = gGpsReceivers[1];
    // Checks run left to right and stop at the first that holds, so hasSecondGpsNavigator runs
    // last.
    return get(gVirtualGps2) != 0 || (gps2 && gps2->hasReadPort()) || gps2ConfigurationWord() == 2 ||
           readOtherDisplaySources().gps2 || hasSecondGpsNavigator();
}

bool hasSecondNav()
{
    // Any data path value other than -1 counts as an existing second NAV.
    return get(gNavSource) == kNavNav2 || get(gRadioDataPaths[2]) != -1 || get(gAnalogVorIlsInputs) == 2 ||
           get(gAnalogExt2NavMode) == 2 || get(gArincVorIlsInputs) == 2 || readOtherDisplaySources().nav[1];
}
