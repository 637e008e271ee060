#pragma once
// Frame sections 4 and 6: the validity flags of base/frame_flags.h from the devices' records.

#include "host/time.h"

// Section 4: analog board, engine data, each AHRS unit's packets and software version.
void updateFreshnessFlags(host::Tick now);
// Section 6: attitude, heading, destination, position, fix and wind.
void updateValidityFlags(host::Tick now);
