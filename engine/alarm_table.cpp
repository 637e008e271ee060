#include "engine/alarm_table.h"

#include <array>

namespace {

using K = AlarmKind;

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
    for (int s = 0; s < 6; ++s) {
        add(K::SpeedLimitHigh, speedIds[s][0], 11 + 2 * s, s);
        add(K::SpeedLimitLow, speedIds[s][1], 12 + 2 * s, s);
    }
    add(K::LowFuel, 12, 23);
    for (std::uint32_t c = 1; c <= 6; ++c) {
        add(K::AuxHigh, 12 + c, 24, static_cast<std::int32_t>(c - 1));
        add(K::AuxLow, 18 + c, 24, static_cast<std::int32_t>(c - 1));
    }
    for (std::uint32_t c = 1; c <= 8; ++c) {
        add(K::AnalogHigh, 92 + c, 24, static_cast<std::int32_t>(c - 1));
        add(K::AnalogLow, 100 + c, 24, static_cast<std::int32_t>(c - 1));
    }
    add(K::CoolantHigh, 25, 25);
    add(K::CoolantLow, 26, 26);
    add(K::MonitorVoltageHigh, 27, 27);
    add(K::MonitorVoltageLow, 28, 28);
    for (std::int32_t b = 1; b <= 3; ++b) {
        add(K::BusVoltageHigh, static_cast<std::uint32_t>(27 + 2 * b), 27 + 2 * b, b - 1);
        add(K::BusVoltageLow, static_cast<std::uint32_t>(28 + 2 * b), 28 + 2 * b, b - 1);
    }
    add(K::CarbTemp, 35, 35);
    add(K::TitHigh, 109, 36, 0);
    add(K::TitLow, 111, 36, 0);
    add(K::TitHigh, 110, 36, 1);
    add(K::TitLow, 112, 36, 1);
    for (std::uint32_t c = 1; c <= 9; ++c) {
        add(K::EgtHigh, 35 + c, 37, static_cast<std::int32_t>(c - 1));
        add(K::EgtLow, 44 + c, 37, static_cast<std::int32_t>(c - 1));
    }
    add(K::EgtSpan, 72, 38);
    for (std::uint32_t c = 1; c <= 9; ++c) {
        add(K::EgtLeanHigh, 53 + c, 39, static_cast<std::int32_t>(c - 1));
        add(K::EgtLeanLow, 62 + c, 39, static_cast<std::int32_t>(c - 1));
    }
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

constexpr std::array<AlarmTableEntry, kAlarmTableSize> kAlarmTable = buildAlarmTable();

}  // namespace

std::span<const AlarmTableEntry> alarmCreationTable() { return kAlarmTable; }

// The alarm classes are not built yet: every entry is left out.
Alarm* createTableAlarm(const AlarmTableEntry&, std::int32_t) { return nullptr; }
