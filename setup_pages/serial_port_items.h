#pragma once
// The serial port lines of the set-up pages: the input and output device of each user port (with
// the warning about one device on two ports), the ARINC module's rates, the received-byte
// counters, the error counters, and the UART loopback test with its results.
//
// Threads: the items are drawn on the UI thread and stepped on the key panel's thread; the
// loopback test runs on its own worker, which writes gUartTestResults and the item's flags (atomic
// words) that the drawing reads.

#include "io/serial_ports.h"
#include "settings/choice_item.h"
#include "settings/read_only_item.h"
#include "setup_pages/action_item.h"
#include "setup_pages/setup_worker.h"

#include "host/time.h"

#include <atomic>
#include <cstdint>

// The last loopback test's result of each port (0..12 by port index): the bytes of the 256 that
// came back.
extern std::atomic<std::int32_t> gUartTestResults[kPortCount];

// The input or output device of one user port, bound to its entry of gPortInputSetting or
// gPortOutputSetting. Its status line warns when a later port carries the same device.
class SerialPortChoiceItem : public ChoiceItem {
public:
    SerialPortChoiceItem(SettingKey key, const wchar_t* label, OptionList* list, int defaultIndex, bool isOutput,
                         int portIndex);

    // "Serial Port Conflict: Same Inputs on 2 and 4" (lower port's item only), or none.
    std::optional<std::wstring> statusText() override;

    bool isOutput() const { return isOutput_; }
    int portIndex() const { return portIndex_; }

private:
    bool isOutput_;
    int portIndex_;
};

// "ARINC Receive Rate", "ARINC Transmit Rate": hidden while no ARINC module is configured.
class ArincRateItem : public ChoiceItem {
public:
    ArincRateItem(SettingKey key, const wchar_t* label, OptionList* list, int defaultIndex, std::atomic<int>* bound)
        : ChoiceItem(key, label, list, defaultIndex, bound)
    {
    }
    bool isHidden() override;
};

// The bytes a user port received ("%u"); white while a driver reads the port; knob down clears it.
class SerialInputCounterItem : public ReadOnlyItem {
public:
    SerialInputCounterItem(const wchar_t* label, int portIndex) : ReadOnlyItem(label), portIndex_(portIndex) {}
    void drawValue(host::DrawContext& dc, const host::Rect& valueRect) override;
    void decrement() override;
    bool isEnabled() override;
    std::uint32_t count() const;

private:
    int portIndex_;
};

// "ARINC Input Counter": the module link's received bytes and each receiver's word count.
class ArincInputCounterItem : public ReadOnlyItem {
public:
    explicit ArincInputCounterItem(const wchar_t* label, int channel = 0) : ReadOnlyItem(label), channel_(channel) {}
    void drawValue(host::DrawContext& dc, const host::Rect& valueRect) override;
    void decrement() override;
    bool isEnabled() override;
    bool isHidden() override;
    std::wstring valueString() const;
    int channel() const { return channel_; }

private:
    int channel_;  // always 0: the module's one input
};

// A count kept by a driver or the display-unit link ("%u"); nothing while it has none.
class CounterItem : public ReadOnlyItem {
public:
    CounterItem(const wchar_t* label, const std::atomic<std::uint32_t>* counter)
        : ReadOnlyItem(label), counter_(counter)
    {
    }
    void drawValue(host::DrawContext& dc, const host::Rect& valueRect) override;
    const std::atomic<std::uint32_t>* counter() const { return counter_; }

private:
    const std::atomic<std::uint32_t>* counter_;
};

// "UART Loopback Test": after YES (or the knob turned up) writes 0..255 on each user port with a
// loopback plug and counts what came back; "Done" stays 5 s.
class UartLoopbackTestItem : public ActionItem {
public:
    static constexpr std::uint32_t kDoneShownMs = 5000;

    explicit UartLoopbackTestItem(const wchar_t* label) : ActionItem(label) {}
    void start() override;
    bool busy() const override { return running_.load(std::memory_order_acquire); }
    void drawValue(host::DrawContext& dc, const host::Rect& valueRect) override;
    // The value text; a drawing 5 s after the end still shows "Done" and clears it.
    std::wstring valueString();
    bool done() const { return done_.load(std::memory_order_acquire); }
    // Waits for a running test's thread (tests, shut-down).
    void join() { worker_.join(); }

private:
    std::atomic<host::Tick> finishTick_{0};
    std::atomic<bool> done_{false};
    std::atomic<bool> running_{false};
    SetupWorker worker_;  // last: ends before the fields it uses go
};

// "UART Test Results: Port n": the last result of that port ("%d").
class UartTestResultItem : public ReadOnlyItem {
public:
    UartTestResultItem(const wchar_t* label, int portIndex) : ReadOnlyItem(label), portIndex_(portIndex) {}
    void drawValue(host::DrawContext& dc, const host::Rect& valueRect) override;
    int portIndex() const { return portIndex_; }

private:
    int portIndex_;
};
