/*
 * Handles typing of waypoint identifiers and plan names with five character-group soft keys, and
 * resolves each typed identifier against the navigation database and user waypoints. Each key
 * handler changes the shared entry buffers under gPlanMutex. Where the identifier changes, it
 * reruns lookupEntryIdent so that gIdentMatch, gIdentMatches and gAlternateMatch follow the new
 * text, then refreshes the key labels after releasing the lock. The page state decides what a
 * character key writes: editor states pass it to the waypoint editor, name states write
 * gPlanNameEntry, and identifier states write gEntryIdent. Confirming inserts the match into the
 * plan, starts a direct-to, or opens the waypoint editor for a new waypoint.
 */
#include "plan/ident_entry.h"

#include "app/menus/menu_tables.h"
#include "base/frame_flags.h"
#include "base/geo/own_position.h"
#include "base/page_id.h"
#include "host/memory_order.h"
#include "menus/menu_engine.h"
#include "navdb/airport_record.h"
#include "navdb/database_manager.h"
#include "navdb/fix_record.h"
#include "navdb/ident_lookup.h"
#include "navdb/navaid_record.h"
#include "plan/flight_plan_files.h"
#include "plan/flight_plan_page.h"
#include "plan/flight_plan_page_model.h"
#include "plan/map_selection.h"
#include "plan/map_view_state.h"
#include "plan/plan_menu_actions.h"
#include "plan/plan_store.h"
#include "plan/user_waypoints.h"
#include "plan/waypoint_editor.h"

#include <cstring>
#include <mutex>

char gEntryIdent[6] = {};
int gEntryCursor = 0;
int gLastCharKey = -1;
std::vector<IdentMatchNode> gIdentMatches;
int gIdentMatchCount = 0;
PlanWaypoint gAlternateMatch;

// groupChar wraps the character index within a group, so repeated presses of one key cycle through
// its characters, and an empty group yields no character at all.
const char* const kCharGroups[kCharSetCount][5] = {
    {"ABCDEFGH", "IJKLMNO", "PQRSTUV", "WXYZ012", "3456789 "},
    {"01", "23", "45", "67", "89"},
    {"N", "S", "", "", ""},
    {"E", "W", "", "", ""},
    {"+", "-", "", "", ""},
    {"ABCDEFGH", "IJKLMNOP", "QRSTUVWX", "YZ012345", "6789 -./"},
};
// Kept in step with kCharGroups: installIdentCharKeys labels the keys from row 0, so a label that
// differs from its group would show characters the key does not type.
const wchar_t* const kCharGroupLabels[kCharSetCount][5] = {
    {L"ABCDEFGH", L"IJKLMNO", L"PQRSTUV", L"WXYZ012", L"3456789 "},
    {L"01", L"23", L"45", L"67", L"89"},
    {L"N", L"S", L"", L"", L""},
    {L"E", L"W", L"", L"", L""},
    {L"+", L"-", L"", L"", L""},
    {L"ABCDEFGH", L"IJKLMNOP", L"QRSTUVWX", L"YZ012345", L"6789 -./"},
};

namespace {

using PlanLock = std::lock_guard<host::Mutex>;

// Page states grouped by what a character key writes: the waypoint editor's field, gEntryIdent, or
// gPlanNameEntry.
bool isEditorState(int s) { return s == 9 || s == 10 || s == 13 || s == 14 || s == 15; }
bool isIdentState(int s) { return s == 5 || s == 6 || s == 12; }
bool isNameState(int s) { return s == 16 || s == 18; }

// The character at index i of group k of a set ('\0' outside it).
char groupChar(int set, int k, int i)
{
    // Example: set 0, key 1, index 9: the group "IJKLMNO" has 7 characters, 9 % 7 = 2, giving 'K'.
    if (set < 0 || set >= kCharSetCount || k < 0 || k >= 5 || i < 0) return '\0';
    const char* g = kCharGroups[set][k];
    const int n = static_cast<int>(std::strlen(g));
    return n == 0 ? '\0' : g[i % n];
}

// Releases the counted reference each node holds before dropping it, so clearing never leaks
// records.
void clearMatchList()
{
    for (IdentMatchNode& n : gIdentMatches)
        if (n.record) n.record->release();
    gIdentMatches.clear();
    gIdentMatchCount = 0;
}

// The collector of visitRecordsByIdent: the first record is kept whatever its kind; later ones
// only airports, navaids and fixes, in order of distance.
class MatchCollector final : public NavIdentVisitor {
public:
    // Releases only the extra reference held in first; the list's own references are released by
    // clearMatchList.
    ~MatchCollector()
    {
        if (first) first->release();
    }
    void visit(NavRecord* record, float distanceNm) override
    {
        if (!record) return;
        // The first visit of a look-up clears the previous list and takes two references: one kept
        // in first, one owned by the list.
        if (!first) {
            clearMatchList();
            record->addRef();
            first = record;
            record->addRef();
            gIdentMatches.push_back({record, distanceNm});
            gIdentMatchCount = 1;
            return;
        }
        const auto kind = static_cast<NavRecordKind>(record->kind());
        if (kind != NavRecordKind::Airport && kind != NavRecordKind::Navaid && kind != NavRecordKind::Fix) return;
        // Insertion sort: walks past every node no farther than the new one, so the list stays
        // nearest first and equal distances keep their order of arrival. Example: nodes at 2.0 and
        // 5.0 nm, new one at 3.0, inserted between them.
        auto at = gIdentMatches.begin();
        while (at != gIdentMatches.end() && at->distanceNm <= distanceNm) ++at;
        record->addRef();
        gIdentMatches.insert(at, {record, distanceNm});
        ++gIdentMatchCount;
    }
    NavRecord* first = nullptr;
};

// The match from a user waypoint of the identifier (caller holds gPlanMutex).
bool matchUserWaypoint(PlanWaypoint& out, const char* ident)
{
    std::lock_guard<host::Mutex> table(gUserWaypoints.mutex);
    UserWaypoint* user = findUserWaypoint(ident);
    if (!user) return false;
    // A user waypoint defined relative to a reference has its position resolved before its
    // coordinates are copied.
    if (user->hasReference) UserWaypoint::resolvePosition(*user, 0);
    out.setNavRecord(nullptr);
    out.setIdent(ident);
    out.setDescription("");
    out.lat = user->latitude;
    out.lon = user->longitude;
    // A user waypoint match carries no database record and kind 0, with the identifier as typed.
    out.kind = 0;
    out.valid = 1;
    return true;
}

int pageState() { return flightPlanPageState(); }

bool sameFive(const char* a, const char* b) { return std::strncmp(a, b, 5) == 0; }

// Makes a knob function the highlighted one of its knob.
void highlight(MenuHandler h) { selectKnobItem(h); }

void refreshKeys() { refreshFlightPlanKeys(); }

void forgetLastKey()
{
    gLastCharKey = -1;
}

}  // namespace

bool isDirectToEntry()
{
    const int s = pageState();
    return s == 6 || (s == 5 && gPlanMode != kPlanModePlan);
}

bool identReferencePoint(float& lat, float& lon)
{
    PlanLock lock(gPlanMutex);
    if (gPlanMode != kPlanModePlan) return false;
    // The point before the legs cursor, or the plan's last shown waypoint when there is no cursor,
    // so that look-ups prefer records near where the new waypoint will be inserted.
    const PlanWaypoint* before = gLegsCursor ? gLegsCursor->previous : gShownPlanTail;
    if (!before) return false;
    lat = before->lat;
    lon = before->lon;
    return true;
}

// Runs under gPlanMutex, which is recursive, so key handlers already holding it can call it.
void lookupEntryIdent(NavRecord* record)
{
    PlanLock lock(gPlanMutex);
    gIdentMatch.valid = 0;
    gAlternateMatch.valid = 0;
    float refLat = 0.0f, refLon = 0.0f;
    const bool hasReference = identReferencePoint(refLat, refLon);
    // Without a PLAN-mode reference point, distances are measured from the present position.
    const float pointLat = hasReference ? refLat : gOwnLat.load(kRelaxed);
    const float pointLon = hasReference ? refLon : gOwnLon.load(kRelaxed);
    const std::size_t length = std::strlen(gEntryIdent);
    // Starts every look-up with both matches invalid and the user flag clear, so a failed look-up
    // leaves nothing from the previous text.
    gIdentMatchIsUser = 0;

    if (length > 0) {
        const bool database = gNavDatabase.load(std::memory_order_acquire) != nullptr;
        if (database) {
            clearMatchList();
            MatchCollector collector;
            visitRecordsByIdent(gEntryIdent, pointLat, pointLon, collector);
            NavRecord* match = record;
            // A record the caller names wins. Otherwise, with two or more matches, the nearest one
            // in the list is used; with one, the first visited.
            if (!match) match = gIdentMatchCount >= 2 ? gIdentMatches.front().record : collector.first;
            if (match) {
                gIdentMatch.setNavRecord(match);
                gIdentMatch.fillFromRecord();
            }
        }
        // A user waypoint is tried only when no database record matched.
        if (!gIdentMatch.valid && matchUserWaypoint(gIdentMatch, gEntryIdent)) gIdentMatchIsUser = 1;

        // The alternate: "K" added to a 3-character identifier, or taken from a 4-character one.
        char candidate[6] = {};
        // Example: "SEA" gives the candidate "KSEA", and "KSEA" gives "SEA". Other lengths, or 4
        // characters not starting with 'K', leave candidate empty, so no alternate is sought.
        if (length == 3) {
            candidate[0] = 'K';
            std::memcpy(candidate + 1, gEntryIdent, 3);
        } else if (length == 4 && gEntryIdent[0] == 'K') {
            std::memcpy(candidate, gEntryIdent + 1, 3);
        }
        if (candidate[0] && database) {
            float lat = gOwnLat.load(kRelaxed), lon = gOwnLon.load(kRelaxed);
            // Reference for the alternate, in order: the plan reference point, the given record's
            // position, the match's position when there is no valid own position, else the own
            // position.
            if (hasReference) {
                lat = refLat;
                lon = refLon;
            } else if (record) {
                lat = record->latitude();
                lon = record->longitude();
            } else if (!gPositionValid.load(kRelaxed) && gIdentMatch.valid) {
                lat = gIdentMatch.lat;
                lon = gIdentMatch.lon;
            }
            NavRecord* found = nullptr;
            if (findNearestRecordByIdent(found, candidate, lat, lon, 0.0f) && found) {
                gAlternateMatch.setNavRecord(found);
                gAlternateMatch.fillFromRecord();
                // The finder's reference is released once the alternate has been filled from it.
                found->release();
            }
        }
    } else if (gNavDatabase.load(std::memory_order_acquire) != nullptr) {
        // An emptied identifier also empties the match list, so LIST is not offered for stale
        // matches.
        clearMatchList();
    }
    // Invalid matches drop any record left from an earlier look-up.
    if (!gAlternateMatch.valid) gAlternateMatch.setNavRecord(nullptr);
    if (!gIdentMatch.valid) gIdentMatch.setNavRecord(nullptr);
}

// The menu engine supplies i from its count of presses, so repeated presses of key k rewrite one
// position with the next character of the group.
void typeCharGroupKey(int k, int i)
{
    if (k < 0 || k >= 5) return;
    const int state = pageState();
    if (isEditorState(state)) {
        char c = '\0';
        {
            PlanLock lock(gPlanMutex);
            // In range/bearing editing, pressing a different key after a character moves to the
            // next field, up to field 10.
            if (gEditUsesRangeBearing && gEditField >= 6 && gEditField <= 10 && gLastCharKey >= 0 && gLastCharKey != k &&
                gEditField < 10)
                ++gEditField;
            c = groupChar(editFieldCharSet(gEditField), k, i);
            gLastCharKey = k;
        }
        // The editor is called after the lock is released.
        if (c) typeEditCharacter(c);
        return;
    }
    if (isNameState(state)) {
        {
            PlanLock lock(gPlanMutex);
            // Name entry moves to the next position only when a different key is pressed and the
            // current position is filled, up to position 15.
            if (gLastCharKey >= 0 && gLastCharKey != k && gPlanNameEntry[gEntryCursor] != '\0' && gEntryCursor + 1 < 16)
                ++gEntryCursor;
            // An out-of-range cursor restarts the name at position 0 rather than writing outside
            // the 16 characters.
            if (gEntryCursor < 0 || gEntryCursor >= 16) gEntryCursor = 0;
            gPlanNameEntry[gEntryCursor] = groupChar(5, k, i);
            gLastCharKey = k;
        }
        return;
    }
    if (!isIdentState(state)) return;
    bool highlightNext = false;
    {
        PlanLock lock(gPlanMutex);
        // Example: key 0 gives 'A' at position 0; pressing key 1 next moves to position 1, while
        // pressing key 0 again replaces 'A' with 'B'. The cursor never passes 4.
        if (gLastCharKey >= 0 && gLastCharKey != k && gEntryCursor >= 0 && gEntryCursor < 5 &&
            gEntryIdent[gEntryCursor] != '\0' && gEntryCursor + 1 < 5)
            ++gEntryCursor;
        if (gEntryCursor < 0 || gEntryCursor > 4) gEntryCursor = 0;
        // Typing at position 0 starts a new identifier, so characters left from a prefill or an
        // earlier entry are wiped.
        if (gEntryCursor == 0) {
            std::memset(gEntryIdent, 0, sizeof gEntryIdent);
            highlightNext = true;
        }
        gEntryIdent[gEntryCursor] = groupChar(0, k, i);
        gLastCharKey = k;
        lookupEntryIdent(nullptr);
    }
    // Labels are refreshed after gPlanMutex is released, keeping the plan-then-menu-engine lock
    // order.
    refreshKeys();
    if (highlightNext) highlight(&identNextKnob);
}

// One fixed handler per soft key, since the menu passes only the character index.
int charGroupKey1(int index)
{
    typeCharGroupKey(0, index);
    return 0;
}
int charGroupKey2(int index)
{
    typeCharGroupKey(1, index);
    return 0;
}
int charGroupKey3(int index)
{
    typeCharGroupKey(2, index);
    return 0;
}
int charGroupKey4(int index)
{
    typeCharGroupKey(3, index);
    return 0;
}
int charGroupKey5(int index)
{
    typeCharGroupKey(4, index);
    return 0;
}

int clearEntryChar(int)
{
    bool highlightConfirm = false;
    {
        PlanLock lock(gPlanMutex);
        // With the cursor at 0 or out of range, CLR empties the whole identifier. In the direct-to
        // entry it then highlights the confirm knob, whose ENTER on an empty entry cancels the
        // direct-to.
        if (gEntryCursor <= 0 || gEntryCursor > 4) {
            gEntryCursor = 0;
            std::memset(gEntryIdent, 0, sizeof gEntryIdent);
            highlightConfirm = isDirectToEntry();
        } else if (gEntryIdent[gEntryCursor] != '\0') {
            std::memset(gEntryIdent + gEntryCursor, 0, sizeof gEntryIdent - static_cast<std::size_t>(gEntryCursor));
        } else {
            --gEntryCursor;
        }
        forgetLastKey();
        // Clearing the last key makes the next press of any key start at the cursor instead of
        // advancing.
        lookupEntryIdent(nullptr);
    }
    resetCharGroupKeys();
    refreshKeys();
    if (highlightConfirm) highlight(&identConfirmKnob);
    return 0;
}

int nextEntryChar(int)
{
    {
        PlanLock lock(gPlanMutex);
        // NEXT advances only past a filled position and never beyond position 4.
        if (gEntryCursor + 1 < 5 && gEntryIdent[gEntryCursor] != '\0') ++gEntryCursor;
        forgetLastKey();
    }
    resetCharGroupKeys();
    return 0;
}

int confirmIdentEntry(int)
{
    const int state = pageState();
    if (state != 5 && state != 6 && state != 12) return 0;
    bool valid = false, empty = false, plan = false;
    // The match is copied under the lock with its links cleared, so later use outside the lock
    // neither depends on gIdentMatch nor reaches into a plan chain.
    PlanWaypoint match;
    {
        PlanLock lock(gPlanMutex);
        valid = gIdentMatch.valid != 0;
        empty = gEntryIdent[0] == '\0';
        plan = gPlanMode == kPlanModePlan;
        if (valid) {
            match.assign(gIdentMatch);
            match.previous = match.next = nullptr;
        }
    }
    if (state != 12 && valid) {
        // State 5 in PLAN mode inserts the match into the plan. Otherwise (state 6, or state 5
        // outside PLAN) it becomes the direct-to target.
        if (state == 5 && plan) {
            insertIdentMatch();
            return 0;
        }
        beginDirectTo(match);
        exitFlightPlanStep();
        return 0;
    }
    // State 12 with a match does nothing here.
    if (valid) return 0;
    if (empty) {
        // An empty entry in direct-to mode cancels the active direct-to.
        if (isDirectToEntry()) {
            cancelDirectTo();
            exitFlightPlanStep();
        }
        return 0;
    }
    // No match for a typed identifier opens the editor on a new waypoint: state 12 goes to 13, 6
    // to 10 and 5 to 9.
    openEditorForNewWaypoint(state == 12 ? 13 : state == 6 ? 10 : 9);
    return 0;
}

int toggleIdentK(int)
{
    {
        PlanLock lock(gPlanMutex);
        if (!gAlternateMatch.valid) return 0;
        std::memset(gEntryIdent, 0, sizeof gEntryIdent);
        // The alternate's identifier replaces the typed one, and the look-up then runs on it, so
        // the old text becomes the new alternate and a second press switches back.
        std::memcpy(gEntryIdent, gAlternateMatch.ident, 5);
        gEntryCursor = 3;
        forgetLastKey();
        lookupEntryIdent(nullptr);
    }
    resetCharGroupKeys();
    refreshKeys();
    return 0;
}

int showIdentMatches(int)
{
    const int state = pageState();
    if (state != 5 && state != 6) return 0;
    {
        PlanLock lock(gPlanMutex);
        // The match list reuses the flight-plan list cursor and first row, so both restart at the
        // top.
        gListFirstRow = 0;
        gListCursor = 0;
    }
    // Entry state 5 opens list state 7 and 6 opens 8, so chooseIdentMatch knows which entry to
    // return to.
    setFlightPlanPageState(state == 5 ? 7 : 8);
    showIdentListMenu();
    return 0;
}

int stepIdentMatch(int code)
{
    // Code 3 is the knob's push and chooses the row. Up and down return 1 while choosing returns
    // chooseIdentMatch's result.
    if (code == 3) return chooseIdentMatch();
    PlanLock lock(gPlanMutex);
    if (code == 1) {
        if (gListCursor > 0) --gListCursor;
        if (gListCursor < gListFirstRow) gListFirstRow = gListCursor;
    } else if (code == 2) {
        if (gListCursor + 1 < gIdentMatchCount) ++gListCursor;
        // Keeps a window of four rows: moving down to row 4 with first row 0 sets the first row to
        // 1.
        if (gListCursor >= gListFirstRow + 4) gListFirstRow = gListCursor - 3;
    }
    return 1;
}

int chooseIdentMatch(int)
{
    const int state = pageState();
    if (state != 7 && state != 8) return 0;
    PlanWaypoint match;
    bool plan = false;
    {
        PlanLock lock(gPlanMutex);
        // A cursor outside the list, for example after the list shrank, chooses nothing.
        if (gListCursor < 0 || gListCursor >= static_cast<int>(gIdentMatches.size())) return 0;
        gIdentMatch.setNavRecord(gIdentMatches[static_cast<std::size_t>(gListCursor)].record);
        gIdentMatch.fillFromRecord();
        gIdentMatchIsUser = 0;
        if (!gIdentMatch.valid) return 0;
        match.assign(gIdentMatch);
        match.previous = match.next = nullptr;
        plan = gPlanMode == kPlanModePlan;
    }
    // List state 7 in PLAN mode returns to state 5 and inserts the chosen record into the plan.
    if (state == 7 && plan) {
        setFlightPlanPageState(5);
        insertIdentMatch();
        return 0;
    }
    beginDirectTo(match);
    // Restores the entry state before leaving the step, 8 to 6 and 7 to 5.
    setFlightPlanPageState(state == 8 ? 6 : 5);
    exitFlightPlanStep();
    return 0;
}

int useMapCursorIdent(int)
{
    // Only when the map cursor is shown on an airport, navaid or fix; other selections leave the
    // entry unchanged.
    if (!gMapView.cursorShown.load(kRelaxed)) return 0;
    const MapSelection s = mapSelection();
    if (s.kind != kSelectionRecord || !s.record) return 0;
    const char* ident = nullptr;
    switch (static_cast<NavRecordKind>(s.record->kind())) {
    case NavRecordKind::Airport: ident = static_cast<const AirportRecord*>(s.record)->displayIdent(); break;
    case NavRecordKind::Navaid: ident = static_cast<const NavaidRecord*>(s.record)->ident(); break;
    case NavRecordKind::Fix: ident = static_cast<const FixRecord*>(s.record)->ident(); break;
    default: return 0;
    }
    {
        PlanLock lock(gPlanMutex);
        std::memset(gEntryIdent, 0, sizeof gEntryIdent);
        // strncpy copies at most 5 characters, and the memset keeps index 5 as the terminator even
        // when it copies no NUL.
        if (ident) std::strncpy(gEntryIdent, ident, 5);
        // Passing the selected record makes it the match even when other records share its
        // identifier.
        lookupEntryIdent(s.record);
    }
    refreshKeys();
    highlight(&identConfirmKnob);
    return 0;
}

namespace {

// The entry set to the direct-to target's identifier and record; true when there is a match.
bool resetEntryToDirectTo()
{
    PlanLock lock(gPlanMutex);
    std::memset(gEntryIdent, 0, sizeof gEntryIdent);
    std::memcpy(gEntryIdent, gDirectToWaypoint.ident, 5);
    gEntryCursor = 0;
    forgetLastKey();
    // Passing the target's record makes it the match when several records share its identifier.
    lookupEntryIdent(gDirectToWaypoint.navRecord);
    // A target the look-up cannot find again stays the match (see openIdentEntry): ENTER flies
    // to it again rather than opening the editor on coordinates left from an earlier edit.
    if (!gIdentMatch.valid && gDirectToWaypoint.valid && gEntryIdent[0]) {
        gIdentMatch.assign(gDirectToWaypoint);
        gIdentMatch.previous = gIdentMatch.next = nullptr;
    }
    return gIdentMatch.valid != 0;
}

}  // namespace

int exitIdentEntry(int)
{
    // In direct-to entry, a typed identifier other than the current target is first restored to
    // the target; only a press with the target shown leaves the step.
    if (isDirectToEntry()) {
        bool differs = false;
        {
            PlanLock lock(gPlanMutex);
            differs = !sameFive(gEntryIdent, gDirectToWaypoint.ident);
        }
        if (differs) {
            const bool match = resetEntryToDirectTo();
            setFlightPlanPageState(6);
            resetCharGroupKeys();
            refreshKeys();
            if (match) highlight(&identConfirmKnob);
            return 0;
        }
    }
    exitFlightPlanStep();
    return 0;
}

void openIdentEntry(int state, const PlanWaypoint* prefill)
{
    bool match = false;
    {
        PlanLock lock(gPlanMutex);
        // The prefill's identifier is copied without setting the cursor at its end, so the first
        // character key typed replaces it (see typeCharGroupKey).
        std::memset(gEntryIdent, 0, sizeof gEntryIdent);
        if (prefill) std::memcpy(gEntryIdent, prefill->ident, 5);
        gEntryCursor = 0;
        forgetLastKey();
        // Matches, alternate and list are reset first, so without a prefill the entry opens with
        // no match.
        gIdentMatch.valid = 0;
        gIdentMatch.setNavRecord(nullptr);
        gIdentMatchIsUser = 0;
        gAlternateMatch.valid = 0;
        gAlternateMatch.setNavRecord(nullptr);
        clearMatchList();
        if (prefill) {
            // The prefill's record resolves the look-up to that record.
            lookupEntryIdent(prefill->navRecord);
            // A target the look-up cannot find again (no database, a user waypoint since
            // deleted) stays the match: it is the waypoint being flown.
            if (!gIdentMatch.valid && prefill->valid) {
                gIdentMatch.assign(*prefill);
                gIdentMatch.previous = gIdentMatch.next = nullptr;
            }
        }
        match = gIdentMatch.valid != 0;
    }
    // Menus and labels are changed after gPlanMutex is released.
    setFlightPlanPageState(state);
    showWaypointIdentEntryMenu();
    refreshKeys();
    if (match) highlight(&identConfirmKnob);
}

int openDirectToEntry(int)
{
    const bool match = resetEntryToDirectTo();
    setFlightPlanPageState(6);
    const PageId here = currentPage();
    if (here != PageId::FlightPlan) {
        // Called from the object-at-cursor page, the return page is set to the map cursor page
        // rather than back to that selection page.
        const PageId back = here == PageId::SelectObjectAtCursor ? PageId::MapCursor : here;
        gFlightPlanReturnPage.store(back, kRelaxed);
        setCurrentPage(PageId::FlightPlan);
    }
    showWaypointIdentEntryMenu();
    refreshKeys();
    if (match) highlight(&identConfirmKnob);
    return 0;
}

int directToKey(int)
{
    // Before the saved plans are loaded, the wait step opens instead, with argument 1.
    if (gPlansLoaded.load(std::memory_order_acquire)) return openDirectToEntry();
    openFlightPlanWait(1);
    return 0;
}

int cancelDirectTo(int)
{
    bool changed = false;
    {
        PlanLock lock(gPlanMutex);
        // Does nothing when no plan or direct-to is active, so a repeated cancel neither records
        // history nor sends a notice.
        if (gPlanMode != kPlanModeInactive) {
            gPlanMode = kPlanModeInactive;
            // The target goes to the direct-to history before the mode and origin are cleared.
            pushDirectToHistory(&gDirectToWaypoint, 1);
            gDirectToOrigin.valid = 0;
            gArrivalTarget = nullptr;
            updatePlanRoute();
            if (currentPage() == PageId::FlightPlan) rebuildActiveLegs();
            changed = true;
        }
    }
    if (changed) {
        // Completion and the notice run after gPlanMutex is released.
        finishPlanChange();
        planLegNotice();
    }
    return 0;
}

// ---- Name editor. ----

int stepNameCursor(int code)
{
    {
        PlanLock lock(gPlanMutex);
        // Code 2 moves back and 1 forward, staying within 0-15; moving clears the last key so the
        // next press types at the new position.
        if (code == 2 && gEntryCursor > 0) --gEntryCursor;
        if (code == 1 && gEntryCursor + 1 < 16) ++gEntryCursor;
        forgetLastKey();
    }
    resetCharGroupKeys();
    return 1;
}

int nextNameChar(int)
{
    {
        PlanLock lock(gPlanMutex);
        // NEXT advances only past a filled position and never beyond position 15.
        if (gEntryCursor + 1 < 16 && gPlanNameEntry[gEntryCursor] != '\0') ++gEntryCursor;
        forgetLastKey();
    }
    resetCharGroupKeys();
    return 0;
}

int clearPlanName(int)
{
    {
        PlanLock lock(gPlanMutex);
        std::memset(gPlanNameEntry, 0, sizeof gPlanNameEntry);
        gEntryCursor = 0;
        forgetLastKey();
    }
    resetCharGroupKeys();
    return 0;
}

int saveEditedPlanName(int)
{
    const int state = pageState();
    if (state != 16 && state != 18) return 0;
    {
        PlanLock lock(gPlanMutex);
        char name[17] = {};
        std::memcpy(name, gPlanNameEntry, 16);
        // Trailing spaces and NULs are stripped: "MY PLAN   " is saved as "MY PLAN".
        for (int n = 15; n >= 0 && (name[n] == ' ' || name[n] == '\0'); --n) name[n] = '\0';
        // In state 16 the list's row 0 is not a saved plan, so cursor row 3 edits slot 2; in state
        // 18 rows and slots match. A slot out of range saves nothing, but the page still returns
        // to its list.
        const int slot = state == 18 ? gListCursor : gListCursor - 1;
        if (slot >= 0 && slot < kSavedPlanCount) {
            std::memset(gSavedPlans[slot].name, 0, sizeof gSavedPlans[slot].name);
            std::memcpy(gSavedPlans[slot].name, name, kPlanNameLength);
        }
    }
    if (state == 16) {
        // State 16 returns to the load list (state 3) and 18 to the save list (state 17).
        setFlightPlanPageState(3);
        showPlanLoadListMenu();
    } else {
        setFlightPlanPageState(17);
        showPlanSaveListMenu();
    }
    refreshKeys();
    finishPlanChange();
    return 0;
}

// Menu knob wrappers: each runs its action only on a push and ignores turning codes.
int identClearKnob(int code) { return isKnobPush(code) ? clearEntryChar() : 0; }
int identExitKnob(int code) { return isKnobPush(code) ? exitIdentEntry() : 0; }
int identNextKnob(int code) { return isKnobPush(code) ? nextEntryChar() : 0; }
int identConfirmKnob(int code) { return isKnobPush(code) ? confirmIdentEntry() : 0; }
int identKKnob(int code) { return isKnobPush(code) ? toggleIdentK() : 0; }
int identListKnob(int code) { return isKnobPush(code) ? showIdentMatches() : 0; }
int identUseMapKnob(int code) { return isKnobPush(code) ? useMapCursorIdent() : 0; }
int nameNextKnob(int code) { return isKnobPush(code) ? nextNameChar() : 0; }
int nameSaveKnob(int code) { return isKnobPush(code) ? saveEditedPlanName() : 0; }
int nameClearKnob(int code) { return isKnobPush(code) ? clearPlanName() : 0; }

// ---- Key labels. ----

namespace {

void setItem(MenuItem* menu, int index, std::uint32_t kind, const wchar_t* label)
{
    // Checks the index against the menu's length so a short menu is never written past its end.
    if (!menu || index < 0 || index >= menuLength(menu)) return;
    menu[index].kind = kind;
    menu[index].label = label;
}

}  // namespace

void installIdentCharKeys()
{
    MenuItem* keys = identEntryKeyMenu();
    static constexpr MenuHandler kKeys[5] = {&charGroupKey1, &charGroupKey2, &charGroupKey3, &charGroupKey4, &charGroupKey5};
    // The five character keys of set 0 are installed on every refresh of the entry keys.
    for (int k = 0; k < 5 && k < menuLength(keys); ++k) {
        keys[k].kind = kMenuCharGroup;
        keys[k].label = kCharGroupLabels[0][k];
        keys[k].handler = kKeys[k];
    }
}

void refreshIdentEntryKeys(int state)
{
    MenuItem* knobs = identEntryKnobMenu();
    if (!knobs) return;
    installIdentCharKeys();
    PlanLock lock(gPlanMutex);
    const bool plan = gPlanMode == kPlanModePlan;
    const bool typed = gEntryIdent[0] != '\0';
    const bool valid = gIdentMatch.valid != 0;
    const bool mapObject = gMapView.cursorShown.load(kRelaxed) && mapSelectionKind() == kSelectionRecord;
    // Indexes: 0 CLR, 1 EXIT, 2 NEXT, 3 CREATE, 4 K, 5 LIST, 6 USE MAP.
    if (state == 12) {
        setItem(knobs, 1, kMenuKnob1Function, L"EXIT");
        // State 12 offers CREATE only for a typed identifier without a match and blanks K, LIST
        // and USE MAP.
        setItem(knobs, 3, typed && !valid ? kMenuKnob2Function : kMenuBlank, L"CREATE");
        setItem(knobs, 4, kMenuBlank, L"K");
        setItem(knobs, 5, kMenuBlank, L"LIST");
        setItem(knobs, 6, kMenuBlank, L"USE MAP");
        return;
    }
    // CANCEL appears exactly where exitIdentEntry would restore the direct-to target rather than
    // leave.
    const bool cancel = (state == 6 || !plan) && !sameFive(gEntryIdent, gDirectToWaypoint.ident);
    setItem(knobs, 1, kMenuKnob1Function, cancel ? L"CANCEL" : L"EXIT");
    // ENTER for a match. CREATE for a typed identifier without a match, or in plan insertion. An
    // empty direct-to entry keeps ENTER, which cancels the direct-to (see confirmIdentEntry).
    setItem(knobs, 3, kMenuKnob2Function, valid ? L"ENTER" : (typed || (state == 5 && plan)) ? L"CREATE" : L"ENTER");
    // A 4-character alternate means a "K" was added to the typed identifier, so the key reads ADD
    // K; a 3-character one reads REM K.
    const bool addK = std::strlen(gAlternateMatch.ident) == 4;
    setItem(knobs, 4, gAlternateMatch.valid ? kMenuKnob2Function : kMenuBlank, addK ? L"ADD K" : L"REM K");
    // LIST is offered only when the look-up found more than one database record.
    setItem(knobs, 5, gIdentMatchCount > 1 ? kMenuKnob2Function : kMenuBlank, L"LIST");
    setItem(knobs, 6, mapObject ? kMenuKnob2Function : kMenuBlank, L"USE MAP");
}
