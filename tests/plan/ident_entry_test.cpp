// The identifier entry: typing on the character-group keys, the look-up with its match list and
// "K" alternative, the key labels, the direct-to entry's Exit, and the name editor.
#include "plan_store_fixture.h"

#include "app/menus/menu_tables.h"
#include "base/frame_flags.h"
#include "base/gdi_resources.h"
#include "base/geo/own_position.h"
#include "base/page_id.h"
#include "host/draw_context.h"
#include "host/draw_recorder.h"
#include "menus/menu_engine.h"
#include "plan/flight_plan_page.h"
#include "plan/ident_entry.h"
#include "plan/plan_lists.h"
#include "plan/plan_menu_actions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

class IdentEntry : public PlanStoreFixture {
protected:
    void SetUp() override
    {
        PlanStoreFixture::SetUp();
        resetMenuEngine();
        registerMenuTables();
        setCurrentPage(PageId::Map);
        gPositionValid.store(1);
        setOwnPosition(47.0f, -122.0f);
        gLegsCursor = nullptr;
        std::memset(gEntryIdent, 0, sizeof gEntryIdent);
        gEntryCursor = 0;
        gLastCharKey = -1;
    }
    void TearDown() override
    {
        {
            std::lock_guard<host::Mutex> lock(gPlanMutex);
            gIdentMatch.setNavRecord(nullptr);
            gIdentMatch.valid = 0;
            gAlternateMatch.setNavRecord(nullptr);
            gAlternateMatch.valid = 0;
            for (IdentMatchNode& n : gIdentMatches) n.record->release();
            gIdentMatches.clear();
            gIdentMatchCount = 0;
        }
        gPositionValid.store(0);
        gPlanViewChoice.store(0);
        setCurrentPage(PageId::Pfd);
        PlanStoreFixture::TearDown();
    }

    // A soft key pressed and released through the menu engine (key 0..4).
    static void press(int key)
    {
        handlePanelEvent(4 + 2 * key, 0);
        handlePanelEvent(5 + 2 * key, 0);
    }

    void openPlanEntry()
    {
        openFlightPlanPage(PageId::Map);
        openIdentEntry(kPlanPagePlanIdentEntry, nullptr);
    }

    static std::wstring knobLabel(int i)
    {
        const MenuItem& item = identEntryKnobMenu()[i];
        return item.kind == kMenuBlank ? L"-" : item.label;
    }
};

struct TypingCase {
    const char* name;
    std::vector<int> keys;  // 0..4 soft keys, 9 the NEXT knob function
    const char* typed;
};

TEST_F(IdentEntry, CharacterGroupKeysType)
{
    const TypingCase cases[] = {
        {"each new key advances", {2, 2, 2, 2, 1, 3}, "SIW"},
        {"one key three times cycles", {0, 0, 0}, "C"},
        {"NEXT before the same key again", {2, 2, 2, 2, 0, 0, 0, 0, 0, 9, 0}, "SEA"},
        {"blank and digits on the last key", {4, 3, 3, 3, 3}, "3Z"},
    };
    for (const TypingCase& c : cases) {
        SCOPED_TRACE(c.name);
        openPlanEntry();
        for (int k : c.keys) {
            if (k == 9) nextEntryChar();
            else press(k);
        }
        EXPECT_STREQ(gEntryIdent, c.typed);
    }
}

TEST_F(IdentEntry, ThreeLetterIdentifierOffersTheKForm)
{
    installDb({{0, "KSEA", 47.45, -122.31, 0, "SEATTLE-TACOMA INTL"}, {1, "SEA", 47.43, -122.31, 4}});
    openPlanEntry();
    std::strcpy(gEntryIdent, "SEA");
    lookupEntryIdent(nullptr);
    ASSERT_TRUE(gIdentMatch.valid);
    EXPECT_STREQ(gIdentMatch.ident, "SEA");
    EXPECT_EQ(gIdentMatchIsUser, 0);
    ASSERT_TRUE(gAlternateMatch.valid);
    EXPECT_STREQ(gAlternateMatch.ident, "KSEA");
    refreshIdentEntryKeys(kPlanPagePlanIdentEntry);
    EXPECT_EQ(knobLabel(3), L"ENTER");
    EXPECT_EQ(knobLabel(4), L"ADD K");
    EXPECT_EQ(knobLabel(5), L"-");  // one record: no LIST

    auto dc = std::make_unique<host::DrawContext>(host::Picture::makeRgb32(400, 240));
    createGdiResources(*dc);
    auto recorder = std::make_shared<host::DrawRecorder>();
    dc->attachRecorder(recorder);
    drawIdentEntry(*dc, 0, 0, 400, 210);
    std::wstring all;
    for (const host::DrawCall& call : recorder->calls()) all += call.text + L"|";
    EXPECT_NE(all.find(L"FLIGHT PLAN SELECTION|"), std::wstring::npos) << std::string(all.begin(), all.end());
    EXPECT_NE(all.find(L"Use KSEA for SEATTLE-TACOMA INTL|"), std::wstring::npos);
    dc.reset();
    deleteGdiResources();

    // "ADD K" takes the alternate; its own alternate is the 3-letter form.
    toggleIdentK();
    EXPECT_STREQ(gEntryIdent, "KSEA");
    EXPECT_EQ(gEntryCursor, 3);
    EXPECT_STREQ(gIdentMatch.ident, "KSEA");
    refreshIdentEntryKeys(kPlanPagePlanIdentEntry);
    EXPECT_EQ(knobLabel(4), L"REM K");
}

TEST_F(IdentEntry, UserOnlyIdentifierShowsUserAndNoList)
{
    auto w = std::make_unique<UserWaypoint>();
    std::strcpy(w->ident, "HOME");
    w->latitude = 47.5f;
    w->longitude = -122.5f;
    addUserWaypoint(std::move(w));
    openPlanEntry();
    std::strcpy(gEntryIdent, "HOME");
    lookupEntryIdent(nullptr);
    ASSERT_TRUE(gIdentMatch.valid);
    EXPECT_EQ(gIdentMatchIsUser, 1);
    EXPECT_FLOAT_EQ(gIdentMatch.lat, 47.5f);
    refreshIdentEntryKeys(kPlanPagePlanIdentEntry);
    EXPECT_EQ(knobLabel(5), L"-");
    EXPECT_EQ(knobLabel(4), L"-");
}

TEST_F(IdentEntry, MatchesListNearestFirstFromThePreviousPlanWaypoint)
{
    // Two fixes ALPHA; the aircraft sits at the second, the plan's last waypoint at the first.
    installDb({{9, "ALPHA", 10.0, 10.0}, {9, "ALPHA", 40.0, 40.0}});
    setOwnPosition(39.9f, 39.9f);
    {
        std::lock_guard<host::Mutex> lock(gPlanMutex);
        gActivePlanHead = gActivePlanTail = makeChain({{"PREV", 10.1f, 10.1f}});
    }
    openPlanEntry();
    gPlanViewChoice.store(1);  // the internal plan
    {
        std::lock_guard<host::Mutex> lock(gPlanMutex);
        rebuildActiveLegs();
        gLegsCursor = nullptr;  // the empty row after PREV
    }
    std::strcpy(gEntryIdent, "ALPHA");
    lookupEntryIdent(nullptr);
    ASSERT_EQ(gIdentMatchCount, 2);
    EXPECT_NEAR(gIdentMatches[0].record->latitude(), 10.0f, 1e-4);
    EXPECT_NEAR(gIdentMatch.lat, 10.0f, 1e-4);
    refreshIdentEntryKeys(kPlanPagePlanIdentEntry);
    EXPECT_EQ(knobLabel(5), L"LIST");

    // In the list, the second entry is chosen with the knob.
    showIdentMatches();
    EXPECT_EQ(flightPlanPageState(), kPlanPagePlanIdentList);
    stepIdentMatch(2);
    EXPECT_EQ(gListCursor, 1);
    stepIdentMatch(2);
    EXPECT_EQ(gListCursor, 1);  // not past the last
    stepIdentMatch(1);
    EXPECT_EQ(gListCursor, 0);
}

TEST_F(IdentEntry, ExitFromTheDirectToEntryRestoresThenLeaves)
{
    {
        std::lock_guard<host::Mutex> lock(gPlanMutex);
        gPlanMode = kPlanModeDirect;
        gDirectToWaypoint.setIdent("KBFI");
        gDirectToWaypoint.valid = 1;
    }
    gPlansLoaded.store(1);
    directToKey();
    EXPECT_EQ(currentPage(), PageId::FlightPlan);
    EXPECT_EQ(flightPlanPageState(), kPlanPageDirectIdentEntry);
    EXPECT_STREQ(gEntryIdent, "KBFI");
    press(2);  // "P": the first key at position 0 starts a new identifier
    EXPECT_STREQ(gEntryIdent, "P");
    refreshIdentEntryKeys(kPlanPageDirectIdentEntry);
    EXPECT_EQ(knobLabel(1), L"CANCEL");
    exitIdentEntry();
    EXPECT_STREQ(gEntryIdent, "KBFI");
    EXPECT_EQ(currentPage(), PageId::FlightPlan);
    refreshIdentEntryKeys(kPlanPageDirectIdentEntry);
    EXPECT_EQ(knobLabel(1), L"EXIT");
    exitIdentEntry();
    EXPECT_EQ(currentPage(), PageId::Map);
}

// A direct-to target that the look-up cannot find again (a waypoint received from another display
// that the database does not know, a user waypoint since deleted) stays the match of the direct-to
// entry: ENTER flies to it again from here, at its own position, rather than opening the editor
// on coordinates left from an earlier edit.
TEST_F(IdentEntry, TargetNotFoundAgainStaysTheMatch)
{
    installDb({{0, "KSEA", 47.45, -122.31}});
    {
        std::lock_guard<host::Mutex> lock(gPlanMutex);
        gPlanMode = kPlanModeDirect;
        gDirectToWaypoint.setIdent("ZZTGT");
        gDirectToWaypoint.setDescription("RECEIVED");
        gDirectToWaypoint.lat = 47.2f;
        gDirectToWaypoint.lon = -122.1f;
        gDirectToWaypoint.valid = 1;
    }
    gPlansLoaded.store(1);
    directToKey();
    ASSERT_EQ(flightPlanPageState(), kPlanPageDirectIdentEntry);
    EXPECT_TRUE(gIdentMatch.valid);
    EXPECT_EQ(gIdentMatchIsUser, 0);
    EXPECT_FLOAT_EQ(gIdentMatch.lat, 47.2f);
    refreshIdentEntryKeys(kPlanPageDirectIdentEntry);
    EXPECT_EQ(knobLabel(3), L"ENTER");
    confirmIdentEntry();
    EXPECT_EQ(currentPage(), PageId::Map);  // left the page: no editor
    EXPECT_EQ(gPlanMode, kPlanModeDirect);
    EXPECT_STREQ(gDirectToWaypoint.ident, "ZZTGT");
    EXPECT_FLOAT_EQ(gDirectToWaypoint.lat, 47.2f);
    EXPECT_FLOAT_EQ(gDirectToWaypoint.lon, -122.1f);
    EXPECT_EQ(gDirectToOrigin.valid, 1);  // from the present position
    EXPECT_EQ(historyIdents(), "");
}

TEST_F(IdentEntry, DirectKeyWaitsForThePlans)
{
    gPlansLoaded.store(0);
    directToKey();
    EXPECT_EQ(currentPage(), PageId::FlightPlan);
    EXPECT_EQ(flightPlanPageState(), kPlanPageWaitDatabaseDirect);
    EXPECT_EQ(menuLength(gMenuEngine.softKeyMenu), 0);
    gPlansLoaded.store(1);
}

TEST_F(IdentEntry, EnterWithNothingTypedCancelsTheDirectTo)
{
    {
        std::lock_guard<host::Mutex> lock(gPlanMutex);
        gPlanMode = kPlanModeDirect;
        gDirectToWaypoint.setIdent("KBFI");
        gDirectToWaypoint.valid = 1;
    }
    openDirectToEntry();
    clearEntryChar();
    EXPECT_STREQ(gEntryIdent, "");
    confirmIdentEntry();
    EXPECT_EQ(gPlanMode, kPlanModeInactive);
    EXPECT_EQ(historyIdents(), "KBFI");
    EXPECT_EQ(currentPage(), PageId::Map);
    ASSERT_FALSE(link.marks.empty());
    EXPECT_EQ(link.marks.back(), 0x10000u);
}

TEST_F(IdentEntry, EnterOfAnUnknownIdentifierOpensTheEditor)
{
    openPlanEntry();
    std::strcpy(gEntryIdent, "ZZZ");
    lookupEntryIdent(nullptr);
    ASSERT_FALSE(gIdentMatch.valid);
    refreshIdentEntryKeys(kPlanPagePlanIdentEntry);
    EXPECT_EQ(knobLabel(3), L"CREATE");
    confirmIdentEntry();
    EXPECT_EQ(flightPlanPageState(), kPlanPagePlanWaypointCreate);
    EXPECT_EQ(gEditField, 0);
}

// Through the bezel: knob 2 turned from NEXT to CREATE and pushed opens the editor for the typed
// identifier (a push in the selection mode runs the highlighted function).
TEST_F(IdentEntry, KnobPushRunsTheHighlightedFunction)
{
    openPlanEntry();
    press(4);
    press(4);  // "4"
    press(3);  // "W"
    EXPECT_STREQ(gEntryIdent, "4W");
    handlePanelEvent(15, 0);  // knob 2 one step on: NEXT -> CREATE
    handlePanelEvent(16, 0);
    handlePanelEvent(17, 0);
    EXPECT_EQ(flightPlanPageState(), kPlanPagePlanWaypointCreate);
    EXPECT_EQ(gMenuEngine.softKeyMenu, coordinateEntryKeyMenu());
}

TEST_F(IdentEntry, NameEditorTypesClearsAndSaves)
{
    {
        std::lock_guard<host::Mutex> lock(gPlanMutex);
        gSavedPlans[1].head = makeChain({{"KABC", 1.0f, 1.0f}, {"KXYZ", 2.0f, 2.0f}});
        std::strcpy(gPlanNameEntry, "OLD NAME");
        gListCursor = 2;  // load list row 2: slot 1
    }
    setFlightPlanPageState(kPlanPageLoadNameEdit);
    clearPlanName();
    EXPECT_STREQ(gPlanNameEntry, "");
    charGroupKey4(0);  // "Y"
    charGroupKey5(4);  // " " (a new key: moves on)
    charGroupKey1(1);  // "B"
    EXPECT_STREQ(gPlanNameEntry, "Y B");
    stepNameCursor(1);
    stepNameCursor(1);
    stepNameCursor(2);
    EXPECT_EQ(gEntryCursor, 3);
    charGroupKey5(4);  // a trailing blank is dropped when saved
    saveEditedPlanName();
    EXPECT_STREQ(gSavedPlans[1].name, "Y B");
    EXPECT_EQ(flightPlanPageState(), kPlanPageLoadList);
}

// "Edit Name" on either list starts the name editor at its first character with no key pending,
// whatever the identifier entry last left: after "KSEA" was typed (cursor on the A, the A's key
// the last one), the first key pressed in the editor writes the first letter of the name.
TEST_F(IdentEntry, EditNameStartsAtTheFirstCharacter)
{
    struct Case {
        const char* name;
        int state;  // the list the key is pressed on
        int (*editName)(int);
        int listCursor;
        int key;  // the first key pressed in the editor
        const char* typed;
    };
    const Case cases[] = {
        {"save list, the key last used", kPlanPageSaveNameChoice, &editSaveListName, 2, 0, "AABC - KXYZ"},
        {"save list, another key", kPlanPageSaveNameChoice, &editSaveListName, 2, 3, "YABC - KXYZ"},
        {"load list, the key last used", kPlanPageLoadList, &editLoadListName, 3, 0, "AABC - KXYZ"},
        {"load list, another key", kPlanPageLoadList, &editLoadListName, 3, 3, "YABC - KXYZ"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            std::lock_guard<host::Mutex> lock(gPlanMutex);
            freePlanChain(gSavedPlans[2].head);
            gSavedPlans[2].head = makeChain({{"KABC", 1.0f, 1.0f}, {"KXYZ", 2.0f, 2.0f}});
            gSavedPlans[2].name[0] = '\0';
        }
        openPlanEntry();
        for (int k : {1, 1, 1, 2, 2, 2, 2, 0, 0, 0, 0, 0}) press(k);  // K, S, E
        nextEntryChar();
        press(0);  // A
        ASSERT_STREQ(gEntryIdent, "KSEA");
        ASSERT_EQ(gEntryCursor, 3);
        {
            std::lock_guard<host::Mutex> lock(gPlanMutex);
            gListCursor = c.listCursor;
        }
        setFlightPlanPageState(c.state);
        c.editName(0);
        ASSERT_EQ(gMenuEngine.softKeyMenu[0].label, std::wstring(L"ABCDEFGH"));
        EXPECT_EQ(gEntryCursor, 0);
        press(c.key);
        EXPECT_STREQ(gPlanNameEntry, c.typed);
    }
}

// The save list's name editor stores the name in the slot under the list cursor, saves Plan.dat
// and tells the other displays; NO of "Save changes?" goes back without storing or saving.
TEST_F(IdentEntry, SaveListNameEditorSavesOnlyOnSave)
{
    const auto files = [this] { return get("Plan.dat") + get("Plan.bak"); };
    {
        std::lock_guard<host::Mutex> lock(gPlanMutex);
        gSavedPlans[3].head = makeChain({{"KABC", 1.0f, 1.0f}});
        std::strcpy(gSavedPlans[3].name, "KEEP");
        std::strcpy(gPlanNameEntry, "NOT SAVED");
        gListCursor = 3;  // save list row 3: slot 3
    }
    openFlightPlanPage(PageId::Map);
    setFlightPlanPageState(kPlanPageSaveNameEdit);
    link.marks.clear();
    showSaveChangesPrompt();
    ASSERT_TRUE(isSaveChangesPrompt());
    press(2);  // NO
    EXPECT_EQ(flightPlanPageState(), kPlanPageSaveNameChoice);
    EXPECT_STREQ(gSavedPlans[3].name, "KEEP");
    EXPECT_EQ(files(), "");
    EXPECT_TRUE(link.marks.empty());

    setFlightPlanPageState(kPlanPageSaveNameEdit);
    std::strcpy(gPlanNameEntry, "NEW NAME  ");
    showSaveChangesPrompt();
    press(3);  // YES
    EXPECT_EQ(flightPlanPageState(), kPlanPageSaveNameChoice);
    EXPECT_STREQ(gSavedPlans[3].name, "NEW NAME");
    EXPECT_NE(files().find("\n\"NEW NAME\nKABC\t"), std::string::npos);
    EXPECT_EQ(link.marks, std::vector<unsigned>{0x10000u});
}

}  // namespace
