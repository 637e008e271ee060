#pragma once
// Radio commands and NAV data between displays (type 0x06). Every command this display gives a
// radio (COM or NAV frequency, airport frequency list, airport and nearby navaid lists) travels to
// the other displays, so that the one wired to the radio carries it out; a display that reads an
// SL30 shares its NAV indications. Frequencies travel as kHz / 25 in 16 bits, big-endian.
//
// A peer's list counts are bytes up to 255 while a radio list holds 20 entries: at most 20 are
// used, and a list index above 9 is ignored. Received commands are never copied into the link
// again.

#include <cstddef>
#include <cstdint>

// Receive arm (reader thread): payload after the 4-byte header.
void receiveRadioData(const std::uint8_t* payload, std::size_t length);
