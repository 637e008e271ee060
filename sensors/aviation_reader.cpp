/*
 * Parses blocks of a serial aviation-format navigator stream into the GpsReceiver's records.
 * readBlock skips to STX and hands each record letter to readRecord until ETX or the end of the
 * source; readRecord picks a width and a handler, gathers the bytes into field_ and fieldLength_,
 * and calls the handler only when the record is whole. The handlers decode field_ into the
 * reader's running state (bits_, position, waypoint_) and set the change flags. endOfBlock reads
 * those flags to copy the records into the receiver under its mutexes, publish them, build
 * autopilot sentences and mark display-link groups. A handler's false, or a record of the wrong
 * length, adds one to gAviationFormatErrors, and reading resumes at the next CR or ends at ETX.
 */
#include "sensors/aviation_reader.h"

#include "base/serial_port.h"
#include "dulink/du_link.h"
#include "host/memory_order.h"
#include "io/autopilot_gps_writer.h"
#include "sensors/aviation_records.h"
#include "sensors/gps_receiver.h"
#include "sensors/wind_estimate.h"
#include "settings/maintenance_settings.h"

#include <cmath>
#include <cstring>
#include <mutex>

namespace {

constexpr std::uint8_t kStx = 0x02;
constexpr std::uint8_t kEtx = 0x03;
constexpr std::uint8_t kLf = 0x0A;
constexpr std::uint8_t kCr = 0x0D;
constexpr double kDegToRad = 0.017453292519943295;

// Result of reading a number's place: a value, all dashes meaning none, or malformed.
enum class Number : std::uint8_t { Value, Dashes, Bad };

// A number's place: all '-' means no value; otherwise optional leading blanks, an optional '-'
// where allowed, then digits only.
Number readNumber(const std::uint8_t* f, std::size_t n, long& out, bool allowNegative = false)
{
    // An empty place is Bad, never Dashes. The widths used here are at most six digits, so v
    // cannot overflow a long.
    if (n == 0) return Number::Bad;
    bool dashes = true;
    for (std::size_t i = 0; i < n; ++i) dashes = dashes && f[i] == '-';
    if (dashes) return Number::Dashes;
    std::size_t i = 0;
    while (i < n && f[i] == ' ') ++i;
    bool negative = false;
    if (allowNegative && i < n && f[i] == '-') {
        negative = true;
        ++i;
    }
    // A place of blanks only, or of blanks and a lone '-', is Bad; "  42" gives 42, and " -12"
    // with allowNegative gives -12.
    if (i == n) return Number::Bad;
    long v = 0;
    for (; i < n; ++i) {
        if (f[i] < '0' || f[i] > '9') return Number::Bad;
        v = v * 10 + (f[i] - '0');
    }
    out = negative ? -v : v;
    return Number::Value;
}

// Compares exactly n bytes, so text needs no terminator in field_.
bool same(const std::uint8_t* f, const char* text, std::size_t n) { return std::memcmp(f, text, n) == 0; }

}  // namespace

AviationReader::AviationReader(GpsReceiver& receiver) : receiver_(receiver) {}

bool AviationReader::readBlock(AviationByteSource& source)
{
    // Returns false only when the source ends before an STX; once an STX is found, endOfBlock
    // always finishes the block, even if it is cut short.
    std::uint8_t b = 0;
    do {
        if (!source.next(b)) return false;
    } while (b != kStx);

    // The change flags are per block, but bits_, the position and waypoint_ carry over, so a value
    // not repeated in this block keeps its last reading.
    positionChanged_ = false;
    waypointChanged_ = false;
    routeChanged_ = false;
    altitudeReceived_ = false;
    for (;;) {
        if (!source.next(b)) break;
        if (b == kLf) continue;
        if (b == kEtx) break;
        const Read r = readRecord(source, b);
        // EndOfBlock and Failed both end the block here.
        if (r != Read::Ok) break;
    }
    endOfBlock();
    return true;
}

void AviationReader::malformed() { gAviationFormatErrors.fetch_add(1, kRelaxed); }

AviationReader::Read AviationReader::skipToCr(AviationByteSource& source)
{
    std::uint8_t b = 0;
    for (;;) {
        // Resynchronises after a bad record; an ETX met on the way ends the block instead.
        if (!source.next(b)) return Read::Failed;
        if (b == kCr) return Read::Ok;
        if (b == kEtx) return Read::EndOfBlock;
    }
}

AviationReader::Read AviationReader::readFixed(AviationByteSource& source, std::size_t width, bool& whole)
{
    // whole is set only when exactly width bytes are followed by CR, and only then may the caller
    // decode field_. A CR that comes too early counts an error but keeps the block going; an extra
    // byte counts an error and skips to CR, so "1350" in a width-3 record is dropped.
    whole = false;
    fieldLength_ = 0;
    std::uint8_t b = 0;
    while (fieldLength_ < width) {
        if (!source.next(b)) return Read::Failed;
        if (b == kCr) {
            malformed();
            return Read::Ok;
        }
        if (b == kEtx) {
            malformed();
            return Read::EndOfBlock;
        }
        field_[fieldLength_++] = b;
    }
    if (!source.next(b)) return Read::Failed;
    if (b == kCr) {
        whole = true;
        return Read::Ok;
    }
    malformed();
    return b == kEtx ? Read::EndOfBlock : skipToCr(source);
}

AviationReader::Read AviationReader::readRecord(AviationByteSource& source, std::uint8_t letter)
{
    std::size_t width = 0;
    bool (AviationReader::*action)() = nullptr;
    switch (letter) {
    case 'A': width = 9, action = &AviationReader::onLatitude; break;
    case 'B': width = 10, action = &AviationReader::onLongitude; break;
    case 'C': width = 3, action = &AviationReader::onTrack; break;
    case 'D': width = 3, action = &AviationReader::onGroundSpeed; break;
    case 'E': width = 5, action = &AviationReader::onRange; break;
    case 'G': width = 5, action = &AviationReader::onCrossTrack; break;
    case 'I': width = 4, action = &AviationReader::onDesiredTrack; break;
    case 'L': width = 4, action = &AviationReader::onBearing; break;
    case 'Q': width = 4, action = &AviationReader::onVariation; break;
    // 'S', 'h' and 'p' have no handler: their bytes are only checked for length and then dropped.
    case 'S': width = 5; break;
    case 'T': width = 9, action = &AviationReader::onWarning; break;
    case 'a': width = 6, action = &AviationReader::onAnnunciators; break;
    case 'h': width = 4; break;
    case 'l': width = 6, action = &AviationReader::onRouteDistance; break;
    case 'p': width = 5; break;
    case 'z': width = 5, action = &AviationReader::onAltitude; break;
    case 'c':
    case 'v': {
        bool whole = false;
        const Read r = readFixed(source, 5, whole);
        // 'c' is the lateral deviation and 'v' the vertical one.
        if (whole && !onDeviation(letter == 'c')) malformed();
        return r;
    }
    // 'Z' records are skipped with no length check.
    case 'Z': return skipToCr(source);
    case kCr:
        malformed();  // an empty record
        return Read::Ok;
    case 'K': {
        // 3 to 5 characters; the CR may come after 3 or 4.
        fieldLength_ = 0;
        std::uint8_t b = 0;
        for (;;) {
            if (!source.next(b)) return Read::Failed;
            if (b == kCr) {
                // Fewer than three characters is an error; a sixth non-CR byte is caught below and
                // the rest is skipped.
                if (fieldLength_ < 3) {
                    malformed();
                    return Read::Ok;
                }
                break;
            }
            if (b == kEtx) {
                malformed();
                return Read::EndOfBlock;
            }
            if (fieldLength_ == 5) {
                malformed();
                return skipToCr(source);
            }
            field_[fieldLength_++] = b;
        }
        if (!onIdentifier()) malformed();
        return Read::Ok;
    }
    case 't': {
        fieldLength_ = 0;
        std::uint8_t b = 0;
        for (;;) {
            if (!source.next(b)) return Read::Failed;
            if (b == kCr) break;
            if (b == kEtx) {
                malformed();
                return Read::EndOfBlock;
            }
            // At most kAviationKindLetters letters are kept; an empty record still calls onKinds,
            // which then does nothing.
            if (fieldLength_ == kAviationKindLetters) {
                malformed();
                return skipToCr(source);
            }
            field_[fieldLength_++] = b;
        }
        onKinds();
        return Read::Ok;
    }
    case 'w': {
        // Text, text, the binary flags byte; then CR (no route) or the identifier's first
        // character, four more, the binary position bytes and two text characters, then CR.
        fieldLength_ = 0;
        std::uint8_t b = 0;
        for (std::size_t i = 0; i < kAviationWaypointFields; ++i) {
            if (!source.next(b)) return Read::Failed;
            // Binary bytes may take the values of CR or ETX without ending the record.
            const bool binary = i == 2 || (i >= 8 && i < 15);
            if (!binary && b == kCr) {
                // A CR as the fourth byte ends the short form, with fieldLength_ at 3.
                if (i == 3) break;  // the short form
                malformed();
                return Read::Ok;
            }
            if (!binary && b == kEtx) {
                malformed();
                return Read::EndOfBlock;
            }
            field_[fieldLength_++] = b;
        }
        // Only the full form still needs its closing CR.
        if (fieldLength_ == kAviationWaypointFields) {
            if (!source.next(b)) return Read::Failed;
            if (b != kCr) {
                malformed();
                return b == kEtx ? Read::EndOfBlock : skipToCr(source);
            }
        }
        if (!onWaypoint()) malformed();
        return Read::Ok;
    }
    default:
        malformed();
        return letter == kEtx ? Read::EndOfBlock : skipToCr(source);
    }
    bool whole = false;
    const Read r = readFixed(source, width, whole);
    // A handler runs only on a whole record, and only when the letter has one.
    if (whole && action && !(this->*action)()) malformed();
    return r;
}

// ---- Records ------------------------------------------------------------------------------------

void AviationReader::selfTestCheck(bool matches)
{
    // This only clears the bit: onLatitude is the sole place that sets the self-test bit, and each
    // later checked record that does not match its expected text clears it.
    if (!matches) bits_ &= static_cast<std::uint8_t>(~kSelfTestBit);
}

float AviationReader::toTrue(double magneticDeg) const
{
    // Adding 360 before the remainder keeps the result from 0 up to 360: magnetic 5 with 10 west
    // (variation_ 10) gives 355, and magnetic 350 with 10 east (variation_ −10) gives 0.
    return static_cast<float>(std::fmod(magneticDeg + 360.0 - variation_, 360.0));
}

void AviationReader::updateClosingSpeed()
{
    // This is the ground speed along the bearing to the waypoint: 150 at track 90 and bearing 30
    // gives 150 × cos 60 = 75. It is recomputed only on track and ground-speed records, using the
    // last bearing_ read.
    waypoint_.closingSpeed =
        static_cast<float>(groundSpeed_ * std::cos((static_cast<double>(track_) - bearing_) * kDegToRad));
    waypoint_.closingSpeedPresent = 1;
}

bool AviationReader::onLatitude()
{
    const std::uint8_t* f = field_;
    // Layout: hemisphere, blank, two degree digits, blank, then four digits of hundredths of a
    // minute.
    if (f[1] != ' ' || f[4] != ' ') return false;
    long degrees = 0;
    long hundredths = 0;
    const Number d = readNumber(f + 2, 2, degrees);
    const Number m = readNumber(f + 5, 4, hundredths);
    if (d == Number::Bad || m == Number::Bad) return false;
    // Dashes in either part clear the latitude and self-test bits, whatever the hemisphere letter.
    if (d == Number::Dashes || m == Number::Dashes) {
        bits_ &= static_cast<std::uint8_t>(~(kLatitudeBit | kSelfTestBit));
        positionChanged_ = true;
        return true;
    }
    if ((f[0] != 'N' && f[0] != 'S') || hundredths >= 6000) return false;
    // "N 45 3000" gives 45 + 3000/6000 = 45.5 degrees; south is stored negative.
    const double value = degrees + hundredths / 6000.0;
    if (value > 90.0) return false;
    latitude_ = static_cast<float>(f[0] == 'N' ? value : -value);
    bits_ |= kLatitudeBit;
    // One particular reading sets the self-test bit; if every later checked record also matches,
    // the bit stays and endOfBlock treats the block as invalid.
    if (f[0] == 'N' && same(f + 2, "39", 2) && same(f + 5, "0405", 4)) bits_ |= kSelfTestBit;
    positionTick_ = host::tick();
    positionChanged_ = true;
    return true;
}

bool AviationReader::onLongitude()
{
    const std::uint8_t* f = field_;
    // Same layout with three degree digits; east is positive, and values over 180 are rejected.
    if (f[1] != ' ' || f[5] != ' ') return false;
    long degrees = 0;
    long hundredths = 0;
    const Number d = readNumber(f + 2, 3, degrees);
    const Number m = readNumber(f + 6, 4, hundredths);
    if (d == Number::Bad || m == Number::Bad) return false;
    if (d == Number::Dashes || m == Number::Dashes) {
        bits_ &= static_cast<std::uint8_t>(~(kLongitudeBit | kSelfTestBit));
        positionChanged_ = true;
        return true;
    }
    if ((f[0] != 'E' && f[0] != 'W') || hundredths >= 6000) return false;
    const double value = degrees + hundredths / 6000.0;
    if (value > 180.0) return false;
    longitude_ = static_cast<float>(f[0] == 'E' ? value : -value);
    bits_ |= kLongitudeBit;
    selfTestCheck(f[0] == 'W' && same(f + 2, "094", 3) && same(f + 6, "5386", 4));
    positionTick_ = host::tick();
    positionChanged_ = true;
    return true;
}

bool AviationReader::onTrack()
{
    long v = 0;
    const Number n = readNumber(field_, 3, v);
    // Accepts up to 360 degrees magnetic, which is turned to true using the last variation.
    if (n == Number::Bad || (n == Number::Value && v > 360)) return false;
    selfTestCheck(same(field_, "135", 3));
    if (n == Number::Dashes) {
        // Dashes drop the closing speed but keep the last track.
        waypoint_.closingSpeedPresent = 0;
    } else {
        track_ = toTrue(static_cast<double>(v));
        updateClosingSpeed();
        positionTick_ = host::tick();
    }
    positionChanged_ = true;
    return true;
}

bool AviationReader::onGroundSpeed()
{
    long v = 0;
    const Number n = readNumber(field_, 3, v);
    // Three digits bound the speed at 999.
    if (n == Number::Bad) return false;
    selfTestCheck(same(field_, "150", 3));
    if (n == Number::Dashes) {
        waypoint_.closingSpeedPresent = 0;
    } else {
        groundSpeed_ = static_cast<float>(v);
        updateClosingSpeed();
        positionTick_ = host::tick();
    }
    positionChanged_ = true;
    return true;
}

bool AviationReader::onRange()
{
    long v = 0;
    const Number n = readNumber(field_, 5, v);
    if (n == Number::Bad) return false;
    selfTestCheck(same(field_, "00100", 5));
    // Dashes clear the range without marking the waypoint changed.
    if (n == Number::Dashes) {
        waypoint_.rangePresent = 0;
        return true;
    }
    waypoint_.range = static_cast<float>(v / 10.0);
    waypoint_.rangePresent = 1;
    waypoint_.tick = host::tick();
    waypointChanged_ = true;
    return true;
}

bool AviationReader::onCrossTrack()
{
    long v = 0;
    const Number n = readNumber(field_ + 1, 4, v);
    if (n == Number::Bad) return false;
    selfTestCheck(field_[0] == 'R' && same(field_ + 1, "0250", 4));
    // Dashes keep the last cross-track error.
    if (n == Number::Dashes) return true;
    // The value is in hundredths, negative for 'L' and positive for any other side letter: "L0250"
    // gives −2.50, or −0.50 when gDivideXte5Gx60 is set.
    double xte = v / 100.0;
    if (field_[0] == 'L') xte = -xte;
    if (gDivideXte5Gx60.load(kRelaxed)) xte *= 0.2;
    waypoint_.crossTrackError = static_cast<float>(xte);
    waypoint_.tick = host::tick();
    waypointChanged_ = true;
    return true;
}

bool AviationReader::onDesiredTrack()
{
    long v = 0;
    const Number n = readNumber(field_, 4, v);
    if (n == Number::Bad || (n == Number::Value && v > 3600)) return false;
    selfTestCheck(same(field_, "1495", 4));
    if (n == Number::Dashes) {
        // Only a change away from present marks the waypoint changed.
        if (waypoint_.desiredTrackPresent) {
            waypoint_.desiredTrackPresent = 0;
            waypointChanged_ = true;
        }
        return true;
    }
    // Tenths of a degree magnetic: "1495" is 149.5 before the variation is applied.
    waypoint_.desiredTrack = toTrue(v / 10.0);
    waypoint_.desiredTrackPresent = 2;
    waypoint_.tick = host::tick();
    waypointChanged_ = true;
    return true;
}

bool AviationReader::onIdentifier()
{
    selfTestCheck(fieldLength_ == 5 && (same(field_, "GARMN", 5) || same(field_, "AVIDN", 5)));
    // Any identifier starting with three dashes clears the destination.
    if (same(field_, "---", 3)) {
        waypoint_.destination.assign("");
        waypoint_.destinationLatPresent = 0;
        waypoint_.destinationLonPresent = 0;
    } else {
        // text is zeroed and holds at most five characters, so it stays terminated; NUL bytes
        // become blanks so that they cannot cut the name short.
        char text[6] = {};
        for (std::size_t i = 0; i < fieldLength_; ++i) text[i] = field_[i] == '\0' ? ' ' : static_cast<char>(field_[i]);
        keepFirstWord(text);
        waypoint_.destination.assign(text);
        waypoint_.tick = host::tick();
    }
    waypointChanged_ = true;
    return true;
}

bool AviationReader::onBearing()
{
    long v = 0;
    const Number n = readNumber(field_, 4, v);
    if (n == Number::Bad || (n == Number::Value && v > 3600)) return false;
    selfTestCheck(same(field_, "1350", 4));
    if (n == Number::Dashes) {
        waypoint_.bearingPresent = 0;
        return true;
    }
    // bearing_ keeps the value for later closing-speed updates.
    bearing_ = toTrue(v / 10.0);
    waypoint_.bearing = bearing_;
    waypoint_.bearingPresent = 1;
    waypoint_.tick = host::tick();
    waypointChanged_ = true;
    return true;
}

bool AviationReader::onVariation()
{
    long v = 0;
    const Number n = readNumber(field_ + 1, 3, v);
    if (n == Number::Bad) return false;
    selfTestCheck(field_[0] == 'E' && same(field_ + 1, "000", 3));
    if (n == Number::Dashes) return true;
    const double variation = v / 10.0;
    // East is stored negative so that toTrue's subtraction adds it: "E105" gives −10.5.
    variation_ = static_cast<float>(field_[0] == 'E' ? -variation : variation);
    positionTick_ = host::tick();
    positionChanged_ = true;
    return true;
}

bool AviationReader::onWarning()
{
    // Only the fourth character counts; anything but '-' raises the warning, which makes the block
    // invalid.
    if (field_[3] != '-') bits_ |= kWarningBit;
    else bits_ &= static_cast<std::uint8_t>(~kWarningBit);
    return true;
}

bool AviationReader::onAnnunciators()
{
    const std::uint8_t* f = field_;
    AviationNavigatorFields& a = receiver_.aviationNavigator;
    std::lock_guard lock(receiver_.recordMutex);
    // Written under recordMutex. A 'B' in the second, third or fifth place sets both entries of
    // that pair, while an 'O' sets only the first; the last place gives 1 for 'F', 2 for 'T' and 0
    // otherwise.
    a.annunciators[0] = f[0] == 'O';
    a.annunciators[1] = f[1] == 'O' || f[1] == 'B';
    a.annunciators[2] = f[1] == 'B';
    a.annunciators[3] = f[2] == 'O' || f[2] == 'B';
    a.annunciators[4] = f[2] == 'B';
    a.annunciators[5] = f[3] == 'O';
    a.annunciators[6] = f[4] == 'O' || f[4] == 'B';
    a.annunciators[7] = f[4] == 'B';
    a.annunciators[8] = f[5] == 'F' ? 1 : f[5] == 'T' ? 2 : 0;
    a.annunciatorTick = host::tick();
    return true;
}

bool AviationReader::onDeviation(bool lateral)
{
    long v = 0;
    // Layout: 'v' for valid, a direction letter, then three digits; dashes keep the last deviation
    // and its tick.
    const Number n = readNumber(field_ + 2, 3, v);
    if (n == Number::Bad) return false;
    if (n == Number::Dashes) return true;
    const std::uint8_t d = field_[1];
    AviationDeviation deviation;
    deviation.valid = field_[0] == 'v';
    // An unknown direction letter gives 0.
    if (lateral) deviation.direction = d == 'R' ? 1 : d == 'L' ? 2 : 0;
    else deviation.direction = d == 'U' ? 1 : d == 'D' ? 2 : 0;
    deviation.value = static_cast<std::int32_t>(v);
    deviation.tick = host::tick();
    std::lock_guard lock(receiver_.recordMutex);
    (lateral ? receiver_.aviationNavigator.lateral : receiver_.aviationNavigator.vertical) = deviation;
    return true;
}

bool AviationReader::onRouteDistance()
{
    long v = 0;
    const Number n = readNumber(field_, 6, v);
    if (n == Number::Bad) return false;
    // Unlike the range, dashes here still mark the waypoint changed.
    if (n == Number::Dashes) {
        waypoint_.routeDistancePresent = 0;
    } else {
        waypoint_.routeDistance = static_cast<float>(v / 10.0);
        waypoint_.routeDistancePresent = 1;
        waypoint_.tick = host::tick();
    }
    waypointChanged_ = true;
    return true;
}

bool AviationReader::onKinds()
{
    // Character i gives the kind of route waypoint i; a letter that maps to 0 leaves that
    // waypoint's kind as it was.
    for (std::size_t i = 0; i < fieldLength_; ++i) {
        const int kind = aviationWaypointKind(static_cast<char>(field_[i]));
        if (kind != 0) receiver_.route.setWaypointKind(static_cast<int>(i), static_cast<RouteWaypointKind>(kind));
    }
    return true;
}

bool AviationReader::onWaypoint()
{
    AviationRouteWaypoint w;
    const AviationWaypointStatus status = decodeAviationRouteWaypoint(field_, fieldLength_, w);
    if (status == AviationWaypointStatus::Malformed) return false;
    Route& route = receiver_.route;
    // The short form means no route: the origin, the destination and the route are cleared
    // together.
    if (status == AviationWaypointStatus::NoRoute) {
        waypoint_.origin.assign("");
        waypoint_.destinationLatPresent = 0;
        waypoint_.destinationLonPresent = 0;
        route.clear();
        waypointChanged_ = true;
        routeChanged_ = true;
        return true;
    }
    route.lock();  // readers see the waypoint and its truncation together
    if (w.index >= 0) route.setWaypoint(w.index, w.identifier, w.latitude, w.longitude);
    // A waypoint matching the origin's name fills in the origin position, for the case where it
    // arrives after the active waypoint has named it.
    if (!waypoint_.origin.empty() && waypoint_.origin.equals(w.identifier)) {
        waypoint_.originLatPresent = 1;
        waypoint_.originLonPresent = 1;
        waypoint_.originLat = w.latitude;
        waypoint_.originLon = w.longitude;
    }
    // The active waypoint becomes the destination, and the one before it in the route, if stored,
    // becomes the origin; at index 0, or without a stored predecessor, the origin is cleared.
    if (w.active) {
        waypoint_.destinationLatPresent = 1;
        waypoint_.destinationLonPresent = 1;
        waypoint_.destinationLat = w.latitude;
        waypoint_.destinationLon = w.longitude;
        route.setActiveIndex(w.index);
        RouteWaypoint p;
        if (w.index - 1 >= 0 && route.getWaypoint(w.index - 1, p)) {
            waypoint_.origin.assign(p.name.c_str());
            waypoint_.originLatPresent = p.hasPosition;
            waypoint_.originLonPresent = p.hasPosition;
            if (p.hasPosition) {
                waypoint_.originLat = p.lat;
                waypoint_.originLon = p.lon;
            }
        } else {
            waypoint_.origin.assign("");
            waypoint_.originLatPresent = 0;
            waypoint_.originLonPresent = 0;
        }
        waypointChanged_ = true;
    }
    // The last waypoint truncates the route at its index.
    if (w.last) route.truncate(w.index);
    route.unlock();
    routeChanged_ = true;
    return true;
}

bool AviationReader::onAltitude()
{
    long v = 0;
    // This is the only signed field: "-0150" gives −150.
    const Number n = readNumber(field_, 5, v, true);
    if (n == Number::Bad) return false;
    if (n == Number::Dashes) return true;
    altitude_ = static_cast<float>(v);
    altitudeTick_ = host::tick();
    altitudeReceived_ = true;
    return true;
}

// ---- End of block -------------------------------------------------------------------------------

void AviationReader::endOfBlock()
{
    // The port's data tick is refreshed on every block, even one with no records.
    const host::Tick now = host::tick();
    if (SerialPort* port = receiver_.readPort()) port->lastDataTick.store(now, kRelaxed);
    receiver_.flushAviationBatch();

    // The block is valid only with both coordinate bits set and neither the warning bit nor the
    // self-test bit.
    const bool valid = (bits_ & (kLatitudeBit | kLongitudeBit)) == (kLatitudeBit | kLongitudeBit) &&
                       (bits_ & (kWarningBit | kSelfTestBit)) == 0;
    waypoint_.valid = valid;
    unsigned groups = 0;
    AutopilotGpsWriter* writer = gAutopilotGpsWriter.load(std::memory_order_acquire);

    if (positionChanged_ || waypointChanged_) {
        if (positionChanged_) {
            // The nav record is rebuilt only on a position change, but it is published whenever
            // either part changed, with the flag telling which one.
            GpsNavRecord nav{};
            nav.valid = valid;
            nav.latitude = latitude_;
            nav.longitude = longitude_;
            nav.groundSpeed = groundSpeed_;
            nav.track = track_;
            nav.magneticVariation = variation_;
            nav.tick = positionTick_;
            std::lock_guard lock(receiver_.recordMutex);
            receiver_.nav = nav;
        }
        publishGpsNav(&receiver_.nav, &receiver_.waypoint, positionChanged_ ? 1 : 0);
        if (positionChanged_) {
            updateWindFromGps(&receiver_.nav);
            // RMC and group 1 happen only when this receiver feeds the selection; a missing writer
            // skips the sentence but still sets the group.
            if (receiver_.feedsSelection()) {
                if (writer) writer->buildRmc();
                groups |= 1;
            }
        }
        if (waypointChanged_) {
            const bool rangeAndBearing = waypoint_.rangePresent && waypoint_.bearingPresent;
            const bool destination = waypoint_.destinationLatPresent && waypoint_.destinationLonPresent;
            // A valid waypoint needs range and bearing, or a destination position; without either
            // it is sent as invalid.
            if (waypoint_.valid && !rangeAndBearing && !destination) waypoint_.valid = false;
            {
                std::lock_guard lock(receiver_.waypointMutex);
                receiver_.waypoint.assign(waypoint_);
            }
            publishGpsDestination(&receiver_.nav, &receiver_.waypoint);
            // The waypoint and route groups follow isSelected, while the position and fix groups
            // follow feedsSelection.
            if (receiver_.isSelected()) {
                if (writer) writer->buildRmb();
                groups |= 2;
            }
        }
    }
    if (altitudeReceived_) {
        // The block carries only an altitude, so the other fix fields are fixed values.
        GpsFixRecord fix{};
        fix.fixQuality = 1;
        fix.satellites = 4;
        fix.antennaAltitudePresent = 1;
        fix.antennaAltitude = altitude_;
        fix.altitudeUnit = 'F';
        fix.hdop = 2.0f;
        fix.geoidSeparationPresent = 0;
        fix.tick = altitudeTick_;
        {
            std::lock_guard lock(receiver_.recordMutex);
            receiver_.fix = fix;
        }
        publishGpsFix(&receiver_.nav, &receiver_.fix);
        if (receiver_.feedsSelection()) {
            if (writer) writer->buildGga();
            groups |= 32;
        }
    }
    if (routeChanged_) {
        receiveRoute(&receiver_.waypoint, receiver_.route);
        if (receiver_.isSelected()) groups |= 4;
    }
    // Groups: 1 position, 2 waypoint, 4 route, 32 fix; the link is told only when a group is set
    // and a link exists.
    if (groups != 0) {
        if (DULink* link = gDULink.load(std::memory_order_acquire)) link->markGpsDirty(groups);
    }
}
