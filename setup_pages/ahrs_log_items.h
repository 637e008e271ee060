#pragma once
// The AHRS packet log lines of the "Display Unit Maintenance" page:
//
//  - "Collect recent AHRS data" (key 237): switches the raw packet recording of both AHRS units.
//  - "Save recent AHRS data internally": moves what both units recorded into "\FlashFX Disk\AHRS.LOG"
//    and "\FlashFX Disk\AHRS2.LOG" (each save replaces both files with the blocks collected since
//    the previous one).
//  - "Copy internal AHRS data to USB": moves those files to "\Hard Disk".
//
// Each log file is the unit's records one after the other: a direction byte (0 received from the
// unit, 1 sent to it) and the whole packet as on the wire. When the recording dropped old blocks the
// file starts inside a record.
//
// A save that cannot create or write a file ends in "Save failed." (the unit keeps the blocks it did
// not write, for the next attempt); results show for 4 s, then the line offers its action again.

#include "settings/integer_item.h"
#include "setup_pages/action_item.h"
#include "setup_pages/setup_worker.h"

#include <atomic>

inline constexpr wchar_t kAhrsLogFlashPath[] = L"\\FlashFX Disk\\AHRS.LOG";
inline constexpr wchar_t kAhrs2LogFlashPath[] = L"\\FlashFX Disk\\AHRS2.LOG";
inline constexpr wchar_t kAhrsLogUsbPath[] = L"\\Hard Disk\\AHRS.LOG";
inline constexpr wchar_t kAhrs2LogUsbPath[] = L"\\Hard Disk\\AHRS2.LOG";

// "Collect recent AHRS data": 0 or 1, bound to gCollectAhrsData, taken by each AHRS unit at start-up.
class AhrsCollectItem final : public IntegerItem {
public:
    AhrsCollectItem(SettingKey key, const wchar_t* label, int defaultValue, std::atomic<int>* bound)
        : IntegerItem(key, label, 0, 1, defaultValue, bound)
    {
    }
    // "Off" while neither unit records, else "On (n blocks collected)".
    void drawValue(host::DrawContext& dc, const host::Rect& valueRect) override;
    std::wstring valueDisplayText() const;
    // Switch both units' recording on / off (switching off keeps what was recorded).
    void increment() override;
    void decrement() override;
};

class AhrsSaveLogItem final : public ActionItem {
public:
    enum State { kIdle = 0, kSaving = 1, kDone = 2, kSaveFailed = 3 };
    explicit AhrsSaveLogItem(const wchar_t* label) : ActionItem(label) {}
    void drawValue(host::DrawContext& dc, const host::Rect& valueRect) override;
    std::wstring valueDisplayText() const;
    // startAhrsLogSave: nothing while neither unit records or a save runs.
    void start() override { startAhrsLogSave(); }
    void startAhrsLogSave();
    bool busy() const override { return state() != kIdle; }
    SetupWorker& worker() { return worker_; }

private:
    void saveBody(SetupWorker& self);
    SetupWorker worker_;  // last: ends before the fields it uses go
};

class AhrsCopyLogItem final : public ActionItem {
public:
    enum State { kIdle = 0, kCopying = 1, kDone = 2, kNoData = 3, kFailed = 4 };
    explicit AhrsCopyLogItem(const wchar_t* label) : ActionItem(label) {}
    void drawValue(host::DrawContext& dc, const host::Rect& valueRect) override;
    std::wstring valueDisplayText() const;
    void start() override;
    bool busy() const override { return state() != kIdle; }
    SetupWorker& worker() { return worker_; }

private:
    void copyBody(SetupWorker& self);
    SetupWorker worker_;  // last
};
