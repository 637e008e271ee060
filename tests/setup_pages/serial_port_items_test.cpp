// The serial port lines: the conflict warning of the port choices (a table of port settings), the
// General Setup page showing it whatever line the cursor is on, the ARINC lines' hiding and the
// counters.
#include "base/serial_port.h"
#include "host/draw_context.h"
#include "host/draw_recorder.h"
#include "host/picture.h"
#include "io/serial_ports.h"
#include "sensors/gps_receivers.h"
#include "settings/item_list.h"
#include "settings/option_list.h"
#include "settings/port_settings.h"
#include "settings/settings_menu.h"
#include "settings/setup_page.h"
#include "settings/setup_tree.h"
#include "setup_pages/gps_status_item.h"
#include "setup_pages/serial_port_items.h"
#include "support/counting_port.h"
#include "support/unit_root_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

struct ConflictCase {
    const char* name;
    // Chooses which table the case's codes go into and which label the message names: true means
    // gPortOutputSetting and "Same Outputs", false means gPortInputSetting and "Same Inputs".
    bool outputs;
    int arincModulePort;                     // gArincModulePort
    std::vector<std::pair<int, int>> codes;  // (port index, device code)
    int itemPort;                            // the item asked
    // std::nullopt means the item asked must report no conflict.
    std::optional<std::wstring> expected;
};

// Each case writes the global port tables, so TearDown puts them back to zero for the next case.
class SerialPortConflictTest : public ::testing::TestWithParam<ConflictCase> {
protected:
    void TearDown() override
    {
        // Both tables are cleared, because a case writes only one of them and its codes would
        // otherwise meet the next case.
        for (int i = 0; i < kSerialPortCount; ++i) {
            gPortInputSetting[i] = 0;
            gPortOutputSetting[i] = 0;
        }
        gArincModulePort = 0;
        // The labels are computed again after gArincModulePort goes back to 0, so no case inherits
        // the numbering another case set up.
        computeEffectivePortLabels();
    }
};

TEST_P(SerialPortConflictTest, StatusText)
{
    const ConflictCase& c = GetParam();
    // The option arrays are static, so they last for the whole run and the list can point at them
    // for as long as it needs.
    static const int values[2] = {0, 1};
    static const wchar_t* const labels[2] = {L"Off", L"On"};
    auto* list = new OptionList(2, values, labels);
    // The item is built before the globals are set; the check further down shows that statusText
    // reads the tables at the time it is called.
    SerialPortChoiceItem item(1, L"Serial Port", list, 0, c.outputs, c.itemPort);
    gArincModulePort = c.arincModulePort;
    // The labels are computed after gArincModulePort is set, because the numbers in the message
    // depend on where the module sits. With the module at 4, the codes at index 0 and index 4 are
    // named "1 and 3".
    computeEffectivePortLabels();
    // The case's (index, code) pairs go into the table that the outputs flag picks; every other
    // entry stays 0 from TearDown.
    for (const auto& [port, code] : c.codes) (c.outputs ? gPortOutputSetting : gPortInputSetting)[port] = code;
    EXPECT_EQ(item.statusText(), c.expected);
}

// Only the earlier port of a clashing pair speaks: with code 1 on indices 2 and 5, asking port 2
// gives "2 and 4", and asking port 5 gives nothing. Different codes can count as one input (3 on
// index 0 and 11 on index 6 give "1 and 5"). Code 0 twice is no clash, and a port on the module's
// index is never named.
INSTANTIATE_TEST_SUITE_P(
    Cases, SerialPortConflictTest,
    ::testing::Values(
        ConflictCase{"SameAhrsOn2And4", false, 0, {{2, 1}, {5, 1}}, 2, L"Serial Port Conflict: Same Inputs on 2 and 4"},
        ConflictCase{"TheLaterPortIsSilent", false, 0, {{2, 1}, {5, 1}}, 5, std::nullopt},
        ConflictCase{"NmeaAndAviationGps1", false, 0, {{0, 3}, {6, 11}}, 0, L"Serial Port Conflict: Same Inputs on 1 and 5"},
        ConflictCase{"NmeaAndAviationGps2", false, 0, {{4, 26}, {7, 24}}, 4, L"Serial Port Conflict: Same Inputs on 3 and 6"},
        ConflictCase{"FuelAirZAndS", true, 0, {{0, 12}, {2, 13}}, 0, L"Serial Port Conflict: Same Outputs on 1 and 2"},
        ConflictCase{"AutopilotNmeaAndAviation", true, 0, {{5, 27}, {7, 5}}, 5, L"Serial Port Conflict: Same Outputs on 4 and 6"},
        ConflictCase{"Gps1AndGps2NeverClash", false, 0, {{0, 3}, {2, 24}}, 0, std::nullopt},
        ConflictCase{"OffTwiceNeverClashes", true, 0, {{0, 0}, {2, 0}}, 0, std::nullopt},
        ConflictCase{"TheModulePortIsNeverNamed", false, 4, {{0, 1}, {2, 1}}, 0, std::nullopt},
        ConflictCase{"ThePortAfterTheModuleIsNamed", false, 4, {{0, 1}, {4, 1}}, 0,
                     L"Serial Port Conflict: Same Inputs on 1 and 3"}),
    [](const auto& info) { return std::string(info.param.name); });

class SerialPortPageTest : public UnitRootFixture {
protected:
    // Each test here works on the real General Setup page, found by its title, so the item lookups
    // below go through the page's own list.
    void SetUp() override
    {
        UnitRootFixture::SetUp();
        // initSetup signals success by returning false.
        ASSERT_FALSE(initSetup(0, 0, 399, 239));
        computeEffectivePortLabels();
        // Every page is scanned; if two pages had this title, the last one would be kept.
        for (int i = 0; i < gSettingsMenu->pageCount(); ++i)
            if (std::wstring(gSettingsMenu->title(i)) == L"General Setup") general = gSettingsMenu->page(i);
        ASSERT_NE(general, nullptr);
    }
    void TearDown() override
    {
        shutdownSetup();
        // The tests plug stack or unique_ptr ports into gSerialPorts, so every slot is cleared
        // before those objects go away.
        for (auto& p : gSerialPorts) p = nullptr;
        gArincModulePort = 0;
        computeEffectivePortLabels();
        UnitRootFixture::TearDown();
    }
    // Returns the first item on General Setup whose label equals the text, or nullptr. Items
    // without a label are skipped, because comparing against a null wchar_t pointer is not
    // allowed.
    SetupItem* labelled(const std::wstring& label)
    {
        for (SetupItem* i : general->items()->items())
            if (i->label() != nullptr && label == i->label()) return i;
        return nullptr;
    }
    // Draws only the item's value into a scratch 200x20 picture and joins the text of every
    // recorded call in order, so a value drawn in several pieces reads as one string.
    static std::wstring drawn(SetupItem& item)
    {
        host::DrawContext dc(host::Picture::makeRgb32(200, 20));
        auto recorder = std::make_shared<host::DrawRecorder>();
        dc.attachRecorder(recorder);
        item.drawValue(dc, {0, 0, 200, 16});
        std::wstring text;
        for (const auto& c : recorder->calls()) text += c.text;
        return text;
    }
    SetupPage* general = nullptr;
};

TEST_F(SerialPortPageTest, TheConflictShowsWhateverLineTheCursorIsOn)
{
    auto* port2 = dynamic_cast<SerialPortChoiceItem*>(labelled(L"Serial Port 2 Input"));
    auto* port4 = dynamic_cast<SerialPortChoiceItem*>(labelled(L"Serial Port 4 Input"));
    ASSERT_NE(port2, nullptr);
    ASSERT_NE(port4, nullptr);
    EXPECT_EQ(port2->portIndex(), 2);
    // Building the setup tree has already stored 1 for port index 2, so a single change on port 4
    // is enough to make a clash.
    EXPECT_EQ(gPortInputSetting[2].load(), 1) << "the default written at construction";
    EXPECT_EQ(general->statusText(), std::nullopt);
    port4->setValue(1);  // AHRS-1 on port 4 as well
    // The line labelled port 4 writes index 5, which is the same mapping as in the
    // "SameAhrsOn2And4" case.
    EXPECT_EQ(gPortInputSetting[5].load(), 1);
    // Twelve steps move the cursor well away from the port 2 line; the page still reports the
    // clash, so the message does not depend on the focused item.
    for (int i = 0; i < 12; ++i) general->cursorDown();
    EXPECT_EQ(general->statusText(), std::wstring(L"Serial Port Conflict: Same Inputs on 2 and 4"));
    EXPECT_EQ(gPortInputSetting[2].load(), 1) << "only shown, never corrected";
}

TEST_F(SerialPortPageTest, ArincLinesHideWithoutAModuleAndCountersClearWithTheKnobDown)
{
    // Lines are found by label and then cast, so a wrong label fails on the null check and not
    // later.
    SetupItem* rate = labelled(L"ARINC Receive Rate");
    SetupItem* arincCounter = labelled(L"ARINC Input Counter");
    ASSERT_NE(dynamic_cast<ArincRateItem*>(rate), nullptr);
    ASSERT_NE(dynamic_cast<ArincInputCounterItem*>(arincCounter), nullptr);
    EXPECT_TRUE(rate->isHidden());
    EXPECT_TRUE(arincCounter->isHidden());
    // With gArincModulePort at 0 there is no module field, and only the two channels are drawn.
    EXPECT_EQ(drawn(*arincCounter), L"Ch1:0 Ch2:0") << "no module port";
    gArincModulePort = 3;  // the module on port index 1
    // Setting the global alone makes the line visible without a redraw, so isHidden reads
    // gArincModulePort each time it is called.
    EXPECT_FALSE(rate->isHidden());
    EXPECT_EQ(drawn(*arincCounter), L"M:0 Ch1:0 Ch2:0");
    EXPECT_FALSE(arincCounter->isEnabled());
    // Put back before the serial counter part, so the port labels stay the ones without a module.
    gArincModulePort = 0;

    // A port that counts what it received.
    class CountedPort : public CountingPort {
    public:
        std::uint32_t receivedCount() override { return count; }
        void resetReceivedCount() override { count = 0; }
        std::uint32_t count = 42;
    };
    auto port = std::make_unique<CountedPort>();
    // Slot 0 is the port behind the "Serial Port 1 Input Counter" line.
    gSerialPorts[0] = port.get();
    auto* counter = dynamic_cast<SerialInputCounterItem*>(labelled(L"Serial Port 1 Input Counter"));
    ASSERT_NE(counter, nullptr);
    EXPECT_EQ(drawn(*counter), L"42");
    // The line is enabled only while an input code is active on that port: 0 disables it and 1
    // enables it.
    gActiveInputCode[0] = 0;
    EXPECT_FALSE(counter->isEnabled());
    gActiveInputCode[0] = 1;
    EXPECT_TRUE(counter->isEnabled());
    gActiveInputCode[0] = 0;
    // The knob is turned with the line disabled, so this also shows that the counter is cleared
    // whatever its enabled state.
    counter->increment();
    EXPECT_EQ(port->count, 42u) << "knob up does nothing";
    counter->decrement();
    EXPECT_EQ(drawn(*counter), L"0");
    // Cleared before port is destroyed at the end of the scope, so the global never points at a
    // freed port.
    gSerialPorts[0] = nullptr;
}

TEST(CounterItemTest, ShowsItsCounterOrNothing)
{
    // 4000000000 is above INT32_MAX, so the drawn text shows that the count is printed as
    // unsigned.
    std::atomic<std::uint32_t> count{4000000000u};
    CounterItem item(L"Bad", &count);
    CounterItem none(L"None", nullptr);
    host::DrawContext dc(host::Picture::makeRgb32(200, 20));
    auto recorder = std::make_shared<host::DrawRecorder>();
    dc.attachRecorder(recorder);
    item.drawValue(dc, {0, 0, 200, 16});
    none.drawValue(dc, {0, 0, 200, 16});
    // The item with a null counter draws nothing, so exactly one call is recorded, and it belongs
    // to the other item.
    ASSERT_EQ(recorder->calls().size(), 1u);
    EXPECT_EQ(recorder->calls()[0].text, L"4000000000");
}

}  // namespace

namespace {

// The GPS line: which receivers are listed (an input port or the ADS-B assignment) and each
// one's state by the age and validity of its position record.
class GpsStatusLineTest : public ::testing::Test {
protected:
    // Assignment 0 and empty records are the state the Lines test starts from: "(page)" alone.
    void TearDown() override
    {
        gAdsbGpsAssignment = 0;
        gGps1Nav = GpsNavRecord{};
        gGps2Nav = GpsNavRecord{};
    }
};

TEST_F(GpsStatusLineTest, Lines)
{
    // Ticks are milliseconds here (10000 is "10 s old" in the message below), and 100000 leaves
    // room for ages on both sides.
    const host::Tick now = 100000;
    ASSERT_EQ(gGpsReceivers[0], nullptr);
    // With no receiver and no ADS-B assignment, the line lists no GPS, only the page part.
    EXPECT_EQ(GpsStatusItem::statusLine(now), L"(page)");

    // Assignment 1 lists GPS1 from gGps1Nav.
    gAdsbGpsAssignment = 1;
    gGps1Nav.valid = true;
    // 9999 ticks old is still OK and 10000 is FAIL, so a valid record counts only while it is
    // younger than 10000 ms.
    gGps1Nav.tick = now - 9999;
    EXPECT_EQ(GpsStatusItem::statusLine(now), L"GPS1:OK (page)");
    gGps1Nav.tick = now - 10000;
    EXPECT_EQ(GpsStatusItem::statusLine(now), L"GPS1:FAIL (page)") << "a valid record 10 s old";
    // A stamp 50 ticks ahead counts as fresh, and then the valid flag alone decides: a fresh
    // record with valid false reads FLAGGED.
    gGps1Nav.tick = now + 50;
    gGps1Nav.valid = false;
    EXPECT_EQ(GpsStatusItem::statusLine(now), L"GPS1:FLAGGED (page)") << "a stamp ahead counts as fresh";

    // Assignment 2 switches the line to GPS2, and GPS1's record no longer appears.
    gAdsbGpsAssignment = 2;
    gGps2Nav.valid = true;
    // A valid record 20000 ticks old is FAIL, the same age rule as for GPS1.
    gGps2Nav.tick = now - 20000;
    EXPECT_EQ(GpsStatusItem::statusLine(now), L"GPS2:FAIL (page)");
}

}  // namespace
