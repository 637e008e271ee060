/*
 * Edits one user waypoint in text buffers guarded by gPlanMutex: the identifier in gEntryIdent, a
 * reference, nine range and bearing digits, and a 21-character coordinate and elevation text.
 * Entry points fill these buffers from the list cursor's record, from the present position, or for
 * a new identifier. They then set the flight-plan page state and show the coordinate entry menu.
 * Typed characters land at gEditField; in range/bearing mode, changing the reference, range or
 * bearing recomputes the coordinate text. SAVE parses the text into a record and stores it with
 * gPlanMutex released. It writes WP.dat when the contents changed, then adds the point to the
 * plan, starts a direct-to, or leaves the editor.
 */
#include "plan/waypoint_editor.h"

#include "app/menus/menu_tables.h"
#include "base/frame_flags.h"
#include "base/geo/geodesy.h"
#include "base/geo/own_position.h"
#include "base/page_id.h"
#include "dulink/du_link.h"
#include "host/format.h"
#include "host/memory_order.h"
#include "menus/menu_engine.h"
#include "menus/status_window.h"
#include "navdb/airport_record.h"
#include "navdb/database_manager.h"
#include "navdb/ident_lookup.h"
#include "navdb/navaid_record.h"
#include "plan/flight_plan_files.h"
#include "plan/flight_plan_page.h"
#include "plan/ident_entry.h"
#include "plan/plan_menu_actions.h"
#include "plan/plan_store.h"
#include "plan/user_waypoints.h"
#include "sensors/ahrs_data.h"
#include "sensors/air_data_values.h"
#include "settings/units.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>

char gEditReference[6] = {};
// Characters 0 to 4 hold the range digits and 5 to 8 the bearing digits, both in tenths.
char gEditRangeBearing[10] = "000000000";
// Layout: 0 is N or S, 1-2 are latitude degrees, 3-6 latitude hundredths of minutes, 7 is E or W,
// 8-10 longitude degrees, 11-14 longitude hundredths of minutes, 15 is the elevation sign and
// 16-20 are feet.
char gEditCoordinates[22] = "N000000W0000000+00000";
// Holds the identifier the editor opened with for EDIT and is empty for a new waypoint. A state 15
// save under a different identifier deletes this one.
char gEditPreviousIdent[6] = {};
int gEditField = 0;
int gEditUsesRangeBearing = 0;
int gEditMagnetic = 0;
char gUserWaypointNotSaved[6] = {};

namespace {

using PlanLock = std::lock_guard<host::Mutex>;
int pageState() { return flightPlanPageState(); }

// Digits of a text as a number (non-digits count 0).
int digitsValue(const char* text, int count)
{
    int v = 0;
    // Example: "1 3" with count 3 gives 103.
    for (int i = 0; i < count; ++i) v = v * 10 + (text[i] >= '0' && text[i] <= '9' ? text[i] - '0' : 0);
    return v;
}

void writeDigits(char* to, int count, long value)
{
    // The sign is dropped and only the lowest count digits are written: 123456 in 5 digits gives
    // 23456. Callers write any sign separately.
    if (value < 0) value = -value;
    for (int i = count - 1; i >= 0; --i) {
        to[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
}

void writeElevation(long feet)
{
    // Example: -120 feet gives "-00120".
    gEditCoordinates[15] = feet < 0 ? '-' : '+';
    writeDigits(gEditCoordinates + 16, 5, std::labs(feet) % 100000);
}

bool altitudeAvailable()
{
    return gAhrsCurrent.load(kRelaxed) && gAhrsData.snapshot().altitudeValid;
}

// The reference's position and its variation correction (as a relative user waypoint resolves
// it): the database record nearest the present position, else the user waypoint. Caller holds
// gPlanMutex.
bool findReference(const char* ident, float& lat, float& lon, float& variation)
{
    // Looks the reference up the way UserWaypoint::resolvePosition does, so the editor's computed
    // position matches the one stored later.
    if (gNavDatabase.load(std::memory_order_acquire) != nullptr) {
        NavRecord* record = nullptr;
        if (findNearestRecordByIdent(record, ident, gOwnLat.load(kRelaxed), gOwnLon.load(kRelaxed), 0.0f) && record) {
            lat = record->latitude();
            lon = record->longitude();
            switch (static_cast<NavRecordKind>(record->kind())) {
            case NavRecordKind::Airport: variation = -static_cast<AirportRecord*>(record)->magneticVariation(); break;
            case NavRecordKind::Navaid: variation = -static_cast<NavaidRecord*>(record)->value(); break;
            default: variation = gMagneticVariationDeg.load(kRelaxed); break;
            }
            record->release();
            return true;
        }
    }
    // The table mutex is taken after gPlanMutex, which the caller holds. A relative reference is
    // resolved first, and this rewrites that reference's stored position.
    std::lock_guard<host::Mutex> table(gUserWaypoints.mutex);
    UserWaypoint* user = findUserWaypoint(ident);
    if (!user) return false;
    if (user->hasReference) UserWaypoint::resolvePosition(*user, 0);
    lat = user->latitude;
    lon = user->longitude;
    variation = gMagneticVariationDeg.load(kRelaxed);
    return true;
}

// The reference identifier up to its first NUL or blank (the first character always taken).
void referenceIdent(char (&out)[6])
{
    std::memset(out, 0, sizeof out);
    // out[5] is never written, so the result stays NUL-terminated.
    out[0] = gEditReference[0];
    for (int i = 1; i < 5 && gEditReference[i] != '\0' && gEditReference[i] != ' '; ++i) out[i] = gEditReference[i];
}

// State 14: when "SAVE" is the highlighted knob-2 function, "NEXT" becomes it.
void saveToNextRule()
{
    // createWaypointHere opens state 14 with SAVE preselected, so one push saves. After typing,
    // stepping the cursor or using a positioning key, the highlight moves to NEXT, so a push
    // advances the field instead.
    if (pageState() == 14 && isKnobItemSelected(&editSaveKnob)) selectKnobItem(&editNextKnob);
}

// refreshFlightPlanKeys includes refreshEditorKeys, which takes gPlanMutex itself, so the key
// refresh runs only after this lock is released.
void afterFieldMove()
{
    {
        PlanLock lock(gPlanMutex);
        gLastCharKey = -1;
    }
    resetCharGroupKeys();
    refreshFlightPlanKeys();
}

}  // namespace

void splitDegreesMinutes(float value, int& degrees, int& hundredths, int& negative)
{
    negative = value < 0.0f ? -1 : 0;
    const double v = std::fabs(static_cast<double>(value));
    degrees = static_cast<int>(v);
    // Example: 12.5 gives 12 degrees and 3000 (30.00 minutes). 0.99999 rounds to 6000 and carries
    // into 1 degree and 0.
    hundredths = static_cast<int>((v - degrees) * 6000.0 + 0.5);
    if (hundredths >= 6000) {
        hundredths = 0;
        ++degrees;
    }
}

void writeEditPosition(float lat, float lon)
{
    int d = 0, h = 0, neg = 0;
    splitDegreesMinutes(lat, d, h, neg);
    gEditCoordinates[0] = neg ? 'S' : 'N';
    // The modulo keeps degrees within the 2 latitude and 3 longitude digits; the elevation
    // characters are left untouched.
    writeDigits(gEditCoordinates + 1, 2, d % 100);
    writeDigits(gEditCoordinates + 3, 4, h);
    splitDegreesMinutes(lon, d, h, neg);
    gEditCoordinates[7] = neg ? 'W' : 'E';
    writeDigits(gEditCoordinates + 8, 3, d % 1000);
    writeDigits(gEditCoordinates + 11, 4, h);
}

int editFieldCharSet(int field)
{
    // The identifier takes set 0. The positioning field (5), and in range/bearing mode the
    // true/magnetic field (20), take keys instead of characters. Reference characters take set 0
    // and the range and bearing digits set 1.
    if (field >= 0 && field <= 4) return 0;
    if (field == 5) return -1;
    if (gEditUsesRangeBearing) {
        if (field >= 6 && field <= 10) return 0;
        if (field >= 11 && field <= 19) return 1;
        if (field == 20) return -1;
    }
    // off is the index into gEditCoordinates. 0, 7 and 15 are the latitude hemisphere, longitude
    // hemisphere and elevation sign, and the other positions up to 20 are digits.
    const int off = field - (gEditUsesRangeBearing ? 21 : 6);
    if (off == 0) return 2;
    if (off == 7) return 3;
    if (off == 15) return 4;
    if (off > 0 && off <= 20) return 1;
    return -1;
}

void recomputeEditPosition()
{
    // Without a reference only the position is zeroed; the elevation is kept.
    if (gEditReference[0] == '\0' || gEditReference[0] == ' ') {
        std::memcpy(gEditCoordinates, "N000000W0000000", 15);
        return;
    }
    char ref[6];
    referenceIdent(ref);
    float lat = 0.0f, lon = 0.0f, variation = 0.0f;
    // If the reference is found nowhere, the coordinate text is left as it was.
    if (!findReference(ref, lat, lon, variation)) return;
    // Example: "001250900" gives range 12.5 and bearing 90.0 degrees.
    float bearing = static_cast<float>(digitsValue(gEditRangeBearing + 5, 4)) * 0.1f;
    if (gEditMagnetic) bearing = std::fmod(bearing + 360.0f - variation, 360.0f);
    const double angle = std::fmod(450.0 - bearing, 360.0) * 0.017453292;
    const double distance = convertDistanceFromUser(static_cast<float>(digitsValue(gEditRangeBearing, 5)) * 0.1f);
    computeDestination(distance, angle, &lat, &lon);
    writeEditPosition(lat, lon);
}

void typeEditCharacter(char c)
{
    // Called before gPlanMutex is taken, as in the other key handlers. Characters at field 5, or
    // at field 20 in range/bearing mode, are ignored.
    saveToNextRule();
    PlanLock lock(gPlanMutex);
    const int f = gEditField;
    if (f >= 0 && f <= 4) {
        gEntryIdent[f] = c;
        return;
    }
    if (gEditUsesRangeBearing) {
        if (f >= 6 && f <= 10) {
            gEditReference[f - 6] = c;
            // The coordinate text follows each typed reference, range or bearing character at
            // once.
            recomputeEditPosition();
        } else if (f >= 11 && f <= 19) {
            gEditRangeBearing[f - 11] = c;
            recomputeEditPosition();
        } else if (f >= 21 && f <= 41) {
            // Fields 21 to 41 map onto gEditCoordinates 0 to 20; navigation reaches only the
            // elevation part, 36 to 41.
            gEditCoordinates[f - 21] = c;
        }
    } else if (f >= 6 && f <= 26) {
        gEditCoordinates[f - 6] = c;
    }
}

int stepEditField(int code)
{
    {
        PlanLock lock(gPlanMutex);
        int& f = gEditField;
        if (code == 1) {
            // In range/bearing mode the cursor jumps between 20 and 36 in both directions,
            // skipping the computed position fields 21 to 35.
            if (gEditUsesRangeBearing && f == 20) f = 36;
            else if (f < (gEditUsesRangeBearing ? 41 : 26)) ++f;
        } else if (code == 2) {
            if (gEditUsesRangeBearing && f == 36) f = 20;
            else if (f > 0) --f;
        } else {
            // Any other code changes nothing and refreshes no keys.
            return 0;
        }
    }
    afterFieldMove();
    saveToNextRule();
    return 0;
}

int nextEditField(int)
{
    {
        PlanLock lock(gPlanMutex);
        int& f = gEditField;
        // Moves like stepEditField forward but leaves the knob highlight as it is.
        if (gEditUsesRangeBearing && f == 20) f = 36;
        else if (f < (gEditUsesRangeBearing ? 41 : 26)) ++f;
    }
    afterFieldMove();
    return 0;
}

int useLatLon(int)
{
    saveToNextRule();
    PlanLock lock(gPlanMutex);
    // The coordinate text is not touched, so a position computed from range and bearing stays on
    // as typed latitude and longitude.
    gEditUsesRangeBearing = 0;
    return 0;
}

int useRangeBearing(int)
{
    saveToNextRule();
    PlanLock lock(gPlanMutex);
    gEditUsesRangeBearing = 1;
    return 0;
}

int useTrueBearing(int)
{
    saveToNextRule();
    PlanLock lock(gPlanMutex);
    gEditMagnetic = 0;
    recomputeEditPosition();
    return 0;
}

int useMagneticBearing(int)
{
    saveToNextRule();
    PlanLock lock(gPlanMutex);
    gEditMagnetic = 1;
    recomputeEditPosition();
    return 0;
}

int usePresentPosition(int)
{
    PlanLock lock(gPlanMutex);
    // Without a valid position only the elevation can change.
    if (gPositionValid.load(kRelaxed)) {
        const float ownLat = gOwnLat.load(kRelaxed), ownLon = gOwnLon.load(kRelaxed);
        if (!gEditUsesRangeBearing) {
            writeEditPosition(ownLat, ownLon);
        } else if (gEditReference[0] != '\0' && gEditReference[0] != ' ') {
            char ref[6];
            referenceIdent(ref);
            float lat = 0.0f, lon = 0.0f, variation = 0.0f;
            if (findReference(ref, lat, lon, variation)) {
                double course = 0.0;
                const double distance = computeGreatCircleFromOwnship(lat, lon, &course);
                const long range = std::lround(convertDistanceToUser(static_cast<float>(distance)) * 10.0f);
                double bearing = std::fmod(450.0 - course * 57.29577951308232, 360.0);
                // Magnetic adds the variation, the inverse of the subtraction in
                // recomputeEditPosition.
                if (gEditMagnetic) bearing = std::fmod(bearing + variation + 360.0, 360.0);
                // Adding 1800 tenths turns the bearing by 180 degrees. Example: a course of pi/2
                // radians gives 90 degrees, then 450 - 90 = 360, which wraps to 0, and adding 1800
                // stores "1800".
                const long digits = (std::lround(bearing * 10.0) + 1800) % 3600;
                writeDigits(gEditRangeBearing, 5, range % 100000);
                writeDigits(gEditRangeBearing + 5, 4, digits);
                recomputeEditPosition();
            }
        }
    }
    // The elevation follows the barometric altitude whenever it is available, in either mode and
    // even without a valid position.
    if (altitudeAvailable()) writeElevation(gBaroAltitude.load(kRelaxed));
    return 0;
}

int saveEditedUserWaypoint(int)
{
    const int state = pageState();
    // Acts only in the editor states; elsewhere SAVE does nothing.
    if (state != 9 && state != 10 && state != 13 && state != 14 && state != 15) return 0;
    auto record = std::make_unique<UserWaypoint>();
    char previous[6] = {};
    bool plan = false;
    {
        PlanLock lock(gPlanMutex);
        const char* c = gEditCoordinates;
        // Typed digits can say 99 degrees, 999 degrees or 99.99 minutes: a position off the earth
        // is refused as an empty identifier is, and the editor stays for the pilot to correct it.
        const int latMinutes = digitsValue(c + 3, 4);
        const int lonMinutes = digitsValue(c + 11, 4);
        if (latMinutes >= 6000 || lonMinutes >= 6000) return 0;
        float lat = static_cast<float>(digitsValue(c + 1, 2)) + static_cast<float>(latMinutes) / 6000.0f;
        float lon = static_cast<float>(digitsValue(c + 8, 3)) + static_cast<float>(lonMinutes) / 6000.0f;
        // The limits are checked before the hemisphere letters apply, so they hold for both signs.
        // Any hemisphere character other than S or W leaves the value positive.
        if (lat > 90.0f || lon > 180.0f) return 0;
        if (c[0] == 'S') lat = -lat;
        if (c[7] == 'W') lon = -lon;
        int elevation = digitsValue(c + 16, 5);
        if (c[15] == '-') elevation = -elevation;
        // The identifier ends at its first NUL or blank, up to 5 characters.
        for (int i = 0; i < 5 && gEntryIdent[i] != '\0' && gEntryIdent[i] != ' '; ++i) record->ident[i] = gEntryIdent[i];
        if (record->ident[0] == '\0') return 0;
        record->latitude = lat;
        record->longitude = lon;
        record->elevation = elevation;
        // In range/bearing mode the saved latitude and longitude are the computed text, and
        // reference, range and bearing are kept alongside them.
        record->hasReference = gEditUsesRangeBearing ? 1 : 0;
        record->magneticBearing = gEditMagnetic ? 1 : 0;
        if (gEditUsesRangeBearing) {
            char ref[6];
            referenceIdent(ref);
            std::memcpy(record->referenceIdent, ref, sizeof ref);
            record->range = digitsValue(gEditRangeBearing, 5);
            record->bearing = digitsValue(gEditRangeBearing + 5, 4);
        }
        std::memcpy(previous, gEditPreviousIdent, 5);
        plan = gPlanMode == kPlanModePlan;
    }
    // These are copied before the record moves into the table, which owns it from then on.
    char ident[8];
    std::memcpy(ident, record->ident, sizeof ident);
    const float lat = record->latitude, lon = record->longitude;

    // The table mutex is taken inside addUserWaypoint, with gPlanMutex released.
    const int result = addUserWaypoint(std::move(record));
    if (result == kUserWaypointDropped) {
        // The table could not grow: the old waypoint stays as it was, and the pilot is told.
        PlanLock lock(gPlanMutex);
        std::memcpy(gUserWaypointNotSaved, ident, 5);
    } else {
        {
            PlanLock lock(gPlanMutex);
            gUserWaypointNotSaved[0] = '\0';
        }
        // An identical record writes no file.
        if (result == kUserWaypointStored) saveUserWaypoints();
        // A rename removes the old identifier also when the new one's record was already there.
        if (state == 15 && previous[0] != '\0' && std::strncmp(previous, ident, 5) != 0) {
            // deleteUserWaypoint writes WP.dat itself.
            deleteUserWaypoint(previous);
            if (DULink* link = gDULink.load(std::memory_order_acquire)) link->sendFlightPlanEdit(previous);
        }
    }
    // The link is marked dirty for every outcome of the save.
    if (DULink* link = gDULink.load(std::memory_order_acquire)) link->markDirty(kLinkDirtyUserWaypoints);

    if (state == 9 || state == 10) {
        PlanWaypoint match;
        {
            PlanLock lock(gPlanMutex);
            // The match describes the saved point as a user waypoint without a database record.
            gIdentMatch.setNavRecord(nullptr);
            gIdentMatch.setIdent(ident);
            gIdentMatch.setDescription("");
            gIdentMatch.kind = 0;
            gIdentMatch.lat = lat;
            gIdentMatch.lon = lon;
            gIdentMatch.valid = 1;
            gIdentMatchIsUser = 1;
            match.assign(gIdentMatch);
            // The copy's links are cleared so it does not share the list neighbours of
            // gIdentMatch.
            match.previous = match.next = nullptr;
        }
        // State 9 in plan mode inserts the point into the plan. State 9 outside plan mode and
        // state 10 start a direct-to, and state 10 leaves two steps instead of one.
        if (state == 9 && plan) {
            insertIdentMatch();
            return 0;
        }
        beginDirectTo(match);
        if (state == 10) exitFlightPlanStep();
        exitFlightPlanStep();
        return 0;
    }
    // States 13, 14 and 15 leave the editor by one step.
    exitFlightPlanStep();
    return 0;
}

int editNextKnob(int code) { return isKnobPush(code) ? nextEditField() : 0; }
int editSaveKnob(int code) { return isKnobPush(code) ? saveEditedUserWaypoint() : 0; }
int editUsePresentPositionKnob(int code) { return isKnobPush(code) ? usePresentPosition() : 0; }

void openEditorForNewWaypoint(int state)
{
    {
        PlanLock lock(gPlanMutex);
        gEditField = 0;
        gLastCharKey = -1;
        // An empty previous identifier makes the next save a plain store, not a rename.
        gEditPreviousIdent[0] = '\0';
    }
    setFlightPlanPageState(state);
    showCoordinateEntryMenu();
    refreshFlightPlanKeys();
}

int editUserWaypoint(int)
{
    {
        PlanLock lock(gPlanMutex);
        // gPlanMutex is taken before the table mutex, the same order as in findReference and
        // createWaypointHere.
        std::lock_guard<host::Mutex> table(gUserWaypoints.mutex);
        const int cursor = gUserWaypointCursor.load(kRelaxed);
        if (cursor < 0 || cursor >= gUserWaypoints.count()) return 0;
        UserWaypoint& w = *gUserWaypoints.entries[static_cast<std::size_t>(cursor)];
        // A relative waypoint is resolved first, so the text shows its current position.
        if (w.hasReference) UserWaypoint::resolvePosition(w, 0);
        std::memset(gEntryIdent, 0, sizeof gEntryIdent);
        std::memcpy(gEntryIdent, w.ident, 5);
        // Keeping the opening identifier lets a state 15 save detect a rename.
        std::memcpy(gEditPreviousIdent, gEntryIdent, sizeof gEditPreviousIdent);
        writeEditPosition(w.latitude, w.longitude);
        writeElevation(w.elevation);
        gEditUsesRangeBearing = w.hasReference ? 1 : 0;
        gEditMagnetic = w.magneticBearing ? 1 : 0;
        std::memset(gEditReference, 0, sizeof gEditReference);
        std::memcpy(gEditReference, w.referenceIdent, 5);
        // The modulo keeps the values within the 5 range and 4 bearing digits.
        writeDigits(gEditRangeBearing, 5, w.range % 100000);
        writeDigits(gEditRangeBearing + 5, 4, w.bearing % 10000);
        gEditField = 0;
        gEntryCursor = 0;
        gLastCharKey = -1;
    }
    setFlightPlanPageState(15);
    showCoordinateEntryMenu();
    refreshFlightPlanKeys();
    return 0;
}

int createWaypointHere(int)
{
    if (!gPositionValid.load(kRelaxed)) return 0;
    {
        PlanLock lock(gPlanMutex);
        char name[16] = {};
        {
            std::lock_guard<host::Mutex> table(gUserWaypoints.mutex);
            // Takes the first of U0000, U0001 and so on that is not in the table. From n 10000 the
            // printed name has six characters and name[5] cuts it to five, so n 12345 tries U1234.
            for (unsigned n = 0;; ++n) {
                std::snprintf(name, sizeof name, "U%04u", n);
                name[5] = '\0';
                // The search ends at n 100000 even when that name is taken.
                if (!findUserWaypoint(name) || n >= 100000) break;
            }
        }
        std::memset(gEntryIdent, 0, sizeof gEntryIdent);
        std::memcpy(gEntryIdent, name, 5);
        gEditPreviousIdent[0] = '\0';
        writeEditPosition(gOwnLat.load(kRelaxed), gOwnLon.load(kRelaxed));
        // The elevation is 0 when no altitude is available.
        writeElevation(altitudeAvailable() ? gBaroAltitude.load(kRelaxed) : 0);
        gEditUsesRangeBearing = 0;
        gEditMagnetic = 0;
        std::memset(gEditReference, 0, sizeof gEditReference);
        std::memcpy(gEditRangeBearing, "000000000", 9);
        gEditField = 0;
        gEntryCursor = 0;
        gLastCharKey = -1;
    }
    setFlightPlanPageState(14);
    const PageId here = currentPage();
    // The page in view is remembered in gFlightPlanReturnPage before switching to the flight-plan
    // page.
    if (here != PageId::FlightPlan) {
        gFlightPlanReturnPage.store(here, kRelaxed);
        setCurrentPage(PageId::FlightPlan);
    }
    showCoordinateEntryMenu();
    refreshFlightPlanKeys();
    // SAVE is preselected, so a knob push stores the waypoint at once until saveToNextRule moves
    // the highlight.
    selectKnobItem(&editSaveKnob);
    return 0;
}

void refreshEditorKeys()
{
    MenuItem* keys = coordinateEntryKeyMenu();
    // A menu with fewer than five keys is left as it is.
    if (!keys || menuLength(keys) < 5) return;
    static constexpr MenuHandler kKeys[5] = {&charGroupKey1, &charGroupKey2, &charGroupKey3, &charGroupKey4, &charGroupKey5};
    // Keys 1 and 2 are restored to character-group keys before the lock, so a button left by the
    // plain layout does not remain.
    for (int k = 0; k < 2; ++k) {
        keys[k].kind = kMenuCharGroup;
        keys[k].handler = kKeys[k];
    }
    PlanLock lock(gPlanMutex);
    const int f = gEditField;
    // Keys 3 to 5 stay character-group keys, without characters: they draw nothing and do
    // nothing, and a five-key keyboard keeps its fifth key (a blank one would read "Next").
    auto plain = [&](const wchar_t* a, MenuHandler ha, const wchar_t* b, MenuHandler hb) {
        keys[0] = MenuItem{kMenuButton, a, ha};
        keys[1] = MenuItem{kMenuButton, b, hb};
        // The fields with two choices show two buttons; the other three keys keep their
        // character-group handlers but have no label.
        for (int k = 2; k < 5; ++k) keys[k] = MenuItem{kMenuCharGroup, nullptr, kKeys[k]};
    };
    if (f == 5) {
        plain(L"LAT LON", &useLatLon, L"RNG BRG", &useRangeBearing);
        return;
    }
    if (gEditUsesRangeBearing && f == 20) {
        plain(L"TRUE", &useTrueBearing, L"MAGNET", &useMagneticBearing);
        return;
    }
    const int set = editFieldCharSet(f);
    for (int k = 0; k < 5; ++k) {
        const wchar_t* label = set >= 0 ? kCharGroupLabels[set][k] : L"";
        keys[k].kind = kMenuCharGroup;
        // An empty label becomes null, so that key draws nothing.
        keys[k].label = label[0] ? label : nullptr;
        keys[k].handler = kKeys[k];
        // The cached choice is cleared so a key press does not reuse a choice from the previous
        // field.
        keys[k].cachedChoice = -1;
    }
}

void addPlanStatusMessages()
{
    char ident[6] = {};
    {
        PlanLock lock(gPlanMutex);
        // The identifier is copied under the lock, and the message is formatted and added after
        // its release.
        std::memcpy(ident, gUserWaypointNotSaved, 5);
    }
    if (ident[0] == '\0') return;
    addStatusMessage(host::format(L"User Waypoint %hs Not Saved: Table Full", ident));
}
