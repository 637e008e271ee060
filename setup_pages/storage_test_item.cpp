/*
 * Tests the USB drive and the flash card by writing a known pattern to a file, reading it back and
 * comparing, on a SetupWorker thread that YES starts. run allocates the pattern and a read-back
 * buffer, polls for the USB drive, tests USB if it appeared, then the card if present, and ends in
 * kDone. The state, the bytes done in the current pass and one result per medium are atomics that
 * text() reads on the drawing thread. The memory lines below refresh two global memory figures
 * each time one is drawn.
 */
#include "setup_pages/storage_test_item.h"

#include "base/page_id.h"
#include "host/file.h"
#include "host/files.h"
#include "host/format.h"
#include "host/system.h"
#include "host/time.h"
#include "settings/maintenance_settings.h"

#include <cstring>
#include <memory>
#include <new>

namespace {

constexpr int kStorageTestRegionFirst = 38100;
constexpr int kStorageTestRegionLast = 38101;

const wchar_t* storageResultText(int result)
{
    switch (result) {
    case StorageTestItem::kGood: return L"OK";
    case StorageTestItem::kFailed: return L"FAIL";
    // Any other result, kNotTested included, shows "N/I".
    default: return L"N/I";
    }
}

}  // namespace

void StorageTestItem::fillPattern(std::uint8_t* block)
{
    // Writes each 16-bit value from 0 to 65535 high byte first, filling 131072 bytes: v = 0x1234
    // puts 0x12 at offset 0x2468 and 0x34 at 0x2469.
    for (std::uint32_t v = 0; v < 65536; ++v) {
        block[2 * v] = static_cast<std::uint8_t>(v >> 8);
        block[2 * v + 1] = static_cast<std::uint8_t>(v);
    }
}

void StorageTestItem::start()
{
    // A YES during a run is ignored; the state shows "Starting..." before the thread is created.
    if (worker_.running()) return;
    setState(kStarting);
    worker_.start("StorageTest", [this](SetupWorker& self) { run(self); }, kStorageTestRegionFirst,
                  kStorageTestRegionLast);
}

void StorageTestItem::drawValue(host::DrawContext& dc, const host::Rect& valueRect)
{
    const int s = state();
    // While a test is under way, each draw of this line first sleeps kDrawWaitMs.
    if (s != kIdle && s != kDone) host::sleep(kDrawWaitMs);
    drawValueText(dc, valueRect, text());
}

std::wstring StorageTestItem::text() const
{
    // Percent of the current pass only, as bytesDone restarts at zero for each write and verify
    // pass: half of kTestBytes shows "50.0%".
    const double percent = double(bytesDone()) * 100.0 / double(kTestBytes);
    switch (state()) {
    case kIdle: return L"(Change to start)";
    case kStarting: return L"Starting...";
    case kWaitingForUsb: return L"Waiting for USB device...";
    case kWritingUsb: return host::format(L"Writing USB... %.1f%%", percent);
    case kVerifyingUsb: return host::format(L"Verifying USB... %.1f%%", percent);
    case kWritingCard: return host::format(L"Writing FC... %.1f%%", percent);
    case kVerifyingCard: return host::format(L"Verifying FC... %.1f%%", percent);
    case kDone:
        return host::format(L"USB:%s FC:%s", storageResultText(usbResult()), storageResultText(cardResult()));
    default: return L"";
    }
}

int StorageTestItem::testFile(const wchar_t* path, int writeState, int verifyState, const std::uint8_t* pattern,
                              std::uint8_t* readBack)
{
    // Each medium gets a write pass and a verify pass, each counting bytesDone up from zero in
    // kBlockBytes steps.
    bytesDone_.store(0, std::memory_order_relaxed);
    setState(writeState);
    int result = kGood;
    {
        host::File out = host::File::open(path, host::Access::write, host::Share::read, host::Disposition::createAlways);
        if (!out) {
            result = kFailed;
        } else {
            for (std::uint32_t i = 0; i < kBlocks; ++i) {
                const host::IoResult w = out.write(pattern, kBlockBytes);
                // A short write fails the medium as well as an error does.
                if (!w || w.bytes != kBlockBytes) {
                    result = kFailed;
                    break;
                }
                bytesDone_.fetch_add(kBlockBytes, std::memory_order_relaxed);
            }
        }
    }
    if (result == kGood) {
        // afterWritePass, when set, is called between the passes with the write state.
        if (afterWritePass) afterWritePass(writeState);
        setState(verifyState);
        bytesDone_.store(0, std::memory_order_relaxed);
        host::File in = host::File::open(path, host::Access::read, host::Share::read, host::Disposition::openExisting);
        if (!in) {
            result = kFailed;
        } else {
            for (std::uint32_t i = 0; i < kBlocks; ++i) {
                const host::IoResult r = in.read(readBack, kBlockBytes);
                // Each block must come back whole and equal to the pattern byte for byte; the
                // first short read or mismatch fails the medium.
                if (!r || r.bytes != kBlockBytes || std::memcmp(readBack, pattern, kBlockBytes) != 0) {
                    result = kFailed;
                    break;
                }
                bytesDone_.fetch_add(kBlockBytes, std::memory_order_relaxed);
            }
        }
    }
    // The test file is deleted on every outcome, a failed open included.
    host::deleteFile(path);
    return result;
}

void StorageTestItem::run(SetupWorker& self)
{
    std::unique_ptr<std::uint8_t[]> pattern(new (std::nothrow) std::uint8_t[kBlockBytes]);
    std::unique_ptr<std::uint8_t[]> readBack(new (std::nothrow) std::uint8_t[kBlockBytes]);
    if (!pattern || !readBack) return;  // stays "Starting..."
    fillPattern(pattern.get());

    // The drive is looked for every 100 ms rather than in a busy loop: nothing visible changes
    // between looks, and a spinning worker would take a whole core from the readers and the
    // renderer for up to 90 s.
    setState(kWaitingForUsb);
    const host::Tick waitStart = host::tick();
    bool usbFound = false;
    for (;;) {
        if (host::volumePresent(host::Volume::usb)) {
            usbFound = true;
            break;
        }
        if (currentPage() != PageId::SetupPage) return;  // the page was left: stays "Waiting..."
        // After kUsbWaitMs without a drive the wait gives up, and the card is tested alone.
        if (host::ageMs(host::tick(), waitStart) >= kUsbWaitMs) break;
        if (!self.pause(kUsbPollMs)) return;  // shutting down
    }

    // Results reset only after the wait, so a run that returns early keeps the previous run's
    // results.
    usbResult_.store(kNotTested, std::memory_order_relaxed);
    cardResult_.store(kNotTested, std::memory_order_relaxed);
    if (usbFound)
        usbResult_.store(testFile(kUsbTestPath, kWritingUsb, kVerifyingUsb, pattern.get(), readBack.get()),
                         std::memory_order_relaxed);
    // A stop asked during the USB pass skips the card and leaves the state short of kDone.
    if (self.stopRequested()) return;

    // Without a card, cardResult stays kNotTested and shows "N/I".
    if (host::volumePresent(host::Volume::card))
        cardResult_.store(testFile(kCardTestPath, kWritingCard, kVerifyingCard, pattern.get(), readBack.get()),
                          std::memory_order_relaxed);
    setState(kDone);
}

// ---- memory ----------------------------------------------------------------------------------

void refreshMemoryStatusFigures()
{
    // Available virtual memory feeds the process figure and available physical memory the OS
    // figure.
    const host::MemoryStatus m = host::memoryStatus();
    gProcessMemoryAvailable.store(m.availableVirtual, std::memory_order_relaxed);
    gOsMemoryAvailable.store(m.availablePhysical, std::memory_order_relaxed);
}

std::wstring MemoryStatusItem::text()
{
    refreshMemoryStatusFigures();
    // Both figures are refreshed even when the line has no target, which then shows an empty text.
    if (target_ == nullptr) return L"";
    return host::format(L"%u", target_->load(std::memory_order_relaxed));
}

void MemoryStatusItem::drawValue(host::DrawContext& dc, const host::Rect& valueRect)
{
    drawValueText(dc, valueRect, text());
}
