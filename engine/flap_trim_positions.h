#pragma once
// The flap and trim positions and whether any source has them. Each position comes from the first
// of four sources that has it: the analog input board, the other display over the display-unit
// link, an auxiliary channel of the engine monitor, and the VP-X power system.
//
// A position is (position, span): the flap runs from 0 (up) to span (fully down); a trim is signed
// around neutral (positive toward the Up / Right end), its span the distance from neutral to the
// end on its side. A reader answers false when its source cannot give a position.
//
// Threads: read on the UI thread and the display-unit link's writer thread; they take no lock and
// only read words that their owners write.

#include <atomic>

// The engine monitor's auxiliary channel (0 to 5) that carries each surface, -1 none; written by
// the engine page's channel binding. Indexed by FlapTrimSurface.
enum FlapTrimSurface : int { kFlapSurface, kAileronTrimSurface, kElevatorTrimSurface, kRudderTrimSurface };
extern std::atomic<int> gEngineTrimChannel[4];

// Three-point trim calibration (first, middle, last point; Down/Left first, Up/Right last) of a
// reading: false when the points give no position (equal ends, or a middle that cannot be put
// between them).
bool trimPositionFromCalibration(int first, int middle, int last, int reading, int& position, int& span);

// The analog input board's readings (its reading in 0.0001 V through the calibration settings).
bool readFlapFromAnalogInputs(int& position, int& span);
bool readElevatorTrimFromAnalogInputs(int& position, int& span);
bool readAileronTrimFromAnalogInputs(int& position, int& span);
bool readRudderTrimFromAnalogInputs(int& position, int& span);

// The first source that answers.
bool getFlapPosition(int& position, int& span);
bool getElevatorTrimPosition(int& position, int& span);
bool getAileronTrimPosition(int& position, int& span);
bool getRudderTrimPosition(int& position, int& span);

// True as soon as one source has the surface: the analog board has a channel for it; the other
// display's sensor data is younger than 2 s and reports it; an engine-monitor channel carries it;
// the VP-X reports it.
bool isFlapSensorPresent();
bool isElevatorTrimSensorPresent();
bool isAileronTrimSensorPresent();
bool isRudderTrimSensorPresent();
