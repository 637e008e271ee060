// The flight, sensor and device alarms: the carbon-monoxide detector's codes and texts (local and
// relayed, across the tick's wrap), the altitude alarm's arming and inhibit, terrain and obstacle,
// silent serial ports and ARINC channels, and the WX-500 and weather receiver's quiet defaults.
#include "tests/engine/alarm_test_support.h"
#include "tests/support/counting_port.h"
#include "tests/support/wx500_frames.h"

#include "engine/alarm_manager.h"
#include "engine/device_alarms.h"

#include "app/menus/menu_tables.h"
#include "base/demo_mode.h"
#include "base/frame_flags.h"
#include "base/frame_flight_values.h"
#include "base/page_id.h"
#include "dulink/du_link.h"
#include "io/arinc.h"
#include "io/co_guardian_link.h"
#include "io/serial_ports.h"
#include "map/terrain_overlay.h"
#include "menus/menu_engine.h"
#include "menus/menu_services.h"
#include "menus/status_window.h"
#include "pfd/obstacle_layer.h"
#include "pfd/pfd_menu_actions.h"
#include "sensors/ahrs_units.h"
#include "sensors/air_data_values.h"
#include "sensors/course_deviation.h"
#include "sensors/gps_receivers.h"
#include "sensors/ubx_parser.h"
#include "settings/autopilot_function_settings.h"
#include "settings/autopilot_state.h"
#include "settings/general_setup_settings.h"
#include "settings/maintenance_settings.h"
#include "settings/map_settings.h"
#include "settings/pfd_settings.h"
#include "settings/pfd_state_values.h"
#include "settings/port_settings.h"
#include "traffic_wx/weather.h"
#include "traffic_wx/wx500.h"

#include "host/time.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace {

// A detector link whose reader the test binds.
class TestCoLink : public CoGuardianLink {
public:
    // Binding a port makes the link's local reports count: before any port is bound, a fresh local
    // unit failure still leaves the failure alarm quiet. TearDown stores nullptr so the link keeps
    // no pointer to the fixture's port after the test.
    void bindReader(SerialPort* port) { readerPort_.store(port); }
};

// A display link that relays a detector record and records the reset marks.
class RelayingLink : public DULink {
public:
    // Returns the test's record by value on every call, so a test can change a field between two
    // checks and the next evaluation sees the change.
    DULinkCoRecord relayedCoRecord() const override { return record; }
    // Keeps every flag passed in, in order; the RESET tests expect exactly one mark, of 1, after a
    // single show().
    void markCoGuardianDirty(int flag) override { marks.push_back(flag); }
    DULinkCoRecord record;
    std::vector<int> marks;
};

// std::wstring cannot be built from a null pointer, so a null text becomes "(null)" and EXPECT_EQ
// reports a readable mismatch.
std::wstring text(const wchar_t* t) { return t ? t : L"(null)"; }

// Every test moves time only through the manual clock, so each freshness limit can be checked at
// its last fresh and its first stale millisecond.
class DeviceAlarmsTest : public ::testing::Test {
protected:
    // Starts at 100000 ticks; the wrap test advances by 0u - 100000u - 1000u, which in unsigned
    // arithmetic lands the clock 1000 ticks before it wraps to zero.
    host::ManualClock clock{100000};
    // Globals changed through guard.keep or guard.set are left to the guard; gDULink, the reader
    // binding and some device pointers are instead put back by hand.
    RestoreGuard guard;
    TestCoLink co;
    CountingPort coPort;
    RelayingLink link;

    // The baseline every test starts from: the fixture's links installed as the global ones, Life
    // Guardian sensor 2 off, demo mode off and serial alarms on.
    void SetUp() override
    {
        guard.keep(gCoGuardianLink);
        gCoGuardianLink = &co;
        // Stored directly, not through the guard, so TearDown must clear it.
        gDULink.store(&link);
        guard.set(gLifeGuardianSensor2, 0);
        guard.set(gDemoMode, 0);
        guard.set(gSerialAlarms, 1);
    }
    void TearDown() override
    {
        // Runs before the members are destroyed, so the link never points at the destroyed coPort.
        co.bindReader(nullptr);
        gDULink.store(nullptr);
    }
    // A local sentence: its values, then its tick.
    void localUnit(int unit, bool system, bool sensor, bool reminder)
    {
        // Unit 0 is Life Guardian 1 and unit 1 is Life Guardian 2. The tick is the clock's current
        // value, so the report ages as the test advances the clock.
        co.lgSystemFailed[unit].store(system), co.lgSensorFailed[unit].store(sensor);
        co.lgReminder[unit].store(reminder), co.lgTick[unit].store(clock.now());
    }
};

// Local detector reports: the CO unit failure is code 1 and a warning, and the Life Guardian codes
// are cautions whose texts name the unit.
TEST_F(DeviceAlarmsTest, DetectorFailureCodesAndTheirTexts)
{
    CoGuardianFailureAlarm alarm(121, 0);
    // A fresh unit failure, yet with no reader bound and the record still empty the alarm stays
    // quiet.
    co.coUnitFailed.store(1), co.coTick.store(clock.now());
    EXPECT_FALSE(alarm.condition()) << "no reader bound and no relayed record";
    co.bindReader(&coPort);
    EXPECT_EQ(coGuardianFailureCode(clock.now()), 1);
    EXPECT_TRUE(alarm.condition());
    EXPECT_TRUE(alarm.isWarning());
    EXPECT_EQ(text(alarm.shortName()), L"COG Fail");
    EXPECT_EQ(text(alarm.title()), L"CO GUARDIAN UNIT FAILURE");
    EXPECT_EQ(text(alarm.helpText()), L"The CO Guardian self-test failed.");
    // The unit failure was stamped at the clock's start, so it is now exactly 5000 ms old and no
    // longer counts.
    clock.advance(5000);
    EXPECT_FALSE(alarm.condition()) << "the report is 5000 ms old";
    // A sensor failure of Life Guardian 1: a caution.
    localUnit(0, false, true, false);
    EXPECT_EQ(coGuardianFailureCode(clock.now()), 4);
    EXPECT_FALSE(alarm.isWarning());
    EXPECT_EQ(text(alarm.shortName()), L"LG-1 Fail");
    EXPECT_EQ(text(alarm.title()), L"LIFE GUARDIAN SENSOR-1 FAILURE");
    // A system failure together with a sensor failure on the same unit gives code 3, not 4: the
    // system failure comes first.
    localUnit(0, true, true, false);
    EXPECT_EQ(coGuardianFailureCode(clock.now()), 3);
    EXPECT_EQ(text(alarm.helpText()), L"The Life Guardian system #1 failed a self-test.");
    // The Life Guardian 1 report is now 8000 ms old, the age at which it lapses.
    clock.advance(8000);
    EXPECT_EQ(coGuardianFailureCode(clock.now()), 0);
    // The second sensor counts locally only with "Life Guardian Sensor #2" on.
    localUnit(1, true, false, false);
    EXPECT_EQ(coGuardianFailureCode(clock.now()), 0);
    gLifeGuardianSensor2.store(1);
    EXPECT_EQ(coGuardianFailureCode(clock.now()), 5);
    EXPECT_EQ(text(alarm.shortName()), L"LG-2 Fail");
    EXPECT_EQ(text(alarm.title()), L"LIFE GUARDIAN SYSTEM-2 FAILURE");
}

// Relayed records: each Life Guardian status counts only with its presence bit in flags, never
// through the local sensor 2 setting.
TEST_F(DeviceAlarmsTest, RelayedRecordsAreJudgedByTheirOwnPresenceBits)
{
    CoGuardianFailureAlarm alarm(121, 0);
    // No reader is bound in this test, so only the relayed record can produce a code.
    link.record.arrivalTick = clock.now();
    link.record.flags = 0x02;
    EXPECT_EQ(coGuardianFailureCode(clock.now()), 2);
    EXPECT_TRUE(alarm.isWarning());
    link.record.flags = 0x80;  // Life Guardian 2 present, whatever the local setting
    // Status 0x02 on unit 2 gives code 10, the sensor-2 failure; the codes table shows status 0x03
    // gives 9, the system failure, which outranks it.
    link.record.lifeGuardianStatus[1] = 0x02;
    EXPECT_EQ(coGuardianFailureCode(clock.now()), 10);
    EXPECT_EQ(text(alarm.title()), L"LIFE GUARDIAN SENSOR-2 FAILURE");
    link.record.flags = 0x00;
    EXPECT_EQ(coGuardianFailureCode(clock.now()), 0) << "without its presence bit";
    // 0x40 is the Life Guardian 1 presence bit; status 0x01 there gives code 7.
    link.record.flags = 0x40;
    link.record.lifeGuardianStatus[0] = 0x01;
    EXPECT_EQ(coGuardianFailureCode(clock.now()), 7);
    // The arrival tick was set when the test began and the clock has not moved since, so the
    // relayed report reaches 7999 ms here and lapses at exactly 8000 ms.
    clock.advance(7999);
    EXPECT_EQ(coGuardianFailureCode(clock.now()), 7);
    clock.advance(1);
    EXPECT_EQ(coGuardianFailureCode(clock.now()), 0);
    // The bio-data reminder, relayed and local.
    BioDataAlarm bio(124, 46);
    // Restamped because the record lapsed above; flags still hold 0x40 from earlier, so unit 1's
    // 0x08 status counts as present and gives bio-data code 1.
    link.record.arrivalTick = clock.now();
    link.record.lifeGuardianStatus[0] = 0x08;
    EXPECT_EQ(bioDataCode(clock.now()), 1);
    EXPECT_TRUE(bio.condition());
    // A default record has no flags and no arrival tick, so nothing relayed remains.
    link.record = DULinkCoRecord{};
    EXPECT_FALSE(bio.condition());
    co.bindReader(&coPort);
    // A local reminder on unit 2 gives code 2 only once gLifeGuardianSensor2 is 1.
    localUnit(1, false, false, true);
    EXPECT_EQ(bioDataCode(clock.now()), 0) << "sensor 2 off";
    gLifeGuardianSensor2.store(1);
    EXPECT_EQ(bioDataCode(clock.now()), 2);
    EXPECT_EQ(text(bio.title()), L"TIME TO CHECK BIO DATA");
}

// Freshness is an unsigned difference of ticks, so it survives the tick counter wrapping to zero.
TEST_F(DeviceAlarmsTest, FreshnessHoldsAcrossTheTickWrap)
{
    // A report 1 s before the wrap is fresh 3 s after it, and not 4 s after it.
    clock.advance(0u - 100000u - 1000u);
    co.bindReader(&coPort);
    co.coUnitFailed.store(1), co.coTick.store(clock.now());
    // Now 3999 after the wrap; the unsigned age of the stamp taken 1000 before it is 4999, still
    // fresh, and the next millisecond makes it 5000, stale.
    clock.advance(1000 + 3999);
    EXPECT_EQ(coGuardianFailureCode(clock.now()), 1);
    clock.advance(1);
    EXPECT_EQ(coGuardianFailureCode(clock.now()), 0);
    // A report stamped ahead of now counts as fresh.
    co.coTick.store(clock.now() + 2000);
    EXPECT_EQ(coGuardianFailureCode(clock.now()), 1);
    // The CO alarm across the wrap.
    CarbonMonoxideAlarm alarm(122, 1);
    co.coUnitFailed.store(0);
    // Stamped 10 ms before a now that lies past the wrap, so the age is 10 and the CO alarm holds.
    co.coAlarm.store(1), co.coPpm.store(70), co.coTick.store(clock.now() - 10);
    EXPECT_TRUE(alarm.condition());
}

// The CO and cabin alarms put the reported level into their titles, whether it came from a local
// or a relayed report.
TEST_F(DeviceAlarmsTest, CarbonMonoxideAndCabinPressureHoldTheirLevels)
{
    CarbonMonoxideAlarm co70(122, 1);
    CabinPressureAlarm cabin(123, 2);
    co.bindReader(&coPort);
    // A local CO alarm at 70 ppm; the title carries the number the report gives.
    co.coAlarm.store(1), co.coPpm.store(70), co.coTick.store(clock.now());
    EXPECT_TRUE(co70.condition());
    EXPECT_EQ(text(co70.title()), L"CARBON MONOXIDE (CO) LEVEL UNSAFE (70 PPM)");
    EXPECT_EQ(text(co70.shortName()), L"Cab CO");
    EXPECT_TRUE(co70.isWarning());
    // The local CO report holds through 4999 ms and lapses at 5000 ms.
    clock.advance(4999);
    EXPECT_TRUE(co70.condition());
    clock.advance(1);
    EXPECT_FALSE(co70.condition()) << "5000 ms after the last report";
    co.coAlarm.store(0);
    // With the local alarm cleared, the relayed 0x04 flag at 120 ppm raises the alarm, and the
    // title now shows 120.
    link.record.flags = 0x04, link.record.coPpm = 120, link.record.arrivalTick = clock.now();
    EXPECT_TRUE(co70.condition());
    EXPECT_EQ(text(co70.title()), L"CARBON MONOXIDE (CO) LEVEL UNSAFE (120 PPM)");
    // Cabin pressure: bits 3 and 4 both.
    link.record.flags = 0x08, link.record.cabinAltitudeFt = 12500;
    EXPECT_FALSE(cabin.condition());
    link.record.flags = 0x18;
    EXPECT_TRUE(cabin.condition());
    EXPECT_EQ(text(cabin.title()), L"CABIN PRESSURE UNSAFE (12500 FT)");
    // A fresh local cabin report takes the title's altitude over the relayed one, and a negative
    // altitude prints with its sign.
    co.cabinPressureAlarm.store(1), co.cabinAltitudeFt.store(-300), co.cabinPressureTick.store(clock.now());
    EXPECT_TRUE(cabin.condition());
    EXPECT_EQ(text(cabin.title()), L"CABIN PRESSURE UNSAFE (-300 FT)");
}

// RESET on a detector alarm requests the detector's reset and marks the display link, while SHOW
// on the obstacle alarm switches pages.
TEST_F(DeviceAlarmsTest, ResetMarksTheLinkAndKeepsThePage)
{
    // The menu tables must be registered and a known page set first, so that the page after show()
    // can be compared.
    resetMenuEngine();
    registerMenuTables();
    setCurrentPage(PageId::Engine);
    CarbonMonoxideAlarm alarm(122, 1);
    MenuItem* menu = alarm.menu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu[0].kind, static_cast<std::uint32_t>(kMenuMomentary));
    EXPECT_EQ(text(menu[0].label), L"RESET");
    // Sets the link's reset event and marks the display link once, with 1, leaving the Engine page
    // in place.
    alarm.show();
    EXPECT_TRUE(co.resetEvent.isSet()) << "the reset request";
    ASSERT_EQ(link.marks.size(), 1u);
    EXPECT_EQ(link.marks[0], 1);
    EXPECT_EQ(currentPage(), PageId::Engine);
    BioDataAlarm bio(124, 46);
    // The bio-data reminder offers no RESET; its first item is blank.
    EXPECT_EQ(bio.menu()[0].kind, static_cast<std::uint32_t>(kMenuBlank));
    ObstacleAlarm obstacle(91, 42);
    EXPECT_EQ(text(obstacle.menu()[0].label), L"SHOW");
    // SHOW on the obstacle alarm opens the flight display.
    obstacle.show();
    EXPECT_EQ(currentPage(), PageId::Pfd);
    // Leaves the menu engine and the page as the other tests expect to find them.
    resetMenuEngine();
    setCurrentPage(PageId::Boot);
}

// Terrain needs the map's terrain on and at least 60000 ms of flight; the obstacle alarm ignores
// the flight start but needs current AHRS data.
TEST_F(DeviceAlarmsTest, TerrainQuietInTheFirstMinuteAndWithTheMapsTerrainOff)
{
    TerrainAlarm terrain(113, 43);
    ObstacleAlarm obstacle(91, 42);
    // Each precondition is switched on through the guard so that each check below changes just one
    // of them.
    guard.set(gTerrainEnabled, 1), guard.set(gTerrainAlarm, 1), guard.set(gObstacleAlarm, 1);
    guard.set(gPositionValid, 1), guard.set(gAhrsCurrent, 1);
    guard.set(gTerrainThreat, 1), guard.set(gObstacleThreat, 1);
    guard.set(gFlightStartTick, clock.now());
    // 59999 ms after the flight start terrain stays quiet; at 60000 ms it alarms, as a caution.
    clock.advance(59999);
    EXPECT_FALSE(terrain.condition());
    clock.advance(1);
    EXPECT_TRUE(terrain.condition());
    EXPECT_FALSE(terrain.isWarning());
    gTerrainEnabled.store(0);
    EXPECT_FALSE(terrain.condition());
    gTerrainEnabled.store(1);
    // A start tick of 0 reads as not in flight, so terrain goes quiet.
    gFlightStartTick.store(0);
    EXPECT_FALSE(terrain.condition()) << "not in flight";
    // Still true with the start tick at 0, and a warning rather than a caution like terrain.
    EXPECT_TRUE(obstacle.condition());
    EXPECT_TRUE(obstacle.isWarning());
    gAhrsCurrent.store(0);
    EXPECT_FALSE(obstacle.condition());
}

// One AltitudeAlarm, with its arming and inhibit state, is carried across each test's sequence of
// altitudes on a baseline of alerting on, a 200 ft band, current AHRS data, both autopilot
// functions on and no approach or missed approach.
class AltitudeAlarmTest : public DeviceAlarmsTest {
protected:
    void SetUp() override
    {
        DeviceAlarmsTest::SetUp();
        guard.set(gAltitudeAlerting, 1), guard.set(gMaxAltitudeDeviation, 200), guard.set(gAhrsCurrent, 1);
        guard.set(gBaroEditActive, false), guard.set(gMissedApproachState, 0);
        guard.set(gLateralAutopilotFunctions, 1), guard.set(gVerticalAutopilotFunctions, 1);
        guard.set(gApproachCaptured, 0), guard.set(gSapCaptured, 0);
        guard.set(gTargetAltitude, 0), guard.set(gBaroAltitude, 0);
    }
    // The ALT knob's confirmation stores the selected altitude as the target.
    void confirm(int feet) { gTargetAltitude.store(feet); }
    // Each call both sets the altitude and evaluates the alarm, and evaluation updates the arming,
    // so the order of calls is the flight path being tested.
    bool at(int feet)
    {
        gBaroAltitude.store(feet);
        return alarm.condition();
    }
    AltitudeAlarm alarm{92, 45};
};

TEST_F(AltitudeAlarmTest, ArmsNearTheTargetAndFiresWhenLeavingIt)
{
    gBaroAltitude.store(3000);
    confirm(5500);
    // Climbing from 3000 toward 5500: 5299 is 201 ft short, outside the band, so the alarm is not
    // armed.
    EXPECT_FALSE(at(3000));
    EXPECT_FALSE(at(5299)) << "climbing: not armed";
    EXPECT_FALSE(alarm.armed());
    // 5300 is exactly 200 ft below the target, inside the band, so it arms without alarming.
    EXPECT_FALSE(at(5300));
    EXPECT_TRUE(alarm.armed()) << "within 200 ft";
    // 5700 is 200 ft above, still inside the band; 5299 is 201 ft below, so the armed alarm fires.
    EXPECT_FALSE(at(5700));
    EXPECT_TRUE(at(5299));
    EXPECT_EQ(text(alarm.title()), L"CHECK ALTITUDE");
    // INHIBIT silences it at once, until another altitude is confirmed.
    EXPECT_TRUE(alarm.inhibitsAtOnce());
    EXPECT_FALSE(alarm.isInhibited());
    // An inhibit of 0 changes nothing; kAlarmInhibitFlight inhibits it, while the condition itself
    // stays true at 5000 ft.
    alarm.inhibit(0);
    EXPECT_FALSE(alarm.isInhibited()) << "0 does nothing";
    alarm.inhibit(kAlarmInhibitFlight);
    EXPECT_TRUE(alarm.isInhibited());
    EXPECT_TRUE(at(5000));
    EXPECT_TRUE(alarm.isInhibited());
    // A new target disarms the alarm and ends the inhibit: 5000 is 1500 ft from 6500, outside the
    // band.
    confirm(6500);
    EXPECT_FALSE(at(5000)) << "disarmed by the new altitude";
    EXPECT_FALSE(alarm.isInhibited()) << "another altitude ends the inhibit";
    // 6299 is 201 ft below 6500, so not armed; 6300 arms it without alarming; 6800 is 300 ft
    // above, so it fires.
    EXPECT_FALSE(at(6299));
    EXPECT_TRUE(at(6300) == false && alarm.armed());
    EXPECT_TRUE(at(6800));
    // Adjusting the altimeter setting suppresses the alarm while it lasts.
    gBaroEditActive.store(true);
    EXPECT_FALSE(at(6800)) << "while the altimeter setting is adjusted";
    gBaroEditActive.store(false);
    // With alerting off the alarm stays quiet at the same 300 ft deviation.
    gAltitudeAlerting.store(0);
    EXPECT_FALSE(at(6800));
}

// A captured approach suppresses the alarm only with both autopilot functions on, and a missed
// approach disarms it.
TEST_F(AltitudeAlarmTest, ApproachesAndMissedApproaches)
{
    // Starting at the target arms the alarm at once.
    confirm(3000);
    EXPECT_FALSE(at(3000));
    gApproachCaptured.store(1);
    EXPECT_FALSE(at(2500)) << "both autopilot functions on: quiet during an approach";
    gLateralAutopilotFunctions.store(0);
    EXPECT_TRUE(at(2500)) << "with one off the approach does not suppress it";
    gApproachCaptured.store(0);
    // The missed approach disarms it, so the 500 ft deviation does not alarm and armed() is false.
    gMissedApproachState.store(1);
    EXPECT_FALSE(at(2500)) << "a missed approach disarms it";
    EXPECT_FALSE(alarm.armed());
    EXPECT_FALSE(at(3000)) << "re-armed within the band, then disarmed again by the missed approach";
    gMissedApproachState.store(0);
    gLateralAutopilotFunctions.store(1);
    // With the missed approach cleared, 3100 (100 ft off) re-arms it and 2700 (300 ft off) fires.
    EXPECT_FALSE(at(3100));
    EXPECT_TRUE(at(2700));
    gMissedApproachState.store(1);
    EXPECT_FALSE(at(2700));
}

// The data-loss alarm watches one port slot: it fires once the port's time-out has passed without
// data, unless demo mode is on, serial alarms are off, the time-out is 0 or the input code is not
// watched.
TEST_F(DeviceAlarmsTest, DataLossNeedsAWatchedCodeATimeOutAndNoDemo)
{
    CountingPort port;
    guard.set(gEffectivePortConfig.input[4], 2);  // the engine monitor on "Serial Port 3"
    guard.set(gPortNumbers[4], 3);
    // The slot's real port is saved and put back by hand at the end, since it does not go through
    // the guard.
    SerialPort* savedPort = gSerialPorts[4].load();
    gSerialPorts[4].store(&port);
    // The third argument 4 is the slot whose port, input code and port number the test sets.
    DataLossAlarm alarm(0, 48, 4);
    port.dataTimeoutMs.store(5000);
    port.lastDataTick.store(clock.now());
    // With a 5000 ms time-out, 4999 ms without data is quiet and 5000 ms alarms; the texts take
    // the number 3 from gPortNumbers, not from the slot index.
    clock.advance(4999);
    EXPECT_FALSE(alarm.condition());
    clock.advance(1);
    EXPECT_TRUE(alarm.condition());
    EXPECT_EQ(text(alarm.shortName()), L"Serial 3 In");
    EXPECT_EQ(text(alarm.title()), L"NO OKU DATA FROM SERIAL 3");
    EXPECT_EQ(text(alarm.helpText()), L"No acceptable data has arrived from Serial Input 3\nin the last 5 seconds.");
    gDemoMode.store(1);
    EXPECT_FALSE(alarm.condition()) << "demo mode";
    gDemoMode.store(0);
    gSerialAlarms.store(0);
    EXPECT_FALSE(alarm.condition());
    gSerialAlarms.store(1);
    port.dataTimeoutMs.store(0);
    EXPECT_FALSE(alarm.condition()) << "time-out 0: not watched";
    port.dataTimeoutMs.store(5000);
    port.lastDataTick.store(clock.now() + 100);
    EXPECT_FALSE(alarm.condition()) << "a tick ahead of now";
    // Data now 6000 ms old, so the condition holds; the texts follow the slot's current input code
    // at each call: 8 gives the analog inputs, 20 the ARINC module.
    port.lastDataTick.store(clock.now() - 6000);
    gEffectivePortConfig.input[4].store(8);
    EXPECT_EQ(text(alarm.shortName()), L"Analog In");
    EXPECT_EQ(text(alarm.title()), L"NO DATA FROM ANALOG INPUTS");
    EXPECT_EQ(text(alarm.helpText()), L"No acceptable data has arrived from the analog inputs\nin the last 5 seconds.");
    gEffectivePortConfig.input[4].store(20);
    EXPECT_EQ(text(alarm.title()), L"NO DATA FROM ARINC MODULE");
    // Code 9 is not watched, so even stale data leaves the alarm quiet, and its device name is
    // "(undefined)".
    gEffectivePortConfig.input[4].store(9);
    EXPECT_FALSE(alarm.condition()) << "a code the alarms do not watch";
    EXPECT_EQ(text(dataLossDeviceName(9)), L"(undefined)");
    EXPECT_EQ(text(dataLossDeviceName(36)), L"Traffic");
    gSerialPorts[4].store(savedPort);
}

TEST_F(DeviceAlarmsTest, DevicesWithoutDriversStayQuiet)
{
    // Channel index 1 is shown as "ARINC 2" in every text. With no module connected in this test,
    // it stays quiet.
    ArincChannelAlarm arinc(0, 47, 1);
    EXPECT_FALSE(arinc.condition()) << "no module";
    EXPECT_EQ(text(arinc.shortName()), L"ARINC 2");
    EXPECT_EQ(text(arinc.title()), L"NO DATA FROM ARINC CHANNEL 2");
    EXPECT_EQ(text(arinc.helpText()), L"No data has arrived on ARINC channel 2 in the last 5 seconds.");
    // None of these alarms has its device set up in this test, and each stays quiet.
    WeatherReceiverAlarm weather(0, 49);
    Wx500ResetAlarm reset(125, 51);
    Wx500FaultAlarm fault(126, 52);
    Wx500HeadingAlarm heading(127, 53);
    GpsConfigAlarm gps(0, 50, 0);
    EXPECT_FALSE(weather.condition());
    EXPECT_FALSE(reset.condition());
    EXPECT_FALSE(fault.condition());
    EXPECT_FALSE(heading.condition());
    EXPECT_FALSE(gps.condition());
    EXPECT_EQ(text(fault.title()), L"WX-500 STORMSCOPE RECOVERABLE FAULT");
    EXPECT_EQ(text(heading.title()), L"WX500 HEADING INVALID");
}

// An AHRS packet from the wire layout: 7F FF, type, data, NOT(sum of type and data).
std::vector<std::uint8_t> ahrsPacket(std::uint8_t type, std::vector<std::uint8_t> data)
{
    std::vector<std::uint8_t> p{0x7F, 0xFF, type};
    unsigned sum = type;
    for (std::uint8_t b : data) p.push_back(b), sum += b;
    p.push_back(static_cast<std::uint8_t>(0xFF - (sum & 0xFF)));
    return p;
}

// The AHRS heading alarm for each unit needs that unit current and its attitude valid, and fires
// while bit 0 of the heading status is clear.
TEST_F(DeviceAlarmsTest, AhrsHeadingAlarmWatchesEachUnitsHeadingReference)
{
    // The test's two units replace the global ones, and the guard puts the originals back; both
    // units start as not current.
    guard.keep(gAhrsUnits[0]);
    guard.keep(gAhrsUnits[1]);
    guard.set(gAhrs1Current, 0);
    guard.set(gAhrs2Current, 0);
    AhrsUnit unit1(0), unit2(1);
    gAhrsUnits[0] = &unit1;
    gAhrsUnits[1] = &unit2;
    // An attitude packet, then a status packet with the heading status (the status packet also
    // ends the attitude packet, which may carry an extension until the next sync).
    auto report = [](AhrsUnit& unit, bool valid, std::uint8_t headingStatus) {
        std::vector<std::uint8_t> d(19, 0);
        d[0] = valid ? 0x00 : 0x40;  // bit 6: attitude not valid
        d[7] = 0x13, d[8] = 0x88;    // altitude word 5000 (0 ft)
        d[17] = 0x03, d[18] = 0xE8;  // 1.000 g
        const auto attitude = ahrsPacket(254, d);
        unit.processReceived(attitude.data(), attitude.size());
        const std::vector<std::uint8_t> s{59, 0x04, 0xB0, 0x01, 0xF4, 0x01, 0x4A, 0, 0, 0, 150, 0, 70, 0, 0, headingStatus, 0};
        const auto status = ahrsPacket(253, s);
        unit.processReceived(status.data(), status.size());
    };
    // The third argument picks the unit, 0 for AHRS-1 and 1 for AHRS-2.
    AhrsHeadingAlarm first(0, 45, 0), second(0, 46, 1);
    EXPECT_EQ(text(first.shortName()), L"AHRS-1");
    EXPECT_EQ(text(first.title()), L"AHRS-1 MAGNETIC HEADING LOST");
    EXPECT_EQ(text(second.shortName()), L"AHRS-2");
    EXPECT_EQ(text(second.title()), L"AHRS-2 MAGNETIC HEADING LOST");
    EXPECT_EQ(text(first.helpText()), L"The AHRS is not receiving a magnetic heading reference from\nthe magnetometer.  "
                                      L"Ground track will be displayed if available.");

    // Unit 1 current, attitude valid, heading reference lost: only AHRS-1 alarms.
    report(unit1, true, 0x00);
    report(unit2, true, 0x00);
    ASSERT_TRUE(unit1.snapshot().attitudeValid);
    EXPECT_FALSE(first.condition()) << "the unit's data is not current";
    gAhrs1Current.store(1);
    EXPECT_TRUE(first.condition());
    EXPECT_FALSE(second.condition()) << "AHRS-2 is not current";
    // Bit 0 of the heading status: the reference is received. Other bits do not count.
    report(unit1, true, 0x01);
    EXPECT_FALSE(first.condition());
    report(unit1, true, 0x02);
    EXPECT_TRUE(first.condition());
    // An attitude that is not valid: no heading alarm.
    report(unit1, false, 0x00);
    ASSERT_FALSE(unit1.snapshot().attitudeValid);
    EXPECT_FALSE(first.condition());
    // AHRS-2 on its own words.
    gAhrs2Current.store(1);
    EXPECT_TRUE(second.condition());
    report(unit2, true, 0x01);
    EXPECT_FALSE(second.condition());

    // SHOW opens the flight display.
    setCurrentPage(PageId::MapCircle);
    first.show();
    EXPECT_EQ(currentPage(), PageId::Pfd);
}

// The GPS configuration alarm needs an attached reader; it fires while positions keep arriving
// without a velocity in the last 10000 ms.
TEST_F(DeviceAlarmsTest, GpsConfigAlarmWantsVelocitiesWithThePositions)
{
    // The receiver lives in slot 1, the slot the alarm's third argument names; the guard restores
    // the original pointer.
    guard.keep(gGpsReceivers[1]);
    GpsReceiver receiver(1);
    gGpsReceivers[1] = &receiver;
    GpsConfigAlarm alarm(0, 50, 1);
    EXPECT_EQ(text(alarm.shortName()), L"GPS Cfg");
    EXPECT_EQ(text(alarm.title()), L"GPS CONFIGURATION FAILED");
    EXPECT_EQ(text(alarm.helpText()), L"GPS module is not responding to commands or\nserial output is not configured.");
    // Zero-filled payloads; what the alarm checks here is when each kind of record arrived.
    const std::vector<std::uint8_t> posllh(28, 0), velned(36, 0);
    auto position = [&] { receiver.onNavPosLlh(UbxRecord(posllh.data(), posllh.size())); };
    auto velocity = [&] { receiver.onNavVelNed(UbxRecord(velned.data(), velned.size())); };

    // Without a read port nothing alarms, positions or not.
    position();
    EXPECT_FALSE(alarm.condition());
    // A silent port that waits on the wall clock: the reader thread must not wait on the test's
    // manual clock, which only the test moves.
    struct QuietPort : CountingPort {
        // Reports success with no bytes, so the reader sees a silent port rather than an error.
        bool read(std::uint8_t*, std::uint32_t, std::uint32_t& count) override
        {
            count = 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return true;
        }
    } port;
    ASSERT_TRUE(receiver.attachReader(&port));

    // Positions without any velocity: the alarm as soon as a position arrives.
    EXPECT_TRUE(alarm.condition());
    // Velocities with the positions: quiet.
    velocity();
    EXPECT_FALSE(alarm.condition());
    // Velocities stop: the last one 10000 ms old alarms, 9999 ms does not.
    clock.advance(9999);
    position();
    EXPECT_FALSE(alarm.condition());
    clock.advance(1);
    EXPECT_TRUE(alarm.condition());
    // Positions stop too: 10000 ms after the last one the alarm ends.
    clock.advance(9998);
    EXPECT_TRUE(alarm.condition());
    clock.advance(1);
    EXPECT_FALSE(alarm.condition());
    // SHOW does nothing.
    setCurrentPage(PageId::MapCircle);
    alarm.show();
    EXPECT_EQ(currentPage(), PageId::MapCircle);
    // Detached while the port is still alive; port, declared after the receiver, is destroyed
    // first when the test ends.
    receiver.detachReader();
}

// A channel alarms only after at least 10 good words and then 5000 ms with no new word, with a
// module connected and demo mode off.
TEST_F(DeviceAlarmsTest, ArincChannelNeedsTenWordsAndFiveSilentSeconds)
{
    ARINC arinc;
    ARINC* saved = gArinc.load();
    // The test's module replaces the global one, which is put back by hand at the end.
    gArinc.store(&arinc);
    // A non-zero module port means a module is connected; 0 disconnects it below.
    guard.set(gArincModulePort, 2);
    ArincChannelAlarm alarm(0, 47, 1);
    // A word message of receiver 2 carrying the module's parity-error flag: counted, not decoded.
    const std::uint8_t word[5] = {0x60 | 0x01, 0x00, 0x00, 0x01, 0x00};
    auto feedWords = [&](int n) {
        for (int i = 0; i < n; ++i) arinc.receiveLinkBytes(word, 5);
    };
    // Nine words, then 60000 ms of silence, still no alarm: the channel never reached 10 words.
    feedWords(9);
    ASSERT_EQ(arinc.goodWordCount(1), 9u);
    clock.advance(60000);
    EXPECT_FALSE(alarm.condition()) << "never 10 words";
    // The tenth word arrives now; the 5000 ms silence is counted from it: 4999 is quiet, 5000
    // alarms.
    feedWords(1);
    clock.advance(4999);
    EXPECT_FALSE(alarm.condition());
    clock.advance(1);
    EXPECT_TRUE(alarm.condition());
    gDemoMode.store(1);
    EXPECT_FALSE(alarm.condition());
    gDemoMode.store(0);
    gArincModulePort.store(0);
    EXPECT_FALSE(alarm.condition()) << "no module connected";
    gArinc.store(saved);
}

// The WX-500 alarms read the detector state its messages leave.
TEST_F(DeviceAlarmsTest, Wx500Reports)
{
    BoundWx500 wx;
    guard.keep(gWX500);
    gWX500 = &wx;
    Wx500ResetAlarm reset(125, 51);
    Wx500FaultAlarm fault(126, 52);
    Wx500HeadingAlarm heading(127, 53);
    // Four heading requests in a row are not enough; the fifth one raises the reset alarm.
    for (int i = 0; i < 4; ++i) feedWx500(wx, "%R\r");
    EXPECT_FALSE(reset.condition());
    feedWx500(wx, "%R\r");
    EXPECT_TRUE(reset.condition()) << "five heading requests in a row";
    EXPECT_FALSE(fault.condition());
    feedWx500(wx, "%IFA@@\r");
    EXPECT_FALSE(reset.condition()) << "an I group ends the run";
    EXPECT_TRUE(fault.condition());
    EXPECT_EQ(text(fault.title()), L"WX-500 STORMSCOPE FATAL FAULT");
    feedWx500(wx, "%IPA@@\r%E16\r");
    EXPECT_TRUE(fault.condition()) << "a fault code without a fault class";
    EXPECT_EQ(text(fault.title()), L"WX-500 STORMSCOPE RECOVERABLE FAULT");
    feedWx500(wx, "%IPA@@\r");
    EXPECT_FALSE(fault.condition());
    // Status byte 1 names a heading source (0x08), byte 2 has stabilisation (0x10) without a
    // valid heading (0x04).
    feedWx500(wx, "%IPAHP\r");
    EXPECT_TRUE(heading.condition());
    feedWx500(wx, "%IPAHT\r");
    EXPECT_FALSE(heading.condition()) << "bit 2 set";
    feedWx500(wx, "%IPA@P\r");
    EXPECT_FALSE(heading.condition()) << "no heading source";
    feedWx500(wx, "%IPAHP\r");
    // The heading report lives for 7000 ms: 6999 still alarms, 7000 does not.
    clock.advance(6999);
    EXPECT_TRUE(heading.condition());
    clock.advance(1);
    EXPECT_FALSE(heading.condition()) << "7000 ms old";
}

// Checks the order in which failure codes win and the texts of the caution codes the other tests
// do not reach.
TEST_F(DeviceAlarmsTest, DetectorFailureCodesFollowTheirOrderAndTheirTexts)
{
    CoGuardianFailureAlarm alarm(121, 0);
    co.bindReader(&coPort);
    // A relayed unit failure comes before a local Life Guardian failure.
    localUnit(0, true, false, false);
    link.record.arrivalTick = clock.now();
    link.record.flags = 0x02;
    EXPECT_EQ(coGuardianFailureCode(clock.now()), 2);
    clock.advance(4999);
    EXPECT_EQ(coGuardianFailureCode(clock.now()), 2);
    // The relayed unit failure lapses at 5000 ms, while the local Life Guardian report lives up to
    // 8000 ms, so code 3 shows through.
    clock.advance(1);
    EXPECT_EQ(coGuardianFailureCode(clock.now()), 3) << "the relayed unit failure is 5000 ms old";
    // Every code's texts.
    struct Row {
        int code;
        std::uint8_t flags;
        std::uint8_t lg1;
        std::uint8_t lg2;
        bool sensor2Local;
        const wchar_t* shortName;
        const wchar_t* title;
        const wchar_t* help;
    };
    // Codes 6, 8 and 9; each is a caution.
    const Row rows[] = {
        {6, 0x00, 0, 0, true, L"LG-2 Fail", L"LIFE GUARDIAN SENSOR-2 FAILURE",
         L"The Life Guardian sensor #2 failed a self-test."},
        {8, 0x40, 0x02, 0, false, L"LG-1 Fail", L"LIFE GUARDIAN SENSOR-1 FAILURE",
         L"The Life Guardian sensor #1 failed a self-test."},
        {9, 0x80, 0, 0x03, false, L"LG-2 Fail", L"LIFE GUARDIAN SYSTEM-2 FAILURE",
         L"The Life Guardian system #2 failed a self-test."},
    };
    for (const Row& row : rows) {
        // Labels any failing check with the row's code.
        SCOPED_TRACE(row.code);
        // Each row starts from both local units without failures and a new, freshly stamped
        // record, so only that row's inputs decide the code.
        localUnit(0, false, false, false);
        localUnit(1, false, row.sensor2Local, false);
        gLifeGuardianSensor2.store(row.sensor2Local ? 1 : 0);
        link.record = DULinkCoRecord{};
        link.record.arrivalTick = clock.now();
        link.record.flags = row.flags;
        link.record.lifeGuardianStatus[0] = row.lg1;
        link.record.lifeGuardianStatus[1] = row.lg2;
        EXPECT_EQ(coGuardianFailureCode(clock.now()), row.code);
        EXPECT_TRUE(alarm.condition());
        EXPECT_FALSE(alarm.isWarning());
        EXPECT_EQ(text(alarm.shortName()), row.shortName);
        EXPECT_EQ(text(alarm.title()), row.title);
        EXPECT_EQ(text(alarm.helpText()), row.help);
    }
}

// A local report takes the place of a relayed one even after it ages out; the local cabin report
// also lives for 5000 ms.
TEST_F(DeviceAlarmsTest, LocalDetectorReportsComeFirstAndAgeOut)
{
    CarbonMonoxideAlarm monoxide(122, 1);
    CabinPressureAlarm cabin(123, 2);
    co.bindReader(&coPort);
    EXPECT_EQ(text(monoxide.helpText()), L"The level of carbon monoxide in the cabin is unhealthy (over 50ppm).");
    EXPECT_EQ(text(cabin.shortName()), L"Cab Prs");
    EXPECT_EQ(text(cabin.helpText()), L"The CO Guardian is reporting a cabin pressure alarm.");
    EXPECT_TRUE(cabin.isWarning());
    // A stale local CO alarm is not replaced by a fresh relayed one.
    co.coAlarm.store(1), co.coPpm.store(60), co.coTick.store(clock.now());
    clock.advance(5000);
    link.record.arrivalTick = clock.now(), link.record.flags = 0x04, link.record.coPpm = 90;
    EXPECT_FALSE(monoxide.condition());
    EXPECT_EQ(text(monoxide.title()), L"CARBON MONOXIDE (CO) LEVEL UNSAFE (60 PPM)");
    // The local cabin report lives 5000 ms.
    co.cabinPressureAlarm.store(1), co.cabinAltitudeFt.store(14000), co.cabinPressureTick.store(clock.now());
    clock.advance(4999);
    EXPECT_TRUE(cabin.condition());
    clock.advance(1);
    EXPECT_FALSE(cabin.condition());
    EXPECT_EQ(text(cabin.title()), L"CABIN PRESSURE UNSAFE (14000 FT)");
    // All three detector alarms offer RESET.
    resetMenuEngine();
    registerMenuTables();
    CoGuardianFailureAlarm failure(121, 0);
    // The CO alarm's menu is checked in ResetMarksTheLinkAndKeepsThePage; this loop covers the
    // failure and cabin alarms.
    for (Alarm* a : {static_cast<Alarm*>(&failure), static_cast<Alarm*>(&cabin)}) {
        MenuItem* menu = a->menu();
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu[0].kind, static_cast<std::uint32_t>(kMenuMomentary));
        EXPECT_EQ(text(menu[0].label), L"RESET");
    }
    setCurrentPage(PageId::Map);
    // RESET from the failure alarm behaves like the CO alarm's: one mark of 1, and the Map page
    // kept.
    failure.show();
    EXPECT_TRUE(co.resetEvent.isSet());
    EXPECT_EQ(link.marks, std::vector<int>{1});
    EXPECT_EQ(currentPage(), PageId::Map);
    resetMenuEngine();
    setCurrentPage(PageId::Boot);
}

// The bio-data reminder is a caution: a local report lasts 8000 ms, a relayed sensor 2 needs its
// presence bit, and SHOW does nothing.
TEST_F(DeviceAlarmsTest, BioDataReminderRules)
{
    BioDataAlarm bio(124, 46);
    EXPECT_EQ(text(bio.shortName()), L"Check Bio Data");
    EXPECT_EQ(text(bio.helpText()), L"This is a periodic reminder to use the Life Guardian.");
    EXPECT_FALSE(bio.isWarning());
    // Local sensor 1: its report lives 8000 ms.
    co.bindReader(&coPort);
    // A local reminder from Life Guardian 1: code 1 until its report is 8000 ms old.
    localUnit(0, false, false, true);
    EXPECT_EQ(bioDataCode(clock.now()), 1);
    clock.advance(7999);
    EXPECT_EQ(bioDataCode(clock.now()), 1);
    clock.advance(1);
    EXPECT_EQ(bioDataCode(clock.now()), 0);
    // Relayed sensor 2 needs its presence bit, not the local setting.
    co.bindReader(nullptr);
    link.record.arrivalTick = clock.now();
    link.record.lifeGuardianStatus[1] = 0x08;
    EXPECT_EQ(bioDataCode(clock.now()), 0) << "without bit 7";
    link.record.flags = 0x80;
    EXPECT_EQ(bioDataCode(clock.now()), 2);
    EXPECT_TRUE(bio.condition());
    // SHOW does nothing.
    setCurrentPage(PageId::Map);
    bio.show();
    EXPECT_EQ(currentPage(), PageId::Map);
    EXPECT_FALSE(co.resetEvent.isSet());
    setCurrentPage(PageId::Boot);
}

// All three WX-500 alarms share the "WX500" short name and are cautions; their SHOW actions
// differ.
TEST_F(DeviceAlarmsTest, Wx500TextsHeadingSourcesAndShowActions)
{
    BoundWx500 wx;
    guard.keep(gWX500);
    gWX500 = &wx;
    Wx500ResetAlarm reset(125, 51);
    Wx500FaultAlarm fault(126, 52);
    Wx500HeadingAlarm heading(127, 53);
    // The same short name and caution level for all three.
    for (Alarm* a : {static_cast<Alarm*>(&reset), static_cast<Alarm*>(&fault), static_cast<Alarm*>(&heading)}) {
        EXPECT_EQ(text(a->shortName()), L"WX500");
        EXPECT_FALSE(a->isWarning());
    }
    EXPECT_EQ(text(reset.title()), L"WX-500 STUCK IN RESET");
    EXPECT_EQ(text(reset.helpText()), L"The WX-500 Stormscope is stuck in reset mode.\nCheck wiring.");
    EXPECT_EQ(text(fault.helpText()), L"The WX-500 Stormscope is reporting a fault.\nSee the STATUS page for details.");
    EXPECT_EQ(text(heading.helpText()),
              L"The WX-500 Stormscope does not have valid heading data.\nHeading data is required for heading "
              L"stabilization.");
    // A heading source in bit 4 of the configuration byte ('P' 0x50), or in both ('X' 0x58).
    feedWx500(wx, "%IPAPP\r");
    EXPECT_TRUE(heading.condition());
    feedWx500(wx, "%IPAXP\r");
    EXPECT_TRUE(heading.condition());
    feedWx500(wx, "%IPAX@\r");
    EXPECT_FALSE(heading.condition()) << "no stabilisation bit in the heading status";
    // SHOW: the fault opens the detector's page and the STATUS window, the heading the page,
    // the reset nothing.
    resetMenuEngine();
    registerMenuTables();
    setCurrentPage(PageId::Map);
    reset.show();
    EXPECT_EQ(currentPage(), PageId::Map);
    heading.show();
    EXPECT_EQ(currentPage(), PageId::Wx500);
    setCurrentPage(PageId::Map);
    // Cleared first, so the check after fault.show() sees the window opened by that call.
    gStatusWindowShown.store(false);
    fault.show();
    EXPECT_EQ(currentPage(), PageId::Wx500);
    EXPECT_TRUE(gStatusWindowShown.load());
    // Closes the window and restores the menu engine and page for the later tests.
    closeStatusWindow();
    resetMenuEngine();
    setCurrentPage(PageId::Boot);
}

}  // namespace
