/*
 * Runs the key panel. attachReader starts the "Panel" thread at highest priority on the given
 * port; the thread reads one byte at a time, maps it with panelByteToEvent and passes each event,
 * with the one before it, to the handler. detachReader stops the thread before it stops input on
 * the port, and gKeyPanel publishes the single instance.
 */
#include "io/key_panel.h"

#include "base/watchdog/fault_capture.h"
#include "base/watchdog/watchdog.h"
#include "menus/menu_engine.h"

std::atomic<KeyPanel*> gKeyPanel{nullptr};

namespace {
// The guarded region of the "Panel" thread, as its fault records name it.
constexpr int kPanelRegionFirst = 31610;
constexpr int kPanelRegionLast = 31649;
}  // namespace

int panelByteToEvent(std::uint8_t byte)
{
    static constexpr int kEvents[19] = {18, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 0, 1, 14, 15, 2, 3, 16, 17};
    // Bytes 19 and above give 18 without touching the table; every lower byte indexes it directly.
    return byte < 19 ? kEvents[byte] : 18;
}

KeyPanel::KeyPanel(EventHandler handler) : handler_(handler ? handler : &handlePanelEvent) {}

KeyPanel::~KeyPanel()
{
    detachReader();
    detachWriter();
}

void KeyPanel::attachReader(SerialPort* port)
{
    detachReader();
    if (!port || !port->startInput()) return;
    input_ = port;
    // Set before the thread starts so that run's first check sees it; a failed start clears it
    // again and gives the port back.
    running_.store(true, std::memory_order_release);
    if (!thread_.start("Panel", [this] { run(); }, host::kPriorityHighest)) {
        running_.store(false, std::memory_order_release);
        input_->stopInput();
        input_ = nullptr;
    }
}

void KeyPanel::detachReader()
{
    running_.store(false, std::memory_order_release);
    if (thread_.started()) {
        // Cancelling the pending read lets a thread blocked in read see running_ false and exit
        // before the port's input is stopped.
        if (input_) input_->cancelRead();
        thread_.wait(host::kInfinite);
        thread_.close();
    }
    if (input_) {
        input_->stopInput();
        input_ = nullptr;
    }
}

void KeyPanel::attachWriter(SerialPort* port)
{
    detachWriter();
    if (port && port->startOutput()) output_ = port;
}

void KeyPanel::detachWriter()
{
    if (output_) {
        output_->stopOutput();
        output_ = nullptr;
    }
}

void KeyPanel::run()
{
    WatchdogClient client("Panel", host::currentThreadId(), host::kCurrentThreadPseudoHandle);
    if (!running_.load(std::memory_order_acquire)) return;
    runGuardedRegion(kPanelRegionFirst, kPanelRegionLast, [&] { loop(client); });
}

void KeyPanel::loop(WatchdogClient& client)
{
    int previous = 18;
    while (running_.load(std::memory_order_acquire)) {
        // A panel thread that stops turning for 60 s restarts the unit.
        client.kick(30000, 60000);
        turns_.fetch_add(1, std::memory_order_relaxed);
        std::uint8_t byte = 0;
        std::uint32_t n = 0;
        if (!input_->read(&byte, 1, n)) {
            host::sleep(100);  // the port is gone: keep turning without spinning
            continue;
        }
        // n == 0 means the read timed out with nothing, so the handler is not called and previous
        // keeps its value.
        if (n == 0) continue;
        const int event = panelByteToEvent(byte);
        handler_(event, previous);
        previous = event;
    }
}

void createKeyPanel()
{
    if (!gKeyPanel.load(std::memory_order_acquire)) gKeyPanel.store(new KeyPanel(), std::memory_order_release);
}

void destroyKeyPanel()
{
    delete gKeyPanel.exchange(nullptr, std::memory_order_acq_rel);
}
