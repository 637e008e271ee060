/*
 * Drives the three AHRS log lines. The collect line switches raw recording on every unit in
 * gAhrsUnits. The save line runs a SetupWorker that writes each unit's recording into its flash
 * file. The copy line runs a worker that copies both flash files to USB and deletes each original
 * it copied. Each action line moves through its State: start sets the busy state before starting
 * the worker and returns to kIdle if the worker cannot start. The worker body then sets a result
 * state, pauses 4000 ms, and sets kIdle again, which busy() and valueDisplayText follow.
 */
#include "setup_pages/ahrs_log_items.h"

#include "sensors/ahrs_units.h"

#include "host/file.h"
#include "host/files.h"
#include "host/format.h"
#include "host/last_error.h"

namespace {

// Two separate ranges of ten numbers, handed to SetupWorker::start by the save and the copy
// worker.
constexpr int kAhrsLogSaveRegionFirst = 5380;
constexpr int kAhrsLogSaveRegionLast = 5389;
constexpr int kAhrsLogCopyRegionFirst = 5390;
constexpr int kAhrsLogCopyRegionLast = 5399;
// How long "Done." or a failure text stays before the line offers its action again.
constexpr std::uint32_t kAhrsLogResultShowMs = 4000;

bool anyAhrsUnitRecording()
{
    // Null unit entries are skipped, so with no units this is false.
    for (AhrsUnit* unit : gAhrsUnits)
        if (unit && unit->isRawRecording()) return true;
    return false;
}

std::uint32_t ahrsRecordedBlocks()
{
    std::uint32_t n = 0;
    // Sums the counts of the units that exist, 0 when none do.
    for (AhrsUnit* unit : gAhrsUnits)
        if (unit) n += unit->getRecordedBlockCount();
    return n;
}

void setAhrsUnitsRecording(bool on)
{
    for (AhrsUnit* unit : gAhrsUnits)
        if (unit) unit->setRawRecording(on);
}

}  // namespace

// ---- AhrsCollectItem ----

std::wstring AhrsCollectItem::valueDisplayText() const
{
    if (!anyAhrsUnitRecording()) return L"Off";
    // Counted again at each draw, so the number follows the recording.
    return host::format(L"On (%u blocks collected)", ahrsRecordedBlocks());
}

void AhrsCollectItem::drawValue(host::DrawContext& dc, const host::Rect& valueRect)
{
    drawValueText(dc, valueRect, valueDisplayText());
}

void AhrsCollectItem::increment()
{
    // The units are switched on at every press, whatever value the item already holds.
    setAhrsUnitsRecording(true);
    IntegerItem::increment();
}

void AhrsCollectItem::decrement()
{
    setAhrsUnitsRecording(false);
    IntegerItem::decrement();
}

// ---- AhrsSaveLogItem ----

std::wstring AhrsSaveLogItem::valueDisplayText() const
{
    switch (state()) {
    case kSaving: return host::format(L"Saving... %u blocks remaining", ahrsRecordedBlocks());
    case kDone: return L"Done.";
    case kSaveFailed: return L"Save failed.";
    default: return L"(Change to save internally)";
    }
}

void AhrsSaveLogItem::drawValue(host::DrawContext& dc, const host::Rect& valueRect)
{
    drawValueText(dc, valueRect, valueDisplayText());
}

void AhrsSaveLogItem::startAhrsLogSave()
{
    // No save without a recording unit, and none while a save or its result is shown.
    if (!anyAhrsUnitRecording() || state() != kIdle) return;
    // Set before the worker starts so busy() is already true; reverted when start fails.
    setState(kSaving);
    if (!worker_.start("AhrsLogSave", [this](SetupWorker& self) { saveBody(self); }, kAhrsLogSaveRegionFirst,
                       kAhrsLogSaveRegionLast))
        setState(kIdle);
}

void AhrsSaveLogItem::saveBody(SetupWorker& self)
{
    // Index i pairs gAhrsUnits[i] with paths[i].
    static const wchar_t* const paths[2] = {kAhrsLogFlashPath, kAhrs2LogFlashPath};
    bool ok = true;
    for (int i = 0; i < 2; ++i) {
        AhrsUnit* unit = gAhrsUnits[i];
        // Each save creates the file anew, so it holds only the blocks written in this pass.
        host::File file = host::File::open(paths[i], host::Access::write, host::Share::none,
                                           host::Disposition::createAlways);
        if (!file) {
            // The unit keeps its blocks for another attempt.
            ok = false;
            continue;
        }
        // A missing unit still leaves an empty file behind.
        if (unit && !unit->writeRecordingToFile(file)) ok = false;
        // A failed close also ends in "Save failed."
        if (!file.close()) ok = false;
    }
    setState(ok ? kDone : kSaveFailed);
    self.pause(kAhrsLogResultShowMs);
    setState(kIdle);
}

// ---- AhrsCopyLogItem ----

std::wstring AhrsCopyLogItem::valueDisplayText() const
{
    switch (state()) {
    case kCopying: return L"Copying...";
    case kDone: return L"Done.";
    case kNoData: return L"No data.  Save internally first.";
    case kFailed: return L"Failed.  Check USB device.";
    default: return L"(Change to copy to USB device)";
    }
}

void AhrsCopyLogItem::drawValue(host::DrawContext& dc, const host::Rect& valueRect)
{
    drawValueText(dc, valueRect, valueDisplayText());
}

void AhrsCopyLogItem::start()
{
    if (state() != kIdle) return;
    setState(kCopying);
    if (!worker_.start("AhrsLogCopy", [this](SetupWorker& self) { copyBody(self); }, kAhrsLogCopyRegionFirst,
                       kAhrsLogCopyRegionLast))
        setState(kIdle);
}

void AhrsCopyLogItem::copyBody(SetupWorker& self)
{
    static const wchar_t* const from[2] = {kAhrsLogFlashPath, kAhrs2LogFlashPath};
    static const wchar_t* const to[2] = {kAhrsLogUsbPath, kAhrs2LogUsbPath};
    bool anyCopied = false;
    std::uint32_t lastError = 0;
    for (int i = 0; i < 2; ++i) {
        if (host::copyFile(from[i], to[i], false)) {
            anyCopied = true;
            // The flash file is deleted only after its own copy succeeded.
            host::deleteFile(from[i]);
        } else {
            // Only the last failure's error code is kept.
            lastError = host::lastError();
        }
    }
    // One successful copy shows "Done." even if the other failed. Example: AHRS.LOG missing and
    // AHRS2.LOG copied gives kDone; both missing gives kNoData. Any other last error gives
    // kFailed.
    if (anyCopied)
        setState(kDone);
    else
        setState(lastError == host::err::fileNotFound ? kNoData : kFailed);
    self.pause(kAhrsLogResultShowMs);
    setState(kIdle);
}
