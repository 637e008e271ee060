// unity: alone (its file-local names clash with its neighbours')
#include "sim/gps_sim.h"

#include "host/time.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace sim {
namespace {

// kPi turns degrees to radians in radians() and radians back to degrees in bearingDeg; kEarthNm
// scales the central angle from distanceNm into nautical miles.
constexpr double kPi = 3.141592653589793;
constexpr double kEarthNm = 3440.065;

// Formats a latitude as degrees and decimal minutes, then the hemisphere; for example 47.5 gives
// "4730.0000,N". The %07.4f width keeps two minute digits, so 5.5 minutes prints as "05.5000".
std::string latitudeText(double deg)
{
    const double a = std::fabs(deg);
    const int d = static_cast<int>(a);
    char b[32];
    std::snprintf(b, sizeof b, "%02d%07.4f,%c", d, (a - d) * 60.0, deg < 0 ? 'S' : 'N');
    return b;
}

// Formats a longitude the same way with three degree digits; for example -122.25 gives
// "12215.0000,W".
std::string longitudeText(double deg)
{
    const double a = std::fabs(deg);
    const int d = static_cast<int>(a);
    char b[32];
    std::snprintf(b, sizeof b, "%03d%07.4f,%c", d, (a - d) * 60.0, deg < 0 ? 'W' : 'E');
    return b;
}

double radians(double d) { return d * kPi / 180.0; }

// Great-circle distance by the spherical law of cosines. The clamp keeps acos inside its domain
// when rounding pushes c just past 1, as it can for two equal points.
double distanceNm(double lat1, double lon1, double lat2, double lon2)
{
    const double p1 = radians(lat1), p2 = radians(lat2), dl = radians(lon2 - lon1);
    const double c = std::sin(p1) * std::sin(p2) + std::cos(p1) * std::cos(p2) * std::cos(dl);
    return std::acos(std::clamp(c, -1.0, 1.0)) * kEarthNm;
}

// Initial great-circle bearing from the first point to the second. atan2 gives (-180, 180], folded
// here into [0, 360); from 0,0 to 0,1 the result is 90.
double bearingDeg(double lat1, double lon1, double lat2, double lon2)
{
    const double p1 = radians(lat1), p2 = radians(lat2), dl = radians(lon2 - lon1);
    const double y = std::sin(dl) * std::cos(p2);
    const double x = std::cos(p1) * std::sin(p2) - std::sin(p1) * std::cos(p2) * std::cos(dl);
    double b = std::atan2(y, x) * 180.0 / kPi;
    return b < 0 ? b + 360.0 : b;
}

}  // namespace

// The sender thread starts in the body, after every member is initialised, because senderLoop
// reads link_, config_ and the atomics at once.
GpsSim::GpsSim(std::unique_ptr<SimLink> link, GpsSimConfig config)
    : link_(std::move(link)), config_(config), valid_(config.valid)
{
    sender_.start("GpsSim::sender", [this] { senderLoop(); });
}

// Clearing running_ ends senderLoop at its next check; the loop never sleeps more than 50 ms, so
// the wait does not hang on a long fix period.
GpsSim::~GpsSim()
{
    running_.store(false);
    sender_.wait(host::kInfinite);
}

// active is clamped to the last index, so an active leg past the end names the final waypoint; an
// empty route leaves active_ at 0, which sentencesFor never reads because it skips an empty route.
void GpsSim::setRoute(std::vector<GpsSimWaypoint> route, std::size_t active)
{
    std::lock_guard lock(mutex_);
    route_ = std::move(route);
    active_ = std::min(active, route_.empty() ? 0 : route_.size() - 1);
}

void GpsSim::clearRoute()
{
    std::lock_guard lock(mutex_);
    route_.clear();
}

FlightState GpsSim::lastFlightState() const
{
    std::lock_guard lock(mutex_);
    return last_;
}

// The checksum is the XOR of every body byte, as two upper-case hex digits; for body "AB" it is
// 0x41 ^ 0x42 = 0x03, giving "$AB*03\r\n".
std::string GpsSim::sentence(const std::string& body)
{
    unsigned x = 0;
    for (unsigned char c : body) x ^= c;
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X\r\n", x & 0xFF);
    return "$" + body + tail;
}

std::string GpsSim::sentencesFor(const FlightState& s)
{
    // A copy of the configuration carries the current valid_ flag, so setValid takes effect at the
    // next fix without locking.
    GpsSimConfig config = config_;
    config.valid = valid_.load();
    config.flight = nullptr;
    std::string out = fixSentencesFor(s, config);
    const char status = config.valid ? 'A' : 'V';
    char b[256];

    // last_ and the route are read and written under mutex_ because setRoute, clearRoute and
    // lastFlightState run on other threads than the sender.
    std::lock_guard lock(mutex_);
    last_ = s;
    if (!route_.empty()) {
        const GpsSimWaypoint& to = route_[active_];
        // The first leg has no origin waypoint, so its from-name is left empty.
        const GpsSimWaypoint* from = active_ > 0 ? &route_[active_ - 1] : nullptr;
        const double range = distanceNm(s.latitudeDeg, s.longitudeDeg, to.latitudeDeg, to.longitudeDeg);
        const double bearing = bearingDeg(s.latitudeDeg, s.longitudeDeg, to.latitudeDeg, to.longitudeDeg);
        // The range is capped at 999.9 in the text; the arrival flag is 'A' once the aircraft is
        // within 0.5 nm of the active waypoint.
        std::snprintf(b, sizeof b, "GPRMB,%c,0.00,L,%s,%s,%s,%s,%.1f,%.1f,%.1f,%c", status,
                      from ? from->name.c_str() : "", to.name.c_str(), latitudeText(to.latitudeDeg).c_str(),
                      longitudeText(to.longitudeDeg).c_str(), std::min(range, 999.9), bearing, s.groundSpeedKt,
                      range < 0.5 ? 'A' : 'V');
        out += sentence(b);
        // The route sentence lists every waypoint name in order, followed by one waypoint-location
        // sentence for each.
        std::string rte = "GPRTE,1,1,c,SIMRTE";
        for (const GpsSimWaypoint& w : route_) rte += "," + w.name;
        out += sentence(rte);
        for (const GpsSimWaypoint& w : route_) {
            std::snprintf(b, sizeof b, "GPWPL,%s,%s,%s", latitudeText(w.latitudeDeg).c_str(),
                          longitudeText(w.longitudeDeg).c_str(), w.name.c_str());
            out += sentence(b);
        }
    }
    return out;
}

std::string GpsSim::fixSentencesFor(const FlightState& s, const GpsSimConfig& config)
{
    // UTC: the script starts at 12:00:00 on 14 June 2024.
    const long total = static_cast<long>(s.seconds);
    // The clock starts at 12:00:00 and wraps at 24 hours; for 3725.4 s, total 3725 gives 13:02:05
    // and the fraction 0.4 gives ".40" hundredths.
    const int hour = static_cast<int>((12 + total / 3600) % 24);
    const int minute = static_cast<int>((total / 60) % 60);
    const int second = static_cast<int>(total % 60);
    const int ms = static_cast<int>((s.seconds - std::floor(s.seconds)) * 100);
    const char status = config.valid ? 'A' : 'V';
    const double variation = std::fabs(s.magneticVariationDeg);
    // A positive variation is reported as west, a negative one as east.
    const char variationSide = s.magneticVariationDeg >= 0 ? 'W' : 'E';
    char b[256];
    std::string out;
    const char* talker = config.fixTalker.c_str();
    // %.2s prints at most two characters of the talker, matching the substr(0, 2) used for GSA, so
    // a longer fixTalker is cut to its first two.
    std::snprintf(b, sizeof b, "%.2sRMC,%02d%02d%02d.%02d,%c,%s,%s,%.1f,%.1f,140624,%.1f,%c", talker, hour, minute,
                  second, ms, status, latitudeText(s.latitudeDeg).c_str(), longitudeText(s.longitudeDeg).c_str(), s.groundSpeedKt,
                  s.trackDeg, variation, variationSide);
    out += sentence(b);
    // Fix quality is 1 when valid and 0 otherwise; altitude is converted from feet to metres at
    // 0.3048 m per foot.
    std::snprintf(b, sizeof b, "%.2sGGA,%02d%02d%02d.%02d,%s,%s,%d,09,0.9,%.1f,M,-17.0,M,,", talker, hour, minute,
                  second, ms,
                  latitudeText(s.latitudeDeg).c_str(), longitudeText(s.longitudeDeg).c_str(), config.valid ? 1 : 0,
                  s.altitudeFt * 0.3048);
    out += sentence(b);
    out += sentence(config.fixTalker.substr(0, 2) + "GSA,A,3,04,05,09,12,17,24,25,29,31,,,,1.8,0.9,1.5");
    out += sentence("GPGSV,2,1,08,04,40,083,46,05,17,308,41,09,07,344,39,12,22,228,45");
    out += sentence("GPGSV,2,2,08,17,60,100,44,24,33,150,40,25,12,270,38,29,50,045,47");
    out += sentence("PGRME,4.5,M,6.8,M,8.2,M");

    return out;
}

void GpsSim::senderLoop()
{
    // Without a shared flight the receiver flies its own ScriptedFlight, created on the sender
    // thread.
    std::shared_ptr<FlightSource> flight = config_.flight ? config_.flight : std::make_shared<ScriptedFlight>();
    const host::Tick start = host::tick();
    std::uint64_t n = 0;
    while (running_.load() && !link_->stopped()) {
        // Due times are counted from the fixed start, so the period does not drift with processing
        // time; a loop that falls behind sends its late fixes back to back.
        const host::Tick due = start + static_cast<host::Tick>(n * config_.fixPeriodMs);
        const host::Tick now = host::tick();
        if (host::isAhead(now, due)) {
            // Sleeps are capped at 50 ms so a stop request or a stopped link is noticed promptly.
            host::sleep(std::min<std::uint32_t>(due - now, 50));
            continue;
        }
        ++n;
        // Script time follows the real elapsed clock scaled by timeScale; at timeScale 2, 1500 ms
        // after start is 3.0 script seconds past startSeconds.
        const double seconds = config_.startSeconds + host::ageMs(now, start) / 1000.0 * config_.timeScale;
        // The fix is for the time asked (the integration may stop a step short of it), so that
        // fixes due on whole seconds are stamped with whole seconds, as a receiver's are.
        FlightState state = flight->advanceTo(seconds);
        state.seconds = seconds;
        const std::string text = sentencesFor(state);
        // While silent the fix is still built and last_ updated, but nothing is written and fixes_
        // does not count it.
        if (silent_.load()) continue;
        link_->write({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
        fixes_.fetch_add(1);
    }
}

}  // namespace sim
