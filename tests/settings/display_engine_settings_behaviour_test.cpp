// Behaviour of the moving map, flight display, engine, AHRS, altimeter and autopilot maintenance
// settings beyond their declarations: hide rules, the compared limits, labels that follow the aux
// inputs, the servo gain, the settings migration on the real items, and a save/load round trip.
#include "support/unit_root_fixture.h"

#include "host/time.h"
#include "sensors/ahrs_data.h"
#include "settings/analog_input_settings.h"
#include "settings/autopilot_function_settings.h"
#include "settings/autopilot_gain_settings.h"
#include "settings/choice_item.h"
#include "settings/colour_item.h"
#include "settings/engine_display_settings.h"
#include "settings/engine_limit_settings.h"
#include "settings/item_list.h"
#include "settings/pfd_settings.h"
#include "settings/settings_file_support.h"
#include "settings/settings_store.h"
#include "settings/setup_build_context.h"
#include "settings/setup_tree.h"
#include "setup_pages/altimeter_calibration_items.h"
#include "setup_pages/autopilot_maintenance_items.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

namespace {

class BuiltTreeTest : public UnitRootFixture {
protected:
    host::ManualClock clock{100000};

    void SetUp() override
    {
        UnitRootFixture::SetUp();
        gAuxFunction[0] = 1;
        gAnalogFunction[0] = 0;
        gAnalogAuxFunction[0] = 0;
        gLateralAutopilotFunctions = 1;
        gVerticalAutopilotFunctions = 1;
        initSetup(0, 0, 399, 239);
    }
    void TearDown() override
    {
        shutdownSetup();
        gAhrsData.publish(AhrsData{});
        UnitRootFixture::TearDown();
    }

    static SetupItem* item(SettingKey key) { return gSettingsStore->findItem(key); }
    static bool hidden(SettingKey key) { return item(key)->isHidden(); }
};

// A dial's source "Off" hides its other 24 rows; a bug colour row also needs its bug's position.
TEST_F(BuiltTreeTest, DialRowsFollowTheirSource)
{
    for (int field = 1; field < 25; ++field)
        EXPECT_FALSE(gEngineDialItems[1][field]->isHidden() && field < 19) << field;
    dynamic_cast<ChoiceItem*>(gEngineDialItems[1][0])->setValue(0);
    for (int field = 1; field < 25; ++field)
        EXPECT_TRUE(gEngineDialItems[1][field]->isHidden()) << "field " << field;
    EXPECT_FALSE(gEngineDialItems[0][1]->isHidden()) << "the other dials stay";

    auto* colour = dynamic_cast<ColourItem*>(gEngineDialItems[0][19]);
    ASSERT_NE(colour, nullptr);
    EXPECT_TRUE(colour->isHidden()) << "bug #1 has no position";
    dynamic_cast<IntegerItem*>(gEngineDialItems[0][13])->setValue(250);
    EXPECT_FALSE(colour->isHidden());
}

// The presets need both autopilot function settings; the AOA rows need AOA on; the live-AOA rows
// also need AOA data younger than 2000 ms.
TEST_F(BuiltTreeTest, PresetAndAoaRows)
{
    EXPECT_FALSE(hidden(44));
    gVerticalAutopilotFunctions = 0;
    EXPECT_TRUE(hidden(44));
    EXPECT_TRUE(hidden(742));
    gVerticalAutopilotFunctions = 1;
    gLateralAutopilotFunctions = 0;
    EXPECT_TRUE(hidden(738));

    const SettingKey aoaRows[] = {843, 841, 842};
    const SettingKey liveRows[] = {1264, 1254, 1255, 1269};
    for (SettingKey key : aoaRows)
        EXPECT_TRUE(hidden(key)) << key;
    dynamic_cast<ChoiceItem*>(item(840))->setValue(1);
    for (SettingKey key : aoaRows)
        EXPECT_FALSE(hidden(key)) << key;

    AhrsData data;
    data.aoaTick = host::tick();
    gAhrsData.publish(data);
    clock.advance(1999);
    for (SettingKey key : liveRows)
        EXPECT_FALSE(hidden(key)) << key;
    clock.advance(1);
    for (SettingKey key : liveRows)
        EXPECT_TRUE(hidden(key)) << key << " at 2000 ms";
}

// "Show Lightning (Stormscope)" needs a bound WX-500; the VP-200 rows the power unit.
TEST_F(BuiltTreeTest, DeviceRowsWithoutTheirDevices)
{
    EXPECT_TRUE(hidden(909));
    for (SettingKey key = 890; key <= 899; ++key)
        EXPECT_TRUE(hidden(key)) << key;
}

// The compared limits: the 72 keyed limit items, hidden ones included, without the two status
// lines appended after them.
TEST_F(BuiltTreeTest, ComparedLimitItems)
{
    ASSERT_NE(gComparedLimitItems, nullptr);
    const auto& compared = gComparedLimitItems->items();
    EXPECT_EQ(compared.size(), 72u);
    EXPECT_TRUE(std::all_of(compared.begin(), compared.end(), [](SetupItem* i) { return i->key() != 0; }));
    EXPECT_TRUE(std::any_of(compared.begin(), compared.end(), [](SetupItem* i) { return i->isHidden(); }))
        << "limits of unused channels are compared too";
    const ItemList* page = gSetupBuildContext->list(12);
    ASSERT_EQ(page->items().size(), 74u);
    for (int i : {72, 73}) {
        SetupItem* status = page->at(i);
        EXPECT_EQ(std::find(compared.begin(), compared.end(), status), compared.end()) << "not compared";
    }
    EXPECT_STREQ(page->at(72)->label(), L"Engine Performance");
    EXPECT_STREQ(page->at(73)->label(), L"Fuel Data Scale");
}

// "Min Aux%d (%s)" follows aux 1's function, then its name once the function is "Aux".
TEST_F(BuiltTreeTest, AuxLimitLabelFollowsTheAux)
{
    EXPECT_STREQ(item(127)->label(), L"Min Aux1 (MAP)");
    EXPECT_STREQ(item(65)->label(), L"MAP Integer/Decimal");
    gSettingsStore->applyValue(659, "Left Tank");
    EXPECT_TRUE(hidden(659)) << "the name row needs function Aux";
    dynamic_cast<ChoiceItem*>(item(64))->setValue(4);
    EXPECT_STREQ(item(127)->label(), L"Min Aux1 (Left Tank)");
    EXPECT_FALSE(hidden(659));
    dynamic_cast<ChoiceItem*>(item(64))->setValue(0);
    EXPECT_TRUE(hidden(127)) << "an aux without a function hides its limits";
}

// The servo gain's percentage and the gains it drives.
TEST_F(BuiltTreeTest, ServoGainDrivesTheGains)
{
    auto* gain = dynamic_cast<ServoGainItem*>(item(1000));
    ASSERT_NE(gain, nullptr);
    struct Case {
        int steps;
        int percent;
    };
    for (const Case& c : {Case{4, 200}, Case{-4, 50}, Case{-19, 3}}) {
        SCOPED_TRACE(c.steps);
        gain->setValue(0);
        for (int i = 0; i < std::abs(c.steps); ++i)
            c.steps > 0 ? gain->increment() : gain->decrement();
        EXPECT_EQ(gain->value(), c.steps);
        EXPECT_EQ(gRollRateGainItem->value(), c.percent);
        EXPECT_EQ(gRollErrorGainItem->value(), c.percent);
        EXPECT_EQ(gRollRateGain.load(), c.percent);
    }
    gain->setValue(13);
    gain->increment();
    EXPECT_EQ(gain->displayText(), L"1131%");
    EXPECT_EQ(gRollRateGainItem->value(), 1000) << "held at the gain's maximum";
    EXPECT_EQ(gPitchRateGainItem->value(), 100) << "the other axis stays";
}

// Loading "Roll Servo Gain" leaves the loaded gains; a direction outside 0..2 reads as NOT SET.
TEST_F(BuiltTreeTest, LoadingGainAndDirection)
{
    put("Settings.dat", settingsFile(1, "986=40\n987=41\n1000=-4\n975=5\n"));
    ASSERT_TRUE(gSettingsStore->load());
    EXPECT_EQ(dynamic_cast<IntegerItem*>(item(1000))->value(), -4);
    EXPECT_EQ(gRollRateGain.load(), 40) << "not multiplied either: key 1000 is in the file";
    EXPECT_EQ(gRollErrorGain.load(), 41);
    EXPECT_EQ(item(975)->valueText(), "0");
}

// An older file (no "Dial #1 Source", key 986 without key 1000) is converted through the real
// dial, bar-graph and gain items.
TEST_F(BuiltTreeTest, MigrationOnTheRealItems)
{
    put("Settings.dat", settingsFile(1, "53=2500\n54=2400\n123=2700\n107=1\n108=1\n986=15\n"));
    ASSERT_TRUE(gSettingsStore->load());
    EXPECT_EQ(gEngineDials[1].end.load(), 2500);
    EXPECT_EQ(gEngineDials[1].bugPosition[0].load(), 2400);
    EXPECT_EQ(gEngineDials[1].redStart.load(), 2700);
    EXPECT_EQ(gBarGraphA[0].load(), 1);
    EXPECT_EQ(gBarGraphA[1].load(), 2);
    EXPECT_EQ(gBarGraphA[2].load(), 8) << "keys 111 and 112 count as set when absent";
    EXPECT_EQ(gBarGraphA[3].load(), 9);
    EXPECT_EQ(gBarGraphA[4].load(), 0) << "from 0 before the conversion";
    EXPECT_EQ(gRollRateGain.load(), 150) << "ten times the old gain";
    EXPECT_EQ(gPitchErrorGain.load(), 1000) << "100 x 10, held";
}

// The altimeter's scale factor as drawn; its items are no settings.
TEST_F(BuiltTreeTest, AltimeterScaleFactor)
{
    ASSERT_NE(gAltimeterScaleFactorItem, nullptr);
    for (auto [value, text] : {std::pair{0, L"1.0000"}, {127, L"1.0254"}, {-128, L"0.9744"}}) {
        gAltimeterScaleFactorItem->setValue(value);
        EXPECT_EQ(gAltimeterScaleFactorItem->displayText(), text);
    }
    EXPECT_EQ(gAltimeterCorrectionItems[6]->label(), std::wstring(L"35000"));
    EXPECT_EQ(gSetupBuildContext->list(28)->items().size(), 11u);
}

// Every keyed item of these pages set away from its default, saved, and loaded into a new tree
// reads back equal.
TEST_F(BuiltTreeTest, RoundTrip)
{
    const int words[] = {10, 11, 8, 9, 12, 27, 29};
    std::map<SettingKey, std::string> written;
    for (int word : words)
        for (SetupItem* it : gSetupBuildContext->list(word)->items()) {
            if (it->key() == 0)
                continue;
            const std::string before = it->valueText();
            if (it->key() == 1254 || it->key() == 1255) {
                it->parseValue("1.5");  // not stepped by the knob
            } else if (auto* choice = dynamic_cast<ChoiceItem*>(it)) {
                choice->setValue(choice->list()->valueAt(choice->index() == 0 ? choice->list()->count() - 1 : 0));
            } else if (it->key() >= 659 && it->key() <= 664) {
                it->parseValue((std::string("Tank ").append(std::to_string(it->key()))).c_str());
            } else {
                it->increment();
                if (it->valueText() == before)
                    it->decrement();
            }
        }
    // Stepping a servo gain rewrote its gains: take every value once all are set.
    for (int word : words)
        for (SetupItem* it : gSetupBuildContext->list(word)->items())
            if (it->key() != 0)
                written[it->key()] = it->valueText();
    ASSERT_GT(written.size(), 250u);
    gSettingsStore->markDirty();
    gSettingsStore->save(false);
    shutdownSetup();
    initSetup(0, 0, 399, 239);
    for (const auto& [key, text] : written) {
        SetupItem* it = gSettingsStore->findItem(key);
        ASSERT_NE(it, nullptr);
        EXPECT_EQ(it->valueText(), text) << "key " << key;
    }
}

}  // namespace
