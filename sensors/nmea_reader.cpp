/*
 * Parses NMEA sentences from a GPS receiver's byte stream and publishes them into that
 * GpsReceiver's records, route and waypoint. onByte runs a state machine: '$' starts a sentence,
 * and each field ended by a comma, '*' or line end goes through endField. endField names the kind
 * from field 0, where beginSentence copies the committed record into an s-prefixed scratch copy,
 * and hands later fields to that kind's fieldXxx parser. Only when both checksum digits match and
 * no coordinate was malformed does commit call the kind's commitXxx, which moves the scratch
 * values into the reader's state and, under the receiver's mutexes, into the shared records, then
 * relays the line and calls markGps. RTE and GSV sets are counted across sentences and published
 * only when the last one arrives in order; RMB, RTE and WPL share hold, origin-name and route-end
 * state.
 */
#include "sensors/nmea_reader.h"

#include "base/clock/utc_clock.h"
#include "base/geo/geodesy.h"
#include "base/serial_port.h"
#include "dulink/demo_recorder.h"
#include "dulink/du_link.h"
#include "host/memory_order.h"
#include "io/autopilot_gps_writer.h"
#include "sensors/gps_receiver.h"
#include "sensors/wind_estimate.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <mutex>

namespace {

// Reads a decimal field and gives 0.0 for an empty field or one that does not start with a number;
// std::from_chars stops at the first character it cannot use, so "12.5x" still reads as 12.5.
double number(const char* f, std::size_t n)
{
    double v = 0.0;
    if (n == 0) return 0.0;
    const auto r = std::from_chars(f, f + n, v);
    return r.ec == std::errc() ? v : 0.0;
}

// The integer twin of number: empty or unreadable gives 0, and a readable prefix is kept ("07"
// gives 7, "3a" gives 3).
long integer(const char* f, std::size_t n)
{
    long v = 0;
    if (n == 0) return 0;
    const auto r = std::from_chars(f, f + n, v);
    return r.ec == std::errc() ? v : 0;
}

// A latitude or longitude field: ddmm.mmm / dddmm.mmm, or whole minutes ddmm / dddmm, read as
// degrees + minutes / 60 (the minutes are the two digits before the '.', or the last two).
enum class Coordinate : std::uint8_t {
    Empty,  // no position given: the previous value stays
    Read,
    Bad,    // digits and at most one '.', two to five digits before it, at most maxDegrees
};

// Example: "4807.038" has its '.' at 4, so split is 2, degrees 48 and minutes 7.038, giving
// 48.1173; "01131.000" splits at 3 into 11 degrees and 31 minutes, giving 11.5167. Without a '.',
// dot is n, so "4807" reads as 48 degrees and 07 minutes. A '.' at index 0 or 1, as in ".5" or
// "5.0", gives Bad, and out is written only on Read.
Coordinate coordinate(const char* f, std::size_t n, double maxDegrees, float& out)
{
    if (n == 0) return Coordinate::Empty;
    std::size_t dot = n;
    for (std::size_t i = 0; i < n; ++i) {
        if (f[i] == '.') {
            if (dot != n) return Coordinate::Bad;
            dot = i;
        } else if (f[i] < '0' || f[i] > '9') {
            return Coordinate::Bad;
        }
    }
    // At least two digits must precede the '.', because those two are the minutes; the digits
    // before them (up to three) are the degrees.
    if (dot < 2 || dot > 5) return Coordinate::Bad;
    const std::size_t split = dot - 2;
    const double degrees = static_cast<double>(integer(f, split));
    const double minutes = number(f + split, n - split);
    const double value = degrees + minutes / 60.0;
    // Minutes are not range-checked on their own, so "4899.0" reads as 49.65 degrees and passes as
    // long as the sum stays within maxDegrees.
    if (value > maxDegrees) return Coordinate::Bad;
    out = static_cast<float>(value);
    return Coordinate::Read;
}

constexpr double kMaxLatitude = 90.0;
constexpr double kMaxLongitude = 180.0;

// A non-digit counts as 0, so "1a" gives 10; the caller makes sure two characters are there.
int twoDigits(const char* f)
{
    auto d = [](char c) { return c >= '0' && c <= '9' ? c - '0' : 0; };
    return d(f[0]) * 10 + d(f[1]);
}

// hhmmss[.sss]
bool timeField(const char* f, std::size_t n, std::uint8_t& h, std::uint8_t& m, std::uint8_t& s, std::uint16_t& ms)
{
    // Fewer than six characters leaves h, m, s and ms untouched, so the scratch record keeps the
    // time copied in by beginSentence.
    if (n < 6) return false;
    h = static_cast<std::uint8_t>(twoDigits(f));
    m = static_cast<std::uint8_t>(twoDigits(f + 2));
    s = static_cast<std::uint8_t>(twoDigits(f + 4));
    // n > 7 requires at least one character after the '.'; field_ is null-terminated by endField,
    // so parseMilliseconds stops at its end. Example: "123519.5" gives 500 ms.
    ms = (n > 7 && f[6] == '.') ? parseMilliseconds(f + 7) : 0;
    return true;
}

char letter(const char* f, std::size_t n) { return n > 0 ? f[0] : '\0'; }

// Keeps at most 31 characters and always terminates, so a longer field is cut rather than
// overflowing to.
void copyText(char (&to)[32], const char* f, std::size_t n)
{
    if (n > sizeof to - 1) n = sizeof to - 1;
    std::memcpy(to, f, n);
    to[n] = '\0';
}

// Accepts both cases of hexadecimal digit; -1 tells the checksum states the character is not one.
int hexValue(std::uint8_t c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// With no DULink published yet, the notice is dropped; the acquire load pairs with whatever stores
// the link.
void markGps(unsigned groups)
{
    if (DULink* link = gDULink.load(std::memory_order_acquire)) link->markGpsDirty(groups);
}

struct KindName {
    const char* name;
    NmeaReader::Kind kind;
    // Once endField has handled this field index, the rest of the sentence only feeds the
    // checksum, so trailing fields the parsers ignore cost nothing.
    int lastField;  // the last field the sentence needs (0: all)
};

constexpr KindName kKinds[] = {
    {"GPRMB", NmeaReader::Kind::Rmb, 13},  {"GPRMC", NmeaReader::Kind::Rmc, 11},
    {"GNRMC", NmeaReader::Kind::Rmc, 11},  {"GPGGA", NmeaReader::Kind::Gga, 14},
    {"GNGGA", NmeaReader::Kind::Gga, 14},  {"GPRTE", NmeaReader::Kind::Rte, 0},
    {"GPWPL", NmeaReader::Kind::Wpl, 5},   {"GPGSA", NmeaReader::Kind::Gsa, 18},
    {"GNGSA", NmeaReader::Kind::Gsa, 18},  {"GPGSV", NmeaReader::Kind::Gsv, 0},
    {"GLGSV", NmeaReader::Kind::Glgsv, 0}, {"PGRME", NmeaReader::Kind::Rme, 6},
    {"PGRMT", NmeaReader::Kind::Rmt, 9},   {"PGRMB", NmeaReader::Kind::Rmb2, 9},
};

// The first entry of the kind wins; both RMC, GGA and GSA talker variants carry the same value, so
// which one is found does not matter.
int lastFieldOf(NmeaReader::Kind kind)
{
    for (const KindName& k : kKinds)
        if (k.kind == kind) return k.lastField;
    return 0;
}

}  // namespace

// Each of up to three digits is weighted by its position, so "5" gives 500, "05" gives 50 and
// "123" gives 123; a non-digit keeps its position but adds nothing, and a terminator ends the scan
// early.
std::uint16_t parseMilliseconds(const char* fraction)
{
    static constexpr int weights[3] = {100, 10, 1};
    int ms = 0;
    for (int i = 0; i < 3; ++i) {
        const char c = fraction[i];
        if (c == '\0') break;
        if (c >= '0' && c <= '9') ms += (c - '0') * weights[i];
    }
    return static_cast<std::uint16_t>(ms);
}

NmeaReader::NmeaReader(GpsReceiver& receiver) : receiver_(receiver) {}

// Bytes may arrive in any split; all parsing state lives in the reader, so a sentence can span
// many feed calls.
void NmeaReader::feed(const std::uint8_t* bytes, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) onByte(bytes[i]);
}

// A Bad read marks the sentence so that, even with a matching checksum, it is counted as an error
// and not committed; an empty field returns false and leaves out holding its previous value.
bool NmeaReader::readLatitude(const char* f, std::size_t n, float& out)
{
    const Coordinate c = coordinate(f, n, kMaxLatitude, out);
    if (c == Coordinate::Bad) sBadField_ = true;
    return c == Coordinate::Read;
}

bool NmeaReader::readLongitude(const char* f, std::size_t n, float& out)
{
    const Coordinate c = coordinate(f, n, kMaxLongitude, out);
    if (c == Coordinate::Bad) sBadField_ = true;
    return c == Coordinate::Read;
}

// A '$' starts a sentence in every state: a sentence of a known kind still in its fields or its
// checksum was cut short (noise ate its end) and is counted; one of an unknown kind, or one that
// already ended, is left silently.
void NmeaReader::startSentence()
{
    // In EndOfLine the previous sentence is over but its line end never came, so it is recorded
    // now before line_ is reused.
    if (state_ == State::EndOfLine) {
        recordLine();
    } else if (state_ != State::Wait && kind_ != Kind::None) {
        gNmeaChecksumErrors.fetch_add(1, kRelaxed);
    }
    // The '$' is put in by hand because onByte returns before its append step for this byte, and
    // line_ must start with it for relays and recordings.
    line_[0] = '$';
    lineLength_ = 1;
    checksum_ = 0;
    handled_ = false;
    fieldLength_ = 0;
    fieldIndex_ = 0;
    kind_ = Kind::None;
    state_ = State::Field;
}

// A handled sentence's line goes to a running recording, unless the receiver's UBX position
// reports are recorded instead.
void NmeaReader::recordLine()
{
    // handled_ is true only after a commit, so lines that failed their checksum or were of an
    // unknown kind are never recorded.
    if (gDemoRecording.load(kRelaxed) && handled_ && receiver_.positionReportTick() == 0) {
        if (DemoRecorder* recorder = gDemoRecorder)
            recorder->record(receiver_.demoChannel(), reinterpret_cast<const std::uint8_t*>(line_),
                             static_cast<std::uint32_t>(lineLength_));
    }
}

// The checksum is the XOR of every byte after '$' up to but not including '*', so commas are
// included; it is compared against the two hex digits after '*'.
void NmeaReader::onByte(std::uint8_t b)
{
    if (b == '$') {
        startSentence();
        return;
    }
    // Every byte, line ends included, goes into line_ while it has room; once full, later bytes
    // are still parsed but no longer stored.
    if (lineLength_ < sizeof line_) line_[lineLength_++] = static_cast<char>(b);
    const bool endOfLine = b == '\r' || b == '\n';
    switch (state_) {
    case State::Wait: break;
    case State::Field:
        // A ',' or '*' ends the field; a line end also ends it, but with no '*' seen the sentence
        // cannot be checked and is dropped.
        if (b == ',' || b == '*' || endOfLine) {
            if (!endOfLine && b != '*') checksum_ ^= b;
            endField();
            // endField may itself have moved the state: to EndOfLine for an unknown kind, or to
            // Skip once the kind's last needed field is done, in which case a '*' on this same
            // byte still leads to Checksum1 below.
            if (state_ == State::EndOfLine) {
                if (endOfLine) state_ = State::Wait;
            } else if (b == '*') {
                state_ = State::Checksum1;
            } else if (endOfLine) {
                state_ = State::Wait;  // no checksum: never committed
            }
        } else {
            checksum_ ^= b;
            if (fieldLength_ < sizeof field_ - 1) {
                field_[fieldLength_++] = static_cast<char>(b);
            } else {
                state_ = State::EndOfLine;  // a field of 32 characters or more
            }
        }
        break;
    // Fields after the kind's last needed field are not parsed but must still be folded into the
    // checksum.
    case State::Skip:
        if (b == '*') {
            state_ = State::Checksum1;
        } else if (endOfLine) {
            state_ = State::Wait;  // no checksum: never committed
        } else {
            checksum_ ^= b;
        }
        break;
    case State::Checksum1: {
        const int v = hexValue(b);
        if (v < 0) {
            gNmeaChecksumErrors.fetch_add(1, kRelaxed);
            // If the bad byte was itself the line end, there is nothing left to wait for, so the
            // reader goes straight to Wait.
            state_ = endOfLine ? State::Wait : State::EndOfLine;
        } else {
            received_ = static_cast<std::uint8_t>(v << 4);
            state_ = State::Checksum2;
        }
        break;
    }
    case State::Checksum2: {
        const int v = hexValue(b);
        // Example: "*4A" stores 0x40 in received_ at the first digit and ORs in 0xA here, giving
        // 0x4A to compare with checksum_.
        if (v < 0 || static_cast<std::uint8_t>(received_ | v) != checksum_) {
            gNmeaChecksumErrors.fetch_add(1, kRelaxed);
            state_ = endOfLine ? State::Wait : State::EndOfLine;
            break;
        }
        if (sBadField_) {  // the checksum matched but a field did not read
            gNmeaChecksumErrors.fetch_add(1, kRelaxed);
            state_ = State::EndOfLine;
            break;
        }
        // The commit happens on the second checksum digit, before any line end arrives, so line_
        // then ends with the checksum and relayLine can append its own CR LF.
        const host::Tick now = host::tick();
        if (SerialPort* port = receiver_.readPort()) port->lastDataTick.store(now, kRelaxed);
        commit(now);
        handled_ = true;
        state_ = State::EndOfLine;
        break;
    }
    // Waits out the rest of the line so that a recording includes the first line-end byte, which
    // was appended above.
    case State::EndOfLine:
        if (endOfLine) {
            recordLine();
            state_ = State::Wait;
        }
        break;
    }
}

// field_ is terminated here so that parsers can treat f as a C string (assign, setName, strcmp),
// not only as a pointer with a length.
void NmeaReader::endField()
{
    field_[fieldLength_] = '\0';
    if (fieldIndex_ == 0) {
        Kind kind = Kind::None;
        for (const KindName& k : kKinds) {
            // Field 0 must match a table name exactly; a talker or type not in kKinds ends parsing
            // and leaves the sentence unchecked and uncounted.
            if (std::strcmp(field_, k.name) == 0) {
                kind = k.kind;
                break;
            }
        }
        if (kind == Kind::None) {
            state_ = State::EndOfLine;
            return;
        }
        beginSentence(kind);
    } else {
        handleField(fieldIndex_, field_, fieldLength_);
    }
    const int last = lastFieldOf(kind_);
    // Example: RMC's last field is 11, so after field 11 the state becomes Skip and any further
    // fields only feed the checksum.
    if (last != 0 && fieldIndex_ >= last) state_ = State::Skip;
    ++fieldIndex_;
    fieldLength_ = 0;
}

// Most scratch records start as copies of the committed ones, so a field a sentence leaves out
// keeps its previous value; the reset flags and records, as for GSA, RME, RMT and PGRMB, start
// empty each time.
void NmeaReader::beginSentence(Kind kind)
{
    kind_ = kind;
    sLatRead_ = sLonRead_ = sLat2Read_ = sLon2Read_ = false;
    sBadField_ = false;
    switch (kind) {
    case Kind::Rmb: sWaypoint_ = waypoint_; break;
    case Kind::Rmc:
        sNav_ = nav_;
        sTimeMs_ = timeMs_;
        // Starting true means that a sentence which ends before field 10 is treated as having no
        // variation, and commitRmc computes one.
        sVariationEmpty_ = true;
        break;
    case Kind::Gga: sFix_ = fix_; break;
    case Kind::Rte:
        sTotal_ = sNumber_ = sNames_ = 0;
        sLastEmpty_ = false;
        break;
    case Kind::Wpl: break;
    case Kind::Gsa:
        sDop_ = GpsDopRecord{};
        sSystemIdPresent_ = false;
        sSystemId_ = 0;
        break;
    case Kind::Gsv:
    case Kind::Glgsv:
        // GSV sets span several sentences, so each sentence continues from the table and slot
        // index committed by the previous one.
        sSatellites_ = satellites_;
        sSatelliteIndex_ = satelliteIndex_;
        sTotal_ = sNumber_ = 0;
        sReplacedId_ = 0;
        sLeadFieldIsOne_ = false;
        break;
    case Kind::Rme: sError_ = GpsErrorRecord{}; break;
    case Kind::Rmt:
        sVersion_[0] = '\0';
        std::memset(sStatusFlags_, 0, sizeof sStatusFlags_);
        sTemperature_ = 0;
        break;
    case Kind::Rmb2: sSbas_ = GpsSbasRecord{}; break;
    case Kind::None: break;
    }
}

// Field 0 never reaches here; index starts at 1 for the first field after the sentence name.
void NmeaReader::handleField(int index, const char* f, std::size_t n)
{
    switch (kind_) {
    case Kind::Rmb: fieldRmb(index, f, n); break;
    case Kind::Rmc: fieldRmc(index, f, n); break;
    case Kind::Gga: fieldGga(index, f, n); break;
    case Kind::Rte: fieldRte(index, f, n); break;
    case Kind::Wpl: fieldWpl(index, f, n); break;
    case Kind::Gsa: fieldGsa(index, f, n); break;
    case Kind::Gsv:
    case Kind::Glgsv: fieldGsv(index, f, n); break;
    case Kind::Rme: fieldRme(index, f, n); break;
    case Kind::Rmt: fieldRmt(index, f, n); break;
    case Kind::Rmb2: fieldRmb2(index, f, n); break;
    case Kind::None: break;
    }
}

// Only reached from onByte after both checksum digits match and no coordinate field was Bad.
void NmeaReader::commit(host::Tick now)
{
    switch (kind_) {
    case Kind::Rmb: commitRmb(now); break;
    case Kind::Rmc: commitRmc(now); break;
    case Kind::Gga: commitGga(now); break;
    case Kind::Rte: commitRte(now); break;
    case Kind::Wpl: commitWpl(now); break;
    case Kind::Gsa: commitGsa(now); break;
    case Kind::Gsv:
    case Kind::Glgsv: commitGsv(now); break;
    case Kind::Rme: commitRme(now); break;
    case Kind::Rmt: commitRmt(now); break;
    case Kind::Rmb2: commitRmb2(now); break;
    case Kind::None: break;
    }
}

std::size_t NmeaReader::relayLine()
{
    // Returns 0 unless two more bytes fit with at least one spare, so a line that filled line_
    // (and may have lost bytes) is never relayed.
    if (lineLength_ + 2 >= sizeof line_) return 0;
    line_[lineLength_] = '\r';
    line_[lineLength_ + 1] = '\n';
    return lineLength_ + 2;
}

// ---- GPRMB --------------------------------------------------------------------------------------

void NmeaReader::fieldRmb(int index, const char* f, std::size_t n)
{
    // Fields are written into the scratch copy taken in beginSentence; waypoint_ changes only in
    // commitRmb.
    GpsWaypoint& w = sWaypoint_;
    switch (index) {
    case 1: w.valid = letter(f, n) == 'A'; break;
    case 2: w.crossTrackError = static_cast<float>(number(f, n)); break;
    case 3:
        // The sign is applied after field 2 has stored the magnitude, so an 'R' makes the
        // cross-track error negative.
        if (letter(f, n) == 'R') w.crossTrackError = -w.crossTrackError;
        break;
    case 4: w.origin.assign(f); break;
    case 5: w.destination.assign(f); break;
    case 6:
        // Presence reflects a non-empty field even when the value did not read; a Bad value blocks
        // the commit anyway through sBadField_.
        w.destinationLatPresent = n > 0;
        sLatRead_ = readLatitude(f, n, w.destinationLat);
        break;
    case 7:
        // The hemisphere letter is applied only when field 6 actually read, so an empty position
        // is not negated again from its old value.
        if (sLatRead_ && letter(f, n) == 'S') w.destinationLat = -w.destinationLat;
        break;
    case 8:
        w.destinationLonPresent = n > 0;
        sLonRead_ = readLongitude(f, n, w.destinationLon);
        break;
    case 9:
        if (sLonRead_ && letter(f, n) == 'W') w.destinationLon = -w.destinationLon;
        break;
    case 10:
        w.rangePresent = n > 0;
        w.range = static_cast<float>(number(f, n));
        break;
    case 11:
        w.bearingPresent = n > 0;
        w.bearing = static_cast<float>(number(f, n));
        break;
    case 12:
        w.closingSpeedPresent = n > 0;
        w.closingSpeed = static_cast<float>(number(f, n));
        break;
    case 13: w.arrival = letter(f, n) == 'A'; break;
    default: break;
    }
}

void NmeaReader::commitRmb(host::Tick now)
{
    GpsWaypoint& w = sWaypoint_;
    w.tick = now;
    Route& route = receiver_.route;
    bool replaced = false;
    // The hold set by commitRte lasts until routeHoldTick_; until then an RMB does not replace the
    // whole route with its single destination.
    const bool holdReached = !routeHoldSet_ || !host::isAhead(now, routeHoldTick_);
    route.lock();  // readers see the replaced route whole
    // Lock is taken before any route change so readers never see the route between setWaypoint,
    // truncate and setActiveIndex.
    if (holdReached && w.destinationLatPresent && w.destinationLonPresent) {
        route.setWaypoint(0, w.destination.text, w.destinationLat, w.destinationLon);
        route.truncate(0);
        route.setActiveIndex(0);
        replaced = true;
    } else if (!w.destination.empty()) {
        route.findByName(findHint_, w.destination.text);
    } else {
        route.setActiveIndex(-1);
    }
    route.unlock();

    // The origin position is not in the RMB sentence; it comes from waypoint_, where commitWpl
    // stored it for a waypoint whose name matched the origin.
    if (w.originLatPresent && w.originLonPresent && w.destinationLatPresent && w.destinationLonPresent) {
        constexpr double kTwoPi = 6.283185307179586;
        const double angle = computeInitialCourse(w.originLat, w.originLon, w.destinationLat, w.destinationLon);
        // Turns the returned angle into degrees in [0, 360): an angle of 0 gives 2.5π mod 2π =
        // π/2, so 90 degrees; an angle of π/2 gives 2π mod 2π = 0, so 0 degrees.
        double course = std::fmod(2.5 * 3.141592653589793 - angle, kTwoPi);
        if (course < 0.0) course += kTwoPi;
        w.desiredTrack = static_cast<float>(course * 57.29577951308232);
        w.desiredTrackPresent = 1;
    } else {
        w.desiredTrackPresent = 0;
    }

    WaypointIdent published;
    {
        std::lock_guard lock(receiver_.waypointMutex);
        // The name read here is the one published by the previous RMB, so a change of origin name
        // drops the origin position until a WPL supplies one for the new name.
        published = receiver_.waypoint.origin;
    }
    if (w.origin.empty() || (!published.empty() && !published.equals(w.origin.text))) {
        w.originLatPresent = 0;
        w.originLonPresent = 0;
    }
    // Kept for commitWpl, which matches waypoint names against this origin name.
    originNameKnown_ = !w.origin.empty();
    std::memcpy(originName_, w.origin.text, sizeof originName_);

    // A route end learned from RTE is trusted for 10000 ms of age; after that WPL sentences no
    // longer supply the route distance.
    if (lastRouteWaypointKnown_ && host::ageMs(now, lastRouteWaypointTick_) >= 10000) lastRouteWaypointKnown_ = false;
    if (routeDistanceFromWpl_ && host::ageMs(now, routeDistanceTick_) < 10000) {
        // The end-of-route distance of the last waypoint sentence stands.
    } else {
        routeDistanceFromWpl_ = false;
        // Without a recent WPL distance, the route distance falls back to this sentence's range to
        // the destination.
        w.routeDistancePresent = w.rangePresent;
        w.routeDistance = w.range;
    }

    // waypoint_ is the reader's committed copy, which the next RMB starts from; the receiver's
    // copy is the one other threads read under waypointMutex.
    waypoint_ = w;
    {
        std::lock_guard lock(receiver_.waypointMutex);
        receiver_.waypoint.assign(waypoint_);
    }
    publishGpsDestination(&receiver_.nav, &receiver_.waypoint);
    receiveRoute(&receiver_.waypoint, route);

    if (receiver_.isSelected()) {
        if (const std::size_t length = relayLine()) {
            if (AutopilotGpsWriter* writer = gAutopilotGpsWriter.load(std::memory_order_acquire))
                writer->relayRmb(line_, length);
        }
        markGps(replaced ? 2u | 4u : 2u);
    }
}

// ---- GPRMC / GNRMC ------------------------------------------------------------------------------

void NmeaReader::fieldRmc(int index, const char* f, std::size_t n)
{
    // Same pattern as RMB: fields fill the scratch copy and nav_ changes only at commit.
    GpsNavRecord& r = sNav_;
    switch (index) {
    case 1: timeField(f, n, r.hour, r.minute, r.second, sTimeMs_); break;
    case 2: r.valid = letter(f, n) == 'A'; break;
    case 3: sLatRead_ = readLatitude(f, n, r.latitude); break;
    case 4:
        if (sLatRead_ && letter(f, n) == 'S') r.latitude = -r.latitude;
        break;
    case 5: sLonRead_ = readLongitude(f, n, r.longitude); break;
    case 6:
        if (sLonRead_ && letter(f, n) == 'W') r.longitude = -r.longitude;
        break;
    case 7: r.groundSpeed = static_cast<float>(number(f, n)); break;
    case 8: r.track = static_cast<float>(number(f, n)); break;
    case 9:
        // ddmmyy; a shorter field leaves the previous date in place.
        if (n >= 6) {
            r.day = static_cast<std::uint8_t>(twoDigits(f));
            r.month = static_cast<std::uint8_t>(twoDigits(f + 2));
            r.year = static_cast<std::uint8_t>(twoDigits(f + 4));
        }
        break;
    case 10:
        sVariationEmpty_ = n == 0;
        if (n > 0) r.magneticVariation = static_cast<float>(number(f, n));
        break;
    case 11:
        // Only applied when field 10 had a value, so an east variation ends up negative and a west
        // one positive.
        if (!sVariationEmpty_ && letter(f, n) == 'E') r.magneticVariation = -r.magneticVariation;
        break;
    default: break;
    }
}

void NmeaReader::commitRmc(host::Tick now)
{
    nav_ = sNav_;
    timeMs_ = sTimeMs_;
    // With no variation in the sentence, the receiver computes one from the new position, using
    // the last committed GGA fix.
    if (nav_.valid && sVariationEmpty_) receiver_.computeMagneticVariation(nav_, fix_);
    nav_.tick = now;
    nav_.validUntil = 0;
    nav_.integrityFlags = 0;
    {
        std::lock_guard lock(receiver_.recordMutex);
        receiver_.nav = nav_;
    }
    // A day of 0 means no date has ever been read, so no time is offered to the clock.
    if (nav_.valid && nav_.day != 0) {
        // Two-digit years below 70 map to 2000 onward and the rest to 1900 onward.
        const int year = nav_.year < 70 ? 2000 + nav_.year : 1900 + nav_.year;
        gUtcClock.offerTime(receiver_.side() == 0 ? 0u : 1u, year, nav_.month, nav_.day, nav_.hour, nav_.minute,
                            nav_.second);
        markGps(receiver_.side() == 0 ? 8u : 16u);
    }
    publishGpsNav(&receiver_.nav, &receiver_.waypoint, 1);
    updateWindFromGps(&receiver_.nav);
    if (receiver_.feedsSelection()) {
        // With output faster than once a second, only sentences in the first 200 ms of a second
        // are relayed: at 5 Hz only the .000 one, at 10 Hz the .000 and .100 ones.
        if (timeMs_ < 200) {
            if (const std::size_t length = relayLine()) {
                if (AutopilotGpsWriter* writer = gAutopilotGpsWriter.load(std::memory_order_acquire))
                    writer->relayRmc(line_, length);
            }
        }
        markGps(1);
    }
}

// ---- GPGGA / GNGGA ------------------------------------------------------------------------------

void NmeaReader::fieldGga(int index, const char* f, std::size_t n)
{
    GpsFixRecord& r = sFix_;
    switch (index) {
    case 1: timeField(f, n, r.hour, r.minute, r.second, sTimeMs_); break;
    case 2: sLatRead_ = readLatitude(f, n, r.latitude); break;
    case 3:
        if (sLatRead_ && letter(f, n) == 'S') r.latitude = -r.latitude;
        break;
    case 4: sLonRead_ = readLongitude(f, n, r.longitude); break;
    case 5:
        if (sLonRead_ && letter(f, n) == 'W') r.longitude = -r.longitude;
        break;
    case 6: r.fixQuality = static_cast<std::int8_t>(integer(f, n)); break;
    case 7: r.satellites = static_cast<std::uint8_t>(integer(f, n)); break;
    case 8: r.hdop = static_cast<float>(number(f, n)); break;
    case 9:
        r.antennaAltitudePresent = n > 0;
        r.antennaAltitude = static_cast<float>(number(f, n));
        break;
    case 10: r.altitudeUnit = letter(f, n); break;
    case 11:
        r.geoidSeparationPresent = n > 0;
        r.geoidSeparation = static_cast<float>(number(f, n));
        break;
    case 12: r.geoidUnit = letter(f, n); break;
    case 13: r.differentialAge = static_cast<float>(number(f, n)); break;
    case 14: r.differentialStation = static_cast<std::uint16_t>(integer(f, n)); break;
    default: break;
    }
}

void NmeaReader::commitGga(host::Tick now)
{
    // GGA has no date, so only the fix record and its tick change here.
    fix_ = sFix_;
    fix_.tick = now;
    {
        std::lock_guard lock(receiver_.recordMutex);
        receiver_.fix = fix_;
    }
    publishGpsFix(&receiver_.nav, &receiver_.fix);
    if (receiver_.feedsSelection()) {
        if (sTimeMs_ < 200) {
            if (const std::size_t length = relayLine()) {
                if (AutopilotGpsWriter* writer = gAutopilotGpsWriter.load(std::memory_order_acquire))
                    writer->relayGga(line_, length);
            }
        }
        markGps(32);
    }
    // A GGA resets the GSA alternation, so the next GSA without a system identifier goes to
    // receiver_.dop and the one after to receiver_.glonassDop; -1 leaves it off.
    if (gsaAlternation_ != -1) gsaAlternation_ = 0;
}

// ---- GPRTE --------------------------------------------------------------------------------------

void NmeaReader::fieldRte(int index, const char* f, std::size_t n)
{
    // Field 3 is not read; names start at field 4.
    if (index == 1) {
        sTotal_ = static_cast<int>(integer(f, n));
    } else if (index == 2) {
        sNumber_ = static_cast<int>(integer(f, n));
    } else if (index >= 4) {
        // Names go behind the ones already collected; they count once the sentence commits.
        if (routeNameCount_ + sNames_ < kMaxRouteNames) {
            route_.setWaypointName(routeNameCount_ + sNames_, f);
            ++sNames_;
        }
        // Only the last name field's emptiness survives, which commitRte uses to spot a route of
        // one empty name.
        sLastEmpty_ = n == 0;
    }
}

void NmeaReader::commitRte(host::Tick now)
{
    routeNameCount_ += sNames_;
    lastRouteFieldEmpty_ = sLastEmpty_;
    ++routeSentenceCounter_;
    // Sentences must arrive numbered 1, 2, 3 in turn; a gap or repeat discards everything
    // collected for the set, including names just added.
    if (sNumber_ != routeSentenceCounter_) {
        routeSentenceCounter_ = 0;
        routeNameCount_ = 0;
        return;
    }
    // Not the last sentence of the set: keep collecting.
    if (sNumber_ != sTotal_) return;

    Route& route = receiver_.route;
    GpsWaypoint leg;
    {
        std::lock_guard lock(receiver_.waypointMutex);
        leg = receiver_.waypoint;
    }
    route.lock();  // readers see the new route whole
    // One empty name means the route has no names of its own, so it is rebuilt from the current
    // leg's destination if one is known.
    if (routeNameCount_ == 1 && lastRouteFieldEmpty_) {
        if (leg.destinationLatPresent && leg.destinationLonPresent) {
            route.setWaypoint(0, leg.destination.text, leg.destinationLat, leg.destinationLon);
            route.truncate(0);
        } else if (!leg.destination.empty()) {
            route.setWaypointName(0, leg.destination.text);
            route.truncate(0);
        } else {
            route.clear();
        }
    } else {
        // routeNameCount_ - 1 is the index of the last collected name, so route_ keeps exactly the
        // names of this set before they are copied over.
        route_.truncate(routeNameCount_ - 1);
        route.copyNamesFrom(route_);
    }
    const int last = route.lastIndex();
    lastRouteWaypointKnown_ = last >= 0 && route.getLastWaypoint(lastRouteWaypoint_);
    route.unlock();
    // Example: a route whose last index is 4 holds off RMB's single-destination replacement for 4
    // * 3000 + 13000 = 25000 ticks; an empty route still gets 13000.
    routeHoldTick_ = now + static_cast<host::Tick>((last < 0 ? 0 : last) * 3000 + 13000);
    routeHoldSet_ = true;
    if (lastRouteWaypointKnown_) lastRouteWaypointTick_ = now;
    receiveRoute(&receiver_.waypoint, route);
    if (receiver_.isSelected()) markGps(4);
    // Both counters restart so the next RTE set begins at sentence 1 with no names.
    routeSentenceCounter_ = 0;
    routeNameCount_ = 0;
}

// ---- GPWPL --------------------------------------------------------------------------------------

void NmeaReader::fieldWpl(int index, const char* f, std::size_t n)
{
    switch (index) {
    // sNav_ serves only as scratch here and is not reset for WPL, so commitWpl uses a value only
    // if its read flag is set.
    case 1: sLatRead_ = readLatitude(f, n, sNav_.latitude); break;
    case 2:
        if (sLatRead_ && letter(f, n) == 'S') sNav_.latitude = -sNav_.latitude;
        break;
    case 3: sLonRead_ = readLongitude(f, n, sNav_.longitude); break;
    case 4:
        if (sLonRead_ && letter(f, n) == 'W') sNav_.longitude = -sNav_.longitude;
        break;
    case 5: wpl_.setName(f); break;
    default: break;
    }
}

void NmeaReader::commitWpl(host::Tick now)
{
    // A field that did not read keeps the last waypoint sentence's value.
    wpl_.setPosition(sLatRead_ ? sNav_.latitude : wpl_.lat, sLonRead_ ? sNav_.longitude : wpl_.lon);
    Route& route = receiver_.route;
    // The hint lets the search start near where it last found a waypoint name.
    route.updatePositionByName(positionHint_, wpl_);

    const bool origin = originNameKnown_ && wpl_.name.equals(originName_);
    const bool routeEnd = lastRouteWaypointKnown_ && lastRouteWaypoint_.name.equals(wpl_.name);
    float distance = 0.0f;
    if (routeEnd) {
        // Distance to the route's last waypoint, measured from ownship, replaces RMB's range as
        // the route distance for the next 10000 ms.
        distance = static_cast<float>(computeGreatCircleFromOwnship(wpl_.lat, wpl_.lon, nullptr));
        routeDistanceFromWpl_ = true;
        routeDistanceTick_ = now;
    }
    // The same change goes to both the reader's copy and the published copy so that the next RMB,
    // which starts from waypoint_, keeps it.
    auto apply = [&](GpsWaypoint& w) {
        if (origin) {
            w.originLatPresent = 1;
            w.originLonPresent = 1;
            w.originLat = wpl_.lat;
            w.originLon = wpl_.lon;
        }
        if (routeEnd) {
            w.routeDistancePresent = 1;
            w.routeDistance = distance;
        }
    };
    apply(waypoint_);
    if (origin || routeEnd) {
        std::lock_guard lock(receiver_.waypointMutex);  // readers never see half of it
        apply(receiver_.waypoint);
    }
    receiveRoute(&receiver_.waypoint, route);
    if (receiver_.isSelected()) markGps(4);
}

// ---- GPGSA / GNGSA ------------------------------------------------------------------------------

void NmeaReader::fieldGsa(int index, const char* f, std::size_t n)
{
    // Fields fill a record that beginSentence reset, so a GSA never inherits satellites from an
    // earlier one.
    GpsDopRecord& d = sDop_;
    if (index == 1) {
        d.automaticMode = letter(f, n) == 'A';
    } else if (index == 2) {
        d.fixType = static_cast<std::uint8_t>(integer(f, n));
    } else if (index >= 3 && index <= 14) {
        const long id = integer(f, n);
        d.satelliteIds[index - 3] = static_cast<std::uint8_t>(id);
        // Only non-empty fields with a positive identifier count as satellites in use.
        if (n > 0 && id > 0) ++d.satellitesUsed;
    } else if (index == 15) {
        d.pdop = static_cast<float>(number(f, n));
    } else if (index == 16) {
        d.hdop = static_cast<float>(number(f, n));
    } else if (index == 17) {
        d.vdop = static_cast<float>(number(f, n));
    } else if (index == 18) {
        // The system identifier (NMEA 4.10): one hexadecimal digit.
        sSystemIdPresent_ = n > 0;
        // A field longer than one character gives -1, which commitGsa then discards like any other
        // system it does not keep.
        sSystemId_ = n == 1 ? hexValue(static_cast<std::uint8_t>(f[0])) : -1;
    }
}

void NmeaReader::commitGsa(host::Tick now)
{
    // Without a system identifier, GSA sentences are split between the two records by
    // gsaAlternation_: 0 sends this one to dop and the next to glonassDop, 1 the reverse; any
    // other value sends all to dop.
    GpsDopRecord* target = &receiver_.dop;
    if (sSystemIdPresent_) {
        // The sentence names its system; the alternation is for output that does not.
        if (sSystemId_ == 2) {
            target = &receiver_.glonassDop;
        } else if (sSystemId_ != 1) {
            return;  // Galileo, BeiDou, QZSS, ...: no record holds them
        }
    } else if (gsaAlternation_ == 0) {
        gsaAlternation_ = 1;
    } else if (gsaAlternation_ == 1) {
        target = &receiver_.glonassDop;
        gsaAlternation_ = 0;
    }
    // The whole record is copied under recordMutex, so readers never see a mix of two sentences.
    sDop_.tick = now;
    std::lock_guard lock(receiver_.recordMutex);
    *target = sDop_;
}

// ---- GPGSV / GLGSV ------------------------------------------------------------------------------

void NmeaReader::fieldGsv(int index, const char* f, std::size_t n)
{
    // Works on the scratch table copied in beginSentence, which carries the slots filled by
    // earlier sentences of the same set.
    GpsSatelliteTable& t = sSatellites_;
    if (index == 1) {
        sTotal_ = static_cast<int>(integer(f, n));
        t.sentenceCount = static_cast<std::uint8_t>(sTotal_);
    } else if (index == 2) {
        sNumber_ = static_cast<int>(integer(f, n));
        t.sentenceNumber = static_cast<std::uint8_t>(sNumber_);
    } else if (index == 3) {
        t.inView = static_cast<std::uint8_t>(integer(f, n));
    } else if (index >= 4) {
        // Satellite groups are fields 4-7, 8-11 and so on, so (index - 4) % 4 picks identifier,
        // elevation, azimuth or SNR, all for slot sSatelliteIndex_.
        const int i = sSatelliteIndex_;
        switch ((index - 4) % 4) {
        case 0:
            // When this field stays alone it is the signal identifier, and the commit puts the
            // entry's identifier back.
            sReplacedId_ = t.ids[i];
            // Records whether a lone trailing field reads "1", which is how commitGsv tells an L1
            // set.
            sLeadFieldIsOne_ = n == 1 && f[0] == '1';
            t.ids[i] = static_cast<std::uint8_t>(integer(f, n));
            break;
        case 1: {
            const long e = integer(f, n);
            // Elevation is clamped to 0..90 and SNR below to 0..255 before narrowing to a byte.
            t.elevations[i] = static_cast<std::uint8_t>(e < 0 ? 0 : e > 90 ? 90 : e);
            break;
        }
        case 2: t.azimuths[i] = static_cast<std::uint16_t>(integer(f, n)); break;
        case 3: {
            const long snr = integer(f, n);
            t.snr[i] = static_cast<std::uint8_t>(snr < 0 ? 0 : snr > 255 ? 255 : snr);
            t.tracked[i] = n > 0 && snr != 0;
            // The slot advances only after the SNR field, and sticks at the last slot, so
            // satellites beyond the table overwrite that slot.
            if (sSatelliteIndex_ < kGpsSatelliteSlots - 1) ++sSatelliteIndex_;
            break;
        }
        default: break;
        }
    }
}

void NmeaReader::commitGsv(host::Tick now)
{
    // Fields after the first three come in groups of four; one more is the signal identifier of
    // NMEA 4.10, which sends a set per signal. Only the L1 sets (signal 1: GPS L1 C/A, GLONASS L1)
    // fill the tables; the sets of other signals are passed over without touching the one in
    // progress. Output without the field fills them as it comes.
    const int fields = fieldIndex_ - 1;
    if (fields >= 4 && (fields - 3) % 4 == 1) {
        // A set for another signal returns before the counter moves, so the L1 set in progress is
        // unaffected.
        if (!sLeadFieldIsOne_) return;
        sSatellites_.ids[sSatelliteIndex_] = sReplacedId_;
    }
    // The counter is capped so it cannot wrap back to a small number that looks like the next
    // sentence.
    if (satelliteSentenceCounter_ < 255) ++satelliteSentenceCounter_;
    // Same ordering rule as RTE: out-of-order or missing sentences discard the set in progress.
    if (sNumber_ != satelliteSentenceCounter_) {
        satelliteSentenceCounter_ = 0;
        satelliteIndex_ = 0;
        return;
    }
    satellites_ = sSatellites_;
    satelliteIndex_ = sSatelliteIndex_;
    if (sNumber_ == sTotal_) {
        // Only the last sentence of a set publishes; the table then goes to the GPS or GLONASS
        // record according to the talker.
        satellites_.readerState[0] = static_cast<std::uint8_t>(satelliteSentenceCounter_);
        satellites_.readerState[1] = static_cast<std::uint8_t>(satelliteIndex_);
        satellites_.readerState[2] = static_cast<std::uint8_t>(satelliteIndex_);
        satellites_.tick = now;
        {
            std::lock_guard lock(receiver_.recordMutex);
            (kind_ == Kind::Glgsv ? receiver_.glonassSatellites : receiver_.satellites) = satellites_;
        }
        // After a GLONASS satellite set, the GSA alternation restarts at 0.
        if (kind_ == Kind::Glgsv) gsaAlternation_ = 0;
        satelliteSentenceCounter_ = 0;
        satelliteIndex_ = 0;
        // Clearing the table means the next set starts with no satellites left from this one.
        satellites_ = GpsSatelliteTable{};
    }
}

// ---- PGRME, PGRMT, PGRMB ------------------------------------------------------------------------

void NmeaReader::fieldRme(int index, const char* f, std::size_t n)
{
    // Each value comes with a unit letter in the next field; units are stored as given, not
    // converted.
    GpsErrorRecord& e = sError_;
    switch (index) {
    case 1: e.horizontalError = static_cast<float>(number(f, n)); break;
    case 2: e.horizontalUnit = static_cast<std::uint8_t>(letter(f, n)); break;
    case 3: e.verticalError = static_cast<float>(number(f, n)); break;
    case 4: e.verticalUnit = static_cast<std::uint8_t>(letter(f, n)); break;
    case 5: e.estimatedError = static_cast<float>(number(f, n)); break;
    case 6: e.estimatedUnit = static_cast<std::uint8_t>(letter(f, n)); break;
    default: break;
    }
}

void NmeaReader::commitRme(host::Tick now)
{
    sError_.tick = now;
    std::lock_guard lock(receiver_.recordMutex);
    receiver_.error = sError_;
}

void NmeaReader::fieldRmt(int index, const char* f, std::size_t n)
{
    // Taken once because most fields here are single status letters.
    const char c = letter(f, n);
    switch (index) {
    case 1: copyText(sVersion_, f, n); break;
    case 2:
        // The first flag records only that field 2 was present; the second that it reads 'F'.
        sStatusFlags_[0] = n > 0;
        sStatusFlags_[1] = c == 'F';
        break;
    case 3: sStatusFlags_[2] = c == 'F'; break;
    case 4: sStatusFlags_[3] = c == 'L'; break;
    case 5: sStatusFlags_[4] = c == 'L'; break;
    case 6: sStatusFlags_[5] = c == 'F'; break;
    case 7: sStatusFlags_[6] = c == 'C'; break;
    case 8: {
        // An empty field gives 0, not the 32 that a Celsius value of 0 would give.
        if (n == 0) {
            sTemperature_ = 0;
        } else {
            const double celsius = number(f, n);
            // Example: 25 C gives trunc(45) + 32 = 77 F; 21.5 C gives trunc(38.7) + 32 = 70 F. A
            // result of a million or more in magnitude is replaced by 0, giving 32.
            const double f9 = std::trunc(9.0 * celsius / 5.0);
            sTemperature_ = static_cast<std::int32_t>(std::fabs(f9) < 1e6 ? f9 : 0.0) + 32;
        }
        break;
    }
    case 9: sStatusFlags_[7] = c == 'L'; break;
    default: break;
    }
}

void NmeaReader::commitRmt(host::Tick now)
{
    GpsReceiverStatus& s = receiver_.status;
    // Every field of the status is written under its own mutex, so a reader sees one sentence's
    // flags together.
    std::lock_guard lock(s.mutex);
    s.version.assign(sVersion_);
    s.checksumTestReported = sStatusFlags_[0];
    s.romChecksumFailed = sStatusFlags_[1];
    s.receiverFailure = sStatusFlags_[2];
    s.storedDataLost = sStatusFlags_[3];
    s.clockLost = sStatusFlags_[4];
    s.oscillatorDrift = sStatusFlags_[5];
    s.dataCollection = sStatusFlags_[6];
    s.configurationLost = sStatusFlags_[7];
    s.temperatureF = sTemperature_;
    s.tick = now;
}

void NmeaReader::fieldRmb2(int index, const char* f, std::size_t n)
{
    // Fields fill a record that beginSentence reset, so a PGRMB never keeps values from an earlier
    // one.
    GpsSbasRecord& s = sSbas_;
    switch (index) {
    case 1: s.beaconFrequency = static_cast<float>(number(f, n)); break;
    case 2: s.bitRate = static_cast<std::uint8_t>(integer(f, n)); break;
    case 3: s.signalToNoise = static_cast<std::uint8_t>(integer(f, n)); break;
    case 4: s.signalQuality = static_cast<std::uint8_t>(integer(f, n)); break;
    case 5: s.beaconDistance = static_cast<float>(number(f, n)); break;
    case 6: s.distanceUnit = static_cast<std::uint8_t>(letter(f, n)); break;
    case 7: s.beaconStatus = static_cast<std::uint8_t>(integer(f, n)); break;
    case 8: s.correctionSource = static_cast<std::uint8_t>(letter(f, n)); break;
    case 9: s.correctionMode = static_cast<std::uint8_t>(letter(f, n)); break;
    default: break;
    }
}

void NmeaReader::commitRmb2(host::Tick now)
{
    // Stamped with the commit time and copied whole under recordMutex, like the RME record.
    sSbas_.tick = now;
    std::lock_guard lock(receiver_.recordMutex);
    receiver_.sbas = sSbas_;
}
