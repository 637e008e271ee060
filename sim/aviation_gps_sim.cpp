/*
 * Builds the navigator's lettered blocks and sends one per period from a background thread. The
 * sender thread advances a FlightPath to the script time, stores the resulting state in last_ and
 * hands it to blockFor. blockFor copies the route under mutex_, reads the atomic switches and
 * writes records through the local Block builder. Route geometry uses great-circle formulas on a
 * sphere of kEarthNm nautical miles, and each magnetic angle sent is a true angle plus the
 * variation.
 */
#include "sim/aviation_gps_sim.h"

#include "host/time.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace sim {
namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kEarthNm = 3440.065;

double radians(double d) { return d * kPi / 180.0; }

// Great-circle angle between two points in radians, by the spherical law of cosines; the clamp
// keeps rounding from pushing the cosine past plus or minus one, where acos would give NaN.
// Multiply by kEarthNm for nautical miles: 0.01 rad is about 34.4 nm.
double angularDistance(double lat1, double lon1, double lat2, double lon2)
{
    const double p1 = radians(lat1), p2 = radians(lat2), dl = radians(lon2 - lon1);
    const double c = std::sin(p1) * std::sin(p2) + std::cos(p1) * std::cos(p2) * std::cos(dl);
    return std::acos(std::clamp(c, -1.0, 1.0));
}

// Initial great-circle bearing from the first point to the second in true degrees; atan2 gives
// -180 to 180, so -90 becomes 270.
double bearingDeg(double lat1, double lon1, double lat2, double lon2)
{
    const double p1 = radians(lat1), p2 = radians(lat2), dl = radians(lon2 - lon1);
    const double y = std::sin(dl) * std::cos(p2);
    const double x = std::cos(p1) * std::sin(p2) - std::sin(p1) * std::cos(p2) * std::cos(dl);
    const double b = std::atan2(y, x) * 180.0 / kPi;
    return b < 0 ? b + 360.0 : b;
}

double wrap360(double d)
{
    d = std::fmod(d, 360.0);
    return d < 0 ? d + 360.0 : d;
}

// Whole degrees and hundredths of a minute of an angle's magnitude.
void split(double deg, int& whole, int& hundredths)
{
    const double a = std::fabs(deg);
    whole = static_cast<int>(a);
    hundredths = static_cast<int>(std::lround((a - whole) * 6000.0));
    // Rounding can carry the minutes to a whole degree: 10.99999999 gives 5999.99994 hundredths,
    // which rounds to 6000, so the result becomes 11 degrees and 0.
    if (hundredths >= 6000) {
        ++whole;
        hundredths -= 6000;
    }
}

// Builds one block as a string: STX on construction, each record followed by CR and, when asked,
// LF, and ETX from finish(), which blockFor calls once at the end.
class Block {
public:
    explicit Block(bool lineFeeds) : lineFeeds_(lineFeeds) { text_.push_back('\x02'); }
    void record(const char* format, ...)
    {
        char b[64];
        va_list args;
        va_start(args, format);
        std::vsnprintf(b, sizeof b, format, args);
        va_end(args);
        raw(b);
    }
    void raw(const std::string& body)
    {
        text_ += body;
        text_.push_back('\r');
        if (lineFeeds_) text_.push_back('\n');
    }
    std::string finish()
    {
        text_.push_back('\x03');
        return text_;
    }

private:
    bool lineFeeds_;
    std::string text_;
};

}  // namespace

AviationGpsSim::AviationGpsSim(std::unique_ptr<SimLink> link, AviationGpsSimConfig config)
    : link_(std::move(link)), config_(config)
{
    // The sender starts at once, so blocks flow from construction onward; every member it reads is
    // initialised before this body runs.
    sender_.start("AviationGpsSim::sender", [this] { senderLoop(); });
}

AviationGpsSim::~AviationGpsSim()
{
    // The sender checks running_ at least every 50 ms, so the wait ends soon after.
    running_.store(false);
    sender_.wait(host::kInfinite);
}

void AviationGpsSim::setRoute(std::vector<AviationGpsSimWaypoint> route, std::size_t active)
{
    std::lock_guard lock(mutex_);
    route_ = std::move(route);
    // An active index past the end is pulled back to the last waypoint: active 7 on a three-point
    // route becomes 2; an empty route keeps 0.
    active_ = std::min(active, route_.empty() ? 0 : route_.size() - 1);
}

void AviationGpsSim::clearRoute()
{
    std::lock_guard lock(mutex_);
    route_.clear();
}

FlightState AviationGpsSim::lastFlightState() const
{
    std::lock_guard lock(mutex_);
    return last_;
}

std::string AviationGpsSim::encodeWaypoint(int position, bool active, bool last, const std::string& name,
                                           double latitudeDeg, double longitudeDeg)
{
    // Layout: "00", a flags byte, five identifier bytes, latitude as a degree byte and two bytes
    // of hundredths of a minute, longitude as a sign byte, a degree byte and two bytes, then "00",
    // 17 bytes in all. These are raw values, so any of them can equal CR or ETX.
    std::string out = "00";
    // Position in the low five bits, 32 for the active waypoint, 64 for the last: position 3,
    // active, not last gives 35.
    out.push_back(static_cast<char>((position & 31) | (active ? 32 : 0) | (last ? 64 : 0)));
    // The identifier is cut or blank-padded to five: "AB" becomes "AB" and three blanks.
    std::string id = name.substr(0, 5);
    id.resize(5, ' ');
    out += id;
    int degrees = 0, hundredths = 0;
    split(latitudeDeg, degrees, hundredths);
    // The south sign rides in the top bit of the degree byte: 47.5 S gives 47 | 128 = 175, then 30
    // and 0 from 3000 hundredths.
    out.push_back(static_cast<char>((degrees & 127) | (latitudeDeg < 0 ? 128 : 0)));
    out.push_back(static_cast<char>(hundredths / 100));
    out.push_back(static_cast<char>(hundredths % 100));
    split(longitudeDeg, degrees, hundredths);
    // Longitude degrees reach 180, past seven bits, so the west sign gets a byte of its own.
    out.push_back(static_cast<char>(longitudeDeg < 0 ? 128 : 0));
    out.push_back(static_cast<char>(degrees));
    out.push_back(static_cast<char>(hundredths / 100));
    out.push_back(static_cast<char>(hundredths % 100));
    out += "00";
    return out;
}

std::string AviationGpsSim::blockFor(const FlightState& state)
{
    std::vector<AviationGpsSimWaypoint> route;
    std::size_t active = 0;
    {
        // Copies the route and active index under the lock so a concurrent setRoute cannot change
        // them mid-block.
        std::lock_guard lock(mutex_);
        route = route_;
        active = active_;
    }
    Block b(lineFeeds_.load());
    // The malformed records come first, ahead of the self-test pattern too when both switches are
    // on.
    if (malformed_.load()) {
        b.raw("X12345");                        // no such letter
        b.raw("C12");                           // CR one character early
        b.raw("AN-47 2700");                    // wrong separator
        b.raw("t" + std::string(22, 'a') + "a");  // 22 kinds and no CR
    }
    // The self-test pattern replaces every flight record and returns before them; only the T
    // record's warning letter follows a switch.
    if (selfTest_.load()) {
        b.raw("QE000");
        b.raw("AN 39 0405");
        b.raw("BW 094 5386");
        b.raw("C135");
        b.raw("D150");
        b.raw("E00100");
        b.raw("GR0250");
        b.raw("I1495");
        b.raw("KGARMN");
        b.raw("L1350");
        b.raw("T---" + std::string(warning_.load() ? "A" : "-") + "-----");
        b.raw("w00" + std::string(1, '\x41'));
        return b.finish();
    }

    const double variation = state.magneticVariationDeg;  // positive west
    // Q carries tenths of a degree capped at 999: -12.34 (east) gives "QE123".
    const long q = std::lround(std::fabs(variation) * 10.0);
    // %05ld keeps the sign inside the five characters, so -123 ft is sent as "z-0123".
    b.record("z%05ld", std::clamp(std::lround(state.altitudeFt), -9999L, 99999L));
    b.record("Q%c%03ld", variation < 0 ? 'E' : 'W', std::min(q, 999L));
    // Only A and B are dropped; range, bearing and cross-track still come from the state's
    // position.
    if (!withoutPosition_.load()) {
        int degrees = 0, hundredths = 0;
        split(state.latitudeDeg, degrees, hundredths);
        // 47.5 N gives 47 and 3000, sent as "AN 47 3000".
        b.record("A%c %02d %04d", state.latitudeDeg < 0 ? 'S' : 'N', degrees, hundredths);
        split(state.longitudeDeg, degrees, hundredths);
        b.record("B%c %03d %04d", state.longitudeDeg < 0 ? 'W' : 'E', degrees, hundredths);
    }
    // Variation is positive west, so adding it turns true into magnetic: true 90 with 10 W gives
    // 100.
    const double magneticTrack = wrap360(state.trackDeg + variation);
    // The modulo turns a wrapped value just under 360 that rounds up to 360 into 0.
    b.record("C%03ld", std::lround(magneticTrack) % 360);
    b.record("D%03ld", std::clamp(std::lround(state.groundSpeedKt), 0L, 999L));

    if (!route.empty()) {
        const AviationGpsSimWaypoint& to = route[active];
        const double range = angularDistance(state.latitudeDeg, state.longitudeDeg, to.latitudeDeg, to.longitudeDeg);
        const double bearing = bearingDeg(state.latitudeDeg, state.longitudeDeg, to.latitudeDeg, to.longitudeDeg);
        // The distance to the active waypoint plus each later leg, so l is the distance to the
        // route's end.
        double remaining = range;
        for (std::size_t i = active + 1; i < route.size(); ++i)
            remaining += angularDistance(route[i - 1].latitudeDeg, route[i - 1].longitudeDeg, route[i].latitudeDeg,
                                         route[i].longitudeDeg);
        double desired = bearing;
        double crossTrackNm = 0.0;
        // With no leg behind the first waypoint, the desired track is the direct bearing and the
        // cross-track error stays 0.
        if (active > 0) {
            const AviationGpsSimWaypoint& from = route[active - 1];
            desired = bearingDeg(from.latitudeDeg, from.longitudeDeg, to.latitudeDeg, to.longitudeDeg);
            const double d13 = angularDistance(from.latitudeDeg, from.longitudeDeg, state.latitudeDeg, state.longitudeDeg);
            const double b13 = bearingDeg(from.latitudeDeg, from.longitudeDeg, state.latitudeDeg, state.longitudeDeg);
            // Signed distance from the great-circle leg, positive when the aircraft lies right of
            // the desired track; on the line it is 0 and goes out as "L0000".
            crossTrackNm = std::asin(std::sin(d13) * std::sin(radians(b13 - desired))) * kEarthNm;
        }
        // Hundredths of a nautical mile capped at 9999: 2.5 nm right of track gives "GR0250".
        const long xte = std::min(std::lround(std::fabs(crossTrackNm) * 100.0), 9999L);
        // Tenths of a nautical mile capped at five digits: 0.01 rad is 34.4 nm, sent as "E00344".
        b.record("E%05ld", std::min(std::lround(range * kEarthNm * 10.0), 99999L));
        b.record("G%c%04ld", crossTrackNm > 0 ? 'R' : 'L', xte);
        // Tenths of a degree; 359.96 rounds to 3600, which the modulo makes 0.
        b.record("I%04ld", std::lround(wrap360(desired + variation) * 10.0) % 3600);
        // The name is padded or cut to exactly five characters.
        b.record("K%-5.5s", to.name.c_str());
        b.record("L%04ld", std::lround(wrap360(bearing + variation) * 10.0) % 3600);
        b.record("l%06ld", std::min(std::lround(remaining * kEarthNm * 10.0), 999999L));
    } else {
        b.raw("E-----");
        b.raw("G-----");
        b.raw("I----");
        b.raw("K-----");
        b.raw("L----");
        b.raw("l------");
    }
    b.raw("S-----");
    b.raw("T---" + std::string(warning_.load() ? "A" : "-") + "-----");
    b.raw("aOB-O-F");
    b.raw("cvR012");
    b.raw("v-U---");
    if (route.empty()) {
        b.raw("w00" + std::string(1, '\x41'));
    } else {
        // At most 30 waypoints are sent; on a longer route the last flag goes on the 30th, and no
        // record is marked active when the active index lies past it.
        const std::size_t n = std::min<std::size_t>(route.size(), 30);
        std::string kinds;
        for (std::size_t i = 0; i < n; ++i) {
            const AviationGpsSimWaypoint& w = route[i];
            std::string record = "w";
            record += encodeWaypoint(static_cast<int>(i + 1), i == active, i + 1 == n, w.name, w.latitudeDeg,
                                     w.longitudeDeg);
            b.raw(record);
            // The t record lists the kinds of at most the first 22 waypoints.
            if (kinds.size() < 22) kinds.push_back(w.kind);
        }
        b.raw("t" + kinds);
    }
    return b.finish();
}

void AviationGpsSim::senderLoop()
{
    FlightPath path;
    const host::Tick start = host::tick();
    std::uint64_t n = 0;
    while (running_.load() && !link_->stopped()) {
        // Due times are start plus n periods, so lateness does not accumulate; after a stall the
        // loop sends blocks back to back until it is on schedule again.
        const host::Tick due = start + static_cast<host::Tick>(n * config_.blockPeriodMs);
        const host::Tick now = host::tick();
        if (host::isAhead(now, due)) {
            // Sleeping at most 50 ms keeps the running_ check frequent.
            host::sleep(std::min<std::uint32_t>(due - now, 50));
            continue;
        }
        ++n;
        // Script time: with startSeconds 60, timeScale 2 and 3000 ms elapsed, 66 seconds.
        const double seconds = config_.startSeconds + host::ageMs(now, start) / 1000.0 * config_.timeScale;
        path.advanceTo(seconds);
        FlightState state = path.state();
        state.seconds = seconds;
        {
            std::lock_guard lock(mutex_);
            // last_ is updated even while silent, so lastFlightState follows the flight when
            // nothing is sent.
            last_ = state;
        }
        const std::string text = blockFor(state);
        if (silent_.load()) continue;
        link_->write({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
        // Counts only the blocks written to the link.
        blocks_.fetch_add(1);
    }
}

}  // namespace sim
