#pragma once
// The carbon-monoxide detector over the display-unit link (type 0x13): the display that has the
// detector sends its status after each sentence; another display's alarm RESET asks it (a
// one-byte message of value 1) to reset the detector. The receiver keeps the status as the record
// that the alarms and the flight display's pulse-oximeter fields read (DULink::relayedCoRecord).

#include "dulink/du_link.h"

#include <cstddef>
#include <cstdint>

inline constexpr std::size_t kLinkCoStatusMinimum = 14;  // header and 10 bytes
inline constexpr std::size_t kLinkCoBlockSize = 11;
inline constexpr std::size_t kLinkCoMessageMax = 4 + 10 + 2 * kLinkCoBlockSize;
inline constexpr std::uint32_t kLinkCoFreshMs = 5000;
inline constexpr std::uint32_t kLinkCoSensorFreshMs = 8000;

// The status message from gCoGuardianLink at `now`; returns its length (0 without a detector).
std::size_t encodeCoStatusMessage(std::uint8_t source, host::Tick now, std::uint8_t (&out)[kLinkCoMessageMax]);
// Queues the reset request and/or the status as the snapshot marks them (writer thread).
void buildCoDetectorMessages(DULink& link, const LinkSnapshot& snap);
// The receive arm (reader thread): payload after the header and its length.
void receiveCoDetectorMessage(const std::uint8_t* payload, std::size_t payloadLength);
// The record last received (arrival tick 0: none), copied whole.
DULinkCoRecord linkCoRecord();
// Forgets the received record (tests).
void clearLinkCoRecord();
