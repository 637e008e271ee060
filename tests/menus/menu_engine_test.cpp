/*
 * Tests drive the menu engine through handlePanelEvent with numbered key and knob events. They
 * check what the handlers did through a shared log, the engine's public fields, the menu mode and
 * the current page. Each test installs local MenuItem arrays, each ended by an empty item, into an
 * engine and page that every test shares. The fixture resets the engine, page history and settings
 * before and after each test. Time-dependent rules are stepped by handing a ManualClock's now() to
 * runMenuTimeoutStep and runMenuLongPushStep.
 */
#include "base/page_id.h"
#include "menus/menu_engine.h"
#include "menus/page_keys.h"
#include "menus/page_settings.h"

#include "host/time.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Every handler appends here and tests compare the whole vector, so the order of entries is the
// order in which the engine called the handlers.
std::vector<std::string> gLog;
// Read back by currentChoice and set by applyChoice0 and applyChoice2, so an applied choice is
// what the next read of the choice item sees.
int gChoice = 0;

// Built by append: GCC 12 at -O3 warns falsely on "A" + std::string.
std::string logged(char key, int v)
{
    std::string s(1, key);
    s += std::to_string(v);
    return s;
}

// Each entry is a letter plus the code the engine passed: "A0" is a button run, and "A1" is a
// character-group key on its second character.
int logA(int v) { gLog.push_back(logged('A', v)); return 0; }
int logB(int v) { gLog.push_back(logged('B', v)); return 0; }
int logC(int v) { gLog.push_back(logged('C', v)); return 0; }
int logD(int v) { gLog.push_back(logged('D', v)); return 0; }
int logE(int v) { gLog.push_back(logged('E', v)); return 0; }
int logF(int v) { gLog.push_back(logged('F', v)); return 0; }
int logExit(int) { gLog.push_back("exit"); return 0; }
// Reports the stored index without logging, so reading a choice never adds to gLog.
int currentChoice(int) { return gChoice; }
int applyChoice0(int) { gChoice = 0; gLog.push_back("choice0"); return 0; }
int applyChoice2(int) { gChoice = 2; gLog.push_back("choice2"); return 0; }
// Knob functions: move on to the next function on a push.
int knobF1(int code) { gLog.push_back(std::string("k1:").append(std::to_string(code))); return 1; }
int knobF2(int code) { gLog.push_back(std::string("k2:").append(std::to_string(code))); return 1; }
int knobDefault1(int code) { gLog.push_back(std::string("d1:").append(std::to_string(code))); return 0; }
int knobDefault2(int code) { gLog.push_back(std::string("d2:").append(std::to_string(code))); return 0; }
int longPush1(int code) { gLog.push_back(std::string("long1:").append(std::to_string(code))); return 0; }
int bothKnobs(int code) { gLog.push_back(std::string("both:").append(std::to_string(code))); return 0; }

MenuItem button(const wchar_t* label, MenuHandler h) { return MenuItem{kMenuButton, label, h}; }
// A value-initialized MenuItem ends every array these tests install.
MenuItem endOfMenu() { return MenuItem{}; }

class MenuEngineTest : public ::testing::Test {
protected:
    // All of this state is process-wide, so each test starts alike: double-click page change, page
    // Pfd, and time-outs of 50 and 25, which the clock steps below show as 5000 ms and 2500 ms.
    void SetUp() override
    {
        resetMenuEngine();
        clearPageHistory();
        gLog.clear();
        gChoice = 0;
        gPageChange = 1;
        gInitialMenuTimeoutSec = 50;
        gUsedMenuTimeoutSec = 25;
        setCurrentPage(PageId::Pfd);
    }
    void TearDown() override
    {
        // The engine holds pointers into the test's local arrays (savedMenu equals main below), so
        // it is reset before those arrays go out of scope.
        resetMenuEngine();
        setCurrentPage(PageId::Boot);
    }
    // Installs a menu with the keys hidden, as a page does.
    void install(MenuItem* soft, MenuItem* knobs = nullptr, int mode = kMenuHidden)
    {
        setMenu(soft, knobs);
        setMenuMode(mode);
    }
    void events(std::initializer_list<int> list)
    {
        for (int e : list) handlePanelEvent(e, 18);
    }
    // Starts at 5000. The engine stamps a press with this clock: 4999 ms after the press, the
    // time-out step still returns false.
    host::ManualClock clock_{5000};
};

}  // namespace

TEST_F(MenuEngineTest, InputIsIgnoredUntilAPageSetsAMode)
{
    MenuItem menu[] = {button(L"A", logA), endOfMenu()};
    setMenu(menu, nullptr);  // mode stays 6
    // With no setMenuMode call the mode is kMenuInactive, and both the press and the release are
    // dropped.
    events({4, 5});
    EXPECT_TRUE(gLog.empty());
    EXPECT_EQ(menuMode(), kMenuInactive);
}

TEST_F(MenuEngineTest, AReleaseNeverShowsTheKeysAndAPressOnlyShowsThem)
{
    MenuItem menu[] = {button(L"A", logA), endOfMenu()};
    install(menu);
    for (int release : {3, 5, 7, 9, 11, 13, 17}) {
        handlePanelEvent(release, 18);
        EXPECT_EQ(menuMode(), kMenuHidden) << release;
    }
    events({4});
    EXPECT_EQ(menuMode(), kMenuShown);
    EXPECT_TRUE(gLog.empty());  // the first press shows the keys
    // The release before the press does nothing. A runs on the press, with code 0.
    events({5, 4});
    EXPECT_EQ(gLog, (std::vector<std::string>{"A0"}));
}

TEST_F(MenuEngineTest, KeysTimeOutAfterTheInitialThenTheShorterUsedTime)
{
    MenuItem exitItem = button(nullptr, logExit);
    MenuItem menu[] = {button(L"A", logA), endOfMenu()};
    install(menu);
    gMenuEngine.exitItem = &exitItem;
    events({4});
    clock_.advance(4999);
    // Trace: the press came at 5000 and the initial time-out is 5000 ms, so 9999 is too early and
    // 10000 hides the keys and runs the exit item.
    EXPECT_FALSE(runMenuTimeoutStep(clock_.now()));
    clock_.advance(1);
    EXPECT_TRUE(runMenuTimeoutStep(clock_.now()));
    EXPECT_EQ(menuMode(), kMenuHidden);
    EXPECT_EQ(gLog, (std::vector<std::string>{"exit"}));

    events({4, 5, 4});  // shown, then A runs: the used time-out applies
    // The used time-out counts from the last press: 2499 ms later the keys stay, 2500 ms later
    // they hide.
    clock_.advance(2499);
    EXPECT_FALSE(runMenuTimeoutStep(clock_.now()));
    clock_.advance(1);
    EXPECT_TRUE(runMenuTimeoutStep(clock_.now()));
}

TEST_F(MenuEngineTest, FiveAndSixItemMenusPageWithTheFifthKey)
{
    MenuItem exitItem = button(nullptr, logExit);
    MenuItem five[] = {button(L"A", logA), button(L"B", logB), button(L"C", logC), button(L"D", logD),
                       button(L"E", logE), endOfMenu()};
    install(five);
    gMenuEngine.exitItem = &exitItem;
    // With more than four items the fifth key pages. The second press moves firstVisible to 4, so
    // key 1 runs E.
    events({12});  // shows
    events({12});  // "Next"
    EXPECT_EQ(gMenuEngine.firstVisible, 4);
    events({4});
    EXPECT_EQ(gLog, (std::vector<std::string>{"E0"}));
    events({6});  // no item on key 2 of this page
    events({12});  // "Exit"
    EXPECT_EQ(gMenuEngine.firstVisible, 0);
    EXPECT_EQ(menuMode(), kMenuHidden);
    EXPECT_EQ(gLog, (std::vector<std::string>{"E0", "exit"}));

    MenuItem six[] = {button(L"A", logA), button(L"B", logB), button(L"C", logC), button(L"D", logD),
                      button(L"E", logE), button(L"F", logF), endOfMenu()};
    install(six);
    gLog.clear();
    // Six items: on the second page E sits on key 1 and F on key 2.
    events({12, 12, 4, 6});
    EXPECT_EQ(gLog, (std::vector<std::string>{"E0", "F0"}));

    MenuItem withChars[] = {button(L"A", logA), button(L"B", logB), button(L"C", logC), button(L"D", logD),
                            MenuItem{kMenuCharGroup, L"XYZ", logE}, endOfMenu()};
    install(withChars);
    gLog.clear();
    // A fifth item that is a character group takes the fifth key itself. There is no paging, and
    // the presses after the first pass character indices 0 and 1 to logE.
    events({12, 12, 12});
    EXPECT_EQ(gMenuEngine.firstVisible, 0);
    EXPECT_EQ(gLog, (std::vector<std::string>{"E0", "E1"}));
}

TEST_F(MenuEngineTest, PageChangeSettingDecidesWhetherAHiddenPageKeyActs)
{
    MenuItem menu[] = {button(L"PFD", selectPfdPage), button(L"A", logA), endOfMenu()};
    install(menu);
    gPageChange = 1;  // double click
    // With gPageChange 1 the first press on a hidden page key only shows the keys. The second
    // press changes the page.
    events({4});
    EXPECT_EQ(currentPage(), PageId::Pfd);
    events({4});
    EXPECT_EQ(currentPage(), PageId::PfdMap);

    install(menu);
    gPageChange = 0;  // single click
    // With 0 the first press already runs selectPfdPage.
    events({4});
    EXPECT_EQ(currentPage(), PageId::PfdHsi);
    install(menu);
    events({6});  // other keys still only show the menu
    EXPECT_TRUE(gLog.empty());
}

TEST_F(MenuEngineTest, ChoiceKeysSkipBlanksWrapAndApplyWhenLeft)
{
    // The blank at index 1 is never chosen: stepping from 0 goes to 2, and stepping from 2 wraps
    // to 0.
    MenuItem choices[] = {button(L"A", applyChoice0), MenuItem{kMenuBlank}, button(L"B", applyChoice2), endOfMenu()};
    MenuItem menu[] = {MenuItem{kMenuDeferredChoice, L"MODE", currentChoice, choices}, button(L"X", logA), endOfMenu()};
    install(menu);
    // The first press shows the keys and loads cachedChoice from currentChoice, here 0.
    events({4});
    EXPECT_EQ(menu[0].cachedChoice, 0);
    events({4});
    EXPECT_EQ(menu[0].cachedChoice, 2);
    EXPECT_TRUE(gLog.empty());  // deferred
    events({12});  // a pending choice: key 5 leaves and applies
    EXPECT_EQ(menuMode(), kMenuHidden);
    EXPECT_EQ(gLog, (std::vector<std::string>{"choice2"}));
    // gChoice is 2 after the apply. The first press shows the keys with 2, and the second wraps to
    // 0 without applying it.
    events({4, 4});
    EXPECT_EQ(menu[0].cachedChoice, 0);  // wrapped

    MenuItem immediate[] = {MenuItem{kMenuImmediateChoice, L"NOW", currentChoice, choices}, endOfMenu()};
    install(immediate);  // leaving the shown menu applied its choice "A"
    EXPECT_EQ(gLog.back(), "choice0");
    gLog.clear();
    // The immediate kind calls the reached entry's handler on each step.
    events({4, 4});
    EXPECT_EQ(gLog, (std::vector<std::string>{"choice2"}));  // stepped over the blank at once
}

TEST_F(MenuEngineTest, CharacterGroupKeysCycleAndRestartEachOther)
{
    MenuItem menu[] = {MenuItem{kMenuCharGroup, L"ABC", logA}, MenuItem{kMenuCharGroup, L"DE", logB}, endOfMenu()};
    install(menu);
    // Trace: the first press shows the keys, and then A runs with 0, 1, 2 and wraps to 0. Key 2
    // starts DE at 0, and back on key 1 ABC restarts at 0 rather than going on to 1.
    events({4, 4, 4, 4, 4, 6, 4});
    EXPECT_EQ(gLog, (std::vector<std::string>{"A0", "A1", "A2", "A0", "B0", "A0"}));
}

TEST_F(MenuEngineTest, KnobPushesCycleTheFunctionsAndTurnsReachTheEngagedOne)
{
    MenuItem soft[] = {button(L"A", logA), endOfMenu()};
    MenuItem knobs[] = {MenuItem{kMenuKnob1Function, L"F1", knobF1}, MenuItem{kMenuKnob1Function, L"F2", knobF2},
                        MenuItem{kMenuKnob1Default, L"D1", knobDefault1}, endOfMenu()};
    install(soft, knobs);
    events({2, 3});  // push: the default gets 3 first, then F1 is engaged
    EXPECT_EQ(gMenuEngine.engagedKnob1, 0);
    EXPECT_EQ(menuMode(), kMenuKnobShown);
    events({0});
    EXPECT_EQ(menuMode(), kMenuShown);
    events({2, 3, 1, 2, 3});
    // A push with nothing engaged sends 3 to the default and engages F1 with 0. Turns send 1 and
    // 2. A push sends 3, and because F1 returns 1, F2 is engaged with 0. After F2's push no
    // function is left.
    EXPECT_EQ(gLog, (std::vector<std::string>{"d1:3", "k1:0", "k1:1", "k1:3", "k2:0", "k2:2", "k2:3"}));
    EXPECT_EQ(gMenuEngine.engagedKnob1, -1);  // the cycle is over
    EXPECT_EQ(menuMode(), kMenuHidden);
}

// Selection mode: a push highlights the knob's first function, the next push runs the highlighted
// one. A function that its owner hid (kind 13) after it was highlighted is never run: the push
// highlights the first function still offered instead.
TEST_F(MenuEngineTest, SelectionPushNeverRunsAFunctionHiddenSinceItsHighlight)
{
    MenuItem soft[] = {button(L"A", logA), endOfMenu()};
    MenuItem knobs[] = {MenuItem{kMenuKnob1Function, L"F1", knobF1}, MenuItem{kMenuKnob1Function, L"F2", knobF2},
                        MenuItem{kMenuKnob2Function, L"F3", knobF2}, endOfMenu()};
    install(soft, knobs, kMenuPage);
    gMenuEngine.selectionMode = true;
    events({2, 3, 0});  // F1 highlighted, turned on to F2
    EXPECT_EQ(gMenuEngine.highlightKnob1, 1);
    knobs[1].kind = kMenuBlank;
    events({2, 3});
    EXPECT_TRUE(gLog.empty());
    EXPECT_EQ(gMenuEngine.highlightKnob1, 0);
    events({2, 3});
    EXPECT_EQ(gLog, (std::vector<std::string>{"k1:0"}));
    EXPECT_EQ(gMenuEngine.engagedKnob1, 0);
    // Nothing of the knob's kind left: nothing is highlighted and nothing runs.
    gLog.clear();
    events({2, 3});  // the engaged F1 takes the push and lets go
    events({2, 3});  // F1 highlighted again
    EXPECT_EQ(gMenuEngine.highlightKnob1, 0);
    knobs[0].kind = kMenuBlank;
    // F3 belongs to knob 2, so with F1 blanked knob 1 offers nothing, and the push only clears the
    // highlight.
    events({2, 3});
    EXPECT_EQ(gLog, (std::vector<std::string>{"k1:3"}));
    EXPECT_EQ(gMenuEngine.highlightKnob1, -1);
}

TEST_F(MenuEngineTest, TurningWithoutAnEngagedFunctionAdjustsTheDefaultAndHidesTheKeys)
{
    MenuItem soft[] = {button(L"A", logA), endOfMenu()};
    MenuItem knobs[] = {MenuItem{kMenuKnob2Default, L"D2", knobDefault2}, endOfMenu()};
    install(soft, knobs);
    // Turns send 1 and 2 to the knob-2 default. Only in the shown mode does a turn also hide the
    // keys.
    events({14});  // hidden: adjusts and stays hidden
    EXPECT_EQ(menuMode(), kMenuHidden);
    events({4});
    EXPECT_EQ(menuMode(), kMenuShown);
    events({15});
    EXPECT_EQ(menuMode(), kMenuHidden);
    setMenuMode(kMenuPage);
    events({14});
    EXPECT_EQ(menuMode(), kMenuPage);
    EXPECT_EQ(gLog, (std::vector<std::string>{"d2:1", "d2:2", "d2:1"}));
}

TEST_F(MenuEngineTest, ModeFiveActsOnKnobsWithoutShowingTheKeys)
{
    MenuItem soft[] = {button(L"A", logA), endOfMenu()};
    MenuItem knobs[] = {MenuItem{kMenuKnob1Function, L"F1", knobF1}, endOfMenu()};
    install(soft, knobs);
    events({2, 3});
    setMenuMode(kMenuKnobHidden);
    // kMenuKnobHidden still passes turns to the engaged F1 but leaves the keys hidden. A key press
    // then shows them.
    events({0, 1});
    EXPECT_EQ(menuMode(), kMenuKnobHidden);
    events({4});
    EXPECT_EQ(menuMode(), kMenuShown);
    EXPECT_EQ(gLog, (std::vector<std::string>{"k1:0", "k1:1", "k1:2"}));
}

TEST_F(MenuEngineTest, LongPushAtThreeSecondsNotBefore)
{
    MenuItem knobs[] = {MenuItem{kMenuKnob1LongPush, L"L", longPush1}, endOfMenu()};
    install(nullptr, knobs);
    // Trace: a release at 2900 ms leaves no hold to fire. A turn 1000 ms into a hold cancels it. A
    // hold that reaches 3000 ms calls the handler once with 5, though the step runs twice.
    events({2});
    clock_.advance(2900);
    runMenuLongPushStep(clock_.now());
    events({3});
    clock_.advance(1000);
    runMenuLongPushStep(clock_.now());
    EXPECT_TRUE(gLog.empty());

    events({2});
    clock_.advance(1000);
    events({0});  // a turn during the hold cancels it
    clock_.advance(3000);
    runMenuLongPushStep(clock_.now());
    EXPECT_TRUE(gLog.empty());
    events({3, 2});
    clock_.advance(3000);
    runMenuLongPushStep(clock_.now());
    runMenuLongPushStep(clock_.now());
    EXPECT_EQ(gLog, (std::vector<std::string>{"long1:5"}));
}

TEST_F(MenuEngineTest, PushingOneKnobWhileTheOtherIsHeldRunsTheBothKnobsAction)
{
    MenuItem knobs[] = {MenuItem{kMenuKnob2Function, L"F", knobF2}, MenuItem{kMenuBothKnobs, L"B", bothKnobs}, endOfMenu()};
    install(nullptr, knobs);
    // Event 16 while knob 1 is held goes to the both-knobs item with 6, not to F as a knob-2 push.
    events({2, 16});
    EXPECT_EQ(gLog, (std::vector<std::string>{"both:6"}));
    EXPECT_EQ(gMenuEngine.engagedKnob2, -1);  // no knob-2 push
}

TEST_F(MenuEngineTest, PushMenuTwiceReturnsToTheFirstMenu)
{
    MenuItem first[] = {button(L"A", logA), endOfMenu()};
    MenuItem second[] = {button(L"B", logB), endOfMenu()};
    MenuItem third[] = {button(L"C", logC), endOfMenu()};
    install(first, nullptr, kMenuPage);
    pushMenu(second);
    // Only one menu is saved: leaving third returns to first, in the mode first was installed
    // with.
    pushMenu(third);
    EXPECT_TRUE(isCurrentMenu(third));
    events({12});  // leave: back to the first
    EXPECT_TRUE(isCurrentMenu(first));
    EXPECT_EQ(menuMode(), kMenuPage);
}

namespace {
// Globals, because handlers install them during the engine's call and the engine keeps pointers to
// them afterwards.
MenuItem gSubMenu[] = {MenuItem{kMenuButton, L"SUB", logB}, MenuItem{}};
MenuItem gOtherKnobs[] = {MenuItem{kMenuKnob1Function, L"K2", knobF2}, MenuItem{}};
int openSubMenu(int) { gLog.push_back("open"); pushMenu(gSubMenu); return 0; }
// Takes its push by installing other knobs, then asks for the next function of the old ones.
int replaceKnobsOnPush(int code)
{
    gLog.push_back(std::string("r:").append(std::to_string(code)));
    // Acts only on the push code, so the engage call with 0 leaves the menus alone. The soft-key
    // menu is kept and only the knobs change.
    if (code == kKnobEnter) setMenu(gMenuEngine.softKeyMenu, gOtherKnobs);
    return 1;
}
}  // namespace

TEST_F(MenuEngineTest, HandlersThatInstallMenusLeaveTheEngineConsistent)
{
    MenuItem exitItem = button(nullptr, logExit);
    MenuItem main[] = {button(L"OPEN", openSubMenu), endOfMenu()};
    install(main, nullptr, kMenuShown);
    gMenuEngine.exitItem = &exitItem;
    events({4});  // OPEN pushes the sub-menu from inside its handler
    EXPECT_TRUE(isCurrentMenu(gSubMenu));
    EXPECT_EQ(gMenuEngine.savedMenu, main);
    EXPECT_EQ(menuMode(), kMenuShown);
    events({12});  // leaving the sub-menu returns to the menu that opened it
    EXPECT_TRUE(isCurrentMenu(main));
    // Leaving restored the exit item set before the push without calling it: the log holds only
    // "open".
    EXPECT_EQ(gMenuEngine.exitItem, &exitItem);
    EXPECT_EQ(gLog, (std::vector<std::string>{"open"}));

    MenuItem soft[] = {button(L"A", logA), endOfMenu()};
    MenuItem knobs[] = {MenuItem{kMenuKnob1Function, L"R", replaceKnobsOnPush},
                        MenuItem{kMenuKnob1Function, L"K1", knobF1}, endOfMenu()};
    install(soft, knobs);
    gLog.clear();
    events({2, 3, 2, 3});  // R engaged; its push installs other knobs: the push ends there
    EXPECT_EQ(gLog, (std::vector<std::string>{"r:0", "r:3"}));
    EXPECT_EQ(gMenuEngine.knobMenu, gOtherKnobs);
    // No function of either knob menu is engaged, and the engagement indices and exit guard are
    // back at their idle values.
    EXPECT_EQ(gMenuEngine.engagedKnob1, -1);
    EXPECT_EQ(gMenuEngine.engagedItem, -1);
    EXPECT_EQ(gMenuEngine.exitGuard, 0);
}

TEST_F(MenuEngineTest, PageHistoryKeepsTheLastEightAndFallsBack)
{
    setCurrentPage(PageId::NearestAirports);
    // Nine pushes keep eight.
    for (int i = 0; i < 9; ++i) pushPageHistory();
    EXPECT_EQ(pageHistoryDepth(), 8);
    setCurrentPage(PageId::Pfd);
    for (int i = 0; i < 8; ++i) popPageHistory(PageId::Map);
    EXPECT_EQ(currentPage(), PageId::NearestAirports);
    // With the history empty, the page given as the fallback is used.
    popPageHistory(PageId::Map);
    EXPECT_EQ(currentPage(), PageId::Map);
}

TEST_F(MenuEngineTest, FamilyKeysStepOverEnabledLayouts)
{
    std::vector<int> pages;
    for (int i = 0; i < 5; ++i) {
        selectPfdPage();
        pages.push_back(static_cast<int>(currentPage()));
    }
    // From Pfd, five presses go round the family and come back to the first page reached.
    EXPECT_EQ(pages, (std::vector<int>{5, 38, 4, 1, 5}));
    // Global setting: it is set back to 1 after the check. EXPECT does not stop the test, so the
    // restore runs even on failure.
    gSplitPfdLeftHsiRight = 0;
    selectPfdPage();
    EXPECT_EQ(currentPage(), PageId::PfdEngine);  // 38 skipped
    gSplitPfdLeftHsiRight = 1;

    selectMapPage();  // from a PFD page: the last MAP page
    EXPECT_EQ(currentPage(), PageId::Map);
    selectMapPage();
    selectMapPage();
    EXPECT_EQ(currentPage(), PageId::MapHsi);
    selectMapPage();  // 51 needs a WX-500: skipped
    EXPECT_EQ(currentPage(), PageId::MapNorthUp);

    // Both flags are global and are set back to 1 after the check.
    for (auto* s : {&gFullScreenEng, &gSplitEngLeftMapRight}) *s = 0;
    selectEngPage();
    EXPECT_EQ(currentPage(), PageId::MapNorthUp);  // none enabled: nothing happens
    for (auto* s : {&gFullScreenEng, &gSplitEngLeftMapRight}) *s = 1;
}
