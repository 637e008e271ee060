#pragma once
// The alarms that start-up creates, in order, with their ids, priority groups and channels
// (families channel by channel: for each channel its high alarm, then its low alarm). A lower
// group is shown first; id 0 marks alarms that are never exchanged with other displays.

#include <cstdint>
#include <span>

class Alarm;

enum class AlarmKind : std::uint8_t {
    CoGuardianFailure, CarbonMonoxide, CabinPressure, FlightTime, IntervalTimer, FuelFlowHigh,
    OilPressureHigh, OilPressureLow, CruiseOilPressureLow, OilTempHigh, OilTempLow,
    SpeedLimitHigh, SpeedLimitLow,  // channel: 0 RPM, 1 RPM2, 2 RPM3, 3 N1, 4 N2, 5 N3
    LowFuel, AuxHigh, AuxLow, AnalogHigh, AnalogLow, CoolantHigh, CoolantLow, MonitorVoltageHigh,
    MonitorVoltageLow, BusVoltageHigh, BusVoltageLow, CarbTemp, TitHigh, TitLow, EgtHigh, EgtLow, EgtSpan,
    EgtLeanHigh, EgtLeanLow, ChtHigh, ChtLow, ChtCooling, Obstacle, Terrain, AhrsHeading, Altitude, BioData,
    ArincChannel, DataLoss,  // channel: the index of the port in gSerialPorts
    WeatherReceiver, GpsConfig, Wx500Reset, Wx500Fault, Wx500Heading,
};

struct AlarmTableEntry {
    AlarmKind kind;
    std::uint32_t id;
    std::int32_t group;
    std::int32_t channel;  // 0-based; 0 for alarms without one
};

inline constexpr int kAlarmTableSize = 144;

// The 144 entries in creation order.
std::span<const AlarmTableEntry> alarmCreationTable();

// The alarm object of an entry, with the group it gets; null when it cannot be allocated.
Alarm* createTableAlarm(const AlarmTableEntry& entry, std::int32_t group);
