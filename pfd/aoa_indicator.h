#pragma once
// The angle-of-attack gauge, the pitch limit indicator and the pages and keys of the in-flight
// angle-of-attack calibration. drawAoaIndicator (pfd/pfd_drawing.h) runs once per frame on the UI
// thread; the key handlers run on the key-panel thread through the menu engine; the points are
// taken on the AHRS thread (sensors/angle_of_attack.h, which owns the state word and explains how
// its moves are made safe).

#include "pfd/pfd_geometry.h"

#include <atomic>

namespace host { class DrawContext; }

// The pitch limit indicator is shown (hysteresis state, UI thread).
extern std::atomic<bool> gPitchLimitShown;

// The instruction box of the calibration; called first by drawAoaIndicator while a calibration
// runs. Moves 4 -> 5, 7 -> 8 (writing the result into the set-up items) and 9 -> 10.
void drawAoaCalibration(host::DrawContext& dc, const AttitudeGeometry& g);
// Seconds of data collection still needed by the selected AHRS unit (15 samples a second).
int aoaCalibrationSecondsLeft();

// Soft keys and the ADJUST knob (code 1 down, 2 up) of the calibration menus; all return 0.
int onAoaSave(int = 0);
int onAoaStart(int = 0);
int onAoaAck(int = 0);
int onAoaAdjust(int code);
// The set-up page's action: starts the calibration at state 1 on page Pfd.
int startAoaCalibration(int = 0);
// The offset over the rightmost soft key while the ADJUST knob menu is current.
void drawAoaOffsetKeyValue(host::DrawContext& dc);

// What the gauge takes of the picture at any of its levels (circle, chevrons and the triangle of
// the highest level), for the readouts that keep clear of it.
host::Rect aoaGaugeArea(const AttitudeGeometry& g);
// Where "PUSH" stands at the highest level (its measured text box in font 13).
host::Rect aoaPushArea(host::DrawContext& dc, const AttitudeGeometry& g);

// The gauge's level for an angle of attack (degrees) with an "Optimal AOA Multiplier" (percent):
// -3 nothing shown, -2 .. 3 as drawn.
int aoaGaugeLevel(float aoa, int multiplier);
