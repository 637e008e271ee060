#pragma once
// The device status pages of "Display Unit Maintenance": aviation GPS data, the SL30 radios, the
// ARINC module, the weather receiver, the WX-500, the ADS-B receiver, the carbon-monoxide detector
// and the serial checksum counters: an index of the classes, which live in the headers included
// below.

#include "setup_pages/maintenance_status_items.h"
#include "setup_pages/device_status_lines.h"
#include "setup_pages/weather_status_items.h"
#include "setup_pages/adsb_co_status_items.h"
#include "setup_pages/wx500_status_items.h"

#include "host/format.h"

// "Aviation Status Data", "SL30-1 Status", "SL30-2 Status" and the ARINC lines of "ARINC Status"
// and "Serial Checksum Status": setup_pages/device_status_lines.h.


// "WX-500 Status": Wx500StatusLineItem field 0 software version, 1 current heading, 2 heading
// source, 3 heading status; Wx500ConfigItem 0 mode select, 1 heading stabilization, 2 antenna
// mount. "ADS-B Status": AdsbStatusItem field 0 to 10. "CO Guardian Status": the detector's and
// the pulse-oximeter's fields by index.

// "Serial Checksum Status": CounterItem over a reader's counter, shown as a number (null: no
// counter, nothing shown), RadioChecksumCounterItem radio 0 SL30-1, 1 SL30-2, 2 SL40,
// ArincChecksumCounterItem channel 0 or 1.
