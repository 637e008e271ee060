// The alarm base, its flags, the manager's poll, display, keys and by-id requests, with alarm
// doubles on the manual clock.
#include "engine/alarm.h"
#include "engine/alarm_flags.h"
#include "engine/alarm_manager.h"
#include "engine/alarm_table.h"
#include "engine/engine_menu_actions.h"
#include "menus/soft_key_bar.h"

#include "app/menus/menu_tables.h"
#include "base/frame_flags.h"
#include "base/frame_flight_values.h"
#include "base/gdi_resources.h"
#include "dulink/du_link.h"
#include "host/draw_context.h"
#include "host/draw_recorder.h"
#include "host/picture.h"
#include "host/time.h"
#include "menus/menu_engine.h"
#include "menus/menu_services.h"
#include "menus/status_window.h"
#include "pfd/servo_link.h"
#include "sensors/course_deviation.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// An alarm whose condition, severity and at-once inhibit the test sets.
class ScriptedTestAlarm : public Alarm {
public:
    ScriptedTestAlarm(std::uint32_t id, std::int32_t group, const wchar_t* name, bool warning = false)
        : Alarm(id, group, name, L"TITLE", L"LINE ONE\nA LONGER LINE TWO"), warning_(warning)
    {
    }
    bool condition() override
    {
        ++conditionRuns;
        return holds.load();
    }
    bool isWarning() override { return warning_; }
    bool inhibitsAtOnce() override { return atOnce; }
    void show() override { ++shows; }

    std::atomic<bool> holds{false};
    std::atomic<int> conditionRuns{0};
    std::atomic<int> shows{0};
    bool atOnce = false;

private:
    bool warning_;
};

// Records what the manager hands to the link.
class RecordingAlarmLink : public DULink {
public:
    void sendAlarmAcknowledge(std::uint32_t id) override { sent.push_back(std::string("ack ").append(std::to_string(id))); }
    void sendAlarmInhibit(std::uint32_t id, std::uint32_t ms) override
    {
        sent.push_back(std::string("inhibit ").append(std::to_string(id)) + " " + std::to_string(ms));
    }
    void sendAlarmInhibitAtOnce(std::uint32_t id) override { sent.push_back(std::string("at once ").append(std::to_string(id))); }
    std::vector<std::string> sent;
};

void resetAlarmWords()
{
    gAlarmDisplayActive.store(0), gNewAlarm.store(0), gAlarmState.store(0), gAlarmPageState.store(0);
    gInhibitMenuOpen.store(0), gAlarmShowHeld.store(0), gPressureAlarmsOnly.store(0);
    gApproachCaptured.store(0), gSapCaptured.store(0);
    for (auto& alert : gServoFailureAlerts) alert.store(0);
}

class AlarmManagerTest : public ::testing::Test {
protected:
    host::ManualClock clock{100000};
    std::unique_ptr<AlarmManager> manager = std::make_unique<AlarmManager>();
    RecordingAlarmLink link;

    void SetUp() override
    {
        resetAlarmWords();
        resetMenuEngine();
        registerMenuTables();
        setCurrentPage(PageId::Pfd);
        gAlarmManager = manager.get();
        gDULink.store(&link);
    }
    void TearDown() override
    {
        gDULink.store(nullptr);
        gAlarmManager = nullptr;
        resetAlarmWords();
        resetMenuEngine();
        setCurrentPage(PageId::Boot);
    }
    ScriptedTestAlarm& add(std::uint32_t id, std::int32_t group, const wchar_t* name, bool warning = false)
    {
        auto* alarm = new ScriptedTestAlarm(id, group, name, warning);
        manager->add(alarm);
        return *alarm;
    }
};

// ---- base -----------------------------------------------------------------------------------

TEST_F(AlarmManagerTest, TimedInhibitEndsAndResetsInTheSameCall)
{
    // A timed inhibit ends when its age reaches the duration: 59999 ms keeps it, the next
    // millisecond ends it. That same check also clears the acknowledgement and the stored start.
    ScriptedTestAlarm& a = add(8, 1, L"OIL");
    a.acknowledge();
    a.inhibit(60000);
    clock.advance(59999);
    EXPECT_TRUE(a.isInhibited());
    EXPECT_TRUE(a.isAcknowledged());
    clock.advance(1);
    EXPECT_FALSE(a.isInhibited());
    EXPECT_FALSE(a.isAcknowledged()) << "reset with the end of the inhibit";
    EXPECT_EQ(a.inhibitStart(), 0u);

    // kAlarmInhibitFlight is never ended by age, even after 0x7FFFFFFF ms. Inhibiting with 0
    // clears both the inhibit and the acknowledgement.
    a.inhibit(kAlarmInhibitFlight);
    clock.advance(0x7FFFFFFF);
    EXPECT_TRUE(a.isInhibited()) << "for the flight never ends";
    a.acknowledge();
    a.inhibit(0);
    EXPECT_FALSE(a.isInhibited());
    EXPECT_FALSE(a.isAcknowledged());
}

TEST_F(AlarmManagerTest, AnInhibitStartedOnTickZeroIsKeptAndRunsAcrossTheWrap)
{
    ScriptedTestAlarm& a = add(8, 1, L"OIL");
    // The clock starts at 100000, so this unsigned advance lands on 2^32 - 30000, which is 30 s
    // before the tick counter wraps. The following 30000 ms land exactly on tick 0.
    clock.advance(0u - 100000u - 30000u);  // 30 s before the wrap
    a.inhibit(60000);
    clock.advance(30000);
    ASSERT_EQ(host::tick(), 0u);
    EXPECT_TRUE(a.isInhibited()) << "across the wrap";
    // Tick 0 means no start, so a start on tick 0 is stored as 1. At tick 59999 the age from 1 is
    // 59998 and the alarm stays inhibited. At tick 60001 the age is 60000 and the inhibit ends.
    a.inhibit(60000);
    EXPECT_EQ(a.inhibitStart(), 1u) << "a start on tick 0 is stored as 1, not as none";
    clock.advance(59999);
    EXPECT_TRUE(a.isInhibited());
    clock.advance(2);
    EXPECT_FALSE(a.isInhibited());
    EXPECT_EQ(a.inhibitStart(), 0u);
}

TEST_F(AlarmManagerTest, AcknowledgeClearsTheLastHeldTickAndAHoldOnTickZeroIsKept)
{
    ScriptedTestAlarm& a = add(8, 1, L"OIL");
    // The held tick follows the same rule as the inhibit start: 0 is stored as 1. Both acknowledge
    // and reset clear it back to 0.
    a.noteHeld(0);
    EXPECT_EQ(a.lastHeldTick(), 1u);
    a.noteHeld(5000);
    a.acknowledge();
    EXPECT_EQ(a.lastHeldTick(), 0u);
    a.noteHeld(6000);
    a.reset();
    EXPECT_EQ(a.lastHeldTick(), 0u);
    EXPECT_EQ(a.menu(), gMenuServices.alarmMenu);
    EXPECT_EQ(std::wstring(gMenuServices.alarmMenu[0].label), L"SHOW");
}

TEST_F(AlarmManagerTest, EitherAndAcknowledgedWordsFollowBothAlarmsOfAChannel)
{
    // The shared flags are global, so they are cleared before and after the test. The either word
    // is set while the low or the high condition holds. It only clears once both have gone false.
    clearAlarmFlags();
    AlarmFlags& f = gAlarmFlags;
    writeConditionWords(f.rpmLow, true, f.rpmHigh, f.rpmAlarm);
    EXPECT_EQ(f.rpmAlarm.load(), 1u);
    writeConditionWords(f.rpmHigh, false, f.rpmLow, f.rpmAlarm);
    EXPECT_EQ(f.rpmAlarm.load(), 1u) << "the other condition still holds";
    writeConditionWords(f.rpmLow, false, f.rpmHigh, f.rpmAlarm);
    EXPECT_EQ(f.rpmAlarm.load(), 0u);

    // The acknowledged set works the same way over the low and high acknowledgements of EGT
    // channel 2. Here the channel word is passed as the set's first argument.
    writeAcknowledgedSet(f.egtLowAck[2], true, f.egtLowAck[2], f.egtHighAck[2], f.egtAck[2]);
    writeAcknowledgedSet(f.egtHighAck[2], true, f.egtLowAck[2], f.egtHighAck[2], f.egtAck[2]);
    writeAcknowledgedSet(f.egtLowAck[2], false, f.egtLowAck[2], f.egtHighAck[2], f.egtAck[2]);
    EXPECT_EQ(f.egtAck[2].load(), 1u) << "the high word is still set";
    writeAcknowledgedSet(f.egtHighAck[2], false, f.egtLowAck[2], f.egtHighAck[2], f.egtAck[2]);
    EXPECT_EQ(f.egtAck[2].load(), 0u);
    clearAlarmFlags();
}

// ---- creation table and order -----------------------------------------------------------------

TEST_F(AlarmManagerTest, CreationTableHasEveryIdOnceAndGroupsInOrder)
{
    // The table has 144 entries. Entries with id 0 are local alarms and may repeat; every other id
    // appears once. Groups never decrease. Ids 1, 114 and 128 are absent, and the TIT ids are
    // ordered 109, 111, 110 rather than numerically.
    const auto table = alarmCreationTable();
    ASSERT_EQ(table.size(), 144u);
    std::set<std::uint32_t> ids;
    int local = 0;
    std::int32_t lastGroup = 0;
    for (const AlarmTableEntry& e : table) {
        if (e.id == 0) {
            ++local;
        } else {
            EXPECT_TRUE(ids.insert(e.id).second) << e.id;
        }
        EXPECT_GE(e.group, lastGroup);
        lastGroup = e.group;
    }
    EXPECT_EQ(local, 13);
    for (std::uint32_t unused : {1u, 114u, 128u}) EXPECT_EQ(ids.count(unused), 0u);
    EXPECT_EQ(table[11].id, 10u);   // RPM high
    EXPECT_EQ(table[12].id, 11u);   // RPM low
    EXPECT_EQ(table[24].id, 13u);   // AUX 1 high, then AUX 1 low
    EXPECT_EQ(table[25].id, 19u);
    EXPECT_EQ(table[63].id, 109u);  // TIT 1 high, TIT 1 low, TIT 2 high, TIT 2 low
    EXPECT_EQ(table[64].id, 111u);
    EXPECT_EQ(table[65].id, 110u);
    EXPECT_EQ(table[143].group, 53);
}

TEST_F(AlarmManagerTest, AddKeepsGroupOrderAndIgnoresNull)
{
    // Alarms are ordered by group, and those sharing a group keep their insertion order. A and C
    // are both in group 5, so the order is D, B, A, C. A null pointer adds nothing.
    add(1, 5, L"A");
    add(2, 2, L"B");
    add(3, 5, L"C");
    add(4, 0, L"D");
    manager->add(nullptr);
    ASSERT_EQ(manager->count(), 4);
    const std::uint32_t order[] = {4, 2, 1, 3};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(manager->alarmAt(i)->id(), order[i]);
}

// ---- poll -----------------------------------------------------------------------------------

TEST_F(AlarmManagerTest, AQuietConditionHoldsTheAlarmFiveSecondsAndAnAcknowledgedOneResets)
{
    // An unacknowledged alarm sets the state to 2 and flags it as new. After its condition goes
    // quiet it stays present for 5000 ms from the last held tick. Holding again at 4999 + 10
    // restarts that hold.
    ScriptedTestAlarm& a = add(8, 1, L"OIL");
    a.holds = true;
    EXPECT_TRUE(manager->poll());
    EXPECT_EQ(gAlarmState.load(), 2);
    EXPECT_EQ(gNewAlarm.load(), 1);
    a.holds = false;
    clock.advance(4999);
    EXPECT_TRUE(manager->poll()) << "still present for 5000 ms";
    a.holds = true;
    clock.advance(10);
    EXPECT_TRUE(manager->poll());
    a.holds = false;
    clock.advance(5000);
    EXPECT_FALSE(manager->poll());
    EXPECT_EQ(gAlarmState.load(), 0);

    // An alarm that is only acknowledged makes poll return false with state 1. It does not get the
    // 5 s hold: the first quiet poll resets it, so the next hold is new again. Only the explicit
    // acknowledge reaches the link.
    a.holds = true;
    manager->poll();
    manager->acknowledgeCurrent();
    EXPECT_FALSE(manager->poll());
    EXPECT_EQ(gAlarmState.load(), 1) << "only acknowledged alarms";
    a.holds = false;
    manager->poll();
    EXPECT_FALSE(a.isAcknowledged()) << "reset in the first quiet frame";
    a.holds = true;
    EXPECT_TRUE(manager->poll()) << "new again";
    EXPECT_EQ(link.sent, (std::vector<std::string>{"ack 8"}));
}

TEST_F(AlarmManagerTest, AClockJustBeforeTheWrapHoldsNoNeverHeldAlarm)
{
    // This puts the clock at 0xFFFFFFFF - 1000. Eight polls 500 ms apart pass tick 0, and a
    // never-held alarm must not look recently held. Its stored held tick of 0 means none, not a
    // hold at tick 0.
    clock.advance(0xFFFFFFFFu - 100000 - 1000);  // 1000 ms before the wrap
    ScriptedTestAlarm& a = add(8, 1, L"OIL");
    for (int i = 0; i < 8; ++i) {
        EXPECT_FALSE(manager->poll()) << i;
        clock.advance(500);  // passes tick 0
    }
    a.holds = true;
    clock.advance(1);
    EXPECT_TRUE(manager->poll());
    a.holds = false;
    clock.advance(4999);
    EXPECT_TRUE(manager->poll()) << "the hold runs across the wrap";
    clock.advance(1);
    EXPECT_FALSE(manager->poll());
}

TEST_F(AlarmManagerTest, ATimedInhibitAnnouncesTheAlarmAgainWhenItEnds)
{
    ScriptedTestAlarm& a = add(8, 1, L"OIL");
    a.holds = true;
    manager->poll();
    // An inhibited alarm is skipped entirely, so state is 0. The poll at 60000 ms ends the inhibit
    // but still counts the alarm as acknowledged, giving state 1. Only the poll after that
    // announces it as new and makes it current.
    manager->inhibitCurrent(60000);
    EXPECT_FALSE(manager->poll());
    EXPECT_EQ(gAlarmState.load(), 0) << "an inhibited alarm is skipped";
    clock.advance(60000);
    EXPECT_FALSE(manager->poll()) << "the poll that ends the inhibit still saw it acknowledged";
    EXPECT_EQ(gAlarmState.load(), 1);
    EXPECT_TRUE(manager->poll());
    EXPECT_EQ(manager->current(), &a);
    EXPECT_EQ(link.sent, (std::vector<std::string>{"inhibit 8 60000"}));
}

TEST_F(AlarmManagerTest, PressureOnlyRunsOilPressureAndFuelPressureChannels)
{
    // With pressure-only set, ids 5 and 6 run for either severity. Ids 13, 24, 93 and 108 run only
    // as warnings, and 109 and 8 do not run. Row i lines up with alarmAt(i) because all ten share
    // group 1 and so keep insertion order.
    struct Row { std::uint32_t id; bool warning; bool runs; };
    const Row rows[] = {{5, false, true}, {6, false, true}, {13, true, true}, {24, true, true}, {13, false, false},
                        {93, true, true}, {108, true, true}, {108, false, false}, {109, true, false}, {8, true, false}};
    for (const Row& row : rows) add(row.id, 1, L"X", row.warning).holds = true;
    gPressureAlarmsOnly.store(1);
    manager->poll();
    for (int i = 0; i < manager->count(); ++i) {
        auto* a = static_cast<ScriptedTestAlarm*>(manager->alarmAt(i));
        EXPECT_EQ(a->conditionRuns.load() > 0, rows[i].runs) << rows[i].id << " " << rows[i].warning;
    }
    clearStatusMessages();
    addAlarmStatusMessages();
    EXPECT_EQ(statusMessages().size(), 10u) << "STATUS lists every alarm whose condition holds";
    clearStatusMessages();
}

TEST_F(AlarmManagerTest, ApproachSuppressesCautionsButListsUpToTenWarnings)
{
    // During a captured approach a holding caution still makes poll return true. It neither raises
    // the state nor flags a new alarm.
    ScriptedTestAlarm& caution = add(8, 1, L"OIL T");
    caution.holds = true;
    gApproachCaptured.store(1);
    EXPECT_TRUE(manager->poll());
    EXPECT_EQ(gNewAlarm.load(), 0);
    EXPECT_EQ(gAlarmState.load(), 0);
    gApproachCaptured.store(0);
    // Under SAP capture, eleven holding warnings are counted as new, but only ten are listed.
    gSapCaptured.store(1);
    for (int i = 0; i < 11; ++i) add(static_cast<std::uint32_t>(200 + i), 2, L"W", true).holds = true;
    EXPECT_TRUE(manager->poll());
    EXPECT_EQ(gNewAlarm.load(), 1);
    EXPECT_EQ(gAlarmState.load(), 2);
    EXPECT_EQ(manager->listedWarningCount(), 10);
}

TEST_F(AlarmManagerTest, AServoAlertRaisesTheStateWithoutAnyAlarm)
{
    EXPECT_FALSE(manager->poll());
    EXPECT_EQ(gAlarmState.load(), 0);
    // Any nonzero servo failure alert raises the state to 2 without a new alarm and without poll
    // returning true; 1234 is just a nonzero value.
    gServoFailureAlerts[2].store(1234);
    EXPECT_FALSE(manager->poll());
    EXPECT_EQ(gAlarmState.load(), 2);
    EXPECT_EQ(gNewAlarm.load(), 0);
}

// ---- by id ----------------------------------------------------------------------------------

TEST_F(AlarmManagerTest, RequestsByIdActOnTheFirstAlarmWithTheIdAndSendNothingBack)
{
    // Two alarms share id 92, and requests by id touch only the first one in manager order. The
    // id-0 alarm checks that id 0 is never looked up.
    ScriptedTestAlarm& first = add(92, 1, L"ALT");
    ScriptedTestAlarm& second = add(92, 2, L"ALT2");
    ScriptedTestAlarm& local = add(0, 3, L"DATA");
    // Duration bytes as the link receives them: 254 at once, 255 the flight, others seconds.
    struct Row { int durationByte; };
    for (Row row : {Row{254}, Row{255}, Row{60}}) {
        // Every round starts from a reset, uninhibited pair, so a previous round's inhibit cannot
        // satisfy the checks.
        first.reset(), first.inhibit(0), second.reset(), second.inhibit(0);
        first.atOnce = false;
        if (row.durationByte == 254) {
            // A refused at-once request leaves the alarm unacknowledged. An accepted one inhibits
            // for the flight and acknowledges it.
            EXPECT_FALSE(manager->inhibitAtOnceById(92)) << "refused unless the alarm allows it";
            EXPECT_FALSE(first.isAcknowledged());
            first.atOnce = true;
            EXPECT_TRUE(manager->inhibitAtOnceById(92));
            EXPECT_EQ(first.inhibitDuration(), kAlarmInhibitFlight);
        } else {
            const std::uint32_t ms = row.durationByte == 255 ? kAlarmInhibitFlight : 60000u;
            manager->inhibitById(92, ms);
            EXPECT_EQ(first.inhibitDuration(), ms);
        }
        EXPECT_TRUE(first.isAcknowledged());
        EXPECT_FALSE(second.isAcknowledged()) << "only the first with the id";
    }
    // By-id requests send nothing back, because they come from the link. Id 0 and an unknown id
    // change nothing.
    manager->acknowledgeById(0);
    manager->acknowledgeById(77);
    EXPECT_FALSE(local.isAcknowledged()) << "id 0 stays local";
    EXPECT_TRUE(link.sent.empty());

    // Acknowledging the local alarm as the current one works, but an id of 0 is never sent.
    local.holds = true;
    manager->poll();
    manager->acknowledgeCurrent();
    EXPECT_TRUE(local.isAcknowledged());
    EXPECT_TRUE(link.sent.empty()) << "id 0 never reaches the link";
}

// ---- display and keys -----------------------------------------------------------------------

int alarmTestNothing(int) { return 0; }
// This page menu has one button plus an empty terminating entry. It is given as the no-knob exit
// menu, so leaving the alarm keys returns to something other than alarmMenu.
MenuItem alarmTestPageMenu[] = {{kMenuButton, L"PAGE", &alarmTestNothing}, {}};

class AlarmDisplayTest : public AlarmManagerTest {
protected:
    std::unique_ptr<host::DrawContext> dc;
    std::shared_ptr<host::DrawRecorder> recorder = std::make_shared<host::DrawRecorder>();

    void SetUp() override
    {
        AlarmManagerTest::SetUp();
        dc = std::make_unique<host::DrawContext>(host::Picture::makeRgb32(400, 240));
        createGdiResources(*dc);
        dc->attachRecorder(recorder);
        // Blink phase on gives the caution box a yellow fill with black text. Phase off gives
        // yellow text and a yellow pen.
        gBlinkOn.store(1);
        setMenuNoKnobExit(alarmTestPageMenu, nullptr);
        setMenuMode(kMenuHidden);
    }
    void TearDown() override
    {
        deleteGdiResources();
        AlarmManagerTest::TearDown();
    }
    // The drawing calls of one frame (text measurements left out).
    std::vector<host::DrawCall> frame()
    {
        recorder->clear();
        updateAlarmDisplay(*dc);
        std::vector<host::DrawCall> drawn;
        for (const host::DrawCall& c : recorder->calls())
            if (!(c.name == "drawTextInRect" && !c.args.empty() && (c.args.back() & host::dt::kCalcRect) != 0))
                drawn.push_back(c);
        return drawn;
    }
    // Soft key slot n sends panel event 4 + 2n when pressed and 5 + 2n when released. Slot 3, the
    // MSG key, is event 10.
    static void press(int slot) { handlePanelEvent(4 + 2 * slot, 0); }
    static void release(int slot) { handlePanelEvent(5 + 2 * slot, 0); }
    static void tap(int slot) { press(slot), release(slot); }
};

TEST_F(AlarmDisplayTest, OneBoxAtFortyInTheSeverityColoursByBlinkPhase)
{
    add(8, 1, L"OIL T").holds = true;
    auto calls = frame();
    ASSERT_EQ(calls.size(), 2u);
    // The box is centred on x 300 with 2 px padding: left 298 - w/2, right 302 + w/2, top 40. Its
    // bottom is compared with itself because the height is not fixed here. The text starts at 300
    // - w/2 and y 42.
    const int w = dc->textExtent(L"OIL T").cx;
    EXPECT_EQ(calls[0].name, "rectangle");
    EXPECT_EQ(calls[0].args, (std::vector<long long>{298 - w / 2, 40, 302 + w / 2, 40 + calls[0].args[3] - 40}));
    EXPECT_EQ(calls[0].brush->colour(), host::rgb(255, 255, 0)) << "a caution: yellow fill";
    EXPECT_EQ(calls[1].text, L"OIL T");
    EXPECT_EQ(calls[1].args[0], 300 - w / 2);
    EXPECT_EQ(calls[1].args[1], 42);
    EXPECT_EQ(calls[1].textColour, host::rgb(0, 0, 0));
    gBlinkOn.store(0);
    calls = frame();
    EXPECT_EQ(calls[1].textColour, host::rgb(255, 255, 0));
    EXPECT_EQ(calls[0].pen->colour(), host::rgb(255, 255, 0));
    EXPECT_EQ(gAlarmDisplayActive.load(), 1);
}

TEST_F(AlarmDisplayTest, SeveralAlarmsShowMultipleAndApproachWarningsStack)
{
    // Two holding alarms share one box reading "Multiple\nAlarms" at y 38. It is red because one
    // of them is a warning.
    add(8, 1, L"OIL T").holds = true;
    add(5, 2, L"OIL P", true).holds = true;
    auto calls = frame();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].text, L"Multiple\nAlarms");
    EXPECT_EQ(calls[0].args[1], 38);
    EXPECT_EQ(calls[0].brush->colour(), host::rgb(255, 0, 0)) << "a warning among them: red";

    // Under approach capture the caution is dropped. Each warning gets its own box, and each box
    // starts at the previous box's bottom.
    add(6, 3, L"OIL LOW", true).holds = true;
    gApproachCaptured.store(1);
    calls = frame();
    ASSERT_EQ(calls.size(), 4u) << "two warning boxes, no caution";
    EXPECT_EQ(calls[1].text, L"OIL P");
    EXPECT_EQ(calls[3].text, L"OIL LOW");
    EXPECT_EQ(calls[2].args[1], calls[0].args[3]) << "the next box starts where the first ended";
}

TEST_F(AlarmDisplayTest, KeysThroughTheMenuEngine)
{
    ScriptedTestAlarm& oil = add(8, 1, L"OIL T");
    ScriptedTestAlarm& fuel = add(12, 2, L"FUEL");
    oil.holds = true;
    fuel.holds = true;
    frame();
    // The menu is hidden first, so slot 3 acts as MSG. That opens the title state, draws "TITLE"
    // at y 160 and puts alarmMenu on the soft keys.
    gMenuEngine.mode = kMenuHidden;
    press(3);  // the fourth key under "MSG"
    EXPECT_EQ(gAlarmPageState.load(), kAlarmTitle);
    auto calls = frame();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back().text, L"TITLE");
    EXPECT_EQ(calls.back().args[1], 160);
    EXPECT_EQ(gMenuEngine.softKeyMenu, gMenuServices.alarmMenu);

    // While SHOW is held, show() has run and a frame on the Engine page draws nothing. Releasing
    // the key returns to the PFD page and the title state.
    press(0);  // SHOW held
    EXPECT_EQ(gAlarmPageState.load(), kAlarmShow);
    EXPECT_EQ(oil.shows.load(), 1);
    setCurrentPage(PageId::Engine);
    EXPECT_TRUE(frame().empty());
    release(0);
    EXPECT_EQ(currentPage(), PageId::Pfd);
    EXPECT_EQ(gAlarmPageState.load(), kAlarmTitle);

    // HELP draws one box plus one text call for each line of the help text, split at the newline.
    press(1);  // HELP
    calls = frame();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[1].text, L"LINE ONE");
    EXPECT_EQ(calls[2].text, L"A LONGER LINE TWO");
    release(1);
    EXPECT_EQ(gAlarmPageState.load(), kAlarmTitle);

    // ACK acknowledges the current alarm, and the next frame's poll makes fuel current.
    tap(2);  // ACK: the next alarm becomes current
    EXPECT_TRUE(oil.isAcknowledged());
    frame();
    EXPECT_EQ(manager->current(), &fuel);

    // While the duration menu is open, frames do not poll, so the current alarm stays fixed. Slot
    // 4 in that menu is NO INHIBIT and restores alarmMenu.
    tap(4);  // INHIBIT: the duration menu
    EXPECT_EQ(gInhibitMenuOpen.load(), 1);
    EXPECT_EQ(gMenuEngine.softKeyMenu, gMenuServices.alarmInhibitMenu);
    frame();
    EXPECT_EQ(manager->current(), &fuel) << "no poll while the pilot picks a duration";
    tap(4);  // NO INHIBIT
    EXPECT_EQ(gInhibitMenuOpen.load(), 0);
    EXPECT_EQ(gMenuEngine.softKeyMenu, gMenuServices.alarmMenu);
    // Reopening the menu and choosing slot 1 inhibits for 15 minutes (900000 ms) and acknowledges
    // the alarm. Choosing a duration also closes the menu.
    tap(4);
    tap(1);  // 15 MIN
    EXPECT_EQ(fuel.inhibitDuration(), 900000u);
    EXPECT_TRUE(fuel.isAcknowledged());
    EXPECT_EQ(gInhibitMenuOpen.load(), 0);

    // With every holding alarm acknowledged or inhibited, the display ends and falls back to the
    // banner state. The link has seen exactly one acknowledge and one inhibit.
    frame();  // nothing new: the display ends
    EXPECT_EQ(gAlarmDisplayActive.load(), 0);
    EXPECT_EQ(gAlarmPageState.load(), kAlarmBanner);
    EXPECT_EQ(link.sent, (std::vector<std::string>{"ack 8", "inhibit 12 900000"}));
}

TEST_F(AlarmDisplayTest, InhibitKeysAndAtOnceAndExit)
{
    struct Row { int key; std::uint32_t duration; };
    // In the duration menu, slot 0 means the whole flight and slot 2 means 60000 ms. The alarm ids
    // 30 and 32 keep the two rounds apart. Each round ends with a quiet frame.
    for (Row row : {Row{0, kAlarmInhibitFlight}, Row{2, 60000u}}) {
        ScriptedTestAlarm& a = add(static_cast<std::uint32_t>(30 + row.key), 1, L"A");
        a.holds = true;
        frame();
        showAlarmTitle();
        frame();
        tap(4);
        tap(row.key);
        EXPECT_EQ(a.inhibitDuration(), row.duration);
        a.holds = false;
        frame();
    }
    ScriptedTestAlarm& atOnce = add(92, 1, L"ALT");
    atOnce.atOnce = true;
    atOnce.holds = true;
    frame();
    showAlarmTitle();
    frame();
    // For an alarm that allows it, INHIBIT inhibits for the flight at once and skips the duration
    // menu. The link gets the at-once request, not a timed one.
    tap(4);
    EXPECT_EQ(gInhibitMenuOpen.load(), 0) << "inhibited at once, no duration menu";
    EXPECT_EQ(atOnce.inhibitDuration(), kAlarmInhibitFlight);
    EXPECT_EQ(link.sent.back(), "at once 92");

    add(40, 1, L"B").holds = true;
    frame();
    showAlarmTitle();
    frame();
    // EXIT, on slot 3 of alarmMenu, returns to the banner state and hands the soft keys back to
    // the page menu.
    tap(3);  // EXIT
    EXPECT_EQ(gAlarmPageState.load(), kAlarmBanner);
    EXPECT_NE(gMenuEngine.softKeyMenu, gMenuServices.alarmMenu);
}

TEST_F(AlarmDisplayTest, PagesWithoutAlarmsPollNothing)
{
    ScriptedTestAlarm& a = add(8, 1, L"OIL T");
    a.holds = true;
    // On a page without alarms the display neither polls nor draws, so the condition never runs.
    setCurrentPage(PageId::SetupPage);
    EXPECT_TRUE(frame().empty());
    EXPECT_EQ(a.conditionRuns.load(), 0);
}

}  // namespace
