#pragma once
// "USB and Flash Card Test" and the two memory lines of "Display Unit Maintenance".
//
// StorageTestItem writes a 10 MiB test file on the USB drive ("\Hard Disk\USBTEST") and on the
// memory card ("\Storage Card\FCTEST"), reads each back against the pattern, deletes it, and
// shows "USB:%s FC:%s". Its worker waits up to 90 s for the USB drive, looking every 100 ms (a
// drive that is plugged in late is still tested), and gives up at once when the set-up page is
// left (the line then keeps "Waiting for USB device..." until started again). The state, the
// byte count and the two results are single words the worker writes and the page reads.
//
// MemoryStatusItem fills its byte count from the unit's memory status each time it is drawn; the
// figures are 32-bit, so more memory than that shows as 4294967295.

#include "setup_pages/action_item.h"
#include "setup_pages/maintenance_status_items.h"
#include "setup_pages/setup_worker.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

class StorageTestItem final : public ActionItem {
public:
    enum State : int {
        kIdle = 0,
        kStarting = 1,
        kWaitingForUsb = 2,
        kWritingUsb = 3,
        kVerifyingUsb = 4,
        kWritingCard = 5,
        kVerifyingCard = 6,
        kDone = 7,
    };
    // Results: 0 not tested, 1 good, 2 failed.
    enum Result : int { kNotTested = 0, kGood = 1, kFailed = 2 };

    static constexpr std::uint32_t kBlockBytes = 0x20000;
    static constexpr std::uint32_t kBlocks = 80;
    static constexpr std::uint32_t kTestBytes = kBlockBytes * kBlocks;  // 10 MiB
    static constexpr std::uint32_t kUsbWaitMs = 90000;
    static constexpr std::uint32_t kUsbPollMs = 100;
    static constexpr std::uint32_t kDrawWaitMs = 200;
    static constexpr const wchar_t* kUsbTestPath = L"\\Hard Disk\\USBTEST";
    static constexpr const wchar_t* kCardTestPath = L"\\Storage Card\\FCTEST";

    explicit StorageTestItem(const wchar_t* label) : ActionItem(label) {}
    ~StorageTestItem() override = default;

    // Starts the test unless it runs (a thread that cannot be made leaves "Starting..." and the
    // next start tries again).
    void start() override;
    bool busy() const override { return worker_.running(); }
    // Waits 200 ms first while the test runs (as the unit does), then draws text().
    void drawValue(host::DrawContext& dc, const host::Rect& valueRect) override;
    std::wstring text() const;

    std::uint32_t bytesDone() const { return bytesDone_.load(std::memory_order_relaxed); }
    int usbResult() const { return usbResult_.load(std::memory_order_relaxed); }
    int cardResult() const { return cardResult_.load(std::memory_order_relaxed); }
    bool running() const { return worker_.running(); }
    // Waits for a started test to end (tests, shutdown).
    void join() { worker_.join(); }

    // Test hook: called on the worker after a write pass (with its state, 3 or 5) and before the
    // read-back pass.
    std::function<void(int)> afterWritePass;

    // The 128 KiB pattern: the values 0 to 65535 in order, two bytes each, high byte first.
    static void fillPattern(std::uint8_t* block);

private:
    void run(SetupWorker& self);
    // One write and read-back pass over path; 1 good, 2 failed. Deletes the file afterwards.
    int testFile(const wchar_t* path, int writeState, int verifyState, const std::uint8_t* pattern,
                 std::uint8_t* readBack);

    std::atomic<std::uint32_t> bytesDone_{0};
    std::atomic<int> usbResult_{kNotTested};
    std::atomic<int> cardResult_{kNotTested};
    SetupWorker worker_;  // last: ends before the fields it writes go
};

// "Process Memory Available" (the process's free virtual space) and "OS Memory Available" (free
// physical memory): the count is refreshed from the memory status at every draw.
class MemoryStatusItem final : public CountedStatusLineItem {
public:
    MemoryStatusItem(const wchar_t* label, std::atomic<std::uint32_t>* count)
        : CountedStatusLineItem(label, count), target_(count)
    {
    }
    void drawValue(host::DrawContext& dc, const host::Rect& valueRect) override;
    // Refreshes both figures, then the text of this line's.
    std::wstring text();

private:
    std::atomic<std::uint32_t>* target_;
};

// Fills gProcessMemoryAvailable and gOsMemoryAvailable from the memory status.
void refreshMemoryStatusFigures();
