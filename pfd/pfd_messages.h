#pragma once
// The flight display's messages: one at a time in a black box near the bottom of the attitude
// area (drawPfdMessages, pfd/pfd_drawing.h, on the UI thread). Every message is a slot holding the
// tick at which it was raised (0 = none); the raisers write their words on their own threads, the
// drawing and the ACK clear them by compare-and-exchange, so a message raised again meanwhile is
// never lost. Slots in priority order: the four servo failure words (by servo address), the
// autopilot engage notice, the altimeter-setting check, the altitude alert, the two HITS notices,
// the GPS arrival, the synthetic approach captured, the localizer course set, set inbound course,
// the approach cancelled by a mode change, the runway advisory's status, TUNE LOC, the ILS/GPSV
// disconnect, the synthetic glideslope disconnect, the demo-recording notice and the
// waypoint-details notice.

#include "host/time.h"

#include <atomic>

// The altitude alert ("Selected Altitude Approaching"), evaluated on every drawPfdMessages call.
extern std::atomic<host::Tick> gAltitudeAlertTick;
// "No Details for Waypoint": raised by the "WPT DETAILS" key when the active waypoint
// has no database record to show (map/map_cursor.cpp); the flight recorder's recording start
// raises gDemoRecordingNoticeTick (dulink/demo_recorder.h).
extern std::atomic<host::Tick> gWaypointDetailsNoticeTick;

// The altitude alert's step: latches gAltitudeAlertReference and raises gAltitudeAlertTick when
// the selected altitude will be reached within 10 s.
void updateAltitudeAlert(host::Tick now);
// Clears the first pending acknowledgeable slot (servo failures by address, then the
// altimeter check, the HITS notices, the localizer course, the approach cancelled by a mode
// change, the ILS/GPSV disconnect, the synthetic glideslope disconnect); returns the cleared
// slot's tick, 0 when nothing was pending. The ACK key and the display link's ACK call it.
host::Tick acknowledgeNextAlert();
// True when an acknowledgeable slot is set; always false during demo playback.
bool hasPendingAlert();
// The ACK key: acknowledgeNextAlert, then the ACK is sent to the other displays. Returns 0.
int onAckKey(int = 0);
