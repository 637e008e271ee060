/*
 * Builds the set-up items for the serial ports. A choice item is bound to one port's input or
 * output setting and reports a conflict with a later port. Counter items read received-byte and
 * ARINC word counts from the port objects in gSerialPorts and from gArinc. A loopback test item
 * runs the test on a SetupWorker and publishes each port's result into gUartTestResults, which the
 * result items read. The worker and the drawing share only atomic flags and the finish tick.
 */
#include "setup_pages/serial_port_items.h"

#include "base/serial_port.h"
#include "host/format.h"
#include "host/memory_order.h"
#include "io/arinc.h"
#include "settings/port_settings.h"
#include "settings/setup_predicates.h"

// Written only by the loopback worker, one entry per port index; every entry stays 0 until the
// first test finishes.
std::atomic<std::int32_t> gUartTestResults[kPortCount] = {};

namespace {

// The port object that carries a user port's devices, or null.
SerialPort* serialCarrierPort(int portIndex)
{
    // User port indices are mapped to the index of the port object that carries them; a negative
    // or out-of-range result means no port, so callers show 0 or do nothing.
    const int carrier = mapArincPortIndex(portIndex);
    if (carrier < 0 || carrier >= kPortCount)
        return nullptr;
    return gSerialPorts[carrier].load(kAcquire);
}

// Guarded region of the loopback worker in FAULT.LOG.
constexpr int kUartTestRegionFirst = 5840;
// Passed with kUartTestRegionFirst to worker_.start as the first and last region of the test.
constexpr int kUartTestRegionLast = 5841;

}  // namespace

// ---- SerialPortChoiceItem ----

SerialPortChoiceItem::SerialPortChoiceItem(SettingKey key, const wchar_t* label, OptionList* list, int defaultIndex,
                                           bool isOutput, int portIndex)
    : ChoiceItem(key, label, list, defaultIndex,
                 isOutput ? &gPortOutputSetting[portIndex] : &gPortInputSetting[portIndex]),
      isOutput_(isOutput), portIndex_(portIndex)
{
}

// Compares this port's device code with the code of every later port whose port number is nonzero.
// Only the lower port of a pair reports, so each conflict shows once. For example, if index 1 and
// a later port numbered 4 carry conflicting input codes, the text reads "Same Inputs on"
// fixedPortNumber(1) "and 4".
std::optional<std::wstring> SerialPortChoiceItem::statusText()
{
    const std::atomic<int>* table = isOutput_ ? gPortOutputSetting : gPortInputSetting;
    // The last port index has no later port to compare with, so it never reports.
    if (portIndex_ < 0 || portIndex_ + 1 >= kPortCount)
        return std::nullopt;
    const auto code = static_cast<SerialDeviceCode>(table[portIndex_].load(kRelaxed));
    // Code 0 means no device, which never counts as a conflict.
    if (code == 0)
        return std::nullopt;
    for (int j = portIndex_ + 1; j < kPortCount; ++j) {
        const int number = gPortNumbers[j].load(kRelaxed);
        // Ports whose number reads 0 are skipped.
        if (number == 0)
            continue;
        if (deviceCodesConflict(static_cast<SerialDeviceCode>(table[j].load(kRelaxed)), code))
            return host::format(L"Serial Port Conflict: Same %s on %d and %d", isOutput_ ? L"Outputs" : L"Inputs",
                                fixedPortNumber(portIndex_), number);
    }
    return std::nullopt;
}

bool ArincRateItem::isHidden() { return hideWithoutArincModule() != 0; }

// ---- Counters ----

std::uint32_t SerialInputCounterItem::count() const
{
    SerialPort* port = serialCarrierPort(portIndex_);
    return port != nullptr ? port->receivedCount() : 0;
}

void SerialInputCounterItem::drawValue(host::DrawContext& dc, const host::Rect& valueRect)
{
    drawValueText(dc, valueRect, host::format(L"%u", count()));
}

void SerialInputCounterItem::decrement()
{
    // Turning the knob down clears the count instead of stepping it; nothing happens when there is
    // no carrier port.
    if (SerialPort* port = serialCarrierPort(portIndex_))
        port->resetReceivedCount();
}

bool SerialInputCounterItem::isEnabled()
{
    // Tests the raw port index against gActiveInputCode, not the carrier index that count() uses.
    return portIndex_ >= 0 && portIndex_ < kPortCount && gActiveInputCode[portIndex_].load(kRelaxed) != 0;
}

std::wstring ArincInputCounterItem::valueString() const
{
    const ARINC* arinc = gArinc.load(kAcquire);
    // Both channel counts read 0 while no ARINC object exists.
    const std::uint32_t ch1 = arinc != nullptr ? arinc->goodWordCount(0) : 0;
    const std::uint32_t ch2 = arinc != nullptr ? arinc->goodWordCount(1) : 0;
    const int p = getArincModulePortIndex();
    // With the module's port in range, the text leads with that port's received bytes, e.g. "M:120
    // Ch1:5 Ch2:0"; otherwise only the channel word counts are shown.
    if (p >= 0 && p < kPortCount) {
        SerialPort* port = gSerialPorts[p].load(kAcquire);
        return host::format(L"M:%u Ch1:%u Ch2:%u", port != nullptr ? port->receivedCount() : 0u, ch1, ch2);
    }
    return host::format(L"Ch1:%u Ch2:%u", ch1, ch2);
}

void ArincInputCounterItem::drawValue(host::DrawContext& dc, const host::Rect& valueRect)
{
    drawValueText(dc, valueRect, valueString());
}

void ArincInputCounterItem::decrement()
{
    // Clears only the module link's byte count; the channels' word counts are left as they are.
    const int p = getArincModulePortIndex();
    if (p < 0 || p >= kPortCount)
        return;
    if (SerialPort* port = gSerialPorts[p].load(kAcquire))
        port->resetReceivedCount();
}

bool ArincInputCounterItem::isEnabled()
{
    const ARINC* arinc = gArinc.load(kAcquire);
    return arinc != nullptr && arinc->isReaderBound();
}

bool ArincInputCounterItem::isHidden() { return hideWithoutArincModule() != 0; }

void CounterItem::drawValue(host::DrawContext& dc, const host::Rect& valueRect)
{
    // A null counter draws nothing at all, not even 0.
    if (counter_ != nullptr)
        drawValueText(dc, valueRect, host::format(L"%u", counter_->load(kRelaxed)));
}

// ---- The loopback test ----

void UartLoopbackTestItem::start()
{
    // A new test cannot start while one runs or while "Done" is still shown; valueString clears
    // done_ later.
    if (running_.load(kAcquire) || done_.load(kAcquire))
        return;
    // running_ is set before the worker starts, so busy() already reports true during the launch.
    running_.store(true, kRelease);
    const bool started = worker_.start(
        "UartLoopbackTest",
        [this](SetupWorker&) {
            // The test fills a local array first; each entry is then copied into the shared
            // atomics, cast to int32.
            std::uint32_t results[kPortCount] = {};
            runSerialLoopbackTest(results);
            for (int i = 0; i < kPortCount; ++i)
                gUartTestResults[i].store(static_cast<std::int32_t>(results[i]), kRelaxed);
            // Store order: tick, then done_, then running_. A reader that sees done_ through an
            // acquire load also sees the tick, and "Done" wins over "in progress" in valueString.
            finishTick_.store(host::tick(), kRelaxed);
            done_.store(true, kRelease);
            running_.store(false, kRelease);
        },
        kUartTestRegionFirst, kUartTestRegionLast);
    // If the worker could not start, the item goes back to idle so a later start can retry.
    if (!started)
        running_.store(false, kRelease);
}

std::wstring UartLoopbackTestItem::valueString()
{
    if (done_.load(kAcquire)) {
        // Clearing happens only while drawing. With a finish at tick 10000 and a draw at 15000,
        // 5000 >= 5000 clears done_; that draw still shows "Done" and the next draw shows "(Change
        // to activate)".
        if (host::tick() - finishTick_.load(kRelaxed) >= kDoneShownMs)
            done_.store(false, kRelease);
        return L"Done";
    }
    if (running_.load(kAcquire))
        return L"Test in progress...";
    return L"(Change to activate)";
}

void UartLoopbackTestItem::drawValue(host::DrawContext& dc, const host::Rect& valueRect)
{
    drawValueText(dc, valueRect, valueString());
}

void UartTestResultItem::drawValue(host::DrawContext& dc, const host::Rect& valueRect)
{
    // Maps through mapArincPortIndex as the counters do, so it shows the carrier port's entry; it
    // draws nothing when the index is out of range.
    const int index = mapArincPortIndex(portIndex_);
    if (index >= 0 && index < kPortCount)
        drawValueText(dc, valueRect, host::format(L"%d", gUartTestResults[index].load(kRelaxed)));
}
