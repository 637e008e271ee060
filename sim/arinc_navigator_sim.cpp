// unity: alone (its file-local names clash with its neighbours')
#include "sim/arinc_navigator_sim.h"

#include "host/time.h"

#include <algorithm>
#include <cmath>

namespace sim {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDegToRad = kPi / 180.0;
constexpr double kStationLat = 47.45;  // the flight's start: the ILS, the VOR and the GPS leg's origin
constexpr double kStationLon = -122.31;
constexpr double kCourseDeg = 160.0;   // localizer course and GPS leg, true
constexpr double kGlidePathDeg = 3.0;
constexpr double kStationElevationFt = 430.0;

// Maps any angle into [-180, 180): 190 gives fmod(370, 360) = 10, so -170; -190 gives fmod(-10,
// 360) = -10, raised to 350, so 170.
double wrap180(double deg)
{
    double d = std::fmod(deg + 180.0, 360.0);
    if (d < 0.0) d += 360.0;
    return d - 180.0;
}

std::int32_t clampToField(double v, int width)
{
    // Width 15 gives the range -16384 to 16383. A NaN or an infinity gives 0, and the cast
    // truncates towards zero.
    const double top = static_cast<double>((1 << (width - 1)) - 1);
    if (!std::isfinite(v)) return 0;
    return static_cast<std::int32_t>(std::clamp(v, -top - 1.0, top));
}

std::uint32_t word(unsigned label, unsigned ssm) { return simArincWord(label, ssm); }
// Clamps the value to the signed range of bits a..b before writing it into that field.
std::uint32_t put(std::uint32_t w, int a, int b, double value)
{
    return simArincField(w, a, b, clampToField(value, b - a + 1));
}

}  // namespace

ArincNavigatorSim::ArincNavigatorSim(ArincWordSink& sink, ArincNavigatorConfig config) : sink_(sink), config_(config)
{
    if (config_.periodMs != 0) sender_.start("ArincNavigatorSim", [this] { senderLoop(); });
}

ArincNavigatorSim::~ArincNavigatorSim()
{
    running_.store(false);
    if (sender_.started()) sender_.wait(host::kInfinite);
}

ArincNavigatorValues ArincNavigatorSim::valuesFor(const FlightState& s, const ArincNavigatorConfig&)
{
    ArincNavigatorValues v;
    // Uses flat-earth offsets in nautical miles: 60 per degree of latitude, with longitude scaled
    // by the cosine of the station's latitude.
    const double northNm = (s.latitudeDeg - kStationLat) * 60.0;
    const double eastNm = (s.longitudeDeg - kStationLon) * 60.0 * std::cos(kStationLat * kDegToRad);
    const double distanceNm = std::hypot(northNm, eastNm);
    double bearing = std::atan2(eastNm, northNm) / kDegToRad;
    if (bearing < 0.0) bearing += 360.0;
    // At the station itself the bearing is undefined, so it takes the course and the angle off the
    // course becomes 0.
    v.bearingFromStationDeg = distanceNm < 1e-6 ? kCourseDeg : bearing;
    // Angle off the course line (outbound along the course), positive right of it.
    const double off = distanceNm < 1e-6 ? 0.0 : wrap180(v.bearingFromStationDeg - kCourseDeg);
    // Full-scale localizer 2.5 degrees at 0.155 DDM.
    v.localizerDdm = std::clamp(off * 0.155 / 2.5, -0.4, 0.4);
    const double heightFt = s.altitudeFt - kStationElevationFt;
    // The distance is floored at 0.01 nm (6076.115 ft per nm), so that the elevation stays finite
    // over the station. Being 0.7 degrees above the path gives 0.175 DDM.
    const double elevationDeg = std::atan2(heightFt, std::max(distanceNm, 0.01) * 6076.115) / kDegToRad;
    v.glideslopeDdm = std::clamp((elevationDeg - kGlidePathDeg) * 0.175 / 0.7, -0.8, 0.8);
    v.crossTrackNm = distanceNm * std::sin(off * kDegToRad);
    const double pathFt = distanceNm * 6076.115 * std::tan(kGlidePathDeg * kDegToRad);
    v.verticalDeviationFt = clampToField(heightFt - pathFt, 15);
    // Steer back toward the leg: 15 degrees of bank per nm, at most 25.
    v.rollSteeringRad = std::clamp(-v.crossTrackNm * 15.0, -25.0, 25.0) * kDegToRad;
    return v;
}

void ArincNavigatorSim::wordsFor(const FlightState& s, const ArincNavigatorConfig& c, std::vector<std::uint32_t>& words,
                                 std::vector<int>& receivers)
{
    const ArincNavigatorValues v = valuesFor(s, c);
    // Appends to both vectors without clearing them, keeping receivers[i] paired with words[i].
    auto add = [&](int receiver, std::uint32_t w) {
        receivers.push_back(receiver);
        words.push_back(w);
    };
    const int nav = c.navReceiver;
    const int gps = c.gpsReceiver;

    // VOR/ILS receiver. Frequency: BCD digits of tens of MHz, MHz, tenths and hundredths.
    const std::uint32_t khz = c.ilsFrequencyKhz;
    std::uint32_t f = word(034, 3);
    // For 110300 kHz, the digits are (110300 - 100000) / 10000 = 1, then 0, 3 and 0, which reads
    // as 110.30 MHz.
    f = put(f, 27, 29, (khz - 100000) / 10000);
    f = put(f, 23, 26, khz / 1000 % 10);
    f = put(f, 19, 22, khz / 100 % 10);
    f = put(f, 15, 18, khz / 10 % 10);
    f = simArincField(f, 14, 14, 1);  // a localizer frequency
    add(nav, f);
    // The localizer is scaled at 10240 counts per DDM and the glideslope at 5120, with the
    // glideslope negated.
    add(nav, put(word(0173, 3), 17, 29, std::round(v.localizerDdm * 10240.0)));
    // The receiver's glideslope sense is the reverse of the localizer's: positive fly up.
    add(nav, put(word(0174, 3), 17, 29, std::round(-v.glideslopeDdm * 5120.0)));
    // The bearing is converted to a signed value, so that 270 becomes -90, and then scaled at 4096
    // counts per 180 degrees.
    const double b = v.bearingFromStationDeg > 180.0 ? v.bearingFromStationDeg - 360.0 : v.bearingFromStationDeg;
    add(nav, put(word(0222, 3), 17, 29, std::round(b * 4096.0 / 180.0)));

    // GPS navigator.
    add(gps, word(0275, 3));
    add(gps, put(word(0100, 3), 12, 13, c.navMode));
    // Cross-track is scaled at 2048 counts per nm, and roll steering at 16384 counts per pi
    // radians.
    add(gps, put(word(0116, 3), 11, 29, v.crossTrackNm * 2048.0));
    add(gps, put(word(0117, 3), 15, 29, v.verticalDeviationFt));
    add(gps, put(word(0121, 3), 15, 29, v.rollSteeringRad * 16384.0 / kPi));
    add(gps, put(word(0326, 3), 14, 29, 1.0 * 256.0));
    add(gps, put(word(0327, 3), 14, 29, 150.0 * 16.0));

    // Time (seconds in steps of 6) and date.
    const long total = c.hours * 3600L + c.minutes * 60L + c.seconds + static_cast<long>(std::max(0.0, s.seconds));
    const int hours = static_cast<int>(total / 3600 % 24), minutes = static_cast<int>(total / 60 % 60);
    const int seconds = static_cast<int>(total % 60);
    std::uint32_t t = word(0125, 3);
    t = put(t, 27, 29, hours / 10);
    t = put(t, 23, 26, hours % 10);
    t = put(t, 19, 22, minutes / 10);
    t = put(t, 15, 18, minutes % 10);
    t = put(t, 11, 14, seconds / 6);
    add(gps, t);
    // The date word uses SSM 0, with the year's tens and units in bits 15-18 and 11-14, the
    // month's in 23 and 19-22, and the day's in 28-29 and 24-27.
    std::uint32_t d = word(0260, 0);
    d = put(d, 15, 18, c.year % 100 / 10);
    d = put(d, 11, 14, c.year % 10);
    d = put(d, 23, 23, c.month / 10);
    d = put(d, 19, 22, c.month % 10);
    d = put(d, 28, 29, c.day / 10);
    d = put(d, 24, 27, c.day % 10);
    add(gps, d);
}

void ArincNavigatorSim::sendRound(const FlightState& state)
{
    std::vector<std::uint32_t> words;
    std::vector<int> receivers;
    wordsFor(state, config_, words, receivers);
    // The words are built even when silent, and rounds_ counts only the rounds actually handed to
    // the sink.
    if (silent_.load()) return;
    for (std::size_t i = 0; i < words.size(); ++i) sink_.sendReceivedWord(receivers[i], words[i]);
    rounds_.fetch_add(1);
}

void ArincNavigatorSim::senderLoop()
{
    FlightPath path;
    const host::Tick start = host::tick();
    std::uint64_t n = 0;
    while (running_.load()) {
        // Each round is due at start + n × period, so lateness does not build up; a late loop
        // sends the rounds it missed back to back.
        const host::Tick due = start + static_cast<host::Tick>(n * config_.periodMs);
        const host::Tick now = host::tick();
        if (host::isAhead(now, due)) {
            // Sleeps in slices of at most 50 ms so that a cleared running_ is noticed soon.
            host::sleep(std::min<std::uint32_t>(due - now, 50));
            continue;
        }
        ++n;
        // Flight time is startSeconds plus the real elapsed seconds multiplied by timeScale.
        path.advanceTo(config_.startSeconds + host::ageMs(now, start) / 1000.0 * config_.timeScale);
        sendRound(path.state());
    }
}

bool readDisplayArincWord(std::uint32_t w, DisplayArincReadings& out)
{
    // Readings count as normal at SSM 3, except the altimeter, which is valid at SSM 0.
    const unsigned ssm = simArincSsm(w);
    const bool normal = ssm == 3;
    auto angle = [&](int a, double fullScale) { return simArincSigned(w, a, 29) * fullScale; };
    switch (simArincLabel(w)) {
    case 0320: {
        double h = angle(14, 180.0 / 32768.0);
        // Negative headings wrap into 0-360: a field value of -16384 gives -90, which becomes 270.
        if (h < 0.0) h += 360.0;
        out.headingDeg = h;
        out.heading = normal;
        out.ssm320 = ssm;
        return true;
    }
    case 0325:
        out.rollDeg = angle(15, 180.0 / 16384.0);
        out.roll = normal;
        out.ssm325 = ssm;
        return true;
    case 0324:
        out.pitchDeg = angle(15, 180.0 / 16384.0);
        out.pitch = normal;
        out.ssm324 = ssm;
        return true;
    case 0121:
        out.rollSteeringDeg = angle(15, 180.0 / 16384.0);
        out.rollSteering = normal;
        out.ssm121 = ssm;
        return true;
    case 0100: {
        double c = angle(17, 180.0 / 4096.0);
        if (c < 0.0) c += 360.0;
        out.courseDeg = c;
        out.course = normal;
        return true;
    }
    case 0204:
        out.baroAltitudeFt = simArincSigned(w, 12, 29);
        out.baroAltitude = normal;
        return true;
    case 0203:
        out.pressureAltitudeFt = simArincSigned(w, 12, 29);
        out.pressureAltitude = normal;
        return true;
    case 0206:
        out.indicatedKt = simArincSigned(w, 15, 29) / 16.0;
        out.airspeed = normal;
        return true;
    case 0235:
        // The BCD digits read as tens, units, tenths and hundredths: 2, 9, 9, 2 gives 29.92.
        out.altimeterInHg = simArincUnsigned(w, 27, 29) * 10.0 + simArincUnsigned(w, 23, 26) +
                            simArincUnsigned(w, 19, 22) / 10.0 + simArincUnsigned(w, 15, 18) / 100.0;
        out.altimeter = ssm == 0;
        return true;
    // These labels are recognised but not decoded. Every other label returns false and leaves out
    // untouched.
    case 0122: case 0213: case 0210: case 0312: case 0317: return true;
    default: return false;
    }
}

}  // namespace sim
