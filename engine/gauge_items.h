#pragma once
// Gauge items: every value the engine page shows as a bar, a dial or a number is reached through a
// GaugeItem, which knows its label, formats its value, places the value and its limits on its
// scale as fractions (0 bottom, 1 top; callers clamp them with clampGaugeFraction before drawing),
// and tells whether its data source is current and whether it is in alarm and acknowledged.
//
// Threads: the engine page writes the values and settings of its items under its own mutex (the
// data update, the analog board's refreshes, the layout) and the UI thread draws them without it,
// so every field that changes after construction is a relaxed atomic word; a draw may show a value
// one update old, never a torn one. An empty scale (maximum equal to minimum, a capacity, scale
// maximum or limit of 0) gives the fraction 0, never an infinity or NaN.

#include "engine/alarm_flags.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

// The fraction clamped to 0..1; NaN becomes 0.
float clampGaugeFraction(float fraction);

// The page's tank channels (the extra mark of the "Fuel Total" item): the number of input channels
// bound to tanks and the sum of their quantities. Written by the engine page's binding and update.
extern std::atomic<std::int32_t> gTankChannelCount;
extern std::atomic<float> gTankFuelSum;

using GaugeValidityFlag = std::atomic<int>;

class GaugeItem {
public:
    GaugeItem();
    virtual ~GaugeItem() = default;
    GaugeItem(const GaugeItem&) = delete;
    GaugeItem& operator=(const GaugeItem&) = delete;

    virtual const wchar_t* label() const = 0;
    virtual float valueFraction() const = 0;
    // Writes the value text, always terminated within `size` characters (size > 0); returns the
    // number of characters written.
    virtual int formatValue(wchar_t* buffer, std::size_t size) const = 0;
    virtual int formatCompactValue(wchar_t* buffer, std::size_t size) const { return formatValue(buffer, size); }
    virtual bool isDataValid() const;
    virtual void setValidityFlag(const GaugeValidityFlag* flag);
    virtual const GaugeValidityFlag* validityFlag() const;
    virtual bool isInAlarm() const = 0;
    virtual bool isAlarmAcknowledged() const = 0;
    virtual float alarmLimitFraction() const = 0;
    virtual bool hasAlarmLimit() const = 0;
    virtual bool isInCaution() const { return false; }
    virtual bool hasMark() const { return false; }
    virtual float markFraction() const { return 0.0f; }
    virtual bool hasLowLimit() const { return false; }
    virtual float lowLimitFraction() const { return 0.0f; }
    virtual bool hasHighLimit() const { return true; }
    virtual float highLimitFraction() const { return alarmLimitFraction(); }
    virtual bool hasExtraMark() const { return false; }
    virtual float extraMarkFraction() const { return 0.0f; }

private:
    std::atomic<const GaugeValidityFlag*> validity_;
};

// A float value on a scale from a minimum to a maximum, with an optional mark and optional low and
// high alarm limits. A limit of exactly 0 counts as unset even when enabled.
class RangeGaugeItem : public GaugeItem {
public:
    RangeGaugeItem(const wchar_t* label, const wchar_t* format, float minimum, float maximum, float value,
                   const AlarmWord* acknowledged);

    const wchar_t* label() const override;
    float valueFraction() const override;
    int formatValue(wchar_t* buffer, std::size_t size) const override;
    bool isInAlarm() const override;
    bool isAlarmAcknowledged() const override;
    float alarmLimitFraction() const override;
    bool hasAlarmLimit() const override;
    bool hasMark() const override;
    float markFraction() const override;
    bool hasLowLimit() const override;
    float lowLimitFraction() const override;
    bool hasHighLimit() const override;
    float highLimitFraction() const override;

    virtual void setFormat(const wchar_t* format);
    virtual void setLabel(const wchar_t* label);
    // Stores the mark and shows it.
    virtual void setMark(float mark);
    // Stores both limits and enables both (there is no way to disable them again).
    virtual void setLimits(float low, float high);
    // Disables both limits again (the item's state before any setLimits).
    void clearLimits();
    virtual void setRange(float minimum, float maximum);

    float value() const { return value_.load(std::memory_order_relaxed); }
    void setValue(float value) { value_.store(value, std::memory_order_relaxed); }
    float minimum() const { return minimum_.load(std::memory_order_relaxed); }
    float maximum() const { return maximum_.load(std::memory_order_relaxed); }
    float lowLimit() const { return low_.load(std::memory_order_relaxed); }
    float highLimit() const { return high_.load(std::memory_order_relaxed); }
    bool lowLimitEnabled() const { return lowEnabled_.load(std::memory_order_relaxed) != 0; }
    bool highLimitEnabled() const { return highEnabled_.load(std::memory_order_relaxed) != 0; }
    const wchar_t* format() const { return format_.load(std::memory_order_relaxed); }
    // 1 when the page gave the item "%.1f" (a channel in tenths); a dial is then fed value x 10.
    int tenths() const { return tenths_.load(std::memory_order_relaxed); }
    void setTenths(int tenths) { tenths_.store(tenths, std::memory_order_relaxed); }

protected:
    // (x - minimum) / (maximum - minimum); 0 on an empty scale.
    float fraction(float x) const;

private:
    std::atomic<const wchar_t*> label_;
    std::atomic<const wchar_t*> format_;
    std::atomic<float> minimum_;
    std::atomic<float> maximum_;
    std::atomic<float> mark_{0.0f};
    std::atomic<float> low_{0.0f};
    std::atomic<float> high_{0.0f};
    std::atomic<int> markShown_{0};
    std::atomic<int> lowEnabled_{0};
    std::atomic<int> highEnabled_{0};
    const AlarmWord* acknowledged_;
    std::atomic<float> value_;
    std::atomic<int> tenths_{0};
};

// In alarm inside the band low..high (both edges included), whatever the enable flags and zeros:
// "Carb Temp", whose band is the icing range.
class BandAlarmGaugeItem : public RangeGaugeItem {
public:
    using RangeGaugeItem::RangeGaugeItem;
    bool isInAlarm() const override;
};

// Valid while the analog input board's last frame is younger than 2 s (gAnalogDataValid): the
// display-bus voltages.
class AnalogGaugeItem : public RangeGaugeItem {
public:
    using RangeGaugeItem::RangeGaugeItem;
    bool isDataValid() const override;
};

// A value of the power-distribution unit: valid while gVPower reports its channel (0 volts/amps A,
// 1 volts/amps B, 2 the auxiliary volts; any other channel never).
class VpxGaugeItem : public RangeGaugeItem {
public:
    VpxGaugeItem(const wchar_t* label, const wchar_t* format, float minimum, float maximum, float value,
                 const AlarmWord* acknowledged, int channel);
    bool isDataValid() const override;
    int channel() const { return channel_; }

private:
    int channel_;
};

// "Endur": minutes of endurance on a 180-minute scale, shown as "h:mm".
class EnduranceItem : public GaugeItem {
public:
    const wchar_t* label() const override { return L"Endur"; }
    float valueFraction() const override;
    int formatValue(wchar_t* buffer, std::size_t size) const override;
    bool isInAlarm() const override;
    bool isAlarmAcknowledged() const override { return false; }
    float alarmLimitFraction() const override;
    bool hasAlarmLimit() const override;

    std::int16_t minutes() const { return value_.load(std::memory_order_relaxed); }
    void setMinutes(std::int16_t minutes) { value_.store(minutes, std::memory_order_relaxed); }

private:
    std::int16_t maximum_ = 180;
    std::atomic<std::int16_t> value_{0};
    std::int16_t threshold_ = 0;  // stays 0: the item shows no alarm
};

// "Flt Time": hours and minutes of the flight against "Max Flight Time" (minutes; 0 is off).
class FlightTimeItem : public GaugeItem {
public:
    const wchar_t* label() const override { return L"Flt Time"; }
    float valueFraction() const override;
    int formatValue(wchar_t* buffer, std::size_t size) const override;
    bool isInAlarm() const override;
    bool isAlarmAcknowledged() const override;
    float alarmLimitFraction() const override { return 100.0f; }
    bool hasAlarmLimit() const override { return false; }

    void setTime(std::uint32_t hours, std::uint32_t minutes)
    {
        hours_.store(hours, std::memory_order_relaxed);
        minutes_.store(minutes, std::memory_order_relaxed);
    }

private:
    std::atomic<std::uint32_t> hours_{0};
    std::atomic<std::uint32_t> minutes_{0};
};

// "Hours": the engine hours, always above its scale.
class EngineHoursItem : public GaugeItem {
public:
    const wchar_t* label() const override { return L"Hours"; }
    float valueFraction() const override { return 100.0f; }
    int formatValue(wchar_t* buffer, std::size_t size) const override;
    bool isInAlarm() const override { return false; }
    bool isAlarmAcknowledged() const override { return false; }
    float alarmLimitFraction() const override { return 0.0f; }
    bool hasAlarmLimit() const override { return false; }

    float hours() const { return hours_.load(std::memory_order_relaxed); }
    void setHours(float hours) { hours_.store(hours, std::memory_order_relaxed); }

private:
    std::atomic<float> hours_{0.0f};
};

// "Fuel Total": the fuel totaliser. Its remaining fuel is the saved state word gFuelRemaining
// (key 11): the item reads and writes that one word. Capacity is the highest quantity ever set.
class FuelTotalItem : public GaugeItem {
public:
    const wchar_t* label() const override { return L"Fuel Total"; }
    float valueFraction() const override;
    int formatValue(wchar_t* buffer, std::size_t size) const override;
    bool isInAlarm() const override;
    bool isAlarmAcknowledged() const override;
    float alarmLimitFraction() const override;
    bool hasAlarmLimit() const override;
    bool hasLowLimit() const override { return true; }
    float lowLimitFraction() const override;
    bool hasExtraMark() const override;
    float extraMarkFraction() const override;

    float capacity() const { return capacity_.load(std::memory_order_relaxed); }
    void setCapacity(float capacity) { capacity_.store(capacity, std::memory_order_relaxed); }
    float remaining() const;
    void setRemaining(float remaining);
    float reserve() const { return reserve_.load(std::memory_order_relaxed); }
    void setReserve(float reserve) { reserve_.store(reserve, std::memory_order_relaxed); }

private:
    std::atomic<float> capacity_{32.0f};
    std::atomic<float> reserve_{0.0f};
};

// "L Fuel", "C Fuel", "R Fuel": one tank's quantity from its level sensor, converted through the
// tank's fuel-level table (tank 0 left, 1 centre, 2 right). A null label gives "Fuel".
class TankFuelItem : public GaugeItem {
public:
    TankFuelItem(const wchar_t* label, const AlarmWord* acknowledged, int tank);

    const wchar_t* label() const override { return label_; }
    float valueFraction() const override;
    int formatValue(wchar_t* buffer, std::size_t size) const override;
    int formatCompactValue(wchar_t* buffer, std::size_t size) const override;
    bool isInAlarm() const override;
    bool isAlarmAcknowledged() const override;
    float alarmLimitFraction() const override;
    bool hasAlarmLimit() const override;
    bool hasLowLimit() const override { return true; }
    float lowLimitFraction() const override;

    // Stores the raw reading and the quantity it stands for (the raw reading itself while the
    // tank's table is not usable).
    void setRawLevel(float raw);
    void setShowTenths(int flag) { tenths_.store(flag, std::memory_order_relaxed); }
    int showTenths() const { return tenths_.load(std::memory_order_relaxed); }
    // formatValue's text as 8-bit text (the checklists' live values).
    int formatValueNarrow(char* buffer, std::size_t size) const;

    int tank() const { return tank_; }
    float quantity() const { return quantity_.load(std::memory_order_relaxed); }
    void setQuantity(float quantity) { quantity_.store(quantity, std::memory_order_relaxed); }
    float rawLevel() const { return raw_.load(std::memory_order_relaxed); }
    float capacity() const { return capacity_.load(std::memory_order_relaxed); }
    void setCapacity(float capacity) { capacity_.store(capacity, std::memory_order_relaxed); }
    float lowThreshold() const { return threshold_.load(std::memory_order_relaxed); }
    void setLowThreshold(float threshold) { threshold_.store(threshold, std::memory_order_relaxed); }

private:
    std::atomic<int> tenths_{0};
    int tank_;
    std::atomic<float> quantity_{0.0f};
    std::atomic<float> raw_{0.0f};
    std::atomic<float> capacity_{16.0f};
    std::atomic<float> threshold_{0.0f};
    const AlarmWord* acknowledged_;
    const wchar_t* label_;
};

// "Fuel Flow": the engine page's current fuel flow against "Flow Rate Bar Graph Max", with the
// alarm at "Max Fuel Flow". `flow` is the page's fuel-flow word (null: 0).
class FuelFlowItem : public GaugeItem {
public:
    explicit FuelFlowItem(const std::atomic<float>* flow = nullptr);

    const wchar_t* label() const override { return L"Fuel Flow"; }
    float valueFraction() const override;
    int formatValue(wchar_t* buffer, std::size_t size) const override;
    bool isInAlarm() const override;
    bool isAlarmAcknowledged() const override;
    float alarmLimitFraction() const override;
    bool hasAlarmLimit() const override;

    // Reads the scale maximum and the alarm limit from their settings again (every layout).
    void reloadSettings();
    float flow() const;
    float scaleMaximum() const { return scaleMaximum_.load(std::memory_order_relaxed); }
    float limit() const { return limit_.load(std::memory_order_relaxed); }

private:
    std::atomic<float> scaleMaximum_{0.0f};
    std::atomic<float> limit_{0.0f};
    const std::atomic<float>* flow_;
};
