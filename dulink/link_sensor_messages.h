#pragma once
// Sensor exchange (type 0x10: AHRS status records, parameter image and read command, measured
// angle of attack, angle-of-attack calibration; little-endian) and analog input data (type 0x04:
// the analog board's deviations, discrete functions, flap and trim positions and dimmer;
// big-endian) between displays.
//
// Each analog group belongs to the first display that reports it until that display has been
// silent for 2000 ms (3000 ms for the flap and trims). The remote AHRS table keeps 8 units; a ninth
// reuses an entry only when one is 10 s old.

#include "dulink/du_link.h"

#include <cstddef>
#include <cstdint>

// Positions scaled for the wire: the flap 0..16384 of its span, a trim 8192 +- 8192.
int linkFlapWireValue(int position, int span);
int linkTrimWireValue(int position, int span);

// Receive arms (reader thread): payload after the 4-byte header.
void receiveSensorExchange(DULink& link, const std::uint8_t* payload, std::size_t length);
void receiveAnalogData(DULink& link, std::uint8_t source, const std::uint8_t* payload, std::size_t length);
