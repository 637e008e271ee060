/*
 * Captures the raw serial input of both GPS receivers and saves it to one log file per receiver.
 * increment turns capture on, and decrement turns it off, opens both files and hands the writing
 * to a worker thread that runs save. The atomic saving_ flag is set by decrement before the worker
 * starts and cleared by save when it finishes. increment, decrement and displayText all check that
 * flag, so capture cannot restart while buffers are still being written.
 */
#include "setup_pages/gps_log_item.h"

#include "host/format.h"
#include "host/time.h"
#include "sensors/gps_receiver.h"
#include "sensors/gps_receivers.h"

namespace {

const wchar_t* const kGpsLogPaths[2] = {L"\\Hard Disk\\GPS1.LOG", L"\\Hard Disk\\GPS2.LOG"};

std::uint32_t gpsLogBlocks(int i)
{
    const GpsReceiver* r = gGpsReceivers[i];
    // An empty receiver slot counts as zero blocks, so the display still shows both counts.
    return r ? r->getCaptureBlockCount() : 0;
}

bool gpsLogCapturing()
{
    for (GpsReceiver* r : gGpsReceivers)
        if (r && r->isCaptureEnabled()) return true;
    return false;
}

}  // namespace

// Waits for a running save, so files_ and this object outlive the worker's last use of them.
GpsLogItem::~GpsLogItem() { worker_.join(); }

void GpsLogItem::increment()
{
    // Re-enabling capture mid-save would refill buffers the worker is still writing.
    if (saving()) return;
    for (GpsReceiver* r : gGpsReceivers)
        if (r) r->setCaptureEnabled(true);
}

void GpsLogItem::decrement()
{
    if (!gpsLogCapturing() || saving()) return;
    for (GpsReceiver* r : gGpsReceivers)
        if (r) r->setCaptureEnabled(false);
    // Set before the files open, so a second decrement returns early and the display switches to
    // Saving.
    saving_.store(1, std::memory_order_release);
    for (int i = 0; i < 2; ++i)
        files_[i] = host::File::open(kGpsLogPaths[i], host::Access::write, host::Share::none,
                                     host::Disposition::createAlways);
    // If the worker cannot start, closing the files and clearing the flag puts the item back to
    // Disabled.
    if (!worker_.start("GpsLogSave", [this](SetupWorker&) { save(); }, kRegionFirst, kRegionLast)) {
        for (host::File& f : files_) f.close();
        saving_.store(0, std::memory_order_release);
    }
}

void GpsLogItem::save()
{
    for (int i = 0; i < 2; ++i) {
        if (!files_[i]) continue;
        if (GpsReceiver* r = gGpsReceivers[i]) r->writeCaptureToFile(files_[i]);
        files_[i].close();
    }
    // Cleared only after both files are closed, so the next save never finds them still open.
    saving_.store(0, std::memory_order_release);
}

std::wstring GpsLogItem::displayText() const
{
    if (gpsLogCapturing()) return host::format(L"Collecting... %u,%u blocks", gpsLogBlocks(0), gpsLogBlocks(1));
    if (saving()) return host::format(L"Saving... %u,%u blocks remaining", gpsLogBlocks(0), gpsLogBlocks(1));
    return L"Disabled";
}

void GpsLogItem::drawValue(host::DrawContext& dc, const host::Rect& valueRect)
{
    // Tested in the same order as displayText, so the sleep happens only while Saving is shown.
    const bool wasSaving = !gpsLogCapturing() && saving();
    drawValueText(dc, valueRect, displayText());
    // Gives the save the processor while it runs.
    if (wasSaving) host::sleep(250);
}
