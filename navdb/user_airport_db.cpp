/*
 * Reads a user airport XML file with expat and merges it into a NavDatabase. The file is fed to
 * the parser in pieces of kUserDbReadPiece bytes. The start and end handlers track nesting in
 * UserAirportDb through rootOpen and level (2 airport, 3 runway, 4 runwayend), and collect
 * attributes into the airport fields, s.runway and s.end. When an airport element closes,
 * buildAirport finds the nearest database airport with that ident, or inserts a new one. It then
 * updates the ends of matching runways, or adds a runway built from two positioned ends.
 * loadUserAirportDatabase records the outcome in gUserDbStatus, while checkUserAirportDatabase
 * parses with checkOnly set so nothing is built.
 */
#include "navdb/user_airport_db.h"

#include "base/geo/geodesy.h"
#include "base/test_hooks.h"
#include "base/watchdog/fault_capture.h"
#include "host/file.h"
#include "navdb/airport_record.h"
#include "navdb/geo_angle.h"
#include "navdb/ident_lookup.h"
#include "navdb/nav_database.h"
#include "sensors/geomag_model.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

// Last load result: 1 parsed with the root closed, 2 parse error or guarded fault, 3 parse ended
// without the closing root tag. It is left unchanged when the parser cannot be created.
std::atomic<int> gUserDbStatus{0};

namespace {

// Multiplies radian results from geodesy and the geomag model into degrees; the next constant
// turns computeGreatCircle's distance into runway feet.
constexpr double kUserDbRadToDeg = 57.295776;
constexpr double kUserDbFeetPerNm = 6076.115;

// Only A-Z and a-z are folded; Latin-1 letters above 0x7F keep their case.
char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
char asciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Case-insensitive ASCII comparison that also needs both strings to end together, so "ID" matches
// "id" but not "ident".
bool sameName(const XML_Char* a, const char* b)
{
    for (; *a && *b; ++a, ++b)
        if (asciiLower(*a) != asciiLower(*b)) return false;
    return *a == 0 && *b == 0;
}

// expat hands UTF-8; record texts are 8-bit (Latin-1): a code point up to 0xFF is one byte, any
// other character (and each byte of a broken sequence) '?'. At most capacity - 1 characters.
void copyUserText(char* out, std::size_t capacity, const char* text, bool upper)
{
    std::size_t n = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    // Stopping at n + 1 < capacity keeps a slot for the terminator, which is written even when
    // nothing is copied.
    while (*p && n + 1 < capacity) {
        unsigned c = *p;
        std::size_t used = 1;
        if (c >= 0x80) {
            // The lead byte gives the continuation count. C3 A9 gives more 1 and code (3 << 6) |
            // 0x29 = 0xE9, which is kept as one byte. E2 82 AC gives 0x20AC, which becomes '?'
            // after consuming all three bytes.
            std::size_t more = (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : 0;
            unsigned code = more == 1 ? (c & 0x1F) : more == 2 ? (c & 0x0F) : (c & 0x07);
            bool ok = more != 0;
            for (std::size_t i = 1; ok && i <= more; ++i) {
                // A NUL terminator fails the 10xxxxxx test, so a sequence cut off at the end of
                // the text never reads past it.
                if ((p[i] & 0xC0) != 0x80) ok = false;
                else code = (code << 6) | (p[i] & 0x3F);
            }
            // On a broken sequence only the lead byte is consumed and becomes '?', so the
            // following bytes are decoded on their own.
            if (ok) used = more + 1;
            c = (ok && code <= 0xFF) ? code : '?';
        }
        char ch = static_cast<char>(c);
        out[n++] = upper ? asciiUpper(ch) : ch;
        p += used;
    }
    out[n] = 0;
}

bool finite(double v) { return std::isfinite(v); }

float toFloat(double v)
{
    // NaN becomes 0, and values beyond float range become infinities, so floatOf treats them as
    // not given.
    if (!(v == v)) return 0.0f;
    if (v > std::numeric_limits<float>::max()) return std::numeric_limits<float>::infinity();
    if (v < -std::numeric_limits<float>::max()) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(v);
}

// Clamps to lo..hi and truncates toward zero. With 0..65535, "12.9" gives 12, "-5" gives 0 and
// "1e9" gives 65535. NaN fails v > lo and yields lo.
std::int32_t wholeNumber(const char* text, std::int32_t lo, std::int32_t hi)
{
    const double v = userDbNumber(text);
    if (!(v > lo)) return lo;
    if (v >= hi) return hi;
    return static_cast<std::int32_t>(v);
}

float latitudeOf(const char* text)
{
    // Out-of-range or infinite input is marked not given. Text with no number parses to 0.0, which
    // counts as a real coordinate.
    const double v = userDbNumber(text);
    return (finite(v) && v >= -90.0 && v <= 90.0) ? static_cast<float>(v) : kUserDbNotGiven;
}

float longitudeOf(const char* text)
{
    const double v = userDbNumber(text);
    return (finite(v) && v >= -180.0 && v <= 180.0) ? static_cast<float>(v) : kUserDbNotGiven;
}

// A float value; one that is not finite counts as the default.
float floatOf(const char* text, float fallback)
{
    // "1e39" overflows float, so toFloat gives infinity and the fallback is returned.
    const double v = userDbNumber(text);
    const float f = toFloat(v);
    return std::isfinite(f) ? f : fallback;
}

std::uint8_t lightingOf(const char* text)
{
    // Matching is case-insensitive, so "YES" and "Pcl" count; any other value means no lighting.
    if (sameName(text, "y") || sameName(text, "yes")) return kUserDbLightsOn;
    if (sameName(text, "pcl")) return kUserDbLightsPcl;
    return 0;
}

void readAirportAttributes(UserAirportDb& s, const XML_Char** atts)
{
    // Attributes come as name/value pairs ending at a null name. Unknown names are skipped, and a
    // repeated name overwrites the earlier value.
    for (const XML_Char** a = atts; a && a[0] && a[1]; a += 2) {
        const char* name = a[0];
        const char* value = a[1];
        if (sameName(name, "ident")) copyUserText(s.ident, sizeof s.ident, value, true);
        else if (sameName(name, "name")) copyUserText(s.name, sizeof s.name, value, false);
        else if (sameName(name, "lat")) s.latitude = latitudeOf(value);
        else if (sameName(name, "lon")) s.longitude = longitudeOf(value);
        else if (sameName(name, "elevation")) s.elevation = wholeNumber(value, -32768, 32767);
        else if (sameName(name, "magvar")) s.magneticVariation = floatOf(value, kUserDbNotGiven);
    }
}

void readRunwayAttributes(UserRunway& r, const XML_Char** atts)
{
    for (const XML_Char** a = atts; a && a[0] && a[1]; a += 2) {
        if (sameName(a[0], "length")) r.length = wholeNumber(a[1], 0, 65535);
        else if (sameName(a[0], "width")) r.width = wholeNumber(a[1], 0, 65535);
        else if (sameName(a[0], "surface")) copyUserText(r.surface, sizeof r.surface, a[1], true);
    }
}

void readEndAttributes(UserRunwayEnd& e, const XML_Char** atts)
{
    for (const XML_Char** a = atts; a && a[0] && a[1]; a += 2) {
        const char* name = a[0];
        const char* value = a[1];
        // Case is kept here because sameEndIdent compares end identifiers with an exact strcmp.
        if (sameName(name, "ident")) copyUserText(e.ident, sizeof e.ident, value, false);
        else if (sameName(name, "lat")) e.latitude = latitudeOf(value);
        else if (sameName(name, "lon")) e.longitude = longitudeOf(value);
        else if (sameName(name, "elevation")) e.elevation = floatOf(value, kUserDbNoElevation);
        else if (sameName(name, "tdze")) e.touchdownZoneElevation = floatOf(value, 0.0f);
        else if (sameName(name, "dispthr")) e.displacedThreshold = wholeNumber(value, 0, 65535);
        else if (sameName(name, "dispthrelev")) e.displacedThresholdElevation = floatOf(value, 0.0f);
        else if (sameName(name, "lights")) e.lighting = lightingOf(value);
    }
}

// The stored end's identifier matched against a database end's (exact; an empty one matches none).
bool sameEndIdent(const UserRunwayEnd& stored, const RunwayEnd* end)
{
    return end && stored.ident[0] != 0 && end->ident() && std::strcmp(end->ident(), stored.ident) == 0;
}

void updateEnd(RunwayEnd& end, const UserRunwayEnd& stored)
{
    // Only values the file gave overwrite the database end; zero counts as not given for the
    // touchdown and displaced-threshold fields.
    if (stored.positioned()) end.setPosition(stored.latitude, stored.longitude);
    if (stored.elevation != kUserDbNoElevation) end.setElevation(stored.elevation);
    if (stored.touchdownZoneElevation != 0) end.setTouchdownZoneElevation(stored.touchdownZoneElevation);
    if (stored.displacedThreshold != 0)
        end.setDisplacedThreshold(static_cast<std::uint16_t>(stored.displacedThreshold));
    if (stored.displacedThresholdElevation != 0) end.setDisplacedThresholdElevation(stored.displacedThresholdElevation);
    // Stored lighting fills in only when the database end has no lighting of its own.
    if (stored.lighting != 0 && end.lightingCount() == 0) end.setLightingCode(stored.lighting);
}

// Updates the ends of the first database runway the stored one names; false when none does.
bool matchRunway(AirportRecord& airport, const UserRunway& stored)
{
    // A one-end entry matches when its end names either database end. A two-end entry needs both
    // ends to name different database ends. Stored 09/27 against database 09/27 gives matched
    // {0,1}, while stored 09/09 gives {0,0} and is not taken.
    for (std::uint32_t i = 0; i < airport.runwayCount(); ++i) {
        Runway* runway = airport.runwayForUpdate(i);
        if (!runway) continue;
        int matched[2] = {-1, -1};
        for (int k = 0; k < stored.endCount && k < 2; ++k) {
            if (sameEndIdent(stored.ends[k], runway->firstEnd())) matched[k] = 0;
            else if (sameEndIdent(stored.ends[k], runway->secondEnd())) matched[k] = 1;
        }
        const bool taken = stored.endCount == 1 ? matched[0] >= 0
                                                : (matched[0] >= 0 && matched[1] >= 0 && matched[0] != matched[1]);
        if (!taken) continue;
        for (int k = 0; k < stored.endCount && k < 2; ++k)
            if (RunwayEnd* end = runway->endForUpdate(matched[k])) updateEnd(*end, stored.ends[k]);
        return true;
    }
    return false;
}

// Initial true course from one end to the other, degrees 0..360.
float endCourse(const UserRunwayEnd& from, const UserRunwayEnd& to)
{
    const double angle = computeInitialCourse(from.latitude, from.longitude, to.latitude, to.longitude);
    // Turns computeInitialCourse's angle into a compass bearing: angle 0 gives 2.5π mod 2π = π/2,
    // that is 90°, and angle π/2 gives 0°.
    double bearing = std::fmod(2.5 * M_PI - angle, 2 * M_PI);
    // fmod keeps the sign of its first argument, so angles above 2.5π would give a negative
    // remainder without this.
    if (bearing < 0) bearing += 2 * M_PI;
    return static_cast<float>(bearing * kUserDbRadToDeg);
}

std::unique_ptr<RunwayEnd> makeEnd(const UserRunwayEnd& e, float course, float airportElevation)
{
    // Position is always flagged because createRunway only builds ends that have one. Each other
    // flag is set only for a value the file gave.
    std::uint16_t flags = kEndHasPosition;
    if (e.elevation != kUserDbNoElevation) flags |= kEndHasElevation;
    if (e.touchdownZoneElevation != 0) flags |= kEndHasTouchdownZoneElevation;
    if (e.displacedThreshold != 0) flags |= kEndHasDisplacedThreshold;
    if (e.displacedThresholdElevation != 0) flags |= kEndHasDisplacedThresholdElevation;
    // A one-character code string, passed only when lighting was given.
    const char lighting[2] = {static_cast<char>(e.lighting), 0};
    return std::make_unique<RunwayEnd>(e.ident, flags, course, e.latitude, e.longitude,
                                       e.elevation != kUserDbNoElevation ? e.elevation : airportElevation, 0.0f,
                                       e.touchdownZoneElevation, static_cast<std::uint16_t>(e.displacedThreshold),
                                       e.displacedThresholdElevation, e.lighting != 0 ? lighting : nullptr, 0, 0);
}

void createRunway(AirportRecord& airport, const UserRunway& stored)
{
    const UserRunwayEnd& a = stored.ends[0];
    const UserRunwayEnd& b = stored.ends[1];
    // A runway is created only from exactly two ends that both have a position.
    if (stored.endCount != 2 || !a.positioned() || !b.positioned()) return;
    const float courseA = endCourse(a, b);
    const float courseB = endCourse(b, a);
    std::int32_t length = stored.length;
    if (length == 0) {
        const double feet = computeGreatCircle(a.latitude, a.longitude, b.latitude, b.longitude, nullptr) * kUserDbFeetPerNm;
        // A missing length is measured between the ends, truncated, and clamped to 0..65535.
        length = feet >= 65535.0 ? 65535 : feet > 0 ? static_cast<std::int32_t>(feet) : 0;
    }
    const float elevation = static_cast<float>(airport.elevation());
    std::unique_ptr<RunwayEnd> endA = makeEnd(a, courseA, elevation);
    std::unique_ptr<RunwayEnd> endB = makeEnd(b, courseB, elevation);
    // The end with the greater course goes first. Courses 95 and 275 put end b first.
    const bool aFirst = courseA > courseB;  // equal courses: the second stored end first
    auto runway = std::make_unique<Runway>(nullptr, stored.surface[0] ? stored.surface : nullptr,
                                           static_cast<std::uint16_t>(length), static_cast<std::uint16_t>(stored.width), 1,
                                           aFirst ? std::move(endA) : std::move(endB),
                                           aFirst ? std::move(endB) : std::move(endA));
    // A runway that did not load is discarded when its unique_ptr goes out of scope.
    if (runway->loaded()) airport.addRunway(std::move(runway));
}

void buildAirport(UserAirportDb& s)
{
    NavDatabase* database = s.database;
    if (!database) return;
    const bool positioned = s.latitude != kUserDbNotGiven && s.longitude != kUserDbNotGiven;
    NavRecord* found = nullptr;
    // An unpositioned airport is looked up around 0,0, so the nearest match to that point is
    // taken.
    if (s.ident[0] != 0)
        findNearestAirportByIdent(database, found, s.ident, positioned ? s.latitude : 0.0f,
                                  positioned ? s.longitude : 0.0f);
    AirportRecord* airport = dynamic_cast<AirportRecord*>(found);
    // A non-airport record that matched the ident is released and then handled as if nothing had
    // matched.
    if (found && !airport) found->release();
    if (!airport) {
        // A new airport cannot be created without both coordinates, so its runways are dropped
        // too.
        if (!positioned) return;
        float variation = s.magneticVariation;
        // A missing variation is computed from the geomag model at the airport's position and
        // elevation.
        if (variation == kUserDbNotGiven)
            variation = static_cast<float>(gGeomagModel.computeDeclination(gGeomagModel.epochYear, s.latitude, s.longitude,
                                                                           s.elevation) *
                                           kUserDbRadToDeg);
        airport = new AirportRecord(nullptr, s.name, nullptr, s.ident, nullptr, s.latitude, s.longitude, variation,
                                    static_cast<std::int16_t>(s.elevation), 0, 0, database->version());
        // On a failed load or insert the new record is released and its runways are skipped.
        if (!airport->loaded() ||
            !database->insertRecord(static_cast<std::uint32_t>(NavRecordKind::Airport), geoAngleFromLatitude(s.latitude),
                                    geoAngleFromLongitude(s.longitude), airport)) {
            airport->release();
            return;
        }
    }
    for (std::int32_t i = 0; i < s.runwayCount; ++i) {
        const UserRunway& stored = s.runways[i];
        // Runways without ends are ignored. One-end runways can only update existing ones, because
        // createRunway needs two ends.
        if (stored.endCount < 1) continue;
        if (!matchRunway(*airport, stored) && stored.endCount == 2) createRunway(*airport, stored);
    }
    // Every path that obtains an airport record releases it before returning.
    airport->release();
}

void XMLCALL onStart(void* user, const XML_Char* name, const XML_Char** atts)
{
    UserAirportDb& s = *static_cast<UserAirportDb*>(user);
    // Everything before the zuvuserdb root is ignored, including any airport elements.
    if (!s.rootOpen) {
        if (sameName(name, "zuvuserdb")) s.rootOpen = true;
        return;
    }
    // Every airport start resets all per-airport fields, so nothing carries over from the previous
    // airport.
    if (sameName(name, "airport")) {
        s.level = 2;
        s.latitude = s.longitude = kUserDbNotGiven;
        s.magneticVariation = kUserDbNotGiven;
        s.elevation = 0;
        s.ident[0] = 0;
        s.name[0] = 0;
        s.runwayCount = 0;
        readAirportAttributes(s, atts);
    } else if (sameName(name, "runway") && s.level == 2) {
        s.level = 3;
        s.runway = UserRunway{};
        readRunwayAttributes(s.runway, atts);
    } else if (sameName(name, "runwayend") && s.level == 3) {
        s.level = 4;
        s.end = UserRunwayEnd{};
        readEndAttributes(s.end, atts);
    }
}

void XMLCALL onEnd(void* user, const XML_Char* name)
{
    UserAirportDb& s = *static_cast<UserAirportDb*>(user);
    if (!s.rootOpen) return;
    if (sameName(name, "zuvuserdb")) {
        s.rootOpen = false;
        s.rootClosed = true;
    } else if (sameName(name, "airport") && s.level == 2) {
        // In check mode the airport is parsed but nothing is looked up or inserted.
        if (!s.checkOnly) buildAirport(s);
        s.level = 0;
    } else if (sameName(name, "runway") && s.level == 3) {
        // Runways beyond kUserDbMaxRunways are dropped, just as ends beyond two are dropped below.
        if (s.runwayCount < static_cast<std::int32_t>(kUserDbMaxRunways)) s.runways[s.runwayCount++] = s.runway;
        s.level = 2;
    } else if (sameName(name, "runwayend") && s.level == 4) {
        if (s.runway.endCount < 2) s.runway.ends[s.runway.endCount++] = s.end;
        s.level = 3;
    }
}

// Text content carries no data; only attributes are read.
void XMLCALL onCharacters(void*, const XML_Char*, int) {}

// Nulling the pointer makes a second call harmless. Callers run it both inside the parse and after
// the guarded region.
void freeParser(UserAirportDb& s)
{
    if (s.parser) XML_ParserFree(s.parser);
    s.parser = nullptr;
}

}  // namespace

// Skips leading whitespace, reads an optional sign, then digits with an optional fraction, and
// needs at least one digit. "  -1.5e2x" gives -150, ".5" gives 0.5 and "." gives 0.
double userDbNumber(const char* text)
{
    if (!text) return 0.0;
    const char* p = text;
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    const char* start = p;
    std::size_t digits = 0;
    while (*p >= '0' && *p <= '9') ++p, ++digits;
    if (*p == '.') {
        ++p;
        while (*p >= '0' && *p <= '9') ++p, ++digits;
    }
    if (digits == 0) return 0.0;
    bool negativeExponent = false;
    // The exponent is taken only when a digit follows, so "1e" reads as 1 and "1e+" as 1 with the
    // sign flag reset.
    if (*p == 'e' || *p == 'E') {
        const char* q = p + 1;
        if (*q == '+' || *q == '-') negativeExponent = *q++ == '-';
        if (*q >= '0' && *q <= '9') {
            while (*q >= '0' && *q <= '9') ++q;
            p = q;
        } else {
            negativeExponent = false;
        }
    }
    double value = 0.0;
    const auto r = std::from_chars(start, p, value, std::chars_format::general);
    // Out-of-range results become infinity, or 0 when the exponent is negative. So "1e400" gives
    // infinity and "1e-400" gives 0.
    if (r.ec == std::errc::result_out_of_range)
        value = negativeExponent ? 0.0 : std::numeric_limits<double>::infinity();
    else if (r.ec != std::errc())
        value = 0.0;
    return negative ? -value : value;
}

// Returns false only when the parser cannot be created. Parse errors set failed and still return
// true.
bool parseUserAirportFile(UserAirportDb& s, host::File& file)
{
    s.parser = XML_ParserCreate(nullptr);
    if (!s.parser) {
        s.failed = true;
        return false;
    }
    traceCall("parseUserAirportFile");  // inside the entries' guarded regions
    XML_SetUserData(s.parser, &s);
    XML_SetElementHandler(s.parser, onStart, onEnd);
    XML_SetCharacterDataHandler(s.parser, onCharacters);
    for (;;) {
        // A null buffer or a failed read counts as zero bytes. That call ends parsing, and expat
        // then reports an unfinished document.
        void* buffer = XML_GetBuffer(s.parser, static_cast<int>(kUserDbReadPiece));
        std::size_t got = 0;
        if (buffer) {
            const host::IoResult r = file.read(buffer, kUserDbReadPiece);
            got = r.ok ? r.bytes : 0;
        }
        // The zero-byte call marks the final piece, which lets expat detect unclosed elements.
        const bool last = got == 0;
        if (XML_ParseBuffer(s.parser, static_cast<int>(got), last) == XML_STATUS_ERROR) {
            s.failed = true;
            break;
        }
        if (last) break;
    }
    freeParser(s);
    return true;
}

void loadUserAirportDatabase(NavDatabase& database, host::File& file)
{
    traceCall("loadUserAirportDatabase");
    UserAirportDb state;
    state.database = &database;
    runGuardedRegion(
        kUserDbLoadRegionFirst, kUserDbLoadRegionLast,
        [&] {
            if (!parseUserAirportFile(state, file)) return;
            // A parse error wins over an unclosed root; only a clean, closed document stores 1.
            gUserDbStatus.store(state.failed ? 2 : !state.rootClosed ? 3 : 1, std::memory_order_relaxed);
        },
        [] { gUserDbStatus.store(2, std::memory_order_relaxed); });
    // Frees a parser left behind when the guarded body did not reach its own freeParser.
    freeParser(state);
}

bool checkUserAirportDatabase(host::File& file)
{
    UserAirportDb state;
    state.checkOnly = true;
    // The check passes only when the parser was created, parsing raised no error and the root
    // element was closed.
    bool ok = false;
    runGuardedRegion(
        kUserDbCheckRegionFirst, kUserDbCheckRegionLast,
        [&] { ok = parseUserAirportFile(state, file) && !state.failed && state.rootClosed; },
        [&] { ok = false; });
    freeParser(state);
    return ok;
}
