// unity: alone (its file-local names clash with its neighbours')
// The NMEA-0183 sentences of the autopilot GPS output (GPRMC, GPGGA and GPRMB with its guidance
// choice) and the heading to steer that the heading guidance and the steering share.
#include "io/autopilot_gps_writer.h"

#include "base/clock/calendar_time.h"
#include "base/clock/utc_clock.h"
#include "base/frame_flags.h"
#include "base/frame_flight_values.h"
#include "base/geo/own_position.h"
#include "io/autopilot_guidance.h"
#include "plan/desired_track.h"
#include "sensors/air_data_values.h"
#include "sensors/course_deviation.h"
#include "sensors/gps_receivers.h"
#include "sensors/waypoint_hold.h"
#include "sensors/wind_estimate.h"
#include "settings/autopilot_output_settings.h"
#include "settings/autopilot_state.h"
#include "settings/pfd_state_values.h"

#include "host/format.h"
#include "host/memory_order.h"

#include <cmath>
#include <cstring>

namespace ag = autopilot_guidance;

namespace {

// A sentence built piece by piece into a buffer of kTextSize bytes: "$", the body, then "*hh\r\n".
class Sentence {
public:
    // Every sentence starts with '$', which the checksum leaves out.
    explicit Sentence(char* buffer) : b_(buffer) { b_[n_++] = '$'; }

    template <class... Args>
    void add(const char* fmt, Args... args)
    {
        if (!ok_) return;
        // Once a piece fails, every later add does nothing and finish returns -1.
        const int r = host::formatTo(b_ + n_, kRoom - n_, fmt, args...);
        // The body leaves room for the checksum tail and never fills the buffer to its end.
        if (r < 0 || static_cast<std::size_t>(r) >= kRoom - n_) {
            ok_ = false;
            return;
        }
        n_ += static_cast<std::size_t>(r);
    }
    // The total length, or -1 when the body did not fit.
    int finish()
    {
        if (!ok_) return -1;
        // The checksum is the XOR of every byte between '$' and '*'; for example, a sum of 0x4A
        // appends "*4A". After the adds n_ is below kRoom, at most 250, so the five tail bytes fit
        // in the 256-byte buffer.
        unsigned sum = 0;
        for (std::size_t i = 1; i < n_; ++i) sum ^= static_cast<unsigned char>(b_[i]);
        b_[n_++] = '*';
        b_[n_++] = hexDigitChar(sum >> 4);
        b_[n_++] = hexDigitChar(sum);
        b_[n_++] = '\r';
        b_[n_++] = '\n';
        return static_cast<int>(n_);
    }

private:
    static constexpr std::size_t kTail = 5;  // "*hh\r\n"
    static constexpr std::size_t kRoom = AutopilotGpsWriter::kTextSize - kTail;
    char* b_;
    std::size_t n_ = 0;
    bool ok_ = true;
};

// Whole degrees (truncated) and minutes of a latitude or longitude; a value that is no position at
// all prints as 0.
struct Angle {
    int degrees = 0;
    double minutes = 0.0;
    char hemisphere = 'N';
};
Angle splitAngle(float value, char positive, char negative)
{
    Angle a;
    a.hemisphere = value >= 0.0f ? positive : negative;
    double v = std::fabs(static_cast<double>(value));
    // NaN fails this test, and so does any value above 360; both print as 0. The hemisphere was
    // already chosen from the sign, so NaN takes the negative letter. Example: −33.5 gives 'S', 33
    // and 30.0, which %02d%07.4f prints as 3330.0000.
    if (!(v <= 360.0)) v = 0.0;
    a.degrees = static_cast<int>(v);
    a.minutes = (v - a.degrees) * 60.0;
    return a;
}

struct UtcFields {
    int hour = 0, minute = 0, second = 0, day = 0, month = 0, year = 0;
};
// The system clock's time in place of the GPS's, when it has one.
bool clockTime(UtcFields& t)
{
    std::uint32_t seconds = 0;
    // When the clock has no time, t is left as it was.
    if (!gUtcClock.now(seconds)) return false;
    CalendarTime c;
    secondsToCalendar(seconds, c);
    t.hour = c.hours;
    t.minute = c.minutes;
    t.second = c.seconds;
    t.day = c.dayOfMonth;
    // The calendar counts months from 0 and years from 1900, while the sentences want months 1..12
    // and a two-digit year.
    t.month = c.month + 1;
    t.year = c.yearsSince1900 % 100;
    return true;
}

// A valid position that is stale counts as dead-reckoned.
bool deadReckoned() { return gPositionValid.load(kRelaxed) && gPositionStale.load(kRelaxed); }

// A length-bounded identifier with the field-breaking characters dropped; empty gives fallback.
struct Identifier {
    char text[32] = {};
    Identifier(const char* in, const char* fallback)
    {
        ag::cleanIdentifier(in, text, sizeof text - 1);
        // A name that cleans down to nothing becomes the fallback, so no identifier field goes out
        // empty.
        if (text[0] == '\0') std::strcpy(text, fallback);
    }
};

int composeRmbFrom(const ag::Waypoint& w, float crossTrack, char* buffer)
{
    const Identifier origin(w.origin, "000");
    const Identifier destination(w.destination, "001");
    const Angle lat = splitAngle(w.lat, 'N', 'S');
    const Angle lon = splitAngle(w.lon, 'E', 'W');
    Sentence s(buffer);
    // A non-negative cross-track prints 'L' and a negative one 'R', each with the magnitude alone.
    // A bearing of 7.5 prints as 007.5.
    s.add("GPRMB,%c,%.2f,%c,%s,%s,%02d%07.4f,%c,%03d%07.4f,%c,%.1f,%05.1f,%.1f,%c", w.status,
          std::fabs(static_cast<double>(crossTrack)), crossTrack >= 0.0f ? 'L' : 'R', origin.text, destination.text,
          lat.degrees, lat.minutes, lat.hemisphere, lon.degrees, lon.minutes, lon.hemisphere,
          static_cast<double>(w.range), static_cast<double>(w.bearingDeg), static_cast<double>(w.closingSpeed),
          w.arrival);
    return s.finish();
}

// An altitude or separation in metres, by its unit letter: "M" as stored, "F" converted, any other
// letter nothing.
void addMetres(Sentence& s, float value, char unit)
{
    // Example: 1000 with unit 'F' prints 304.8. The unit field that follows is written as 'M'
    // whatever the stored unit was.
    if (unit == 'M') s.add("%.1f", static_cast<double>(value));
    else if (unit == 'F') s.add("%.1f", static_cast<double>(value * 0.3048f));
}

}  // namespace

float computeHeadingToSteer()
{
    // The heading bug is used when the lateral mode is set or the source is not a GPS; otherwise
    // the GPS desired track is used.
    const bool heading = gLateralApMode.load(kRelaxed) != 0 || !ag::gpsSource();
    return computeTrackForMagneticHeading(heading ? gHeadingBug.load(kRelaxed) : gDesiredTrack.load(kRelaxed));
}

int AutopilotGpsWriter::composeRmc(char* buffer) const
{
    const GpsNavRecord nav = gpsNavSnapshot();
    UtcFields t{nav.hour, nav.minute, nav.second, nav.day, nav.month, nav.year};
    // Day 0 means the GPS gave no date. The clock then replaces time and date together; without a
    // clock, the GPS fields stay as they are.
    if (nav.day == 0) clockTime(t);
    // Dead reckoning keeps the status active even when the GPS fix is not valid.
    const char status = deadReckoned() || nav.valid ? 'A' : 'V';
    const Angle lat = splitAngle(gOwnLat.load(kRelaxed), 'N', 'S');
    const Angle lon = splitAngle(gOwnLon.load(kRelaxed), 'E', 'W');
    const float variation = gMagneticVariationDeg.load(kRelaxed);
    Sentence s(buffer);
    // The track is held in radians and printed in degrees. A positive variation prints 'W'.
    s.add("GPRMC,%02d%02d%02d,%c,%02d%07.4f,%c,%03d%07.4f,%c,%05.1f,%05.1f,%02d%02d%02d,%05.1f,%c", t.hour, t.minute,
          t.second, status, lat.degrees, lat.minutes, lat.hemisphere, lon.degrees, lon.minutes, lon.hemisphere,
          static_cast<double>(gGroundSpeed.load(kRelaxed)), static_cast<double>(gTrack.load(kRelaxed) * 57.2958f),
          t.day, t.month, t.year, std::fabs(static_cast<double>(variation)), variation > 0.0f ? 'W' : 'E');
    return s.finish();
}

int AutopilotGpsWriter::composeGga(char* buffer) const
{
    const GpsFixRecord fix = gpsFixSnapshot();
    const GpsNavRecord nav = gpsNavSnapshot();
    UtcFields t{fix.hour, fix.minute, fix.second, 0, 0, 0};
    // The clock is read only when the fix time is all zero and the navigation record has no date
    // either. The date fields stay 0, and GPGGA does not print them.
    if (fix.hour == 0 && fix.minute == 0 && fix.second == 0 && nav.day == 0) clockTime(t);
    const Angle lat = splitAngle(gOwnLat.load(kRelaxed), 'N', 'S');
    const Angle lon = splitAngle(gOwnLon.load(kRelaxed), 'E', 'W');
    Sentence s(buffer);
    s.add("GPGGA,%02d%02d%02d,%02d%07.4f,%c,%03d%07.4f,%c,%d,%02d,%.1f,", t.hour, t.minute, t.second, lat.degrees,
          lat.minutes, lat.hemisphere, lon.degrees, lon.minutes, lon.hemisphere, static_cast<int>(fix.fixQuality),
          static_cast<int>(fix.satellites), static_cast<double>(fix.hdop));
    if (fix.antennaAltitudePresent) addMetres(s, fix.antennaAltitude, fix.altitudeUnit);
    s.add(",%c,", 'M');
    if (fix.geoidSeparationPresent) addMetres(s, fix.geoidSeparation, fix.geoidUnit);
    // The trailing empty fields follow the geoid unit.
    s.add(",%c,,", 'M');
    return s.finish();
}

int AutopilotGpsWriter::composeDestinationRmb(char* buffer) const
{
    bool hold = false;
    const ag::Waypoint w = ag::destination(gpsDestinationSnapshot(), hold);
    // With the coupler setting, the roll command's value replaces the destination cross-track;
    // otherwise the waypoint's own value is printed.
    return composeRmbFrom(w, ag::couplerCrossTrack(w.crossTrack, couplerSteering.load(kRelaxed),
                                                   couplerTick.load(kRelaxed), host::tick()),
                          buffer);
}

int AutopilotGpsWriter::composeHeadingRmb(char* buffer) const
{
    const ag::Waypoint w = ag::heading();
    return composeRmbFrom(w, ag::couplerCrossTrack(w.crossTrack, couplerSteering.load(kRelaxed),
                                                   couplerTick.load(kRelaxed), host::tick()),
                          buffer);
}

int AutopilotGpsWriter::composeCourseRmb(char* buffer) const
{
    const ag::Waypoint w = ag::course();
    return composeRmbFrom(w, ag::couplerCrossTrack(w.crossTrack, couplerSteering.load(kRelaxed),
                                                   couplerTick.load(kRelaxed), host::tick()),
                          buffer);
}

int AutopilotGpsWriter::composeNavRmb(char* buffer) const
{
    const ag::Waypoint w = ag::nav();
    return composeRmbFrom(w, ag::couplerCrossTrack(w.crossTrack, couplerSteering.load(kRelaxed),
                                                   couplerTick.load(kRelaxed), host::tick()),
                          buffer);
}

RmbGuidance AutopilotGpsWriter::chooseRmbGuidance() const
{
    // The first matching rule wins, so approach capture outranks every heading and GPS rule.
    // Example: GPS source, valid position, valid destination, no internal plan, no hold and
    // coupler off gives Held. The same case without a valid destination gives Course.
    if (gApproachCaptured.load(kRelaxed)) return RmbGuidance::Nav;
    if (gLateralApMode.load(kRelaxed)) return RmbGuidance::Heading;
    const bool gps = ag::gpsSource();
    if (gSapCaptured.load(kRelaxed) && gps) return RmbGuidance::Heading;
    // A GPS source without a valid position cannot steer to a destination, so heading guidance is
    // used instead.
    if (gps && !gPositionValid.load(kRelaxed)) return RmbGuidance::Heading;
    if (!gps) return RmbGuidance::Nav;
    if (gDestinationValid.load(kRelaxed)) {
        if (gInternalPlanActive.load(kRelaxed)) return RmbGuidance::Destination;
        if (gWaypointHoldState.load(kRelaxed)) return RmbGuidance::Destination;
        if (gAutopilotSerialOutput.load(kRelaxed) == 1) return RmbGuidance::Destination;
        return RmbGuidance::Held;
    }
    return RmbGuidance::Course;
}

void AutopilotGpsWriter::sendRmb(char* scratch)
{
    int length = -1;
    switch (chooseRmbGuidance()) {
    case RmbGuidance::Nav: length = composeNavRmb(scratch); break;
    case RmbGuidance::Heading: length = composeHeadingRmb(scratch); break;
    case RmbGuidance::Destination: length = composeDestinationRmb(scratch); break;
    case RmbGuidance::Course: length = composeCourseRmb(scratch); break;
    // The held text goes out through writeHeld; nothing is composed.
    case RmbGuidance::Held: writeHeld(rmb_, scratch); return;
    }
    // A sentence that did not fit returns -1, and then nothing is written.
    if (length > 0) write(scratch, static_cast<std::size_t>(length));
}
