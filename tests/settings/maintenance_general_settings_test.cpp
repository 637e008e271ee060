// Behaviour of the maintenance and General Setup (second block) settings on a built tree: hide
// rules, the old "Active Voltage" value 2, the unsaved reset items, the first save of a fresh unit
// (every registered list in order, "Send Heading" last) and the round trip of every keyed item.
#include "support/counting_port.h"
#include "support/unit_root_fixture.h"

#include "host/time.h"
#include "io/co_guardian_link.h"
#include "io/vpower.h"
#include "sensors/ahrs_data.h"
#include "settings/analog_input_settings.h"
#include "settings/autopilot_function_settings.h"
#include "settings/autopilot_output_settings.h"
#include "settings/choice_item.h"
#include "settings/general_settings.h"
#include "settings/item_list.h"
#include "settings/maintenance_settings.h"
#include "settings/pfd_settings.h"
#include "settings/port_settings.h"
#include "settings/settings_store.h"
#include "settings/setup_build_context.h"
#include "settings/setup_predicates.h"
#include "settings/setup_page.h"
#include "settings/setup_tree.h"
#include "settings/submenu_item.h"
#include "settings/unit_maintenance_items.h"
#include "setup_pages/device_predicates.h"
#include "setup_pages/general_setup_items.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Each test gets a freshly built tree. TearDown zeroes gArincModulePort and gAnalogDetail after
// shutdownSetup because the hide-rule cases set those globals and nothing else puts them back.
class MaintenanceGeneralSettings : public UnitRootFixture {
protected:
    void SetUp() override
    {
        UnitRootFixture::SetUp();
        // Every tree in these tests is built with the same arguments, including the rebuilds after
        // a save.
        initSetup(0, 0, 399, 239);
    }
    void TearDown() override
    {
        shutdownSetup();
        // Only these two globals are reset here. A case that sets another global leaves it for the
        // tests that follow.
        gArincModulePort = 0;
        gAnalogDetail = 0;
        UnitRootFixture::TearDown();
    }

    // Looks an item up by its key in the store. Callers check the result for null before using it.
    static SetupItem* item(SettingKey key) { return gSettingsStore->findItem(key); }

    // Scans list `word` in page order and compares whole labels, returning the first match or
    // nullptr. This is how rows with key 0, such as the reset choice or a status sub-page, are
    // found.
    static SetupItem* labelled(int word, const wchar_t* label)
    {
        for (SetupItem* i : gSetupBuildContext->list(word)->items())
            if (std::wstring(i->label()) == label) return i;
        return nullptr;
    }

    // The key=value lines of the saved file, in order.
    std::vector<std::pair<SettingKey, std::string>> savedLines()
    {
        // Falls back to Settings.bak when Settings.dat reads back empty, so the parse works on
        // whichever of the two the save left text in.
        std::string text = get("Settings.dat");
        if (text.empty()) text = get("Settings.bak");
        std::vector<std::pair<SettingKey, std::string>> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) {
            const auto eq = line.find('=');
            // Skips lines without '=' and the UPDATE and CHECK lines; rfind(prefix, 0) == 0 is a
            // starts-with test. For example "53=2500" gives key 53 with value "2500".
            if (eq == std::string::npos || line.rfind("UPDATE", 0) == 0 || line.rfind("CHECK", 0) == 0) continue;
            // std::stoul throws on a key part that is not a number, so a malformed line ends the
            // test with an exception rather than a wrong key.
            lines.emplace_back(static_cast<SettingKey>(std::stoul(line.substr(0, eq))), line.substr(eq + 1));
        }
        return lines;
    }

    static void saveNow()
    {
        // The store is marked dirty before save(false), so a save happens even when the test
        // changed nothing through the items, as in the first-save test.
        gSettingsStore->markDirty();
        gSettingsStore->save(false);
    }
};

// A power unit driver whose ports a test sets.
class PortedVPower : public VPower {
public:
    // Stores the driver's writer port so a test can attach a port and detach it again. The test
    // must pass nullptr before its local port goes out of scope.
    void setWriter(SerialPort* port) { writerPort_.store(port); }
};

// Same idea as PortedVPower, for the CO detector's reader port.
class PortedCoGuardianLink : public CoGuardianLink {
public:
    void setReader(SerialPort* port) { readerPort_.store(port); }
};

// One row of the hide-rule table. `name` becomes the test name suffix, so it must be unique and
// hold only letters, digits or underscores. `arrange` runs after SetUp has built the tree, and
// `hidden` is the expected isHidden() for `key`.
struct HideCase {
    const char* name;
    std::function<void()> arrange;
    SettingKey key;
    bool hidden;
};

// Passed to INSTANTIATE_TEST_SUITE_P so each case is reported under its own name instead of an
// index.
std::string hideCaseName(const ::testing::TestParamInfo<HideCase>& info) { return info.param.name; }

// Mixing the fixture with WithParamInterface gives each table row its own freshly built tree.
class HideRules : public MaintenanceGeneralSettings, public ::testing::WithParamInterface<HideCase> {};

TEST_P(HideRules, ItemVisibility)
{
    // The globals change after the tree is built. The expected results therefore rely on
    // isHidden() reading the current state on every call.
    GetParam().arrange();
    SetupItem* it = item(GetParam().key);
    ASSERT_NE(it, nullptr);
    EXPECT_EQ(it->isHidden(), GetParam().hidden);
}

// Returns a setter for channel index 2, Analog 3, capturing both values by copy. Analog 3's keys
// are the channel-1 keys plus 2: for example scale 395 = 393 + 2, voltage 339 = 337 + 2, and name
// 667 = 665 + 2.
auto analog3(int function, int auxFunction)
{
    return [=] {
        gAnalogFunction[2] = function;
        gAnalogAuxFunction[2] = auxFunction;
    };
}

// Cases with an empty arrange check the state a fresh fixture starts in. Each Analog 3 case pairs
// a function with the rows it should show or hide; for example function 6 shows scale 395 but
// hides Active Voltage 339.
INSTANTIATE_TEST_SUITE_P(
    Table, HideRules,
    ::testing::Values(
        HideCase{"CouplerGainNormalOutput", [] { gAutopilotSerialOutput = 0; }, 550, true},
        HideCase{"CouplerGainCouplerOutput", [] { gAutopilotSerialOutput = 1; }, 550, false},
        HideCase{"ProfileNoInterface", [] {}, 1034, true},
        HideCase{"ProfileArincModule", [] { gArincModulePort = 1; }, 1034, false},
        HideCase{"ProfileCouplerOutput", [] { gAutopilotSerialOutput = 1; }, 1034, false},
        HideCase{"GainNoInterface", [] {}, 534, true},
        HideCase{"GainArincModule", [] { gArincModulePort = 2; }, 957, false},
        HideCase{"SendCourseNoArinc", [] {}, 855, true},
        HideCase{"SendCourseArinc", [] { gArincModulePort = 1; }, 856, false},
        HideCase{"PercentRpmInRpm", [] { gTachometerUnit = 0; }, 629, true},
        HideCase{"PercentRpmInPercent", [] { gTachometerUnit = 1; }, 629, false},
        HideCase{"Analog3ScaleAtAux", analog3(6, 0), 395, false},
        HideCase{"Analog3OffsetAtAux", analog3(6, 0), 403, false},
        HideCase{"Analog3SensingAtAux", analog3(6, 0), 411, false},
        HideCase{"Analog3DecimalAtAux", analog3(6, 0), 419, false},
        HideCase{"Analog3AuxFunctionAtAux", analog3(6, 0), 427, false},
        HideCase{"Analog3NameAuxFunctionNone", analog3(6, 0), 667, true},
        HideCase{"Analog3NameAuxFunctionAux", analog3(6, 4), 667, false},
        HideCase{"Analog3VoltageAtAux", analog3(6, 4), 339, true},
        HideCase{"Analog3ScaleAtIlsTuned", analog3(1, 0), 395, true},
        HideCase{"Analog3VoltageAtIlsTuned", analog3(1, 0), 339, false},
        HideCase{"Analog3VoltageAtDimmer", analog3(16, 0), 339, true},
        HideCase{"ThresholdWithoutDetail", [] { gAnalogDetail = 0; }, 221, true},
        HideCase{"ThresholdWithDetail", [] { gAnalogDetail = 1; }, 236, false},
        HideCase{"Wx500LayoutWithoutWx500", [] {}, 907, true},
        HideCase{"LifeGuardianWithoutDetector", [] {}, 954, true},
        HideCase{"SwapPitchWithoutPowerUnit", [] {}, 973, true}),
    hideCaseName);

TEST_F(MaintenanceGeneralSettings, PowerUnitRowNeedsAPortAndVariantZero)
{
    // The port, the unit and gVPower's target are all locals. The test clears the writer and
    // gVPower before returning, so no global points at a destroyed object.
    CountingPort port;
    PortedVPower unit;
    gVPower = &unit;
    // A driver without a writer port still hides the row, even though gVPower is set.
    EXPECT_TRUE(item(973)->isHidden()) << "no port";
    unit.setWriter(&port);
    EXPECT_FALSE(item(973)->isHidden()) << "the VP-200 with its writer port";
    // The row needs variant 0 as well as the port. Variant 1 hides it again, and the variant is
    // put back to 0 before the cleanup.
    unit.setVariant(1);
    EXPECT_TRUE(item(973)->isHidden()) << "another variant";
    unit.setVariant(0);
    unit.setWriter(nullptr);
    gVPower = nullptr;
}

TEST_F(MaintenanceGeneralSettings, CoDetectorRowsNeedItsInputPort)
{
    // The status row is found by label, and it starts hidden because gCoGuardianLink has not yet
    // been set.
    SetupItem* page = labelled(13, L"CO Guardian Status");
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->isHidden());
    CountingPort port;
    PortedCoGuardianLink link;
    gCoGuardianLink = &link;
    // A link that is set but has no reader port is not enough to show the row.
    EXPECT_TRUE(page->isHidden()) << "no input port";
    link.setReader(&port);
    EXPECT_FALSE(page->isHidden());
    EXPECT_FALSE(item(954)->isHidden());
    // Cleared before the locals die, in reverse order of setting.
    link.setReader(nullptr);
    gCoGuardianLink = nullptr;
    SetupItem* wx500 = labelled(13, L"WX-500 Status");
    ASSERT_NE(wx500, nullptr);
    EXPECT_TRUE(wx500->isHidden()) << "no WX-500 port";
}

// A plain TEST without the fixture, so it restores both globals to 1 itself; 1 is also the
// declared default of keys 743 and 744. The predicate returns 0 only when both functions are
// nonzero; any 0 gives 1.
TEST(SetupPredicates, FullAutopilotNeedsBothFunctions)
{
    struct Case {
        int lateral, vertical, hidden;
    };
    for (Case c : {Case{1, 1, 0}, Case{0, 1, 1}, Case{1, 0, 1}, Case{0, 0, 1}}) {
        gLateralAutopilotFunctions = c.lateral;
        gVerticalAutopilotFunctions = c.vertical;
        EXPECT_EQ(hideUnlessFullAutopilot(), c.hidden) << c.lateral << c.vertical;
    }
    gLateralAutopilotFunctions = 1;
    gVerticalAutopilotFunctions = 1;
}

// aoaTick is set to the clock's starting value of 100000. Live AOA shows while fewer than 2000 ms
// have passed, so it still shows at 1999 and hides at 2000. With gAngleAttackAoa at 0 it is hidden
// even at elapsed 0.
TEST(SetupPredicates, LiveAoaEndsTwoSecondsAfterTheLastData)
{
    host::ManualClock clock(100000);
    // Starts from the current snapshot, so only aoaTick changes; an empty AhrsData is published at
    // the end.
    AhrsData data = gAhrsData.snapshot();
    data.aoaTick = 100000;
    gAhrsData.publish(data);
    gAngleAttackAoa = 0;
    EXPECT_EQ(hideWithoutAoa(), 1);
    EXPECT_EQ(hideWithoutLiveAoa(), 1);
    gAngleAttackAoa = 1;
    EXPECT_EQ(hideWithoutAoa(), 0);
    clock.advance(1999);
    EXPECT_EQ(hideWithoutLiveAoa(), 0);
    clock.advance(1);
    EXPECT_EQ(hideWithoutLiveAoa(), 1) << "2000 ms after the last AOA data";
    gAngleAttackAoa = 0;
    gAhrsData.publish(AhrsData{});
}

TEST_F(MaintenanceGeneralSettings, ActiveVoltageTwoMeansHighAndTurnsTheFunctionOff)
{
    // Analog 1 Function is set to 1 first, so that its reset to 0 by the next line can be
    // observed.
    gSettingsStore->applyValue(376, "1");  // "Analog 1 Function" ILS Tuned
    // Key 337 is Discrete 1 Active Voltage, declared 0..1. Applying "2" stores 1 (High) and turns
    // key 376 back to Off.
    gSettingsStore->applyValue(337, "2");
    EXPECT_EQ(item(337)->valueText(), "1") << "High";
    EXPECT_EQ(gDiscreteActiveVoltage[0].load(), 1);
    EXPECT_EQ(item(376)->valueText(), "0") << "\"Analog 1 Function\" Off";
    EXPECT_EQ(gAnalogFunction[0].load(), 0);
    // Key 338 is channel 2's voltage; an ordinary 0 lands in gDiscreteActiveVoltage[1] with no
    // side effect.
    gSettingsStore->applyValue(338, "0");
    EXPECT_EQ(gDiscreteActiveVoltage[1].load(), 0);
}

TEST_F(MaintenanceGeneralSettings, ResetChoiceNeedsFifteenStepsAndNoResetItemIsSaved)
{
    // The reset choice takes 15 increments to leave 0: the first 14 keep it at 0, and the 15th
    // moves it to 1, "Settings and state".
    ChoiceItem* reset = gResetClearSettingsItem;
    ASSERT_NE(reset, nullptr);
    ASSERT_NE(gResetGpsConfigOnSaveItem, nullptr);
    EXPECT_EQ(labelled(13, L"Reset/Clear Settings"), reset);
    for (int step = 1; step < 15; ++step) {
        reset->increment();
        EXPECT_EQ(reset->value(), 0) << step;
    }
    reset->increment();
    // labelAt writes the option's text into this buffer and returns a pointer that EXPECT_STREQ
    // compares.
    wchar_t buffer[kOptionLabelSize];
    EXPECT_EQ(reset->value(), 1);
    EXPECT_STREQ(reset->list()->labelAt(reset->index(), buffer), L"Settings and state");
    // Both reset items have key 0. The GPS one is set to 2 before the save, and the loop below
    // checks that no saved line carries key 0.
    EXPECT_EQ(reset->key(), 0u);
    EXPECT_EQ(gResetGpsConfigOnSaveItem->key(), 0u);
    gResetGpsConfigOnSaveItem->setValue(2);
    saveNow();
    for (const auto& [key, value] : savedLines()) EXPECT_NE(key, 0u) << value;
    reset->setValue(0);
    gResetGpsConfigOnSaveItem->setValue(0);
}

// A fresh unit's first save: every keyed item of every registered list, in registration order
// and page order; the tree's lists first, then the lists of the pages that own theirs (each page
// registers them when it is made), the Discrete Outputs list after them, the WX-500 Status list
// last; nothing of the status and test lists. The file reloads into an equal tree.
TEST_F(MaintenanceGeneralSettings, FirstSaveWritesEveryRegisteredKeyInOrderAndReloads)
{
    // Checks registration order: the tree's 17 lists come first in the order of treeWords, and at
    // least three more lists follow.
    SetupBuildContext& c = *gSetupBuildContext;
    const std::vector<ItemList*>& lists = gSettingsStore->registeredLists();
    const std::vector<int> treeWords = {4, 5, 6, 7, 31, 8, 9, 10, 11, 12, 13, 15, 16, 19, 27, 29, 30};
    ASSERT_GE(lists.size(), treeWords.size() + 3);
    for (std::size_t i = 0; i < treeWords.size(); ++i) EXPECT_EQ(lists[i], c.list(treeWords[i])) << i;
    // The pages that own their lists registered them as the tree made them, before the builders'
    // lists: Engine Performance and the fuel tables (six each), Flaps and Trim Calibration (seven), External Dimmer Tables (three), Clock Settings, the
    // airspeed calibration speeds and corrections; then Discrete Outputs.
    std::size_t at = treeWords.size();
    // Each first key is searched for from the previous match onward, so the lists must appear in
    // this order, though other lists may lie between them. 473, 475, 477, 483, 485, 871 and 873
    // are the first keys of the seven Flaps and Trim groups; 1215, 748 and 758 are the three
    // dimmer lists; 1022 is Discrete Outputs. items().at(0) throws if a list it reaches is empty.
    for (SettingKey first : {473u, 475u, 477u, 483u, 485u, 871u, 873u, 1215u, 748u, 758u, 540u, 551u, 559u, 1022u}) {
        while (at < lists.size() && lists[at]->items().at(0)->key() != first) ++at;
        ASSERT_LT(at, lists.size()) << "the list of key " << first << " in its order";
    }
    // List 32, WX-500 Status, must be the final registered list.
    EXPECT_EQ(lists.back(), c.list(32)) << "the WX-500 Status list last";

    // The expected lines are collected in registration order before saving, so the comparison at
    // 542 checks the order of the file as well as its contents.
    std::vector<std::pair<SettingKey, std::string>> expected;
    for (ItemList* list : lists)
        for (SetupItem* i : list->items())
            if (i->key() != 0) expected.emplace_back(i->key(), i->valueText());
    saveNow();
    const auto lines = savedLines();
    EXPECT_EQ(lines, expected);
    ASSERT_FALSE(lines.empty());
    // Key 908 is the only row of the WX-500 Status list, declared with default 2, so it is the
    // file's last line.
    EXPECT_EQ(lines.back(), (std::pair<SettingKey, std::string>{908, "2"})) << "\"Send Heading\" last";
    // Each status or test list must be neither registered nor hold a keyed item.
    for (int word : {14, 17, 18, 20, 21, 22, 23, 24, 25, 26, 28, 33}) {
        EXPECT_EQ(std::find(lists.begin(), lists.end(), c.list(word)), lists.end()) << "list " << word << " unregistered";
        for (SetupItem* i : c.list(word)->items()) EXPECT_EQ(i->key(), 0u) << "list " << word;
    }

    shutdownSetup();
    // initSetup returns false on a fresh unit with no Settings.dat, as the declaration fixtures
    // assert, so true here shows that the saved file was found.
    EXPECT_TRUE(initSetup(0, 0, 399, 239));
    std::vector<std::pair<SettingKey, std::string>> reloaded;
    for (ItemList* list : gSettingsStore->registeredLists())
        for (SetupItem* i : list->items())
            if (i->key() != 0) reloaded.emplace_back(i->key(), i->valueText());
    // The reloaded tree must match the expected lines value for value and in the same order.
    EXPECT_EQ(reloaded, expected);
}

// Every keyed item set away from its default (names included), saved, and loaded into a new tree
// reads back equal.
TEST_F(MaintenanceGeneralSettings, EveryKeyedItemRoundTrips)
{
    // Every keyed item of every registered list, in registration order.
    std::vector<SetupItem*> keyed;
    for (ItemList* list : gSettingsStore->registeredLists())
        for (SetupItem* i : list->items())
            if (i->key() != 0) keyed.push_back(i);
    // Changing each value follows a fallback order: step up, and if the text is unchanged (at a
    // maximum, say) step down. If it is still unchanged, as for a name, parse "N" plus the key;
    // for example the Analog 1 Aux Name key 665 gets "N665".
    for (SetupItem* i : keyed) {
        const std::string before = i->valueText();
        i->increment();
        if (i->valueText() == before) i->decrement();
        if (i->valueText() == before) i->parseValue((std::string("N").append(std::to_string(i->key()))).c_str());
    }
    // Values are read only after every item has been edited, because editing one item can rewrite
    // another.
    std::map<SettingKey, std::string> changed;
    for (SetupItem* i : keyed) changed.emplace(i->key(), i->valueText());
    saveNow();
    shutdownSetup();
    // ASSERT, not EXPECT: without a loaded file every lookup below would be comparing against
    // defaults.
    ASSERT_TRUE(initSetup(0, 0, 399, 239));
    for (const auto& [key, value] : changed) {
        SetupItem* i = gSettingsStore->findItem(key);
        ASSERT_NE(i, nullptr) << key;
        EXPECT_EQ(i->valueText(), value) << "key " << key;
    }
    EXPECT_EQ(gSettingsStore->findItem(665)->valueText(), "N665") << "a name travels as text";
}

}  // namespace
