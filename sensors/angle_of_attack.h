#pragma once
// The angle of attack (step 3 of computeFlightData) and the taking of the two points of the
// in-flight calibration of the angle-of-attack sensor.
//
// gAoaCalibrationState is moved by three threads: the key thread (START, SAVE, ACK), the frame
// (4 -> 5, 7 -> 8, 9 -> 10) and the selected AHRS unit's reader (3 -> 4, 6 -> 7 or 9). Every move
// is a compare-and-exchange from the state it leaves (moveAoaCalibrationState), so an ACK (any
// state -> 0) always wins over a move it races. The results of a calibration (its points, the
// measured scale, offset and "Use Measured AOA", the set-up items) are written only under
// gAoaCalibrationMutex and only by the thread whose move succeeded under it; the ACK takes the same
// mutex, so a calibration the pilot cancelled never reaches the settings.

#include "host/mutex.h"
#include "host/time.h"

#include <atomic>

struct AhrsData;

// 0 none; 1 adjusting the pitch offset; 2 ready for point 1; 3 collecting point 1; 4 point 1 taken;
// 5 ready for point 2; 6 collecting point 2; 7 done; 8 success shown; 9 failed; 10 failure shown.
extern std::atomic<int> gAoaCalibrationState;
// The smoothed estimate from pitch, vertical speed and true airspeed, degrees (0 at start-up).
extern std::atomic<float> gAoaEstimate;
// The smoothed calibrated sensor value, degrees (0 at start-up).
extern std::atomic<float> gMeasuredAoaAverage;
// Another display's sensor-based angle of attack (degrees) and the tick until which it is current
// (0: none). Written by the display link, which does not deliver it yet.
extern std::atomic<float> gLinkedAoa;
extern std::atomic<host::Tick> gLinkedAoaValidUntil;

// Held by every writer of a calibration's results and by the ACK.
extern host::Mutex gAoaCalibrationMutex;

// A point the calibration took (computed angle of attack in degrees, raw sensor mean).
struct AoaCalibrationPoint {
    float angle = 0.0f;
    float raw = 0.0f;
};
// A copy of point 0 or 1 (taken under gAoaCalibrationMutex).
AoaCalibrationPoint aoaCalibrationPoint(int index);

// One compare-and-exchange of the state: true when the state was `from` and is now `to`.
bool moveAoaCalibrationState(int from, int to);

// Step 3 of computeFlightData for one attitude packet; trueAirspeedFpm is step 2's true airspeed
// in feet per minute. Returns true when gAngleOfAttack came from another display on this packet
// (step 15 then does not send it back).
bool computeAngleOfAttack(const AhrsData& ahrs, float trueAirspeedFpm);

// Called by step 3 while the state is 3 or 6: takes a point from the selected unit's running
// sums once each count has reached 150 (else returns and waits for later packets).
void captureAoaCalibrationPoint();
