#pragma once
// The lines of the "Weather Status" page: what the display knows of the satellite weather
// receiver (its processor and radio, their software, activation, service, tuner and signal, its
// time), the receiver software upload control and how many items of each weather product the
// display holds and how old they are.
//
// Every line formats its value when the page draws it, from whole copies of the receiver's status
// records (published by the reader thread under their own mutex) or single atomic words. Only the
// stores whose rules ask for it are locked: the radar frame taken with first() and given back with
// release(), the lightning sets and the AIRMET set under their store mutex, the TFR count under its
// mutex.
//
// "Fresh" means a tick that is not 0 and lies less than 65000 ms before now.

#include "setup_pages/action_item.h"
#include "setup_pages/status_text_item.h"

#include <cstdint>
#include <string>

inline constexpr std::uint32_t kWeatherStatusFreshMs = 65000;

// True when tick is not 0 and lies less than 65000 ms before now.
bool weatherTickFresh(std::uint32_t now, std::uint32_t tick);

// ---- identity lines ("Connection", "Version", "Software Date", "Time") --------------------------

class WeatherConnectionItem final : public StatusTextItem {
public:
    using StatusTextItem::StatusTextItem;
    std::wstring text() override;
};
class WeatherVersionItem final : public StatusTextItem {
public:
    using StatusTextItem::StatusTextItem;
    std::wstring text() override;
};
class WeatherSoftwareDateItem final : public StatusTextItem {
public:
    using StatusTextItem::StatusTextItem;
    std::wstring text() override;
};
// The receiver's last offered time, advanced to now.
class WeatherTimeItem final : public StatusTextItem {
public:
    using StatusTextItem::StatusTextItem;
    std::wstring text() override;
};

// ---- "Software Upgrade" --------------------------------------------------------------------------

// Increment (and YES after the knob push) starts the upload, decrement cancels it.
class WeatherSoftwareUpgradeItem final : public ActionItem {
public:
    using ActionItem::ActionItem;
    void start() override;
    void decrement() override;
    void drawValue(host::DrawContext& dc, const host::Rect& valueRect) override;
    std::wstring text();
};

// ---- radio lines ---------------------------------------------------------------------------------

class WeatherRadioStatusItem final : public StatusTextItem {
public:
    using StatusTextItem::StatusTextItem;
    std::wstring text() override;
};
class WeatherLastErrorItem final : public StatusTextItem {
public:
    using StatusTextItem::StatusTextItem;
    std::wstring text() override;
};
class WeatherRadioIdItem final : public StatusTextItem {
public:
    using StatusTextItem::StatusTextItem;
    std::wstring text() override;
};
class WeatherServiceLevelItem final : public StatusTextItem {
public:
    using StatusTextItem::StatusTextItem;
    std::wstring text() override;
};
class WeatherTunerStatusItem final : public StatusTextItem {
public:
    using StatusTextItem::StatusTextItem;
    std::wstring text() override;
};
class WeatherSignalStatusItem final : public StatusTextItem {
public:
    using StatusTextItem::StatusTextItem;
    std::wstring text() override;
};
class WeatherRadioFirmwareItem final : public StatusTextItem {
public:
    using StatusTextItem::StatusTextItem;
    std::wstring text() override;
};
class WeatherWdpCountersItem final : public StatusTextItem {
public:
    using StatusTextItem::StatusTextItem;
    std::wstring text() override;
};

// The name of a service level ("Undefined (0x%04X)" for a level without one).
std::wstring weatherServiceLevelName(std::uint16_t level);

// ---- data ages -----------------------------------------------------------------------------------

// "%u" of the count, then " (%lu min old)" with the whole minutes from newestTime to now (0 when
// it lies ahead) when the clock gave a time and newestTime is not 0.
std::wstring formatWeatherDataAge(std::uint32_t count, std::uint32_t newestTime, bool haveNow, std::uint32_t now);

// A product store's count and the time of its newest data.
class WeatherDataAgeItem : public StatusTextItem {
public:
    using StatusTextItem::StatusTextItem;
    std::wstring text() override;

protected:
    // The store's count and newest time (0: none), read by the store's rule.
    virtual void read(std::uint32_t& count, std::uint32_t& newestTime) = 0;
};

class WeatherRadarsItem final : public WeatherDataAgeItem {
public:
    using WeatherDataAgeItem::WeatherDataAgeItem;

protected:
    void read(std::uint32_t& count, std::uint32_t& newestTime) override;
};
class WeatherLightningItem final : public WeatherDataAgeItem {
public:
    using WeatherDataAgeItem::WeatherDataAgeItem;

protected:
    void read(std::uint32_t& count, std::uint32_t& newestTime) override;
};
class WeatherMetarItem final : public WeatherDataAgeItem {
public:
    using WeatherDataAgeItem::WeatherDataAgeItem;

protected:
    void read(std::uint32_t& count, std::uint32_t& newestTime) override;
};
class WeatherTafItem final : public WeatherDataAgeItem {
public:
    using WeatherDataAgeItem::WeatherDataAgeItem;

protected:
    void read(std::uint32_t& count, std::uint32_t& newestTime) override;
};
class WeatherAirmetItem final : public WeatherDataAgeItem {
public:
    using WeatherDataAgeItem::WeatherDataAgeItem;

protected:
    void read(std::uint32_t& count, std::uint32_t& newestTime) override;
};
// The age only while the store holds records.
class WeatherWindsItem final : public WeatherDataAgeItem {
public:
    using WeatherDataAgeItem::WeatherDataAgeItem;

protected:
    void read(std::uint32_t& count, std::uint32_t& newestTime) override;
};
class WeatherTfrItem final : public WeatherDataAgeItem {
public:
    using WeatherDataAgeItem::WeatherDataAgeItem;

protected:
    void read(std::uint32_t& count, std::uint32_t& newestTime) override;
};
