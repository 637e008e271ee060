#pragma once
// "EFIS Settings Backup": the backup folder, and backing up and restoring the settings, the
// saved state, the user waypoints and the internal flight plan on the USB drive, plus the
// internal system backup (programs and user files) to the memory card, which the boot program
// restores from.
//
// Every file goes through its owner's writer or reader over a checked file set of its own, so a
// backup folder holds ordinary Settings.dat, State.dat, WP.dat and Plan.dat pairs (the older file
// of a pair is written, so the folder keeps the newest and the previous backup).
//
// A write or copy that fails, or (restore) settings that load from neither file, ends in state 11
// ("Backup failed." / "Restore failed.") instead of reporting completion. The card copies of the
// programs and their checksum files go through temporary files and replace the card's pair only
// when the copied program matches the copied checksum file.

#include "settings/integer_item.h"
#include "setup_pages/action_item.h"
#include "setup_pages/setup_worker.h"

#include <atomic>
#include <string>

// "Backup Directory": -1 the USB drive's root folder, else the folder "BACK%04d".
extern std::atomic<int> gBackupDirectoryNumber;

// The backup folder for a number: "\Hard Disk" for a negative one, else "\Hard Disk\BACK%04d".
std::wstring backupFolderPath(int number);

class BackupDirectoryItem final : public IntegerItem {
public:
    explicit BackupDirectoryItem(const wchar_t* label) : IntegerItem(0, label, -1, 9999, -1, &gBackupDirectoryNumber) {}
    void drawValue(host::DrawContext& dc, const host::Rect& valueRect) override;
    std::wstring valueString() const;
};

// The common part of the three operations: states, start rule, worker.
class BackupActionItem : public ActionItem {
public:
    static constexpr int kFailed = 11;

    ~BackupActionItem() override;
    void drawValue(host::DrawContext& dc, const host::Rect& valueRect) override;
    void start() override;
    bool busy() const override;
    std::wstring valueString() const;

    bool workerRunning() const { return worker_.running(); }
    void join() { worker_.join(); }

protected:
    BackupActionItem(const wchar_t* label, const wchar_t* const* texts, bool internal, int regionFirst, int regionLast)
        : ActionItem(label), texts_(texts), internal_(internal), regionFirst_(regionFirst), regionLast_(regionLast)
    {
    }
    virtual void run(SetupWorker& worker) = 0;
    // Waits for the USB drive (state 3); false when the program stops first.
    bool waitForDrive(SetupWorker& worker);

private:
    const wchar_t* const* texts_;  // states 0 to 11
    bool internal_;
    int regionFirst_;
    int regionLast_;
    SetupWorker worker_;  // last
};

class BackupAllSettingsItem final : public BackupActionItem {
public:
    explicit BackupAllSettingsItem(const wchar_t* label);

private:
    void run(SetupWorker& worker) override;
};

class RestoreAllSettingsItem final : public BackupActionItem {
public:
    explicit RestoreAllSettingsItem(const wchar_t* label);

private:
    void run(SetupWorker& worker) override;
};

// Hidden while no memory card was found at start-up.
class InternalSystemBackupItem final : public BackupActionItem {
public:
    explicit InternalSystemBackupItem(const wchar_t* label);
    bool isHidden() override;

private:
    void run(SetupWorker& worker) override;
};
