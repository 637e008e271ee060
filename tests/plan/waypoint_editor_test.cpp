// The waypoint editor: the field cursor, degrees and minutes, USE PP, CREATE WP, and SAVE with a
// rename, a rename onto an identical record and a full table.
#include "plan_store_fixture.h"

#include "app/menus/menu_tables.h"
#include "app/paint_frame.h"
#include "base/frame_flags.h"
#include "base/gdi_resources.h"
#include "base/geo/own_position.h"
#include "base/page_id.h"
#include "base/test_hooks.h"
#include "host/draw_context.h"
#include "host/draw_recorder.h"
#include "menus/menu_engine.h"
#include "menus/soft_key_bar.h"
#include "menus/status_window.h"
#include "plan/flight_plan_page.h"
#include "plan/ident_entry.h"
#include "plan/plan_lists.h"
#include "plan/plan_menu_actions.h"
#include "plan/waypoint_editor.h"
#include "support/golden.h"

#include <gtest/gtest.h>

#include <cstring>
#include <algorithm>
#include <string>

namespace {

// Builds a fixed user waypoint with no reference, copying the identifier with strcpy.
std::unique_ptr<UserWaypoint> user(const char* ident, float lat, float lon, int elevation = 0)
{
    auto w = std::make_unique<UserWaypoint>();
    std::strcpy(w->ident, ident);
    w->latitude = lat;
    w->longitude = lon;
    w->elevation = elevation;
    return w;
}

// Gives the table's identifiers in table order, joined by spaces, read under the table mutex. An
// empty table gives "".
std::string tableIdents()
{
    std::lock_guard<host::Mutex> lock(gUserWaypoints.mutex);
    std::string s;
    for (const auto& w : gUserWaypoints.entries) {
        if (!s.empty()) s += ' ';
        s += w->ident;
    }
    return s;
}

class WaypointEditor : public PlanStoreFixture {
protected:
    // Starts each test on the Map page with a valid position at 47, -122 and a blank editor in
    // latitude/longitude mode on field 0. The copies include the terminators: nine range/bearing
    // digits plus one, and 21 coordinate characters plus one.
    void SetUp() override
    {
        PlanStoreFixture::SetUp();
        resetMenuEngine();
        registerMenuTables();
        setCurrentPage(PageId::Map);
        gPositionValid.store(1);
        setOwnPosition(47.0f, -122.0f);
        std::memset(gEntryIdent, 0, sizeof gEntryIdent);
        std::memset(gEditReference, 0, sizeof gEditReference);
        std::memcpy(gEditRangeBearing, "000000000", 10);
        // The coordinate layout is: hemisphere at index 0, then DDMMmm; longitude hemisphere at 7,
        // then DDDMMmm; the elevation sign at 15, then five digits. The range/bearing text holds
        // the range as five digits in tenths, then the bearing as four digits in tenths.
        std::memcpy(gEditCoordinates, "N000000W0000000+00000", 22);
        gEditUsesRangeBearing = 0;
        gEditMagnetic = 0;
        gEditField = 0;
        gUserWaypointNotSaved[0] = '\0';
    }
    void TearDown() override
    {
        // Undoes the shared state SetUp and the tests change (growth filter, position, page)
        // before the base fixture tears down.
        setTableGrowthFilter(nullptr);
        gPositionValid.store(0);
        setCurrentPage(PageId::Pfd);
        PlanStoreFixture::TearDown();
    }

    // Opens the editor on the entry with this identifier (the list sorted first).
    void editEntry(const char* ident)
    {
        // Returns to the list first and then picks the row by identifier. If no row matches, the
        // cursor stays where it was.
        returnToUserWaypointList();
        std::lock_guard<host::Mutex> lock(gUserWaypoints.mutex);
        for (int i = 0; i < gUserWaypoints.count(); ++i)
            if (std::strcmp(gUserWaypoints.entries[static_cast<std::size_t>(i)]->ident, ident) == 0) gUserWaypointCursor.store(i);
        editUserWaypoint();
    }

    // The newest copy of WP.dat.
    std::string wpFile()
    {
        const std::string a = get("WP.dat"), b = get("WP.bak");
        // The copy with the higher UPDATE counter is the newest. On a tie WP.dat is chosen.
        return planFileUpdate(a) >= planFileUpdate(b) ? a : b;
    }
};

TEST_F(WaypointEditor, CursorSkipsTheComputedPositionInRangeBearingMode)
{
    struct Case {
        int rangeBearing;
        int from;
        int code;
        int to;
    };
    // Each case is mode, start field, code (1 forward, 2 back) and expected field. In
    // range/bearing mode, forward from 20 jumps to 36, back from 36 returns to 20, and 41 and 0
    // are the ends. In latitude/longitude mode the fields are plain steps, with 26 as the last.
    const Case cases[] = {
        {1, 20, 1, 36}, {1, 36, 2, 20}, {1, 41, 1, 41}, {1, 0, 2, 0}, {0, 20, 1, 21}, {0, 26, 1, 26}, {0, 21, 2, 20},
    };
    setFlightPlanPageState(kPlanPageUserWaypointCreate);
    for (const Case& c : cases) {
        gEditUsesRangeBearing = c.rangeBearing;
        gEditField = c.from;
        stepEditField(c.code);
        EXPECT_EQ(gEditField, c.to) << c.rangeBearing << " " << c.from << " " << c.code;
    }
}

TEST_F(WaypointEditor, DegreesAndMinutesCarry)
{
    int d = 0, h = 0, n = 0;
    // 47.99999 degrees is 59.9994 minutes, which rounds to 60.00. That carries into 48 degrees and
    // 0 minutes.
    splitDegreesMinutes(47.99999f, d, h, n);
    EXPECT_EQ(d, 48);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(n, 0);
    // The degrees come back unsigned (122) with the minutes in hundredths (3000 for 30.00), while
    // the sign is given separately as -1.
    splitDegreesMinutes(-122.5f, d, h, n);
    EXPECT_EQ(d, 122);
    EXPECT_EQ(h, 3000);
    EXPECT_EQ(n, -1);
    // The written text uses the carried values, so the latitude reads 48°00.00 and not 47°60.00.
    writeEditPosition(47.99999f, -122.5f);
    EXPECT_EQ(std::string(gEditCoordinates, 15), "N480000W1223000");
}

TEST_F(WaypointEditor, TypedDigitsGoToTheirFields)
{
    setFlightPlanPageState(kPlanPageUserWaypointCreate);
    // In latitude/longitude mode field 6 is the latitude hemisphere, and the second group key
    // picks its second choice, S.
    gEditField = 6;  // latitude hemisphere
    charGroupKey2(0);
    EXPECT_EQ(gEditCoordinates[0], 'S');
    stepEditField(1);
    charGroupKey3(1);  // "5"
    EXPECT_EQ(gEditCoordinates[1], '5');
    // Field 21 is the elevation sign, stored at index 15 of the coordinates.
    gEditField = 21;  // elevation sign
    charGroupKey2(0);
    EXPECT_EQ(gEditCoordinates[15], '-');
    // Range/bearing mode: a new key on the reference moves on one position.
    gEditUsesRangeBearing = 1;
    // In range/bearing mode field 6 is the first character of the reference, not a hemisphere.
    gEditField = 6;
    charGroupKey2(0);  // "I"
    charGroupKey3(3);  // "S": moves on
    EXPECT_EQ(std::string(gEditReference), "IS");
    EXPECT_EQ(gEditField, 7);
}

TEST_F(WaypointEditor, UsePresentPositionGivesTheReciprocalBearing)
{
    // REF lies one degree north of the aircraft, which is 60 nm. The bearing written is from REF
    // to the aircraft, 180.0, rather than 000.
    addUserWaypoint(user("REF", 48.0f, -122.0f));
    setFlightPlanPageState(kPlanPageUserWaypointCreate);
    gEditUsesRangeBearing = 1;
    std::strcpy(gEditReference, "REF");
    usePresentPosition();
    EXPECT_EQ(std::string(gEditRangeBearing), "006001800");  // 60.0 nm, 180.0 degrees
    // The position follows from the reference: the aircraft's own.
    EXPECT_EQ(std::string(gEditCoordinates, 15), "N470000W1220000");
}

TEST_F(WaypointEditor, CreateWaypointProposesTheFirstFreeName)
{
    // U0000 to U0002 are taken, so the first free proposal is U0003.
    for (const char* id : {"U0000", "U0001", "U0002"}) addUserWaypoint(user(id, 1.0f, 1.0f));
    // 47.5 and -122.25 are 47°30.00 and 122°15.00, which gives N473000W1221500.
    setOwnPosition(47.5f, -122.25f);
    createWaypointHere();
    EXPECT_EQ(currentPage(), PageId::FlightPlan);
    EXPECT_EQ(flightPlanPageState(), kPlanPagePresentPositionWaypoint);
    EXPECT_STREQ(gEntryIdent, "U0003");
    EXPECT_EQ(std::string(gEditCoordinates, 15), "N473000W1221500");
    saveEditedUserWaypoint();
    EXPECT_EQ(tableIdents(), "U0000 U0001 U0002 U0003");
    EXPECT_EQ(currentPage(), PageId::Map);  // state 14 leaves the page

    // Without a valid position createWaypointHere does nothing, so the page state stays on the
    // legs.
    gPositionValid.store(0);
    setFlightPlanPageState(kPlanPageLegs);
    createWaypointHere();
    EXPECT_EQ(flightPlanPageState(), kPlanPageLegs);  // no position: nothing
}

TEST_F(WaypointEditor, RenameLeavesOnlyTheNewIdentifier)
{
    // A rename removes the old record from the table and the file, and reports OLD as deleted over
    // the link. The editor then returns to the list.
    addUserWaypoint(user("OLD", 1.0f, 2.0f, 100));
    editEntry("OLD");
    EXPECT_EQ(flightPlanPageState(), kPlanPageUserWaypointEdit);
    std::strcpy(gEntryIdent, "NEW");
    saveEditedUserWaypoint();
    EXPECT_EQ(tableIdents(), "NEW");
    const std::string file = wpFile();
    EXPECT_NE(file.find("\nNEW\t"), std::string::npos);
    EXPECT_EQ(file.find("OLD"), std::string::npos);
    EXPECT_EQ(link.deletedWaypoints, std::vector<std::string>{"OLD"});
    EXPECT_EQ(flightPlanPageState(), kPlanPageUserWaypointList);
}

TEST_F(WaypointEditor, RenameOntoAnIdenticalRecordStillDeletesTheOld)
{
    // SAME already holds identical values, so storing it changes nothing. The old identifier must
    // still be deleted and reported.
    addUserWaypoint(user("OLD", 1.0f, 2.0f, 100));
    addUserWaypoint(user("SAME", 1.0f, 2.0f, 100));
    editEntry("OLD");
    std::strcpy(gEntryIdent, "SAME");
    saveEditedUserWaypoint();
    EXPECT_EQ(tableIdents(), "SAME");
    EXPECT_EQ(link.deletedWaypoints, std::vector<std::string>{"OLD"});
    EXPECT_EQ(wpFile().find("OLD"), std::string::npos);
}

TEST_F(WaypointEditor, FullTableKeepsTheOldWaypointAndTellsStatus)
{
    for (int i = 0; i < 8; ++i) addUserWaypoint(user((std::string("W").append(std::to_string(i))).c_str(), 1.0f, 1.0f));
    // The file is saved first, so before is the state that must survive the refused rename.
    saveUserWaypoints();
    const std::string before = wpFile();
    setTableGrowthFilter([](std::string_view) { return false; });
    // Renaming W0 to NINTH needs a new slot, which the filter refuses. So W0 is kept, no deletion
    // is sent, the file is not rewritten, and the status names NINTH.
    editEntry("W0");
    std::strcpy(gEntryIdent, "NINTH");
    saveEditedUserWaypoint();
    EXPECT_EQ(tableIdents(), "W0 W1 W2 W3 W4 W5 W6 W7");
    EXPECT_TRUE(link.deletedWaypoints.empty());
    EXPECT_EQ(wpFile(), before);
    refreshStatusMessages();
    const auto lines = statusMessages();
    EXPECT_NE(std::find(lines.begin(), lines.end(), L"User Waypoint NINTH Not Saved: Table Full"), lines.end());
}

TEST_F(WaypointEditor, EmptyIdentifierSavesNothing)
{
    // SetUp left gEntryIdent zeroed, so there is nothing to save and the editor stays in create
    // mode.
    setFlightPlanPageState(kPlanPageUserWaypointCreate);
    saveEditedUserWaypoint();
    EXPECT_EQ(tableIdents(), "");
    EXPECT_EQ(flightPlanPageState(), kPlanPageUserWaypointCreate);
}

TEST_F(WaypointEditor, PositionOffTheEarthSavesNothing)
{
    struct Case {
        const char* coordinates;
        bool saved;
    };
    // The accepted limits are 90°00.00 latitude and 180°00.00 longitude, inclusive, with minutes
    // below 60. The refused cases are 90°00.01, 99°42.00, 180°00.01, 999°00.00 and 60 minutes in
    // either coordinate.
    const Case cases[] = {
        {"N900000E1800000+00000", true},  {"S900000W1800000+00000", true},  {"N895999E1795999+00000", true},
        {"N900001E0000000+00000", false}, {"N994200E0000000+00000", false}, {"N000000E1800001+00000", false},
        {"N000000W9990000+00000", false}, {"N106000E0000000+00000", false}, {"N100000E0106000+00000", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.coordinates);
        // The table is emptied on each pass, so a stored EDGE comes from this case alone.
        gUserWaypoints.entries.clear();
        setFlightPlanPageState(kPlanPageUserWaypointCreate);
        std::strcpy(gEntryIdent, "EDGE");
        std::memcpy(gEditCoordinates, c.coordinates, 22);
        gEditUsesRangeBearing = 0;
        saveEditedUserWaypoint();
        EXPECT_EQ(tableIdents(), c.saved ? "EDGE" : "");
        if (!c.saved) {
            EXPECT_EQ(flightPlanPageState(), kPlanPageUserWaypointCreate);
        }
    }
}

// On the fields with two choices (positioning, true or magnetic, the hemispheres and the
// elevation sign) keys 3 to 5 are character-group keys without characters: nothing drawn, no
// action, and the fifth key never turns into "Next" or "Exit" (which would page to an empty row).
TEST_F(WaypointEditor, KeysWithoutCharactersNeverReadNext)
{
    struct Case {
        int rangeBearing;
        int field;
        const wchar_t* key1;
        const wchar_t* key2;
        std::uint32_t kind12;
    };
    // The two-choice fields whose keys carry words (positioning, true or magnetic) use buttons.
    // The hemisphere and sign fields use single-character groups.
    const Case cases[] = {
        {0, 5, L"LAT LON", L"RNG BRG", kMenuButton}, {0, 6, L"N", L"S", kMenuCharGroup},
        {0, 13, L"E", L"W", kMenuCharGroup},          {0, 21, L"+", L"-", kMenuCharGroup},
        {1, 5, L"LAT LON", L"RNG BRG", kMenuButton}, {1, 20, L"TRUE", L"MAGNET", kMenuButton},
        {1, 36, L"+", L"-", kMenuCharGroup},
    };
    initSoftKeyBar(400, 239);
    host::DrawContext dc(host::Picture::makeRgb32(400, 240));
    createGdiResources(dc);
    auto recorder = std::make_shared<host::DrawRecorder>();
    dc.attachRecorder(recorder);
    setCurrentPage(PageId::FlightPlan);
    setFlightPlanPageState(kPlanPageUserWaypointCreate);
    showCoordinateEntryMenu();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        gEditUsesRangeBearing = c.rangeBearing;
        gEditField = c.field;
        // The keys are rebuilt for the current field before the menu is read.
        refreshFlightPlanKeys();
        const MenuItem* keys = gMenuEngine.softKeyMenu;
        ASSERT_EQ(keys, coordinateEntryKeyMenu());
        ASSERT_EQ(menuLength(keys), 5);
        EXPECT_EQ(keys[0].kind, c.kind12);
        EXPECT_EQ(keys[1].kind, c.kind12);
        EXPECT_EQ(std::wstring(keys[0].label), c.key1);
        EXPECT_EQ(std::wstring(keys[1].label), c.key2);
        for (int k = 2; k < 5; ++k) {
            EXPECT_EQ(keys[k].kind, static_cast<std::uint32_t>(kMenuCharGroup)) << k;
            EXPECT_EQ(keys[k].label, nullptr) << k;
        }
        const std::string before(gEditCoordinates, 21);
        for (int event : {8, 9, 10, 11, 12, 13}) handlePanelEvent(event, 0);  // keys 3, 4 and 5
        // firstVisible at 0 and the same menu mean the empty keys did not page or leave the menu.
        // The field and the coordinates must also be untouched.
        EXPECT_EQ(gMenuEngine.firstVisible, 0);
        EXPECT_EQ(gMenuEngine.softKeyMenu, coordinateEntryKeyMenu());
        EXPECT_EQ(gEditField, c.field);
        EXPECT_EQ(std::string(gEditCoordinates, 21), before);
        recorder->clear();
        drawSoftKeyBar(dc);
        for (const host::DrawCall& call : recorder->calls()) {
            EXPECT_NE(call.text, L"Next");
            EXPECT_NE(call.text, L"Exit");
        }
    }
    dc.attachRecorder(nullptr);
    deleteGdiResources();
}

// In range/bearing mode the rows reach further down than the letter keyboard's top: there the
// computed latitude, longitude and the elevation share one line above the keys; with a shorter
// keyboard (digits) the rows stand as they are. Nothing is drawn under the keys either way.
TEST_F(WaypointEditor, RangeBearingRowsStayAboveTheKeyboard)
{
    struct Case {
        int field;
        int keysTop;  // where the soft-key bar reached in the last frame
        bool shared;
    } cases[] = {{6, 116, true}, {0, 116, true}, {37, 205, false}, {12, 205, false}};
    std::strcpy(gEntryIdent, "HOME");
    std::strcpy(gEditReference, "KSEA");
    std::memcpy(gEditRangeBearing, "001250450", 10);
    std::memcpy(gEditCoordinates, "N473012W1221845+00450", 22);
    gEditUsesRangeBearing = 1;
    setFlightPlanPageState(kPlanPageUserWaypointEdit);
    host::DrawContext dc(host::Picture::makeRgb32(400, 240));
    createGdiResources(dc);
    auto recorder = std::make_shared<host::DrawRecorder>();
    dc.attachRecorder(recorder);
    // A row needs its text height plus one pixel, so each drawTextAt y (args[1]) plus lh must stay
    // at or above keysTop.
    const int lh = dc.textMetrics().height + 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        gEditField = c.field;
        softKeyTop.store(c.keysTop);
        recorder->clear();
        drawWaypointEditor(dc, 0, 0, 399, 239);
        std::vector<std::wstring> texts;
        for (const host::DrawCall& call : recorder->calls()) {
            if (call.name != "drawTextAt") continue;
            texts.push_back(call.text);
            EXPECT_LE(call.args[1] + lh, c.keysTop) << std::string(call.text.begin(), call.text.end());
        }
        const auto has = [&](const std::wstring& t) { return std::count(texts.begin(), texts.end(), t) > 0; };
        EXPECT_EQ(has(L"Lat/Lon/Elev"), c.shared);
        // The shared line shows N473012 as 47°30.12 and W1221845 as 122°18.45, with two spaces
        // before each following part.
        EXPECT_EQ(has(L"N47\u00B030.12  W122\u00B018.45  +00450"), c.shared);
        EXPECT_EQ(has(L"Latitude"), !c.shared);
        EXPECT_EQ(has(L"Longitude"), !c.shared);
        EXPECT_EQ(has(L"Elevation"), !c.shared);
        EXPECT_TRUE(has(L"Range") && has(L"Bearing") && has(L"Ref Wpt"));
    }
    dc.attachRecorder(nullptr);
    deleteGdiResources();
    // softKeyTop is shared, so it is reset to the short-key value for later tests.
    softKeyTop.store(239);
}

TEST_F(WaypointEditor, EditorGolden)
{
    std::strcpy(gEntryIdent, "HOME");
    std::strcpy(gEditReference, "KSEA");
    std::memcpy(gEditRangeBearing, "001250450", 10);
    std::memcpy(gEditCoordinates, "N473012W1221845+00450", 22);
    gEditUsesRangeBearing = 1;
    gEditMagnetic = 1;
    gEditField = 13;
    setFlightPlanPageState(kPlanPageUserWaypointEdit);
    // In range/bearing mode with a magnetic bearing and field 13 set, the drawing is compared with
    // a stored picture of the editor.
    softKeyTop.store(239);  // short keys: every row in its place
    host::DrawContext dc(host::Picture::makeRgb32(400, 240));
    createGdiResources(dc);
    drawWaypointEditor(dc, 0, 0, 400, 210);
    EXPECT_TRUE(golden::matches(dc.picture()->view(), "plan/waypoint-editor-range-bearing"));
    deleteGdiResources();
}

}  // namespace
