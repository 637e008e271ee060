#pragma once
// Device data of other displays over the display-unit link: the portable traffic detector's
// targets (type 0x12). The writer builds the message in the turn after the detector's reader
// marked it; the reader's arm keeps the remote copy that the map and the status pages read when
// the detector is connected to another display.
//
// The copy is written whole under its own small mutex on the reader thread and copied out whole
// under it by its readers.

#include "host/time.h"

#include <cstddef>
#include <cstdint>
#include <mutex>

struct RelativeTarget;
struct RelayedTrafficStatus;
class DULink;

inline constexpr std::size_t kLinkZaonMessage = 24;  // header and 20 payload bytes
inline constexpr int kLinkZaonTargets = 3;
inline constexpr std::uint32_t kLinkZaonFreshMs = 15000;

// One remote Zaon target as the message carries it.
struct LinkZaonTarget {
    std::uint32_t rawRange = 0;   // tenths of a nm
    float range = 0.0f;           // nm
    std::int32_t further = 0;     // the detector's further signed value (× 100)
    std::int32_t relativeAltitude = 0;  // feet, positive above
    std::uint32_t rawBearing = 0;  // tens of degrees
    float bearing = 0.0f;
    std::uint32_t alert = 0;       // 0, 1, 2
    host::Tick reportTick = 0;     // the receive tick when the sender had it fresh, else 0
};

struct LinkZaonCopy {
    bool held = false;  // a message has arrived
    std::int32_t headerValue = 0;
    std::uint8_t status[4] = {};
    LinkZaonTarget targets[kLinkZaonTargets];
    host::Tick receiveTick = 0;
};

// The 0x12 message from the local detector's current table (writer thread): `out` gets 24 bytes.
void encodeZaonTrafficMessage(std::uint8_t source, host::Tick now, std::uint8_t (&out)[kLinkZaonMessage]);

class LinkDeviceCopies {
public:
    // The receive arm of the device data types (reader thread), with the whole message. Messages
    // shorter than their type's minimum change nothing.
    void receive(const std::uint8_t* message, std::size_t length);
    LinkZaonCopy zaon() const;

private:
    void receiveZaon(const std::uint8_t* message, std::size_t length);

    mutable std::mutex mutex_;
    LinkZaonCopy zaon_;
};
