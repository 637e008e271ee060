#pragma once
// The GPS records of the selected source and the receivers, as far as the frame and the start-up
// use them. The GPS subsystem is not built yet: no receiver is created, the records stay invalid.

#include "host/mutex.h"
#include "host/time.h"

#include <atomic>
#include <cstdint>

struct GpsNavRecord {
    bool valid = false;
    float latitude = 0.0f;           // degrees, north positive
    float longitude = 0.0f;          // degrees, east positive
    float groundSpeed = 0.0f;        // knots
    float track = 0.0f;              // true, degrees
    float magneticVariation = 0.0f;  // degrees, positive west
    host::Tick tick = 0;
    // UTC time and date of the position (day 0: no date).
    std::uint8_t hour = 0;
    std::uint8_t minute = 0;
    std::uint8_t second = 0;
    std::uint8_t day = 0;
    std::uint8_t month = 0;  // 1-12
    std::uint8_t year = 0;   // two digits
};

struct GpsFixRecord {
    std::int8_t fixQuality = 0;
    host::Tick tick = 0;
    std::uint32_t antennaAltitudePresent = 0;
    float antennaAltitude = 0.0f;  // above mean sea level, in altitudeUnit
    char altitudeUnit = 'M';       // 'M' metres, anything else feet
};

struct GpsWaypoint {
    bool valid = false;
    host::Tick tick = 0;
};

// One receiver: its latest navigation and waypoint records.
class GpsReceiver {
public:
    GpsNavRecord nav;
    GpsWaypoint waypoint;
};

extern GpsNavRecord gGpsNav;
// Guards gGpsNav.
extern host::Mutex gGpsNavMutex;
extern GpsFixRecord gGpsFix;
extern GpsWaypoint gGpsDestination;
extern host::Mutex gGpsDestinationMutex;
// GPS1 then GPS2; null when not created.
extern GpsReceiver* gGpsReceivers[2];

// Tick of the last GPS position (0 until one was received: no dead reckoning possible), the last
// position fix time, and the time of the last wind estimate.
extern std::atomic<host::Tick> gDeadReckoningTick;
extern std::atomic<host::Tick> gLastPositionFixTick;
extern std::atomic<host::Tick> gWindEstimateTick;

// The record feeding the present position (null: none yet).
extern std::atomic<const GpsNavRecord*> gSelectedGpsRecord;
// Ground speed of the selected GPS record, knots.
extern std::atomic<float> gGpsGroundSpeed;
// Dead reckoning between fixes: the last fix position (degrees), the offsets flown since
// (degrees, under gGpsNavMutex), and the demo playback's position rates (degrees per hour).
// gDeadReckoningTick is the base tick of the offsets.
extern std::atomic<float> gFixLat;
extern std::atomic<float> gFixLon;
extern double gDrOffsetNorth;
extern double gDrOffsetEast;
extern std::atomic<double> gDrLatRate;
extern std::atomic<double> gDrLonRate;

// Clears the GPS records (no receiver objects yet).
void initGps();
// Deletes both receivers and nulls the pointers.
void shutdownGps();
// Offers a receiver's records as the selected source (nothing is published yet: no receivers).
void publishGpsNav(const GpsNavRecord* nav, const GpsWaypoint* waypoint);
void publishGpsDestination(const GpsNavRecord* nav, const GpsWaypoint* waypoint);
// Which GPS the record feeding the present position stands for: 1, 2, or 0 when none.
int selectedGpsSide();
