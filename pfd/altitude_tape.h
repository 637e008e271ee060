#pragma once
// The altitude tape at the right edge of the flight display: tape with the grid-MORA band,
// selected- and decision-altitude bugs, pointer and ticks, the digital readout, the GPS altitude
// difference, the selected-altitude box (capture, vertical-mode, arm and preset rows) and the
// altimeter-setting box. It also keeps, because it runs every frame while they matter, the
// pilot-entry time-outs (the BARO edit closes 10 s after its last step, the ALT knob's on-hundred
// flag clears 5 s after its last step), repairs an altimeter setting outside 26.00 to 34.00 inHg,
// and runs the flight-level crossing detector whose crossing time the message "Check Altimeter
// Setting" reads and clears. UI thread.

#include "host/time.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace host { class DrawContext; }
struct AltitudeTapeGeometry;

// The flight-level crossing detector's reference (feet) and the crossing time (0 = none).
extern std::atomic<std::int32_t> gFlightLevelReference;
extern std::atomic<host::Tick> gFlightLevelCrossingTick;

// Draws the tape with the record of the page's layout (page Pfd the full record, else the split
// one); the frame's form with its layout box is in pfd/pfd_drawing.h.
void drawAltitudeTape(host::DrawContext& dc, const AltitudeTapeGeometry& g);

// The altitude in tens of feet as the readout rounds it (half up above zero, half down below).
int altitudeReadoutTens(std::int32_t altitudeFt);
// The readout text of a in tens ("%02d0", "%03d0" below zero) into text; returns its length.
int formatAltitudeReadout(wchar_t* text, std::size_t size, int tens);
// One step of the crossing detector with h the readout altitude in feet (flightLevel > 0).
void updateFlightLevelCrossing(int h, int flightLevel, host::Tick now);
// The altimeter setting, replaced by 29.92 when outside 26.00 to 34.00 inHg or not a number.
float repairAltimeterSetting();
// Closes the BARO edit (and shows the page menu) 10000 ms or more after its last step.
void expireBaroEdit(host::Tick now);
