#pragma once
// The aviation-format reader of one GPS receiver: STX, records of a letter and fixed fields ending
// with CR, ETX. From a block it builds the receiver's nav record, active leg, altitude fix and
// route, the navigator's annunciator and deviation fields, and publishes them at the block's end.
//
// Every record is read whole before it acts: at most its width and its CR, never past either.
// A record that is not whole and sound (an unknown letter, a CR early or missing, a wrong
// separator, a number that does not read, a position beyond 90 / 180 degrees, a 't' record of 22
// letters without CR) adds 1 to gAviationFormatErrors, changes nothing and is skipped up to its CR
// (an ETX met while skipping still ends the block). A failed read ends the block early; what the
// block gathered is published.
//
// The state kept between blocks (working waypoint, position values, bearing, received bits,
// altitude) lives here; the reader thread owns the object. Nothing allocates per block.

#include "host/time.h"
#include "sensors/gps_receivers.h"

#include <cstddef>
#include <cstdint>

class GpsReceiver;

// Where the reader takes its bytes from: next gives one byte, or false when the read failed (the
// port is gone, the running flag cleared, the data ended).
class AviationByteSource {
public:
    virtual ~AviationByteSource() = default;
    virtual bool next(std::uint8_t& byte) = 0;
};

class AviationReader {
public:
    explicit AviationReader(GpsReceiver& receiver);
    AviationReader(const AviationReader&) = delete;
    AviationReader& operator=(const AviationReader&) = delete;

    // Skips bytes to STX, reads the block's records to ETX (or a failed read) and runs the
    // end-of-block steps. False when the source failed before an STX came (nothing was done).
    bool readBlock(AviationByteSource& source);

    // Received bits kept across blocks.
    static constexpr std::uint8_t kLatitudeBit = 1;
    static constexpr std::uint8_t kLongitudeBit = 2;
    static constexpr std::uint8_t kWarningBit = 8;
    static constexpr std::uint8_t kSelfTestBit = 16;
    std::uint8_t receivedBits() const { return bits_; }

private:
    enum class Read : std::uint8_t { Ok, Failed, EndOfBlock };

    // One record after its letter; Failed when the source failed.
    Read readRecord(AviationByteSource& source, std::uint8_t letter);
    // Reads exactly `width` field bytes and then expects CR. Early CR: malformed (the CR is
    // taken). A missing CR: malformed, skipped to the CR.
    Read readFixed(AviationByteSource& source, std::size_t width, bool& whole);
    // Skips to the next CR (ETX ends the block).
    Read skipToCr(AviationByteSource& source);
    void malformed();

    // Record actions over the bytes in field_ (length fieldLength_); false when malformed.
    bool onLatitude();
    bool onLongitude();
    bool onTrack();
    bool onGroundSpeed();
    bool onRange();
    bool onCrossTrack();
    bool onDesiredTrack();
    bool onIdentifier();
    bool onBearing();
    bool onVariation();
    bool onWarning();
    bool onAnnunciators();
    bool onDeviation(bool lateral);
    bool onRouteDistance();
    bool onKinds();
    bool onWaypoint();
    bool onAltitude();

    void selfTestCheck(bool matches);
    float toTrue(double magneticDeg) const;
    void updateClosingSpeed();
    void endOfBlock();

    GpsReceiver& receiver_;

    // Kept across blocks.
    GpsWaypoint waypoint_{};
    float latitude_ = 0.0f;
    float longitude_ = 0.0f;
    float groundSpeed_ = 0.0f;
    float track_ = 0.0f;      // true
    float variation_ = 0.0f;  // degrees, positive west
    host::Tick positionTick_ = 0;
    float bearing_ = 0.0f;  // to the destination, true
    std::uint8_t bits_ = 0;
    float altitude_ = 0.0f;  // feet
    host::Tick altitudeTick_ = 0;

    // Per block.
    bool positionChanged_ = false;
    bool waypointChanged_ = false;
    bool routeChanged_ = false;
    bool altitudeReceived_ = false;

    // The record being read.
    std::uint8_t field_[32] = {};
    std::size_t fieldLength_ = 0;
};
