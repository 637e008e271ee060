#pragma once
// Device data of other displays over the display-unit link: the engine monitor's record (type
// 0x0F), the portable traffic detector's targets (type 0x12) and the GTX 330's traffic (0x14). The writer builds the message in the turn after the detector's reader
// marked it; the reader's arm keeps the remote copy that the map and the status pages read when
// the detector is connected to another display.
//
// The copy is written whole under its own small mutex on the reader thread and copied out whole
// under it by its readers.

#include "engine/engine_data.h"
#include "host/time.h"
#include "sensors/engine_data.h"

#include <cstddef>
#include <cstdint>
#include <mutex>

struct RelativeTarget;
struct RelayedTrafficStatus;
class DULink;

inline constexpr std::size_t kLinkZaonMessage = 24;  // header and 20 payload bytes
inline constexpr std::size_t kLinkEngineMessage = 97;   // header and 93 payload bytes
inline constexpr std::size_t kLinkEngineMinimum = 92;   // a sender without the flags and RPM 2 and 3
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

inline constexpr int kLinkGtxTargets = 32;
inline constexpr std::size_t kLinkGtxMinimum = 7;

// One remote GTX 330 target as the message carries it.
struct LinkGtxTarget {
    std::uint32_t rawRange = 0;  // eighths of a nm
    float range = 0.0f;
    std::uint32_t bearingDeg = 0;
    float bearing = 0.0f;
    std::int32_t relativeAltitude = 0;  // feet
    bool altitudeValid = false;
    std::uint32_t alert = 0;
    std::uint32_t second = 0;
    std::uint32_t third = 0;
    bool thirdValid = false;
    host::Tick reportTick = 0;  // 0: not in the last message
};

struct LinkGtxCopy {
    bool held = false;
    bool operating = false;  // mode 4
    bool showAge = false;    // mode 3
    bool standby = false;    // mode 0
    std::uint8_t status = 0;
    std::uint8_t count = 0;
    LinkGtxTarget targets[kLinkGtxTargets];
    host::Tick receiveTick = 0;
};

// The 0x14 message from the local GTX 330 table into `out` (at most 3 + 5 × 32 payload bytes);
// returns the message length.
std::size_t encodeGtx330TrafficMessage(std::uint8_t source, std::uint8_t (&out)[4 + 3 + 5 * kLinkGtxTargets]);

struct LinkZaonCopy {
    bool held = false;  // a message has arrived
    std::int32_t headerValue = 0;
    std::uint8_t status[4] = {};
    LinkZaonTarget targets[kLinkZaonTargets];
    host::Tick receiveTick = 0;
};

// The 0x12 message from the local detector's current table (writer thread): `out` gets 24 bytes.
void encodeZaonTrafficMessage(std::uint8_t source, host::Tick now, std::uint8_t (&out)[kLinkZaonMessage]);

// The 0x0F message from an engine record with the two latched events (stop, flow stop).
void encodeEngineDataMessage(std::uint8_t source, const EngineData& record, bool stopEvent, bool flowStopEvent,
                             std::uint8_t (&out)[kLinkEngineMessage]);

class LinkDeviceCopies {
public:
    // The receive arm of the device data types (reader thread), with the whole message. Messages
    // shorter than their type's minimum change nothing.
    void receive(const std::uint8_t* message, std::size_t length);
    LinkZaonCopy zaon() const;
    LinkGtxCopy gtx330() const;
    // The engine record received last (reader thread; tests read it with the reader stopped).
    const EngineData& remoteEngineData() const { return engine_; }

private:
    void receiveZaon(const std::uint8_t* message, std::size_t length);
    void receiveEngineData(const std::uint8_t* message, std::size_t length);
    void receiveGtx330(const std::uint8_t* message, std::size_t length);

    mutable std::mutex mutex_;
    LinkZaonCopy zaon_;
    LinkGtxCopy gtx_;
    // The record handed to acceptEngineData (its address tells the engine data where it came
    // from); reader thread only.
    EngineData engine_;
};
