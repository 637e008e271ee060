#pragma once
// The GPS targets' one-time set-up: the receivers made with GPS1 feeding the position, and the
// autopilot output going to the target's writer.

#include "io/autopilot_gps_writer.h"
#include "sensors/gps_receiver.h"
#include "sensors/gps_receivers.h"
#include "settings/autopilot_state.h"
#include "settings/navigation_settings.h"

namespace fuzz {

// GPS1's receiver; the first call sets everything up with `writer` (which must outlive the run).
inline GpsReceiver& gps1Receiver(AutopilotGpsWriter& writer)
{
    static const bool started = [&writer] {
        gPositionSource = 0;
        gVirtualGps2 = 0;
        initGps();
        gAutopilotGpsWriter = &writer;
        return true;
    }();
    (void)started;
    return *gGpsReceivers[0];
}

}  // namespace fuzz
