/*
 * Builds the fixed list of alarms that start-up creates and turns one entry of it into an alarm
 * object. buildAlarmTable runs once in a constant expression to fill kAlarmTable.
 * alarmCreationTable hands out that table read-only, in creation order. createTableAlarm maps an
 * entry's kind to its alarm class and passes the id, a group chosen by the caller and, for the
 * kinds that have one, the channel.
 */
#include "engine/alarm_table.h"

#include "engine/device_alarms.h"
#include "engine/engine_limit_alarms.h"
#include "engine/input_alarms.h"

#include <array>
#include <new>

namespace {

using K = AlarmKind;

// Entries are written in order through the running index n, so the number of add calls must match
// kAlarmTableSize (144). With fewer calls, the last entries keep the value-initialised zero entry
// from t{}: the first kind, id 0, group 0 and channel 0.
constexpr std::array<AlarmTableEntry, kAlarmTableSize> buildAlarmTable()
{
    std::array<AlarmTableEntry, kAlarmTableSize> t{};
    int n = 0;
    auto add = [&](K kind, std::uint32_t id, std::int32_t group, std::int32_t channel = 0) {
        t[static_cast<std::size_t>(n++)] = {kind, id, group, channel};
    };
    add(K::CoGuardianFailure, 121, 0);
    add(K::CarbonMonoxide, 122, 1);
    add(K::CabinPressure, 123, 2);
    add(K::FlightTime, 2, 3);
    add(K::IntervalTimer, 3, 4);
    add(K::FuelFlowHigh, 4, 5);
    add(K::OilPressureHigh, 5, 6);
    add(K::OilPressureLow, 6, 7);
    add(K::CruiseOilPressureLow, 7, 8);
    add(K::OilTempHigh, 8, 9);
    add(K::OilTempLow, 9, 10);
    // RPM, RPM2, RPM3, N1, N2, N3: high then low.
    const std::uint32_t speedIds[6][2] = {{10, 11}, {115, 116}, {129, 130}, {117, 118}, {119, 120}, {131, 132}};
    // Each speed source s gets two consecutive groups, 11 + 2s for high and 12 + 2s for low. For
    // example, s = 0 (RPM) takes ids 10 and 11 in groups 11 and 12, and s = 5 (N3) takes ids 131
    // and 132 in groups 21 and 22. That leaves group 23 for low fuel.
    for (int s = 0; s < 6; ++s) {
        add(K::SpeedLimitHigh, speedIds[s][0], 11 + 2 * s, s);
        add(K::SpeedLimitLow, speedIds[s][1], 12 + 2 * s, s);
    }
    add(K::LowFuel, 12, 23);
    // All twelve aux alarms share group 24. Channel c has high id 12 + c and low id 18 + c, so
    // channel 1 takes ids 13 and 19 and channel 6 takes ids 18 and 24.
    for (std::uint32_t c = 1; c <= 6; ++c) {
        add(K::AuxHigh, 12 + c, 24, static_cast<std::int32_t>(c - 1));
        add(K::AuxLow, 18 + c, 24, static_cast<std::int32_t>(c - 1));
    }
    // The eight analog channels join group 24 too, with high ids 93 to 100 and low ids 101 to 108.
    for (std::uint32_t c = 1; c <= 8; ++c) {
        add(K::AnalogHigh, 92 + c, 24, static_cast<std::int32_t>(c - 1));
        add(K::AnalogLow, 100 + c, 24, static_cast<std::int32_t>(c - 1));
    }
    add(K::CoolantHigh, 25, 25);
    add(K::CoolantLow, 26, 26);
    add(K::MonitorVoltageHigh, 27, 27);
    add(K::MonitorVoltageLow, 28, 28);
    // Bus b takes id and group 27 + 2b for high and 28 + 2b for low, so bus 1 uses 29 and 30 and
    // bus 3 uses 33 and 34, on channel b - 1.
    for (std::int32_t b = 1; b <= 3; ++b) {
        add(K::BusVoltageHigh, static_cast<std::uint32_t>(27 + 2 * b), 27 + 2 * b, b - 1);
        add(K::BusVoltageLow, static_cast<std::uint32_t>(28 + 2 * b), 28 + 2 * b, b - 1);
    }
    add(K::CarbTemp, 35, 35);
    // Entries go channel by channel, so these ids run 109, 111, 110, 112 rather than in numeric
    // order.
    add(K::TitHigh, 109, 36, 0);
    add(K::TitLow, 111, 36, 0);
    add(K::TitHigh, 110, 36, 1);
    add(K::TitLow, 112, 36, 1);
    // Channel c of nine takes high id 35 + c and low id 44 + c (36 to 44 and 45 to 53), all in
    // group 37.
    for (std::uint32_t c = 1; c <= 9; ++c) {
        add(K::EgtHigh, 35 + c, 37, static_cast<std::int32_t>(c - 1));
        add(K::EgtLow, 44 + c, 37, static_cast<std::int32_t>(c - 1));
    }
    add(K::EgtSpan, 72, 38);
    // Same pattern as above, starting at id 54: highs 54 to 62, lows 63 to 71, group 39.
    for (std::uint32_t c = 1; c <= 9; ++c) {
        add(K::EgtLeanHigh, 53 + c, 39, static_cast<std::int32_t>(c - 1));
        add(K::EgtLeanLow, 62 + c, 39, static_cast<std::int32_t>(c - 1));
    }
    // Six channels: highs 73 to 78 and lows 79 to 84 in group 40. The cooling alarms that follow
    // take ids 85 to 90 in group 41.
    for (std::uint32_t c = 1; c <= 6; ++c) {
        add(K::ChtHigh, 72 + c, 40, static_cast<std::int32_t>(c - 1));
        add(K::ChtLow, 78 + c, 40, static_cast<std::int32_t>(c - 1));
    }
    for (std::uint32_t c = 1; c <= 6; ++c) add(K::ChtCooling, 84 + c, 41, static_cast<std::int32_t>(c - 1));
    add(K::Obstacle, 91, 42);
    add(K::Terrain, 113, 43);
    add(K::AhrsHeading, 253, 44, 0);
    add(K::AhrsHeading, 254, 44, 1);
    add(K::Altitude, 92, 45);
    add(K::BioData, 124, 46);
    add(K::ArincChannel, 0, 47, 0);
    add(K::ArincChannel, 0, 47, 1);
    // Every port except "PIC", "Panel", "PIC Command" and "PIC Boot".
    const std::int32_t dataLossPorts[8] = {0, 2, 4, 5, 6, 7, 8, 11};
    for (std::int32_t port : dataLossPorts) add(K::DataLoss, 0, 48, port);
    add(K::WeatherReceiver, 0, 49);
    add(K::GpsConfig, 0, 50, 0);
    add(K::GpsConfig, 0, 50, 1);
    add(K::Wx500Reset, 125, 51);
    add(K::Wx500Fault, 126, 52);
    add(K::Wx500Heading, 127, 53);
    return t;
}

// Constant-initialised, so the table is complete before any code runs.
constexpr std::array<AlarmTableEntry, kAlarmTableSize> kAlarmTable = buildAlarmTable();

}  // namespace

std::span<const AlarmTableEntry> alarmCreationTable() { return kAlarmTable; }

// The group argument is used instead of entry.group, so the caller sets the priority.
// entry.channel reaches only the constructors that take a channel.
Alarm* createTableAlarm(const AlarmTableEntry& entry, std::int32_t group)
{
    const std::uint32_t id = entry.id;
    const std::int32_t c = entry.channel;
    // With std::nothrow a failed allocation yields null instead of throwing; that is where the
    // documented null result comes from.
    switch (entry.kind) {
    case K::CoGuardianFailure: return new (std::nothrow) CoGuardianFailureAlarm(id, group);
    case K::CarbonMonoxide: return new (std::nothrow) CarbonMonoxideAlarm(id, group);
    case K::CabinPressure: return new (std::nothrow) CabinPressureAlarm(id, group);
    case K::FlightTime: return new (std::nothrow) FlightTimeAlarm(id, group);
    case K::IntervalTimer: return new (std::nothrow) IntervalTimerAlarm(id, group);
    case K::FuelFlowHigh: return new (std::nothrow) FuelFlowHighAlarm(id, group);
    case K::OilPressureHigh: return new (std::nothrow) OilPressureHighAlarm(id, group);
    case K::OilPressureLow: return new (std::nothrow) OilPressureLowAlarm(id, group);
    case K::CruiseOilPressureLow: return new (std::nothrow) CruiseOilPressureLowAlarm(id, group);
    case K::OilTempHigh: return new (std::nothrow) OilTempHighAlarm(id, group);
    case K::OilTempLow: return new (std::nothrow) OilTempLowAlarm(id, group);
    // Both speed kinds share one class; the last argument is true for the high limit and false for
    // the low one.
    case K::SpeedLimitHigh: return new (std::nothrow) SpeedLimitAlarm(id, group, c, true);
    case K::SpeedLimitLow: return new (std::nothrow) SpeedLimitAlarm(id, group, c, false);
    case K::LowFuel: return new (std::nothrow) LowFuelAlarm(id, group);
    case K::AuxHigh: return new (std::nothrow) AuxHighAlarm(id, group, c);
    case K::AuxLow: return new (std::nothrow) AuxLowAlarm(id, group, c);
    case K::AnalogHigh: return new (std::nothrow) AnalogHighAlarm(id, group, c);
    case K::AnalogLow: return new (std::nothrow) AnalogLowAlarm(id, group, c);
    case K::CoolantHigh: return new (std::nothrow) CoolantHighAlarm(id, group);
    case K::CoolantLow: return new (std::nothrow) CoolantLowAlarm(id, group);
    case K::MonitorVoltageHigh: return new (std::nothrow) MonitorVoltageHighAlarm(id, group);
    case K::MonitorVoltageLow: return new (std::nothrow) MonitorVoltageLowAlarm(id, group);
    case K::BusVoltageHigh: return new (std::nothrow) BusVoltageHighAlarm(id, group, c);
    case K::BusVoltageLow: return new (std::nothrow) BusVoltageLowAlarm(id, group, c);
    case K::CarbTemp: return new (std::nothrow) CarbTempAlarm(id, group);
    case K::TitHigh: return new (std::nothrow) TitHighAlarm(id, group, c);
    case K::TitLow: return new (std::nothrow) TitLowAlarm(id, group, c);
    case K::EgtHigh: return new (std::nothrow) EgtHighAlarm(id, group, c);
    case K::EgtLow: return new (std::nothrow) EgtLowAlarm(id, group, c);
    case K::EgtSpan: return new (std::nothrow) EgtSpanAlarm(id, group);
    case K::EgtLeanHigh: return new (std::nothrow) EgtLeanHighAlarm(id, group, c);
    case K::EgtLeanLow: return new (std::nothrow) EgtLeanLowAlarm(id, group, c);
    case K::ChtHigh: return new (std::nothrow) ChtHighAlarm(id, group, c);
    case K::ChtLow: return new (std::nothrow) ChtLowAlarm(id, group, c);
    case K::ChtCooling: return new (std::nothrow) ChtCoolingAlarm(id, group, c);
    case K::Obstacle: return new (std::nothrow) ObstacleAlarm(id, group);
    case K::Terrain: return new (std::nothrow) TerrainAlarm(id, group);
    case K::AhrsHeading: return new (std::nothrow) AhrsHeadingAlarm(id, group, c);
    case K::Altitude: return new (std::nothrow) AltitudeAlarm(id, group);
    case K::BioData: return new (std::nothrow) BioDataAlarm(id, group);
    case K::ArincChannel: return new (std::nothrow) ArincChannelAlarm(id, group, c);
    case K::DataLoss: return new (std::nothrow) DataLossAlarm(id, group, c);
    case K::WeatherReceiver: return new (std::nothrow) WeatherReceiverAlarm(id, group);
    case K::GpsConfig: return new (std::nothrow) GpsConfigAlarm(id, group, c);
    case K::Wx500Reset: return new (std::nothrow) Wx500ResetAlarm(id, group);
    case K::Wx500Fault: return new (std::nothrow) Wx500FaultAlarm(id, group);
    case K::Wx500Heading: return new (std::nothrow) Wx500HeadingAlarm(id, group);
    }
    // Reached only for a kind value outside the enumeration, such as one cast from a number; the
    // caller then gets null, the same as after a failed allocation.
    return nullptr;
}
