// The aviation-format block of the autopilot GPS output: STX, one record per value (a letter, its
// fields and CR), the route's waypoint records, ETX.
#include "io/autopilot_gps_writer.h"

#include "base/frame_flags.h"
#include "base/frame_flight_values.h"
#include "base/geo/own_position.h"
#include "io/autopilot_guidance.h"
#include "plan/route.h"
#include "sensors/air_data_values.h"
#include "sensors/approach_geometry.h"
#include "sensors/course_deviation.h"
#include "sensors/gps_receivers.h"
#include "sensors/waypoint_hold.h"
#include "settings/pfd_state_values.h"

#include "host/format.h"
#include "host/memory_order.h"

#include <cmath>
#include <cstring>

namespace ag = autopilot_guidance;

namespace {

// Caps the route records at 31 because the record number is packed into the low five bits of the
// flag byte.
constexpr int kMaxRouteRecords = 31;

// The bytes of one block, bounded by the buffer.
class Block {
public:
    // Writes into a caller's buffer that must hold AutopilotGpsWriter::kBlockSize bytes; n_ is the
    // count used so far.
    explicit Block(std::uint8_t* buffer) : b_(buffer) {}

    // Advances the length only when formatTo reports a positive count smaller than the room left,
    // so text that does not fit with its terminating byte is not counted.
    template <class... Args>
    void add(const char* fmt, Args... args)
    {
        char* at = reinterpret_cast<char*>(b_ + n_);
        const int r = host::formatTo(at, room(), fmt, args...);
        if (r > 0 && static_cast<std::size_t>(r) < room()) n_ += static_cast<std::size_t>(r);
    }
    // A byte that does not fit is dropped without notice.
    void byte(std::uint8_t v)
    {
        if (room() > 0) b_[n_++] = v;
    }
    std::size_t length() const { return n_; }

private:
    std::size_t room() const { return AutopilotGpsWriter::kBlockSize - n_; }
    std::uint8_t* b_;
    std::size_t n_ = 0;
};

// The navigation values the block carries, with their flags.
struct Values {
    float range = 0.0f;
    bool rangeValid = false;
    float bearing = 0.0f;  // degrees true
    bool bearingValid = false;
    float desiredTrack = 0.0f;  // degrees true
    bool desiredTrackValid = false;
    float crossTrack = 0.0f;
    float destinationDistance = 0.0f;
    bool destinationDistanceValid = false;
    // Up to five characters plus the terminator; an empty first character makes the K record go
    // out as dashes.
    char identifier[6] = {};
    // Cleared by takeInvented, so a block built around a guidance waypoint carries no route
    // records.
    bool routeAllowed = true;
};

// A value truncated towards zero and held to lo..hi; anything that is not a number counts as 0.
long heldTruncated(double v, long lo, long hi)
{
    // Truncates toward zero after clamping, and infinities clamp to the bounds;
    // heldTruncated(-3.7, -9999, 9999) gives -3.
    if (std::isnan(v)) v = 0.0;
    if (v <= static_cast<double>(lo)) return lo;
    if (v >= static_cast<double>(hi)) return hi;
    return static_cast<long>(v);
}

// Magnetic tenths of a degree of a true direction in degrees.
unsigned magneticTenths(float trueDegrees, float variation)
{
    // Adding 360 keeps fmod's operand positive for sums down to -360. For true 350 and variation
    // 15, 725 mod 360 gives 5, which becomes 50 tenths. A result that rounds up to 3600 wraps to
    // 0.
    const double m = std::fmod(static_cast<double>(trueDegrees) + variation + 360.0, 360.0);
    return static_cast<unsigned>(heldTruncated(m * 10.0 + 0.5, 0, 3600)) % 3600u;
}

// Whole degrees and hundredths of minutes.
struct Split {
    unsigned degrees = 0;
    unsigned hundredths = 0;
};
Split splitAngle(float value)
{
    // Works on the magnitude, so callers supply the hemisphere. Anything above 360, and NaN, which
    // fails the comparison, becomes 0. For example, 47.5 gives 47 degrees and 0.5 × 6000 = 3000
    // hundredths of a minute.
    double v = std::fabs(static_cast<double>(value));
    if (!(v <= 360.0)) v = 0.0;
    Split s;
    s.degrees = static_cast<unsigned>(v);
    s.hundredths = static_cast<unsigned>(heldTruncated((v - s.degrees) * 6000.0, 0, 5999));
    return s;
}

// Replaces the GPS destination with a guidance waypoint: marks range, bearing, track and distance
// valid, uses range as the destination distance, sets the identifier "001" and forbids route
// records.
void takeInvented(Values& v, const ag::Waypoint& w, float desiredTrackDeg)
{
    v.range = w.range;
    v.destinationDistance = w.range;
    v.bearing = w.bearingDeg;
    v.desiredTrack = desiredTrackDeg;
    v.crossTrack = w.crossTrack;
    v.rangeValid = v.bearingValid = v.desiredTrackValid = v.destinationDistanceValid = true;
    std::strcpy(v.identifier, "001");
    v.routeAllowed = false;
}

// The starting values from the GPS destination, then the guidance choice.
Values chooseValues()
{
    // Each value counts as valid only when the destination is valid and the snapshot marks that
    // field present.
    const GpsWaypoint record = gpsDestinationSnapshot();
    const bool destination = gDestinationValid.load(kRelaxed) != 0;
    Values v;
    v.range = record.range;
    v.rangeValid = destination && record.rangePresent;
    v.bearing = record.bearing;
    v.bearingValid = destination && record.bearingPresent;
    v.desiredTrack = record.desiredTrack;
    v.desiredTrackValid = destination && record.desiredTrackPresent;
    v.crossTrack = record.crossTrackError;
    v.destinationDistance = record.routeDistance;
    v.destinationDistanceValid = destination && record.routeDistancePresent;
    if (destination) ag::cleanIdentifier(record.destination.text, v.identifier, 5);

    const bool gps = ag::gpsSource();
    const bool positionValid = gPositionValid.load(kRelaxed) != 0;
    // Uses the nav waypoint once an approach is captured. With lateral mode 0, SAP not captured or
    // a non-GPS source, and a valid position when the source is GPS, it uses nav (non-GPS), course
    // (no destination), or a destination hold (hold state set and both coordinates present). Every
    // other case uses the heading waypoint.
    if (gApproachCaptured.load(kRelaxed)) {
        const ag::Waypoint w = ag::nav();
        takeInvented(v, w, ag::compassDegrees(w.courseRad));
    } else if (gLateralApMode.load(kRelaxed) == 0 && (!gSapCaptured.load(kRelaxed) || !gps) &&
               (!gps || positionValid)) {
        if (!gps) {
            const ag::Waypoint w = ag::nav();
            takeInvented(v, w, ag::compassDegrees(w.courseRad));
        } else if (!destination) {
            const ag::Waypoint w = ag::course();
            takeInvented(v, w, ag::compassDegrees(w.courseRad));
        } else if (gWaypointHoldState.load(kRelaxed) && record.destinationLatPresent && record.destinationLonPresent) {
            const ag::Waypoint w = ag::destinationHold(record);
            takeInvented(v, w, ag::compassDegrees(w.courseRad));
        }
        // Otherwise the GPS's own destination stands.
    } else {
        const ag::Waypoint w = ag::heading();
        // A runway heading waypoint takes its desired track from the advised runway's final course
        // instead of its own bearing.
        takeInvented(v, w, w.runway ? advisedRunwayGeometrySnapshot().finalCourse : w.bearingDeg);
    }
    return v;
}

// Writes "w" and a two-digit number, then a flag byte (number in bits 0-4, 0x20 active, 0x40
// last), a five-character padded identifier, latitude bytes (sign 0x80 with degrees, minutes,
// hundredths of a minute), longitude bytes (sign byte, degrees, minutes, hundredths), then 0x7F,
// 0x00 and CR. A latitude of 47.5 gives 3000 hundredths, sent as the bytes 30 and 0.
void addRouteRecord(Block& b, unsigned number, const RouteWaypoint& w, bool active, bool last)
{
    char identifier[6] = {};
    ag::cleanIdentifier(w.name.c_str(), identifier, 5);
    b.add("w%02u", number);
    b.byte(static_cast<std::uint8_t>((number & 0x1F) | (active ? 0x20 : 0) | (last ? 0x40 : 0)));
    b.add("%-5.5s", identifier);
    const Split lat = splitAngle(w.lat);
    b.byte(static_cast<std::uint8_t>((w.lat < 0.0f ? 0x80 : 0x00) | (lat.degrees & 0x7F)));
    b.byte(static_cast<std::uint8_t>((lat.hundredths / 100) & 0x3F));
    b.byte(static_cast<std::uint8_t>((lat.hundredths % 100) & 0x7F));
    const Split lon = splitAngle(w.lon);
    b.byte(w.lon < 0.0f ? 0x80 : 0x00);
    b.byte(static_cast<std::uint8_t>(lon.degrees & 0xFF));
    b.byte(static_cast<std::uint8_t>((lon.hundredths / 100) & 0x3F));
    b.byte(static_cast<std::uint8_t>((lon.hundredths % 100) & 0x7F));
    b.byte(0x7F);
    b.byte(0x00);
    b.byte('\r');
}

// The positioned waypoints of the active route, at most 31, starting so that the one before the
// active waypoint is listed when the route is longer. The number of records written.
int addRoute(Block& b)
{
    const Route& route = gActiveRoute;
    std::lock_guard lock(route);  // one consistent route for the whole block
    int active = -1;
    route.getActiveIndex(active);
    int remaining = route.positionedCount();
    int index = -1;
    RouteWaypoint current;
    if (!route.nextPositioned(index, current)) return 0;
    RouteWaypoint next;
    int nextIndex = index;
    // Drops leading waypoints one at a time while more than 31 remain, stopping once the current
    // index reaches the one just before the active waypoint; with no active index (-1) nothing is
    // skipped.
    while (remaining > kMaxRouteRecords && index < active - 1) {
        nextIndex = index;
        if (!route.nextPositioned(nextIndex, next)) break;
        index = nextIndex;
        current.assign(next);
        --remaining;
    }
    int written = 0;
    // Reads one waypoint ahead so that each record knows whether it is the last.
    while (written < kMaxRouteRecords) {
        nextIndex = index;
        const bool more = route.nextPositioned(nextIndex, next);
        addRouteRecord(b, static_cast<unsigned>(written + 1), current, index == active, !more);
        ++written;
        if (!more) break;
        index = nextIndex;
        current.assign(next);
    }
    return written;
}

}  // namespace

std::size_t AutopilotGpsWriter::composeAviationBlock(std::uint8_t* buffer) const
{
    // The coupler's steering value, with its tick, replaces the chosen cross-track before anything
    // is written.
    Values v = chooseValues();
    v.crossTrack = ag::couplerCrossTrack(v.crossTrack, couplerSteering.load(kRelaxed), couplerTick.load(kRelaxed),
                                         host::tick());
    const float variation = gMagneticVariationDeg.load(kRelaxed);
    // G and S carry steering only with a valid range and either a desired track or a bearing.
    const bool steering = v.rangeValid && (v.desiredTrackValid || v.bearingValid);

    Block b(buffer);
    // STX opens the block; ETX closes it at the end.
    b.byte(0x02);
    const GpsFixRecord fix = gpsFixSnapshot();
    if (fix.antennaAltitudePresent) {
        // Converts an antenna altitude given in metres ('M') to feet; any other unit is taken as
        // feet already.
        const float feet = fix.altitudeUnit == 'M' ? fix.antennaAltitude * 3.28084f : fix.antennaAltitude;
        b.add("z%05.0f\r", static_cast<double>(feet));
    }
    const float ownLat = gOwnLat.load(kRelaxed);
    const float ownLon = gOwnLon.load(kRelaxed);
    const Split lat = splitAngle(ownLat);
    const Split lon = splitAngle(ownLon);
    // The hemisphere letter comes from the sign, and the minutes are written as hundredths, so
    // 47.5 N becomes "AN 47 3000".
    b.add("A%c %02d %04u\r", ownLat < 0.0f ? 'S' : 'N', static_cast<int>(lat.degrees), lat.hundredths);
    b.add("B%c %03d %04u\r", ownLon < 0.0f ? 'W' : 'E', static_cast<int>(lon.degrees), lon.hundredths);
    // gTrack is in radians; × 57.2958 gives degrees before the variation is added. Rounding can
    // give 360, which % 360 turns into 0.
    const double track = std::fmod(static_cast<double>(gTrack.load(kRelaxed) * 57.2958f) + variation + 360.0, 360.0);
    b.add("C%03u\r", static_cast<unsigned>(heldTruncated(track + 0.5, 0, 360)) % 360u);
    const float speed = gGroundSpeed.load(kRelaxed);
    // Speeds of 999 or more go out as dashes; lower ones are clamped to 0..998.
    if (speed < 999.0f) b.add("D%03u\r", static_cast<unsigned>(heldTruncated(speed, 0, 998)));
    else b.add("D---\r");
    // The range is sent in tenths of its magnitude, capped at 99999; a range of 12.34 becomes
    // "E00123".
    if (v.rangeValid) b.add("E%05d\r", static_cast<int>(heldTruncated(std::fabs(v.range * 10.0f), 0, 99999)));
    else b.add("E-----\r");
    if (steering) {
        // Hundredths of cross-track, with negative written as L: -0.25 gives "GL0025".
        const long g = heldTruncated(v.crossTrack * 100.0f, -9999, 9999);
        b.add("G%c%04d\r", g < 0 ? 'L' : 'R', static_cast<int>(g < 0 ? -g : g));
    } else {
        b.add("G-----\r");
    }
    // Prefers the desired track and falls back to the bearing.
    if (v.desiredTrackValid || v.bearingValid)
        b.add("I%04u\r", magneticTenths(v.desiredTrackValid ? v.desiredTrack : v.bearing, variation));
    else b.add("I----\r");
    if (v.identifier[0]) b.add("K%-5.5s\r", v.identifier);
    else b.add("K-----\r");
    if (v.bearingValid) b.add("L%04u\r", magneticTenths(v.bearing, variation));
    else b.add("L----\r");
    // Tenths of variation, with W for zero and positive values: 3.5 gives "QW035".
    const long q = heldTruncated(variation * 10.0f, -999, 999);
    b.add("Q%c%03d\r", q >= 0 ? 'W' : 'E', static_cast<int>(q < 0 ? -q : q));
    // S ends in N when there is no steering; T carries A when the position is not valid.
    b.add("S----%c\r", steering ? '-' : 'N');
    b.add("T---%c-----\r", gPositionValid.load(kRelaxed) ? '-' : 'A');
    // Prefers the destination distance and falls back to the range, in tenths capped at 999999.
    if (v.destinationDistanceValid || v.rangeValid) {
        const float d = v.destinationDistanceValid ? v.destinationDistance : v.range;
        b.add("l%06d\r", static_cast<int>(heldTruncated(std::fabs(d * 10.0f), 0, 999999)));
    } else {
        b.add("l------\r");
    }
    int routeRecords = 0;
    if (v.routeAllowed && gDestinationValid.load(kRelaxed)) routeRecords = addRoute(b);
    // Without route records a single placeholder goes out, with flag byte 0x41 = record 1 | 0x40
    // (last).
    if (routeRecords == 0) {
        b.add("w%02u", 1u);
        b.byte(0x41);
        b.byte('\r');
    }
    b.byte(0x03);
    return b.length();
}

void AutopilotGpsWriter::sendAviationBlock()
{
    // Composes into a stack buffer of kBlockSize bytes and writes only the composed length.
    std::uint8_t block[kBlockSize];
    write(block, composeAviationBlock(block));
}
