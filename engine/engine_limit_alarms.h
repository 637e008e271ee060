#pragma once
// The engine-limit alarms: the engine monitor's data, the flight timer, the fuel totaliser and
// the display's own power buses against the pilot's limits ("Engine Limits"). A limit of 0 or
// less switches its alarm off (the carburettor band: either edge 0). Every alarm except the
// interval timer, the flight time and the bus voltages needs current engine data; without it the
// condition is false and its condition words read 0.
//
// Most of them keep their words of gAlarmFlags up to date for the engine page: the condition word
// and the channel's either word each time the condition runs, the acknowledged words in
// acknowledge and reset (after the base operation).
//
// Texts with a channel, bus or cylinder number are formatted into the object's buffers when they
// are asked for.

#include "engine/alarm.h"
#include "engine/alarm_flags.h"
#include "engine/alarm_text.h"

#include "host/time.h"

#include <atomic>
#include <cstdint>

// The speed value of a record's speed field: s x 100 / "100% RPM" (truncated) while "Tachometer
// Units" is Percent RPM and "100% RPM" is above 0, else s.
std::int32_t engineSpeedValue(std::int32_t speed);
// The oil pressure in the pilot's unit: psi, or psi x 1000000 / 14225778 (truncated) in atm.
std::int32_t oilPressureValue(std::uint8_t psi);
// "Number of cylinders" when below 7, else 3: on larger engines the monitor's fourth to sixth CHT
// fields carry EGT 7 to 9.
int chtCylinderCount();

// An engine-limit alarm with its texts (formatted with the channel number from 1 when it has
// one) and its words of gAlarmFlags. Derived classes give the condition alone (evaluate); this
// class writes the condition and either words and the acknowledged words.
class EngineLimitAlarm : public Alarm {
public:
    // Which words the alarm writes; any may be null.
    struct Words {
        AlarmWord* own = nullptr;      // its condition word
        AlarmWord* other = nullptr;    // the other condition word of the channel
        AlarmWord* either = nullptr;   // the channel's either word
        AlarmWord* ack = nullptr;      // its acknowledged word (1 acknowledge, 0 reset)
        // A three-word acknowledged set: after writing `ack`, combined = low or high set.
        AlarmWord* ackLow = nullptr;
        AlarmWord* ackHigh = nullptr;
        AlarmWord* ackCombined = nullptr;
    };

    // number 0: the texts as they are; otherwise each is a format with one "%d".
    EngineLimitAlarm(std::uint32_t id, std::int32_t group, const wchar_t* shortName, const wchar_t* title,
                     const wchar_t* help, int number, const Words& words);

    bool condition() final;
    void acknowledge() override;
    void reset() override;
    const wchar_t* shortName() override;
    const wchar_t* title() override;
    const wchar_t* helpText() override;

protected:
    // The condition alone (false when a precondition fails).
    virtual bool evaluate() = 0;

private:
    void writeAcknowledged(bool acknowledged);

    const int number_;
    const Words words_;
    wchar_t shortBuffer_[kAlarmShortNameSize] = {};
    wchar_t titleBuffer_[kAlarmTitleSize] = {};
    wchar_t helpBuffer_[kAlarmHelpSize] = {};
};

class FlightTimeAlarm : public EngineLimitAlarm {
public:
    FlightTimeAlarm(std::uint32_t id, std::int32_t group);
protected:
    bool evaluate() override;
};

// Reminds every "Interval" minutes: acknowledging it makes the condition false, the next poll
// resets it and the interval starts again.
class IntervalTimerAlarm : public EngineLimitAlarm {
public:
    IntervalTimerAlarm(std::uint32_t id, std::int32_t group);
    void reset() override;
    host::Tick startTick() const { return start_.load(std::memory_order_relaxed); }
protected:
    bool evaluate() override;
private:
    std::atomic<host::Tick> start_;
};

class FuelFlowHighAlarm : public EngineLimitAlarm {
public:
    FuelFlowHighAlarm(std::uint32_t id, std::int32_t group);
protected:
    bool evaluate() override;
};

class OilPressureHighAlarm : public EngineLimitAlarm {
public:
    OilPressureHighAlarm(std::uint32_t id, std::int32_t group);
    bool isWarning() override { return true; }
protected:
    bool evaluate() override;
};

class OilPressureLowAlarm : public EngineLimitAlarm {
public:
    OilPressureLowAlarm(std::uint32_t id, std::int32_t group);
    bool isWarning() override { return true; }
protected:
    bool evaluate() override;
};

class CruiseOilPressureLowAlarm : public EngineLimitAlarm {
public:
    CruiseOilPressureLowAlarm(std::uint32_t id, std::int32_t group);
protected:
    bool evaluate() override;
};

class OilTempHighAlarm : public EngineLimitAlarm {
public:
    OilTempHighAlarm(std::uint32_t id, std::int32_t group);
protected:
    bool evaluate() override;
};

class OilTempLowAlarm : public EngineLimitAlarm {
public:
    OilTempLowAlarm(std::uint32_t id, std::int32_t group);
protected:
    bool evaluate() override;
};

// The six speed channels, high and low: one class, the channel's field, limits, texts and words
// from a table. Channel 0 RPM, 1 RPM2, 2 RPM3, 3 N1, 4 N2, 5 N3.
class SpeedLimitAlarm : public EngineLimitAlarm {
public:
    static constexpr int kChannelCount = 6;
    SpeedLimitAlarm(std::uint32_t id, std::int32_t group, int channel, bool high);
protected:
    bool evaluate() override;
private:
    const int channel_;
    const bool high_;
};

class LowFuelAlarm : public EngineLimitAlarm {
public:
    LowFuelAlarm(std::uint32_t id, std::int32_t group);
protected:
    bool evaluate() override;
};

class CoolantHighAlarm : public EngineLimitAlarm {
public:
    CoolantHighAlarm(std::uint32_t id, std::int32_t group);
protected:
    bool evaluate() override;
};

class CoolantLowAlarm : public EngineLimitAlarm {
public:
    CoolantLowAlarm(std::uint32_t id, std::int32_t group);
protected:
    bool evaluate() override;
};

class MonitorVoltageHighAlarm : public EngineLimitAlarm {
public:
    MonitorVoltageHighAlarm(std::uint32_t id, std::int32_t group);
protected:
    bool evaluate() override;
};

class MonitorVoltageLowAlarm : public EngineLimitAlarm {
public:
    MonitorVoltageLowAlarm(std::uint32_t id, std::int32_t group);
protected:
    bool evaluate() override;
};

// Display power bus 0..2 (texts count from 1).
class BusVoltageHighAlarm : public EngineLimitAlarm {
public:
    BusVoltageHighAlarm(std::uint32_t id, std::int32_t group, int bus);
protected:
    bool evaluate() override;
private:
    const int bus_;
};

class BusVoltageLowAlarm : public EngineLimitAlarm {
public:
    BusVoltageLowAlarm(std::uint32_t id, std::int32_t group, int bus);
protected:
    bool evaluate() override;
private:
    const int bus_;
};

// Holds inside the icing band, edges included.
class CarbTempAlarm : public EngineLimitAlarm {
public:
    CarbTempAlarm(std::uint32_t id, std::int32_t group);
protected:
    bool evaluate() override;
};

// TIT channel 0 or 1, read from the engine page.
class TitHighAlarm : public EngineLimitAlarm {
public:
    TitHighAlarm(std::uint32_t id, std::int32_t group, int channel);
protected:
    bool evaluate() override;
private:
    const int channel_;
};

class TitLowAlarm : public EngineLimitAlarm {
public:
    TitLowAlarm(std::uint32_t id, std::int32_t group, int channel);
protected:
    bool evaluate() override;
private:
    const int channel_;
};

// Cylinder 0..8.
class EgtHighAlarm : public EngineLimitAlarm {
public:
    EgtHighAlarm(std::uint32_t id, std::int32_t group, int cylinder);
protected:
    bool evaluate() override;
private:
    const int cylinder_;
};

class EgtLowAlarm : public EngineLimitAlarm {
public:
    EgtLowAlarm(std::uint32_t id, std::int32_t group, int cylinder);
protected:
    bool evaluate() override;
private:
    const int cylinder_;
};

class EgtSpanAlarm : public EngineLimitAlarm {
public:
    EgtSpanAlarm(std::uint32_t id, std::int32_t group);
protected:
    bool evaluate() override;
};

// Against the reference NORM stored for the cylinder, only while lean finding is in NORM.
class EgtLeanHighAlarm : public EngineLimitAlarm {
public:
    EgtLeanHighAlarm(std::uint32_t id, std::int32_t group, int cylinder);
protected:
    bool evaluate() override;
private:
    const int cylinder_;
};

class EgtLeanLowAlarm : public EngineLimitAlarm {
public:
    EgtLeanLowAlarm(std::uint32_t id, std::int32_t group, int cylinder);
protected:
    bool evaluate() override;
private:
    const int cylinder_;
};

// Cylinder 0..5.
class ChtHighAlarm : public EngineLimitAlarm {
public:
    ChtHighAlarm(std::uint32_t id, std::int32_t group, int cylinder);
protected:
    bool evaluate() override;
private:
    const int cylinder_;
};

class ChtLowAlarm : public EngineLimitAlarm {
public:
    ChtLowAlarm(std::uint32_t id, std::int32_t group, int cylinder);
protected:
    bool evaluate() override;
private:
    const int cylinder_;
};

// The cooling rate in degrees per minute, sampled no more often than every 12 s; in between the
// last result stands.
class ChtCoolingAlarm : public EngineLimitAlarm {
public:
    static constexpr std::uint32_t kSampleMs = 12000;
    ChtCoolingAlarm(std::uint32_t id, std::int32_t group, int cylinder);
protected:
    bool evaluate() override;
private:
    const int cylinder_;
    // Written by the condition, which also runs where the STATUS list is rebuilt.
    std::atomic<std::int32_t> lastCht_{0};
    std::atomic<host::Tick> sampleTick_;
    std::atomic<bool> lastResult_{false};
};
