#pragma once
// "Save GPS Serial Data": the knob up starts capturing the raw serial input of both GPS receivers;
// the knob down stops it and writes "\Hard Disk\GPS1.LOG" and "GPS2.LOG" (the bytes as they
// arrived, nothing added) on a worker. A file that cannot be created is skipped: its receiver's
// capture stays in memory for the next save.
//
// "Disabled" -> (up) "Collecting... %u,%u blocks" -> (down) "Saving... %u,%u blocks remaining"
// -> "Disabled".

#include "settings/read_only_item.h"
#include "setup_pages/setup_worker.h"

#include "host/file.h"

#include <atomic>
#include <string>

class GpsLogItem : public ReadOnlyItem {
public:
    explicit GpsLogItem(const wchar_t* label) : ReadOnlyItem(label) {}
    ~GpsLogItem() override;

    void increment() override;
    void decrement() override;
    void drawValue(host::DrawContext& dc, const host::Rect& valueRect) override;

    std::wstring displayText() const;
    bool saving() const { return saving_.load(std::memory_order_acquire) != 0; }

    static constexpr int kRegionFirst = 4180;
    static constexpr int kRegionLast = 4189;

private:
    void save();

    std::atomic<int> saving_{0};
    host::File files_[2];
    SetupWorker worker_;  // last: it ends before the files go
};
