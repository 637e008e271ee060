#pragma once
// The flight, sensor and device alarms: the carbon-monoxide detector (local, or relayed by another
// display), obstacles and terrain, the AHRS units' magnetic heading, the deviation from the
// confirmed altitude, silent serial inputs and ARINC channels, the weather receiver, the GPS
// receivers' configuration and the WX-500. None writes gAlarmFlags.
//
// Freshness is judged wrap-safe on the 32-bit tick: a report "fresh within t" is one less than t
// old or stamped ahead of now (0 stamps mean never received).

#include "engine/alarm.h"
#include "engine/alarm_text.h"

#include "host/time.h"

#include <atomic>
#include <cstdint>

// The detector's failure code at `now`: 0 none, 1 unit failure, 2 relayed unit failure, 3/4 Life
// Guardian 1 system/sensor failure, 5/6 Life Guardian 2, 7/8 and 9/10 the same relayed.
int coGuardianFailureCode(host::Tick now);
// The bio-data reminder at `now`: 0 none, 1 or 2 the Life Guardian sensor that asks for it.
int bioDataCode(host::Tick now);

// SHOW and the first key of the three detector alarms: RESET sends the reset request and marks
// the link so that another display's detector resets too.
class CoGuardianAlarmBase : public Alarm {
public:
    using Alarm::Alarm;
    void show() override;
    MenuItem* menu() override;
};

class CoGuardianFailureAlarm : public CoGuardianAlarmBase {
public:
    CoGuardianFailureAlarm(std::uint32_t id, std::int32_t group);
    bool condition() override;
    bool isWarning() override;
    const wchar_t* shortName() override;
    const wchar_t* title() override;
    const wchar_t* helpText() override;
};

class CarbonMonoxideAlarm : public CoGuardianAlarmBase {
public:
    CarbonMonoxideAlarm(std::uint32_t id, std::int32_t group);
    bool condition() override;
    bool isWarning() override { return true; }
    const wchar_t* title() override;
    std::uint32_t heldLevel() const { return level_.load(std::memory_order_relaxed); }
private:
    std::atomic<std::uint32_t> level_{0};
    wchar_t titleBuffer_[kAlarmTitleSize] = {};
};

class CabinPressureAlarm : public CoGuardianAlarmBase {
public:
    CabinPressureAlarm(std::uint32_t id, std::int32_t group);
    bool condition() override;
    bool isWarning() override { return true; }
    const wchar_t* title() override;
private:
    std::atomic<std::int32_t> altitude_{0};
    wchar_t titleBuffer_[kAlarmTitleSize] = {};
};

class BioDataAlarm : public Alarm {
public:
    BioDataAlarm(std::uint32_t id, std::int32_t group);
    bool condition() override;
    void show() override {}
    MenuItem* menu() override;
};

class ObstacleAlarm : public Alarm {
public:
    ObstacleAlarm(std::uint32_t id, std::int32_t group);
    bool condition() override;
    bool isWarning() override { return true; }
    void show() override;
};

// Never in the first minute of a flight.
class TerrainAlarm : public Alarm {
public:
    static constexpr std::uint32_t kQuietAfterStartMs = 60000;
    TerrainAlarm(std::uint32_t id, std::int32_t group);
    bool condition() override;
    void show() override;
};

// AHRS unit 0 or 1.
class AhrsHeadingAlarm : public Alarm {
public:
    AhrsHeadingAlarm(std::uint32_t id, std::int32_t group, int unit);
    bool condition() override;
    void show() override;
private:
    const int unit_;
};

// Arms once the aircraft is within "Max Altitude Deviation" of the confirmed altitude and fires
// when it leaves that band. INHIBIT silences it at once, for the confirmed altitude of that
// moment: confirming another altitude ends the inhibit.
class AltitudeAlarm : public Alarm {
public:
    static constexpr std::int32_t kNoTarget = static_cast<std::int32_t>(0x80000000u);
    AltitudeAlarm(std::uint32_t id, std::int32_t group);
    bool condition() override;
    void show() override;
    void inhibit(std::uint32_t durationMs) override;
    bool isInhibited() override;
    bool inhibitsAtOnce() override { return true; }

    bool armed() const { return armed_.load(std::memory_order_relaxed) != 0; }
    std::int32_t capturedTarget() const { return captured_.load(std::memory_order_relaxed); }
    std::int32_t inhibitedTarget() const { return inhibited_.load(std::memory_order_relaxed); }
private:
    std::atomic<std::int32_t> captured_{kNoTarget};
    std::atomic<std::int32_t> armed_{0};
    std::atomic<std::int32_t> inhibited_{kNoTarget};
};

// ARINC receive channel 0 or 1 (texts '1' or '2').
class ArincChannelAlarm : public Alarm {
public:
    static constexpr std::uint32_t kSilentMs = 5000;
    static constexpr std::uint32_t kMinimumWords = 10;
    ArincChannelAlarm(std::uint32_t id, std::int32_t group, int channel);
    bool condition() override;
    void show() override {}
    const wchar_t* shortName() override;
    const wchar_t* title() override;
    const wchar_t* helpText() override;
private:
    const int channel_;
    wchar_t shortBuffer_[kAlarmShortNameSize] = {};
    wchar_t titleBuffer_[kAlarmTitleSize] = {};
    wchar_t helpBuffer_[kAlarmHelpSize] = {};
};

// A serial port (index into gSerialPorts) whose watched input has gone silent for its time-out.
class DataLossAlarm : public Alarm {
public:
    DataLossAlarm(std::uint32_t id, std::int32_t group, int port);
    bool condition() override;
    void show() override {}
    const wchar_t* shortName() override;
    const wchar_t* title() override;
    const wchar_t* helpText() override;
    int port() const { return port_; }
private:
    const int port_;
    wchar_t shortBuffer_[kAlarmShortNameSize] = {};
    wchar_t titleBuffer_[kAlarmTitleSize] = {};
    wchar_t helpBuffer_[kAlarmHelpSize] = {};
};

// The name of a device code in the data-loss title ("(undefined)" for codes without one).
const wchar_t* dataLossDeviceName(std::uint32_t code);
// True for the input codes the data-loss alarms watch.
bool isWatchedInputCode(std::uint32_t code);

class WeatherReceiverAlarm : public Alarm {
public:
    WeatherReceiverAlarm(std::uint32_t id, std::int32_t group);
    bool condition() override;
    void show() override;
};

// GPS receiver 0 or 1: positions arrive but the velocity output is missing.
class GpsConfigAlarm : public Alarm {
public:
    static constexpr std::uint32_t kSolutionMs = 10000;
    GpsConfigAlarm(std::uint32_t id, std::int32_t group, int receiver);
    bool condition() override;
    void show() override {}
private:
    const int receiver_;
};

class Wx500ResetAlarm : public Alarm {
public:
    Wx500ResetAlarm(std::uint32_t id, std::int32_t group);
    bool condition() override;
    void show() override {}
};

class Wx500FaultAlarm : public Alarm {
public:
    Wx500FaultAlarm(std::uint32_t id, std::int32_t group);
    bool condition() override;
    void show() override;
    const wchar_t* title() override;
private:
    wchar_t titleBuffer_[kAlarmTitleSize] = {};
};

class Wx500HeadingAlarm : public Alarm {
public:
    static constexpr std::uint32_t kStatusFreshMs = 7000;
    Wx500HeadingAlarm(std::uint32_t id, std::int32_t group);
    bool condition() override;
    void show() override;
};
