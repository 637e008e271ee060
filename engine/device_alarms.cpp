/*
 * Decides, for each device-related alarm, whether its condition holds now and what it shows: CO
 * and Life Guardian failures, cabin CO and pressure, bio-data reminders, obstacle, terrain, AHRS
 * heading, altitude deviation, silent ARINC channels and serial inputs, the weather receiver, GPS
 * configuration and WX-500 faults. Each alarm class overrides condition() and, where needed, its
 * texts, show() and menu(); texts that depend on the code or a level are formatted into the
 * alarm's own buffers at each call. The CO alarms read the local detector link first and fall back
 * to the record relayed over the display-unit link, judging every report by its tick through
 * freshWithin, and coGuardianFailureCode and bioDataCode are shared by the alarm classes and their
 * texts.
 */
#include "engine/device_alarms.h"

#include "engine/alarm_manager.h"

#include "base/demo_mode.h"
#include "base/frame_flags.h"
#include "base/frame_flight_values.h"
#include "base/page_id.h"
#include "base/serial_port.h"
#include "dulink/du_link.h"
#include "host/memory_order.h"
#include "io/arinc.h"
#include "io/co_guardian_link.h"
#include "io/serial_ports.h"
#include "map/terrain_overlay.h"
#include "menus/menu_item.h"
#include "menus/status_window.h"
#include "pfd/obstacle_layer.h"
#include "pfd/pfd_menu_actions.h"
#include "sensors/ahrs_units.h"
#include "sensors/air_data_values.h"
#include "sensors/gps_receiver.h"
#include "sensors/gps_receivers.h"
#include "settings/autopilot_function_settings.h"
#include "settings/autopilot_state.h"
#include "settings/general_setup_settings.h"
#include "settings/maintenance_settings.h"
#include "settings/map_settings.h"
#include "settings/pfd_settings.h"
#include "settings/pfd_state_values.h"
#include "settings/port_settings.h"
#include "settings/setup_menu_state.h"
#include "settings/setup_tree.h"
#include "traffic_wx/weather.h"
#include "traffic_wx/wx500.h"

#include <algorithm>
#include <cstdlib>

namespace {

// CO unit reports and relayed records older than 5 seconds no longer raise alarms; Life Guardian
// reports get 8 seconds.
constexpr std::uint32_t kUnitFreshMs = 5000;
constexpr std::uint32_t kLifeGuardianFreshMs = 8000;

// A report stamped `tick` (0 never) is fresh within t at now: less than t old, or ahead of now.
bool freshWithin(host::Tick now, host::Tick tick, std::uint32_t t) { return tick != 0 && host::isWithin(now, tick, t); }

// With no display-unit link the record is default-constructed, whose zero arrival tick counts as
// never received.
DULinkCoRecord relayedRecord()
{
    const DULink* link = gDULink.load(kAcquire);
    return link ? link->relayedCoRecord() : DULinkCoRecord{};
}

// Tests bit n of a flag word, with bit 0 the lowest.
bool bit(std::uint32_t word, int n) { return ((word >> n) & 1u) != 0; }

}  // namespace

// ---- the carbon-monoxide detector --------------------------------------------------------------

int coGuardianFailureCode(host::Tick now)
{
    // Returns 0 when neither a local reader nor any relayed record exists; otherwise the first
    // failure found in this order: 1 local unit, 2 relayed unit, 3 to 6 local Life Guardian, 7 to
    // 10 relayed Life Guardian.
    const CoGuardianLink* local = gCoGuardianLink;
    const DULinkCoRecord relayed = relayedRecord();
    const bool reader = local && local->hasReader();
    if (!reader && relayed.arrivalTick == 0) return 0;
    if (local) {
        // The tick first, then the values it stands for.
        const host::Tick unitTick = local->coTick.load(kAcquire);
        // The local unit failure counts only while its report is fresh, so a failure flag from a
        // silent unit drops out after 5 seconds.
        if (local->coUnitFailed.load(kRelaxed) != 0 && freshWithin(now, unitTick, kUnitFreshMs)) return 1;
    }
    const bool relayedFresh5 = freshWithin(now, relayed.arrivalTick, kUnitFreshMs);
    const bool relayedFresh8 = freshWithin(now, relayed.arrivalTick, kLifeGuardianFreshMs);
    // Bit 1 of the relayed flags raises code 2 while the relayed record is within 5 seconds old.
    if (bit(relayed.flags, 1) && relayedFresh5) return 2;
    if (local) {
        for (int unit = 0; unit < 2; ++unit) {
            // The second local Life Guardian is checked only when the second-sensor setting is on.
            if (unit == 1 && gLifeGuardianSensor2.load(kRelaxed) == 0) break;
            const host::Tick tick = local->lgTick[unit].load(kAcquire);
            const bool system = local->lgSystemFailed[unit].load(kRelaxed) != 0;
            const bool sensor = local->lgSensorFailed[unit].load(kRelaxed) != 0;
            // Unit 0 gives 3 for a system failure and 4 for a sensor failure; unit 1 gives 5 and
            // 6. A system failure wins when both are set.
            if ((system || sensor) && freshWithin(now, tick, kLifeGuardianFreshMs))
                return 3 + 2 * unit + (system ? 0 : 1);
        }
    }
    for (int unit = 0; unit < 2; ++unit) {
        const std::uint8_t status = relayed.lifeGuardianStatus[unit];
        // Relayed unit status counts only when its flag bit 6 or 7 is set; bit 0 of the status
        // picks the system code, for example unit 1 with status 0x02 gives 7 + 2 + 1 = 10.
        if ((status & 0x03) != 0 && bit(relayed.flags, 6 + unit) && relayedFresh8)
            return 7 + 2 * unit + ((status & 0x01) != 0 ? 0 : 1);
    }
    return 0;
}

// Returns 1 or 2 for the first Life Guardian unit with a fresh reminder, local units before
// relayed ones, or 0 when none.
int bioDataCode(host::Tick now)
{
    const CoGuardianLink* local = gCoGuardianLink;
    const DULinkCoRecord relayed = relayedRecord();
    const bool reader = local && local->hasReader();
    if (!reader && relayed.arrivalTick == 0) return 0;
    if (local) {
        for (int unit = 0; unit < 2; ++unit) {
            if (unit == 1 && gLifeGuardianSensor2.load(kRelaxed) == 0) break;
            const host::Tick tick = local->lgTick[unit].load(kAcquire);
            if (local->lgReminder[unit].load(kRelaxed) != 0 && freshWithin(now, tick, kLifeGuardianFreshMs))
                return unit + 1;
        }
    }
    const bool fresh = freshWithin(now, relayed.arrivalTick, kLifeGuardianFreshMs);
    // A relayed reminder needs bit 0x08 in the unit's status and that unit's flag bit 6 or 7,
    // within 8 seconds.
    for (int unit = 0; unit < 2; ++unit)
        if ((relayed.lifeGuardianStatus[unit] & 0x08) != 0 && bit(relayed.flags, 6 + unit) && fresh) return unit + 1;
    return 0;
}

// Both the local link and the display-unit link are told, so a detector reached through either
// path gets the reset.
void CoGuardianAlarmBase::show()
{
    if (CoGuardianLink* link = gCoGuardianLink) link->requestReset();
    if (DULink* link = gDULink.load(kAcquire)) link->markCoGuardianDirty(1);
}

// The alarm's first key is a momentary RESET.
MenuItem* CoGuardianAlarmBase::menu() { return setFirstAlarmKey(kMenuMomentary, L"RESET"); }

namespace {

struct FailureTexts {
    const wchar_t* shortName;
    const wchar_t* title;
    const wchar_t* help;
};

// Codes 3 and 7 map to system-1, 4 and 8 to sensor-1, 5 and 9 to system-2, 6 and 10 to sensor-2;
// 0, 1, 2 and any other code map to the CO Guardian texts.
const FailureTexts& failureTexts(int code)
{
    static const FailureTexts kTexts[5] = {
        {L"COG Fail", L"CO GUARDIAN UNIT FAILURE", L"The CO Guardian self-test failed."},
        {L"LG-1 Fail", L"LIFE GUARDIAN SYSTEM-1 FAILURE", L"The Life Guardian system #1 failed a self-test."},
        {L"LG-1 Fail", L"LIFE GUARDIAN SENSOR-1 FAILURE", L"The Life Guardian sensor #1 failed a self-test."},
        {L"LG-2 Fail", L"LIFE GUARDIAN SYSTEM-2 FAILURE", L"The Life Guardian system #2 failed a self-test."},
        {L"LG-2 Fail", L"LIFE GUARDIAN SENSOR-2 FAILURE", L"The Life Guardian sensor #2 failed a self-test."},
    };
    switch (code) {
    case 3: case 7: return kTexts[1];
    case 4: case 8: return kTexts[2];
    case 5: case 9: return kTexts[3];
    case 6: case 10: return kTexts[4];
    default: return kTexts[0];
    }
}

}  // namespace

CoGuardianFailureAlarm::CoGuardianFailureAlarm(std::uint32_t id, std::int32_t group)
    : CoGuardianAlarmBase(id, group, nullptr, nullptr, nullptr)
{
}

// Each text and condition call computes the code afresh at the present tick.
bool CoGuardianFailureAlarm::condition() { return coGuardianFailureCode(host::tick()) != 0; }

// Only the CO Guardian unit failures, local or relayed, are warnings; Life Guardian failures are
// not.
bool CoGuardianFailureAlarm::isWarning()
{
    const int code = coGuardianFailureCode(host::tick());
    return code == 1 || code == 2;
}

// The three text accessors pick their strings from the same code table, so short name, title and
// help describe the same failure when read at the same moment.
const wchar_t* CoGuardianFailureAlarm::shortName() { return failureTexts(coGuardianFailureCode(host::tick())).shortName; }
const wchar_t* CoGuardianFailureAlarm::title() { return failureTexts(coGuardianFailureCode(host::tick())).title; }
const wchar_t* CoGuardianFailureAlarm::helpText() { return failureTexts(coGuardianFailureCode(host::tick())).help; }

CarbonMonoxideAlarm::CarbonMonoxideAlarm(std::uint32_t id, std::int32_t group)
    : CoGuardianAlarmBase(id, group, L"Cab CO", nullptr,
                          L"The level of carbon monoxide in the cabin is unhealthy (over 50ppm).")
{
}

// A set local alarm decides alone: the relayed record is read only when the local link is missing
// or its alarm flag is clear.
bool CarbonMonoxideAlarm::condition()
{
    const host::Tick now = host::tick();
    if (const CoGuardianLink* local = gCoGuardianLink) {
        const host::Tick tick = local->coTick.load(kAcquire);
        // The ppm level is stored before the freshness test, so the title shows the latest level
        // even for a stale report.
        if (local->coAlarm.load(kRelaxed) != 0) {
            level_.store(local->coPpm.load(kRelaxed), kRelaxed);
            return freshWithin(now, tick, kUnitFreshMs);
        }
    }
    const DULinkCoRecord relayed = relayedRecord();
    // Bit 2 of the relayed flags holds the relayed CO alarm.
    if (!bit(relayed.flags, 2)) return false;
    // The relayed level is stored only when that bit is set.
    level_.store(relayed.coPpm, kRelaxed);
    return freshWithin(now, relayed.arrivalTick, kUnitFreshMs);
}

const wchar_t* CarbonMonoxideAlarm::title()
{
    return formatAlarmText(titleBuffer_, L"CARBON MONOXIDE (CO) LEVEL UNSAFE (%u PPM)", level_.load(kRelaxed));
}

CabinPressureAlarm::CabinPressureAlarm(std::uint32_t id, std::int32_t group)
    : CoGuardianAlarmBase(id, group, L"Cab Prs", nullptr, L"The CO Guardian is reporting a cabin pressure alarm.")
{
}

// Follows the same order as the CO alarm: a set local alarm decides alone, otherwise the relayed
// record.
bool CabinPressureAlarm::condition()
{
    const host::Tick now = host::tick();
    if (const CoGuardianLink* local = gCoGuardianLink) {
        const host::Tick tick = local->cabinPressureTick.load(kAcquire);
        if (local->cabinPressureAlarm.load(kRelaxed) != 0) {
            altitude_.store(local->cabinAltitudeFt.load(kRelaxed), kRelaxed);
            return freshWithin(now, tick, kUnitFreshMs);
        }
    }
    const DULinkCoRecord relayed = relayedRecord();
    // The relayed pressure alarm needs both bits 3 and 4 of the flags.
    if (!bit(relayed.flags, 3) || !bit(relayed.flags, 4)) return false;
    altitude_.store(relayed.cabinAltitudeFt, kRelaxed);
    return freshWithin(now, relayed.arrivalTick, kUnitFreshMs);
}

const wchar_t* CabinPressureAlarm::title()
{
    return formatAlarmText(titleBuffer_, L"CABIN PRESSURE UNSAFE (%d FT)", altitude_.load(kRelaxed));
}

BioDataAlarm::BioDataAlarm(std::uint32_t id, std::int32_t group)
    : Alarm(id, group, L"Check Bio Data", L"TIME TO CHECK BIO DATA",
            L"This is a periodic reminder to use the Life Guardian.")
{
}

// Any reminder code from either unit raises the reminder.
bool BioDataAlarm::condition() { return bioDataCode(host::tick()) != 0; }

// The reminder shows a blank first key.
MenuItem* BioDataAlarm::menu() { return setFirstAlarmKey(kMenuBlank, nullptr); }

// ---- obstacles, terrain, heading, altitude -----------------------------------------------------

ObstacleAlarm::ObstacleAlarm(std::uint32_t id, std::int32_t group)
    : Alarm(id, group, L"Obstacle", L"OBSTACLE ALERT", L"An obstacle could be within 250 feet in under 1 minute.")
{
}

bool ObstacleAlarm::condition()
{
    // All four words must be non-zero: the obstacle alarm setting, a valid position, current AHRS
    // data and an obstacle threat.
    return gObstacleAlarm.load(kRelaxed) != 0 && gPositionValid.load(kRelaxed) != 0 &&
           gAhrsCurrent.load(kRelaxed) != 0 && gObstacleThreat.load(kRelaxed) != 0;
}

void ObstacleAlarm::show() { setCurrentPage(PageId::Pfd); }

TerrainAlarm::TerrainAlarm(std::uint32_t id, std::int32_t group)
    : Alarm(id, group, L"Terrain", L"TERRAIN ALERT", L"Terrain could be within 500 feet in under 2 minutes.")
{
}

bool TerrainAlarm::condition()
{
    // The terrain alarm needs terrain enabled, its alarm setting on, a valid position, current
    // AHRS data and a threat.
    if (gTerrainEnabled.load(kRelaxed) == 0 || gTerrainAlarm.load(kRelaxed) == 0) return false;
    if (gPositionValid.load(kRelaxed) == 0 || gAhrsCurrent.load(kRelaxed) == 0) return false;
    if (gTerrainThreat.load(kRelaxed) == 0) return false;
    const host::Tick start = gFlightStartTick.load(kRelaxed);
    // No alarm until a flight start is recorded and at least kQuietAfterStartMs has passed since;
    // a start tick ahead of now also keeps it quiet.
    return start != 0 && host::ageMs(host::tick(), start) >= kQuietAfterStartMs && !host::isAhead(host::tick(), start);
}

void TerrainAlarm::show() { setCurrentPage(PageId::MapCircle); }

AhrsHeadingAlarm::AhrsHeadingAlarm(std::uint32_t id, std::int32_t group, int unit)
    : Alarm(id, group, unit == 1 ? L"AHRS-2" : L"AHRS-1",
            unit == 1 ? L"AHRS-2 MAGNETIC HEADING LOST" : L"AHRS-1 MAGNETIC HEADING LOST",
            L"The AHRS is not receiving a magnetic heading reference from\nthe magnetometer.  Ground track will be "
            L"displayed if available."),
      unit_(unit == 1 ? 1 : 0)
{
}

// Unit index 1 reads AHRS-2 and any other value reads AHRS-1, matching the constructor's clamp.
bool AhrsHeadingAlarm::condition()
{
    // No alarm while that AHRS unit is not current or not present.
    const std::atomic<int>& current = unit_ == 0 ? gAhrs1Current : gAhrs2Current;
    if (current.load(kRelaxed) == 0) return false;
    const AhrsUnit* unit = gAhrsUnits[unit_];
    if (!unit) return false;
    const AhrsData data = unit->snapshot();
    // Raised only while attitude is valid and bit 0 of the heading status is clear.
    return data.attitudeValid && (data.headingStatus & 0x01) == 0;
}

void AhrsHeadingAlarm::show() { setCurrentPage(PageId::Pfd); }

AltitudeAlarm::AltitudeAlarm(std::uint32_t id, std::int32_t group)
    : Alarm(id, group, L"Altitude", L"CHECK ALTITUDE", L"Altitude has deviated from selected altitude.")
{
}

// For example a target of 5000 ft with 200 ft allowed arms once the aircraft reaches 4800 to 5200
// ft, then alarms at 5250 ft.
bool AltitudeAlarm::condition()
{
    // The inhibit holds only for the target it was set on.
    const std::int32_t target = gAutopilotTargetAltitude.load(kRelaxed);
    // Changing the confirmed altitude ends an inhibit, and disarms until the aircraft is near it.
    if (inhibited_.load(kRelaxed) != target) inhibited_.store(kNoTarget, kRelaxed);
    const bool missed = gMissedApproachState.load(kRelaxed) != 0;
    // A new target or an active missed approach disarms; during a missed approach each call
    // disarms first, so no alarm is raised then.
    if (captured_.load(kRelaxed) != target || missed) {
        armed_.store(0, kRelaxed);
        captured_.store(target, kRelaxed);
    }
    const std::int64_t deviation =
        std::llabs(static_cast<std::int64_t>(target) - static_cast<std::int64_t>(gBaroAltitude.load(kRelaxed)));
    const std::int32_t allowed = gMaxAltitudeDeviation.load(kRelaxed);
    // Arming happens on any call within the limit, before the checks below, so it takes effect
    // even when alerting is off.
    if (deviation <= allowed) armed_.store(1, kRelaxed);
    // No alarm with alerting off, a limit below 1, no current AHRS, not armed, while the
    // barometric setting is being edited, or within the limit.
    if (gAltitudeAlerting.load(kRelaxed) == 0 || allowed < 1 || gAhrsCurrent.load(kRelaxed) == 0 ||
        armed_.load(kRelaxed) == 0 || gBaroEditActive.load(kRelaxed) || deviation <= allowed)
        return false;
    // Without both lateral and vertical autopilot functions the deviation alone raises the alarm.
    if (gLateralAutopilotFunctions.load(kRelaxed) == 0 || gVerticalAutopilotFunctions.load(kRelaxed) == 0) return true;
    // With both autopilot functions the alarm is held off during an approach or a missed approach.
    return !isApproachActive() && !missed;
}

void AltitudeAlarm::show() { setCurrentPage(PageId::Pfd); }

// The duration only has to be non-zero; the inhibit then lasts until the target altitude changes.
void AltitudeAlarm::inhibit(std::uint32_t durationMs)
{
    if (durationMs != 0) inhibited_.store(gAutopilotTargetAltitude.load(kRelaxed), kRelaxed);
}

// The inhibit holds while the target matches the one stored by inhibit; condition replaces it with
// kNoTarget once the target changes.
bool AltitudeAlarm::isInhibited() { return inhibited_.load(kRelaxed) == gAutopilotTargetAltitude.load(kRelaxed); }

// ---- silent inputs -----------------------------------------------------------------------------

ArincChannelAlarm::ArincChannelAlarm(std::uint32_t id, std::int32_t group, int channel)
    : Alarm(id, group, nullptr, nullptr, nullptr), channel_(channel == 1 ? 1 : 0)
{
}

// Not in demo mode, with serial alarms off, or without an ARINC module port.
bool ArincChannelAlarm::condition()
{
    if (gDemoMode.load(kRelaxed) != 0 || gSerialAlarms.load(kRelaxed) == 0 || gArincModulePort.load(kRelaxed) == 0)
        return false;
    const ARINC* arinc = gArinc.load(kAcquire);
    // A channel that has not yet seen kMinimumWords good words raises no alarm, so an unused
    // channel stays silent.
    if (!arinc || arinc->goodWordCount(channel_) < kMinimumWords) return false;
    // Raised once the last word is older than kSilentMs.
    return host::isOlderThan(host::tick(), arinc->lastWordTick(channel_), kSilentMs);
}

const wchar_t* ArincChannelAlarm::shortName()
{
    // Channel 0 shows as 1 and channel 1 as 2.
    return formatAlarmText(shortBuffer_, L"ARINC %c", static_cast<wchar_t>(L'1' + channel_));
}

const wchar_t* ArincChannelAlarm::title()
{
    return formatAlarmText(titleBuffer_, L"NO DATA FROM ARINC CHANNEL %c", static_cast<wchar_t>(L'1' + channel_));
}

const wchar_t* ArincChannelAlarm::helpText()
{
    // The number of seconds in this text is fixed at 5.
    return formatAlarmText(helpBuffer_, L"No data has arrived on ARINC channel %c in the last %u seconds.",
                           static_cast<wchar_t>(L'1' + channel_), 5u);
}

// Only ports whose input code is in this list are watched for data loss; any other code raises no
// alarm.
bool isWatchedInputCode(std::uint32_t code)
{
    switch (code) {
    case 1: case 2: case 3: case 8: case 11: case 15: case 18: case 20: case 22: case 23: case 24: case 26:
    case 29: case 33: case 34: case 35: case 36: case 39: case 40: case 41: case 42:
        return true;
    default:
        return false;
    }
}

// Names the device for the title; codes 8 and 20 are not named here because the title and help
// give them their own texts first.
const wchar_t* dataLossDeviceName(std::uint32_t code)
{
    switch (code) {
    case 1: return L"AHRS-1";
    case 2: return L"OKU";
    case 3: case 11: return L"GPS1";
    case 15: return L"SL30-1";
    case 18: return L"SL30-2";
    case 22: return L"Display Unit Link";
    case 23: return L"Weather";
    case 24: case 26: return L"GPS2";
    case 29: return L"SL40";
    case 33: return L"AHRS-2";
    case 34: case 36: return L"Traffic";
    case 35: return L"CO Guardian";
    case 39: return L"VP-200";
    case 40: return L"WX500";
    case 41: return L"ADS-B";
    case 42: return L"VP-X";
    default: return L"(undefined)";
    }
}

namespace {
// The analog-board and ARINC-module codes get their own texts instead of the serial wording.
constexpr std::uint32_t kAnalogBoardCode = 8;
constexpr std::uint32_t kArincLinkCode = 20;

// Reads the effective input code for a port index, which the constructor keeps within 0 ..
// kPortCount - 1.
std::uint32_t portInputCode(int port) { return gEffectivePortConfig.input[port].load(kRelaxed); }
}  // namespace

// An out-of-range port is clamped to the nearest valid index.
DataLossAlarm::DataLossAlarm(std::uint32_t id, std::int32_t group, int port)
    : Alarm(id, group, nullptr, nullptr, nullptr), port_(std::clamp(port, 0, kPortCount - 1))
{
}

// Not in demo mode or with serial alarms off.
bool DataLossAlarm::condition()
{
    if (gDemoMode.load(kRelaxed) != 0 || gSerialAlarms.load(kRelaxed) == 0) return false;
    // The port's code is read at each call, so reassigning the port changes what is watched.
    if (!isWatchedInputCode(portInputCode(port_))) return false;
    const SerialPort* port = gSerialPorts[port_].load(kAcquire);
    // dataLost: a time-out of 0 is not watched; a tick ahead of now counts as fresh.
    return port && port->dataLost(host::tick());
}

// Serial texts show the port's number from gPortNumbers, not its index.
const wchar_t* DataLossAlarm::shortName()
{
    const std::uint32_t code = portInputCode(port_);
    if (code == kAnalogBoardCode) return L"Analog In";
    if (code == kArincLinkCode) return L"ARINC";
    return formatAlarmText(shortBuffer_, L"Serial %d In", gPortNumbers[port_].load(kRelaxed));
}

const wchar_t* DataLossAlarm::title()
{
    const std::uint32_t code = portInputCode(port_);
    if (code == kAnalogBoardCode) return L"NO DATA FROM ANALOG INPUTS";
    if (code == kArincLinkCode) return L"NO DATA FROM ARINC MODULE";
    return formatAlarmText(titleBuffer_, L"NO %s DATA FROM SERIAL %d", dataLossDeviceName(code),
                           gPortNumbers[port_].load(kRelaxed));
}

const wchar_t* DataLossAlarm::helpText()
{
    const std::uint32_t code = portInputCode(port_);
    const SerialPort* port = gSerialPorts[port_].load(kAcquire);
    // The time-out is shown in whole seconds, for example 3500 ms as 3; with no port object it
    // shows 0.
    const int seconds = port ? static_cast<int>(port->dataTimeoutMs.load(kRelaxed) / 1000) : 0;
    if (code == kAnalogBoardCode)
        return formatAlarmText(helpBuffer_, L"No acceptable data has arrived from the analog inputs\nin the last %d seconds.",
                               seconds);
    if (code == kArincLinkCode)
        return formatAlarmText(helpBuffer_, L"No acceptable data has arrived from the ARINC module\nin the last %d seconds.",
                               seconds);
    return formatAlarmText(helpBuffer_, L"No acceptable data has arrived from Serial Input %d\nin the last %d seconds.",
                           gPortNumbers[port_].load(kRelaxed), seconds);
}

// ---- weather receiver, GPS configuration, WX-500 -----------------------------------------------

WeatherReceiverAlarm::WeatherReceiverAlarm(std::uint32_t id, std::int32_t group)
    : Alarm(id, group, L"WX Recv", L"WEATHER RECEIVER FAIL", L"The weather receiver is not responding\nto power-up commands.")
{
}

// Needs a weather object with a reader.
bool WeatherReceiverAlarm::condition()
{
    const Weather* weather = gWeather;
    if (!weather || !weather->hasReader()) return false;
    const host::Tick now = host::tick();
    const host::Tick status = weather->statusTick();
    const host::Tick notReady = weather->notReadyTick();
    // Raised while a status came within the last 65 seconds and the not-ready state began more
    // than 60 seconds ago.
    return freshWithin(now, status, 65000) && notReady != 0 && host::isOlderThan(now, notReady, 60000);
}

// The setup page is chosen before switching, so the setup view opens on weather status.
void WeatherReceiverAlarm::show()
{
    gCurrentSetupPage.store(gWeatherStatusPage, kRelaxed);
    setCurrentPage(PageId::SetupPage);
}

GpsConfigAlarm::GpsConfigAlarm(std::uint32_t id, std::int32_t group, int receiver)
    : Alarm(id, group, L"GPS Cfg", L"GPS CONFIGURATION FAILED",
            L"GPS module is not responding to commands or\nserial output is not configured."),
      receiver_(receiver == 1 ? 1 : 0)
{
}

// Needs a receiver with a read port.
bool GpsConfigAlarm::condition()
{
    const GpsReceiver* gps = gGpsReceivers[receiver_];
    if (!gps || !gps->hasReadPort()) return false;
    const host::Tick now = host::tick();
    // Position reports must be fresh within kSolutionMs, so a receiver that sends nothing raises
    // no configuration alarm.
    if (!freshWithin(now, gps->positionReportTick(), kSolutionMs)) return false;
    const host::Tick velocity = gps->velocityReportTick();
    // Raised while velocity reports were never seen or are older than kSolutionMs.
    return velocity == 0 || host::isOlderThan(now, velocity, kSolutionMs);
}

Wx500ResetAlarm::Wx500ResetAlarm(std::uint32_t id, std::int32_t group)
    : Alarm(id, group, L"WX500", L"WX-500 STUCK IN RESET", L"The WX-500 Stormscope is stuck in reset mode.\nCheck wiring.")
{
}

bool Wx500ResetAlarm::condition()
{
    const WX500* wx = gWX500;
    // Raised once five or more heading requests have been counted.
    return wx && wx->hasReader() && wx->headingRequestCount() >= 5;
}

Wx500FaultAlarm::Wx500FaultAlarm(std::uint32_t id, std::int32_t group)
    : Alarm(id, group, L"WX500", nullptr, L"The WX-500 Stormscope is reporting a fault.\nSee the STATUS page for details.")
{
}

// Needs a WX-500 object with a reader.
bool Wx500FaultAlarm::condition()
{
    const WX500* wx = gWX500;
    if (!wx || !wx->hasReader()) return false;
    const char faultClass = wx->faultClass();
    // A fault class of R or F, or any counted fault, raises it.
    return faultClass == 'R' || faultClass == 'F' || wx->faultCount() != 0;
}

// Only class F is called fatal; class R or a counted fault alone is called recoverable.
const wchar_t* Wx500FaultAlarm::title()
{
    const WX500* wx = gWX500;
    const bool fatal = wx && wx->faultClass() == 'F';
    return formatAlarmText(titleBuffer_, L"WX-500 STORMSCOPE %s FAULT", fatal ? L"FATAL" : L"RECOVERABLE");
}

void Wx500FaultAlarm::show()
{
    setCurrentPage(PageId::Wx500);
    openStatusWindow();
}

Wx500HeadingAlarm::Wx500HeadingAlarm(std::uint32_t id, std::int32_t group)
    : Alarm(id, group, L"WX500", L"WX500 HEADING INVALID",
            L"The WX-500 Stormscope does not have valid heading data.\nHeading data is required for heading "
            L"stabilization.")
{
}

// Needs a WX-500 object with a reader.
bool Wx500HeadingAlarm::condition()
{
    const WX500* wx = gWX500;
    if (!wx || !wx->hasReader()) return false;
    const std::uint8_t status1 = wx->statusByte1();
    const std::uint8_t status2 = wx->statusByte2();
    // Raised only when status byte 1 has either bit of 0x18 set, byte 2 has 0x10 set and 0x04
    // clear, and the last status is within kStatusFreshMs.
    if ((status1 & 0x18) == 0 || (status2 & 0x10) == 0 || (status2 & 0x04) != 0) return false;
    return freshWithin(host::tick(), wx->lastStatusTick(), kStatusFreshMs);
}

void Wx500HeadingAlarm::show() { setCurrentPage(PageId::Wx500); }
