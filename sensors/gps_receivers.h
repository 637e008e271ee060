#pragma once
// The GPS records: one set per receiver (GPS1, GPS2), the program-wide copies of the selected
// source (gGpsNav, gGpsFix, gGpsDestination), and the publish-and-select rules that copy a
// receiver's records into them and set the present position.
//
// Snapshots: every record that another thread reads is written and copied whole under a mutex.
// - gGpsNav, gSelectedGpsRecord, the Virtual GPS2 copy and the present position: gGpsNavMutex.
// - gGpsDestination: gGpsDestinationMutex (taken inside gGpsNavMutex when both are held).
// - gGpsFix: gGpsFixMutex.
// - A receiver's nav, fix, DOP, error, SBAS and satellite records: its record mutex
//   (gGps1RecordMutex / gGps2RecordMutex); its route: the route's own mutex; its waypoint: its
//   waypoint mutex; its status: the status record's own mutex. Use the copy functions below from other threads.
// Lock order: gGpsNavMutex, then gGpsDestinationMutex, then a receiver's record or waypoint mutex.

#include "host/mutex.h"
#include "host/time.h"
#include "plan/route.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

struct GpsNavRecord {
    bool valid = false;              // usable position fix
    float latitude = 0.0f;           // degrees, north positive
    float longitude = 0.0f;          // degrees, east positive
    float groundSpeed = 0.0f;        // knots
    float track = 0.0f;              // true, degrees
    float magneticVariation = 0.0f;  // degrees, positive west
    host::Tick tick = 0;             // tick of the fix
    // UTC time and date of the position (day 0: no date).
    std::uint8_t hour = 0;
    std::uint8_t minute = 0;
    std::uint8_t second = 0;
    std::uint8_t day = 0;
    std::uint8_t month = 0;  // 1-12
    std::uint8_t year = 0;   // two digits: 00-69 mean 2000-2069, 70-99 1970-1999
    // Bit 0 fewer than 5 satellites in the solution ("RAIM UNAVAIL"), bit 1 the position accuracy
    // estimate is 229648 mm or more ("RAIM WARN").
    std::uint8_t integrityFlags = 0;
    host::Tick validUntil = 0;  // UBX receivers only; 0 from the other readers
};

struct GpsFixRecord {
    std::int8_t fixQuality = 0;  // GGA field 6: 0 none, 1 GPS, 2 differential
    std::uint8_t satellites = 0;
    std::uint32_t antennaAltitudePresent = 0;
    float antennaAltitude = 0.0f;  // above mean sea level, in altitudeUnit
    char altitudeUnit = 'M';       // 'M' metres, 'F' feet
    float latitude = 0.0f;         // GGA only
    float longitude = 0.0f;
    float hdop = 0.0f;
    std::uint32_t geoidSeparationPresent = 0;
    float geoidSeparation = 0.0f;
    char geoidUnit = 'M';
    float differentialAge = 0.0f;  // seconds
    std::uint16_t differentialStation = 0;
    std::uint8_t hour = 0;
    std::uint8_t minute = 0;
    std::uint8_t second = 0;
    host::Tick tick = 0;
};

// A waypoint identifier as a navigator reports it (at most 31 characters).
struct WaypointIdent {
    char text[32] = {};
    bool empty() const { return text[0] == '\0'; }
    bool equals(const char* other) const;
    void assign(const char* s);
};

// The active leg as a GPS navigator reports it.
struct GpsWaypoint {
    bool valid = false;
    float crossTrackError = 0.0f;  // nm, positive when the direction to steer is left
    WaypointIdent origin;
    WaypointIdent destination;
    std::uint32_t destinationLatPresent = 0;
    std::uint32_t destinationLonPresent = 0;
    float destinationLat = 0.0f;
    float destinationLon = 0.0f;
    std::uint32_t originLatPresent = 0;
    std::uint32_t originLonPresent = 0;
    float originLat = 0.0f;
    float originLon = 0.0f;
    std::uint32_t rangePresent = 0;
    float range = 0.0f;  // nm
    std::uint32_t routeDistancePresent = 0;
    float routeDistance = 0.0f;  // to the end of the route, nm
    std::uint32_t bearingPresent = 0;
    float bearing = 0.0f;  // true, degrees
    std::uint32_t closingSpeedPresent = 0;
    float closingSpeed = 0.0f;  // knots
    std::uint32_t desiredTrackPresent = 0;  // 0 no, 1 computed from the leg's ends, 2 reported
    float desiredTrack = 0.0f;              // true, degrees
    std::uint32_t arrival = 0;
    host::Tick tick = 0;

    // Copies every field (the identifiers by value).
    void assign(const GpsWaypoint& other) { *this = other; }
};

struct GpsDopRecord {
    std::uint32_t automaticMode = 0;
    std::uint8_t fixType = 0;  // 1 none, 2 2D, 3 3D
    std::uint8_t satellitesUsed = 0;
    std::uint8_t satelliteIds[12] = {};
    float pdop = 0.0f;
    float hdop = 0.0f;
    float vdop = 0.0f;
    host::Tick tick = 0;
};

struct GpsErrorRecord {
    float horizontalError = 0.0f;
    std::uint32_t horizontalUnit = 0;
    float verticalError = 0.0f;
    std::uint32_t verticalUnit = 0;
    float estimatedError = 0.0f;
    std::uint32_t estimatedUnit = 0;
    host::Tick tick = 0;
};

struct GpsSbasRecord {
    float beaconFrequency = 0.0f;  // kHz
    std::uint8_t bitRate = 0;
    std::uint8_t signalToNoise = 0;
    std::uint8_t signalQuality = 0;
    float beaconDistance = 0.0f;
    std::uint8_t distanceUnit = 0;
    std::uint8_t beaconStatus = 0;  // 0 check wiring, 1 no signal, 2 tuning, 3 receiving, 4 scanning
    std::uint8_t correctionSource = 0;
    std::uint8_t correctionMode = 0;
    host::Tick tick = 0;
};

inline constexpr int kGpsSatelliteSlots = 32;
struct GpsSatelliteTable {
    std::uint8_t sentenceCount = 0;
    std::uint8_t sentenceNumber = 0;
    std::uint8_t readerState[3] = {};  // sentence counter and entry indices at the copy
    std::uint8_t inView = 0;
    std::uint8_t ids[kGpsSatelliteSlots] = {};
    std::uint8_t elevations[kGpsSatelliteSlots] = {};  // degrees, negative stored as 0
    std::uint16_t azimuths[kGpsSatelliteSlots] = {};
    std::uint8_t tracked[kGpsSatelliteSlots] = {};
    std::uint8_t snr[kGpsSatelliteSlots] = {};
    host::Tick tick = 0;
};

// The receiver status of the PGRMT sentence.
struct GpsReceiverStatusReport {
    std::string version;  // product and version text (empty: none)
    std::uint32_t checksumTestReported = 0;
    std::uint32_t romChecksumFailed = 0;
    std::uint32_t receiverFailure = 0;
    std::uint32_t storedDataLost = 0;
    std::uint32_t clockLost = 0;
    std::uint32_t oscillatorDrift = 0;
    std::uint32_t dataCollection = 0;
    std::int32_t temperatureF = 0;
    std::uint32_t configurationLost = 0;
    host::Tick tick = 0;  // of the last report; 0 never
};

// The report as the reader keeps it, under its own mutex.
struct GpsReceiverStatus : GpsReceiverStatusReport {
    mutable std::mutex mutex;
};

struct GpsSpeedAverage {
    std::mutex mutex;
    std::uint32_t count = 0;
    float sum = 0.0f;
    std::uint32_t restartRequest = 0;
};

// Per receiver.
extern GpsNavRecord gGps1Nav, gGps2Nav;
extern GpsFixRecord gGps1Fix, gGps2Fix;
extern GpsWaypoint gGps1Waypoint, gGps2Waypoint;
extern host::Mutex gGps1WaypointMutex, gGps2WaypointMutex;
extern Route gGps1Route, gGps2Route;
extern GpsReceiverStatus gGps1Status, gGps2Status;
extern GpsSatelliteTable gGps1Satellites, gGps2Satellites;
extern GpsSatelliteTable gGps1GlonassSatellites, gGps2GlonassSatellites;
extern GpsDopRecord gGps1Dop, gGps2Dop;
extern GpsDopRecord gGps1GlonassDop, gGps2GlonassDop;
extern GpsErrorRecord gGps1Error, gGps2Error;
extern GpsSbasRecord gGps1Sbas, gGps2Sbas;
// Guard the nav, fix, DOP, error, SBAS and satellite records of GPS1 / GPS2.
extern std::mutex gGps1RecordMutex, gGps2RecordMutex;

// The display link's copy of another display's GPS (written by the link's reader,
// dulink/link_gps_messages.cpp):
// its records, the receiver it stands for (1 GPS1, 2 GPS2, 0 none) and whether it is current.
struct LinkGpsCopy {
    mutable std::mutex mutex;
    GpsNavRecord nav;
    GpsFixRecord fix;
    GpsWaypoint waypoint;
    std::atomic<int> standsFor{0};
    std::atomic<bool> valid{false};
    std::atomic<host::Tick> tick{0};
};
extern LinkGpsCopy gLinkGps;
// Valid and younger than 10000 ms.
bool isLinkGpsCurrent(host::Tick now);

class GpsReceiver;

extern GpsNavRecord gGpsNav;
extern host::Mutex gGpsNavMutex;
extern GpsFixRecord gGpsFix;
extern std::mutex gGpsFixMutex;
extern GpsWaypoint gGpsDestination;
extern host::Mutex gGpsDestinationMutex;
// GPS1 then GPS2; null when not created.
extern GpsReceiver* gGpsReceivers[2];

// The record that fed gGpsNav last (null: none yet), and the waypoint last copied into
// gGpsDestination.
extern std::atomic<const GpsNavRecord*> gSelectedGpsRecord;
extern std::atomic<const GpsWaypoint*> gDestinationSource;
// 1 while the display navigates its own flight plan (written by the frame).
extern std::atomic<int> gInternalPlanActive;
// The map's name of the same word.
inline std::atomic<int>& gInternalPlanIsSource = gInternalPlanActive;
// "Virtual GPS2" is gVirtualGps2 (settings/navigation_settings.h); the record feeding it.
extern std::atomic<const GpsNavRecord*> gVirtualGps2Source;
// 0; 1 GPS1 lost (GPS2 feeds the position), 2 GPS2 lost; and when it last became non-zero.
extern std::atomic<int> gLostGps;
extern std::atomic<host::Tick> gLostGpsTick;
extern GpsSpeedAverage gGpsSpeedAverage;
// The error counters shown read-only on the set-up pages.
extern std::atomic<std::uint32_t> gNmeaChecksumErrors;
extern std::atomic<std::uint32_t> gAviationFormatErrors;
extern std::atomic<std::uint32_t> gUbxChecksumErrors;
extern std::atomic<std::uint32_t> gUbxLengthErrors;

// Dead reckoning (written under gGpsNavMutex): gDeadReckoningTick is the base tick of the offsets
// (0 until a GPS position was taken), gLastPositionFixTick the tick of the last fix,
// gDrRebaseTick the last demo re-base; gWindEstimateTick the last wind estimate.
extern std::atomic<host::Tick> gDeadReckoningTick;
extern std::atomic<host::Tick> gLastPositionFixTick;
// The map's name of the same tick.
inline std::atomic<host::Tick>& gLastGpsFixTick = gLastPositionFixTick;
extern std::atomic<host::Tick> gDrRebaseTick;
extern std::atomic<host::Tick> gWindEstimateTick;
// Ground speed of the selected GPS record, knots.
extern std::atomic<float> gGpsGroundSpeed;
// The fix that is the dead-reckoning base (degrees), the offsets flown since (degrees, under
// gGpsNavMutex), and the position rates of demo playback (degrees per hour).
extern std::atomic<float> gFixLat;
extern std::atomic<float> gFixLon;
extern double gDrOffsetNorth;
extern double gDrOffsetEast;
extern std::atomic<double> gDrLatRate;
extern std::atomic<double> gDrLonRate;

// Clears the records and creates the two receivers.
void initGps();
// Deletes both receivers and nulls the pointers.
void shutdownGps();

// Offers a receiver's (or the link's) records to the selection; see the rules in the source.
void publishGpsNav(const GpsNavRecord* nav, const GpsWaypoint* waypoint, int updatePosition = 0);
void publishGpsDestination(const GpsNavRecord* nav, const GpsWaypoint* waypoint);
void publishGpsFix(const GpsNavRecord* nav, const GpsFixRecord* fix);

void restartGpsSpeedAverage();
// The mean ground speed since the last restart; returns the sample count.
std::uint32_t getGpsSpeedAverage(float& average);

// Whole copies of a receiver's (or the link's, or the program-wide) records, taken under the
// mutex that guards the record. Any other record is copied as it is.
GpsNavRecord copyGpsNav(const GpsNavRecord* record);
GpsFixRecord copyGpsFix(const GpsFixRecord* record);
GpsWaypoint copyGpsWaypoint(const GpsWaypoint* record);
// A whole copy of a route (a receiver's gGps1Route, gGps2Route) into out, under the routes' own
// mutexes; null empties out.
void copyGpsRoute(const Route* route, Route& out);
GpsNavRecord gpsNavSnapshot();
GpsFixRecord gpsFixSnapshot();
GpsWaypoint gpsDestinationSnapshot();

// Which GPS the record feeding the present position stands for: 1, 2, or 0 when none.
int selectedGpsSide();

// GpsReceiver, for the callers that reach the receivers through gGpsReceivers.
#include "sensors/gps_receiver.h"
