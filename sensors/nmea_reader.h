#pragma once
// The NMEA-0183 sentence recogniser of one GPS receiver's reader thread: byte by byte, with the
// checksum, fields of at most 31 characters, and the commits that fill the receiver's records,
// publish them, relay RMB/RMC/GGA to the autopilot GPS output and mark the display link's groups.
//
// A sentence changes nothing until its checksum has matched: its fields are read into a scratch
// copy of the working state, which the commit takes over. A sentence without '*' and checksum,
// one with a field of 32 characters or more and one with an unknown first field are dropped
// silently. Counted in gNmeaChecksumErrors and dropped: a bad checksum; a sentence of a known kind
// cut short by a '$' (a '$' always starts a new sentence, so noise that ate a line end costs one
// sentence, not two); and a sentence whose latitude or longitude field is given but does not read
// (so a fix never mixes a new longitude with the previous latitude).
//
// NMEA 4.10 multi-system output: a GSA sentence's system identifier (field 18), where present,
// decides its DOP record (1 GPS, 2 GLONASS, any other none) instead of the alternation; a GSV
// sentence's signal identifier (a lone field after the satellite groups), where present, lets only
// the L1 sets (signal 1) into the satellite tables, so per-signal sets do not replace them.
//
// Fixed buffers only: feeding bytes allocates nothing, except the version text of PGRMT.

#include "host/time.h"
#include "plan/route.h"
#include "sensors/gps_receivers.h"

#include <cstddef>
#include <cstdint>

class GpsReceiver;

class NmeaReader {
public:
    explicit NmeaReader(GpsReceiver& receiver);
    NmeaReader(const NmeaReader&) = delete;
    NmeaReader& operator=(const NmeaReader&) = delete;

    // Runs every byte through the recogniser (the sentence time is the tick at the checksum).
    void feed(const std::uint8_t* bytes, std::size_t count);

    // The GSA alternation: -1 until the first complete GLGSV set, then 0 (next GSA is GPS) or 1.
    int gsaAlternation() const { return gsaAlternation_; }

    enum class Kind : std::uint8_t { None, Rmb, Rmc, Gga, Rte, Wpl, Gsa, Gsv, Glgsv, Rme, Rmt, Rmb2 };

private:
    enum class State : std::uint8_t { Wait, Field, Skip, Checksum1, Checksum2, EndOfLine };

    void onByte(std::uint8_t b);
    void startSentence();
    void recordLine();
    // A position field: true when read; a field that is given but does not read marks the sentence
    // bad, an empty one leaves the value.
    bool readLatitude(const char* f, std::size_t n, float& out);
    bool readLongitude(const char* f, std::size_t n, float& out);
    void endField();
    void beginSentence(Kind kind);
    void handleField(int index, const char* text, std::size_t length);
    void commit(host::Tick now);

    void fieldRmb(int index, const char* f, std::size_t n);
    void fieldRmc(int index, const char* f, std::size_t n);
    void fieldGga(int index, const char* f, std::size_t n);
    void fieldRte(int index, const char* f, std::size_t n);
    void fieldWpl(int index, const char* f, std::size_t n);
    void fieldGsa(int index, const char* f, std::size_t n);
    void fieldGsv(int index, const char* f, std::size_t n);
    void fieldRme(int index, const char* f, std::size_t n);
    void fieldRmt(int index, const char* f, std::size_t n);
    void fieldRmb2(int index, const char* f, std::size_t n);

    void commitRmb(host::Tick now);
    void commitRmc(host::Tick now);
    void commitGga(host::Tick now);
    void commitRte(host::Tick now);
    void commitWpl(host::Tick now);
    void commitGsa(host::Tick now);
    void commitGsv(host::Tick now);
    void commitRme(host::Tick now);
    void commitRmt(host::Tick now);
    void commitRmb2(host::Tick now);

    // Appends CR LF to the line when it fits below 256 bytes; returns its length or 0.
    std::size_t relayLine();

    GpsReceiver& receiver_;

    // Working state kept between sentences (taken over from the scratch copy by a commit).
    GpsNavRecord nav_{};
    GpsFixRecord fix_{};
    GpsWaypoint waypoint_{};
    std::uint16_t timeMs_ = 0;
    // Names a route sentence set may carry; further names are dropped.
    static constexpr int kMaxRouteNames = 1000;
    Route route_;         // names collected from route sentences
    RouteWaypoint wpl_;   // the waypoint of the last waypoint sentence
    int findHint_ = 0;      // where the search for the active leg's name starts
    int positionHint_ = 0;  // where the search for a waypoint sentence's name starts
    char originName_[32] = {};
    bool originNameKnown_ = false;
    RouteWaypoint lastRouteWaypoint_;
    bool lastRouteWaypointKnown_ = false;
    host::Tick lastRouteWaypointTick_ = 0;
    bool routeDistanceFromWpl_ = false;
    host::Tick routeDistanceTick_ = 0;
    host::Tick routeHoldTick_ = 0;
    bool routeHoldSet_ = false;
    int routeSentenceCounter_ = 0;
    int routeNameCount_ = 0;
    bool lastRouteFieldEmpty_ = false;
    GpsSatelliteTable satellites_{};
    int satelliteIndex_ = 0;
    int satelliteSentenceCounter_ = 0;
    int gsaAlternation_ = -1;

    // Scratch copies a sentence's fields are read into.
    GpsNavRecord sNav_{};
    GpsFixRecord sFix_{};
    GpsWaypoint sWaypoint_{};
    std::uint16_t sTimeMs_ = 0;
    bool sLatRead_ = false;
    bool sLonRead_ = false;
    bool sLat2Read_ = false;
    bool sLon2Read_ = false;
    bool sBadField_ = false;  // a field did not read: the sentence is counted and dropped
    bool sVariationEmpty_ = true;
    int sTotal_ = 0;
    int sNumber_ = 0;
    int sNames_ = 0;
    bool sLastEmpty_ = false;
    GpsSatelliteTable sSatellites_{};
    int sSatelliteIndex_ = 0;
    std::uint8_t sReplacedId_ = 0;  // the entry's identifier before the last group's first field
    bool sLeadFieldIsOne_ = false;  // that field was "1" (a signal identifier of L1 when lone)
    GpsDopRecord sDop_{};
    bool sSystemIdPresent_ = false;
    int sSystemId_ = 0;  // -1 when the field does not read
    GpsErrorRecord sError_{};
    GpsSbasRecord sSbas_{};
    char sVersion_[32] = {};
    std::uint32_t sStatusFlags_[8] = {};
    std::int32_t sTemperature_ = 0;

    // The recogniser.
    State state_ = State::Wait;
    Kind kind_ = Kind::None;
    char line_[256] = {};
    std::size_t lineLength_ = 0;
    char field_[32] = {};
    std::size_t fieldLength_ = 0;
    int fieldIndex_ = 0;
    std::uint8_t checksum_ = 0;
    std::uint8_t received_ = 0;
    bool handled_ = false;
};

// Milliseconds of a time field's fraction: first digit x 100, second x 10, third x 1; a non-digit
// counts 0, a missing digit ends it.
std::uint16_t parseMilliseconds(const char* fraction);
