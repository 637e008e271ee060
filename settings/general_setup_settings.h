#pragma once
// General Setup settings of the second block that no older header holds: the engine monitor's
// model and units, further display units, the navigation labels, the autopilot gains, the traffic
// filters and the flight-recording options. Written by their set-up items, read by the drivers
// and pages they name.

#include <atomic>

// "OKU Model" (321): 0 the larger models, 1 the smaller model, 2 the variant for other displays.
extern std::atomic<int> gOkuModel;
// "OKU Temperature Units" (345): 0 F, 1 C, 2 C except CHT, 3 F except OAT, 4 C except FADEC.
extern std::atomic<int> gOkuTemperatureUnits;
// "OKU Fuel Flow Units" (346): 0 gallons, 1 litres, 2 litres with extra conversion.
extern std::atomic<int> gOkuFuelFlowUnits;
// "OKU Baroset Units" (347): 0 inches Hg, 1 millibars.
extern std::atomic<int> gOkuBarosetUnits;
// "100% RPM" (629): the RPM that reads 100 % (100 .. 9990, default 3000).
extern std::atomic<int> gPercentRpmReference;
// "Manifold Pressure Units" (630): 0 in Hg, 1 100 mm Hg. "Pressure Units" (631): 0 psi, 1 atm.
extern std::atomic<int> gManifoldPressureUnits;
extern std::atomic<int> gPressureUnits;
// "NAV EXT1 Label" (327), "NAV EXT2 Label" (328): 0 "EXT1"/"EXT2", 1..8 the navigator names.
extern std::atomic<int> gNavExtLabel[2];
// "NAV1 Label" (543), "NAV2 Label" (544): 0 VOR, 1 TACAN.
extern std::atomic<int> gNavLabel[2];
// "Elevator Trim Orientation" (965): 0 down trim at the top, 1 up trim at the top.
extern std::atomic<int> gElevatorTrimOrientation;
// "Turn Anticipation Range" (539): tenths, 0 .. 50, default 10.
extern std::atomic<int> gTurnAnticipationRange;
// The autopilot gains in percent (0 .. 1000, default 100): "Cross Track Gain (XTGain)" (534),
// "Roll Gain" (535), "Heading Gain" (529), "Localizer Gain" (537), "VOR Gain" (538), "Altitude Hold
// Gain" (525), "Vertical Speed Gain" (526), "Airspeed Gain" (527), "Glideslope Gain" (528),
// "Pitch Activity" (957).
extern std::atomic<int> gCrossTrackGainXTGain;
extern std::atomic<int> gRollGain;
extern std::atomic<int> gHeadingGain;
extern std::atomic<int> gLocalizerGain;
extern std::atomic<int> gVorGain;
extern std::atomic<int> gAltitudeHoldGain;
extern std::atomic<int> gVerticalSpeedGain;
extern std::atomic<int> gAirspeedGain;
extern std::atomic<int> gGlideslopeGain;
extern std::atomic<int> gPitchActivity;
// "Traffic Altitude Filter" (862): +/- feet, 0 unlimited (default).
extern std::atomic<int> gTrafficAltitudeFilter;
// "TIS-B File Ghost Filter" (1258): 0 Off, 1 On.
extern std::atomic<int> gTisbFileGhostFilter;
// "Life Guardian Sensor #2" (954): 0 No, 1 Yes.
extern std::atomic<int> gLifeGuardianSensor2;
// Flight recordings ("DEMO Settings"): "Use Date/Time in Filename" (886, default Yes), "Max File
// Size (MB)" (875, 1 .. 15, default 6), "Max File Time (Minutes)" (876, 0 .. 120, 0 none), and the
// RPM and N1 thresholds of the automatic start and stop (878, 879, 882, 883).
extern std::atomic<int> gUseDateTimeFilename;
extern std::atomic<int> gMaxFileSizeMb;
extern std::atomic<int> gMaxFileTimeMinutes;
extern std::atomic<int> gAutoStartRpm;
extern std::atomic<int> gAutoStartN1;
extern std::atomic<int> gAutoStopRpm;
extern std::atomic<int> gAutoStopN1;
