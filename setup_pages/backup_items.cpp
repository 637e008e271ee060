/*
 * Backs up and restores settings, state, user waypoints and flight plans to a USB drive folder. A
 * fuller internal backup adds two programs, the logbook and the checklist, and writes to the
 * storage card. Each action item's worker runs a run method that steps through numbered states;
 * each state indexes the item's twelve-entry text table, so the line shows progress. BackupPair
 * wraps a folder's .dat/.bak pair in a CheckedFileSet, so the normal file writers and readers can
 * target it. gBackupDirectoryNumber picks the USB folder.
 */
#include "setup_pages/backup_items.h"

#include "base/persist/checked_file_set.h"
#include "base/persist/shared_file_buffer.h"
#include "base/storage_volumes.h"
#include "common/file_checksum.h"
#include "dulink/logbook.h"
#include "host/draw_context.h"
#include "host/files.h"
#include "host/format.h"
#include "host/thread.h"
#include "host/time.h"
#include "plan/flight_plan_files.h"
#include "plan/plan_file.h"
#include "plan/user_waypoint_file.h"
#include "settings/checked_store_file.h"
#include "settings/settings_store.h"
#include "settings/state_saver.h"

#include <cstdint>
#include <mutex>

// Negative selects the drive root; 0 and up select BACKnnnn folders.
std::atomic<int> gBackupDirectoryNumber{-1};

namespace {

constexpr const wchar_t* kBackupUsbRoot = L"\\Hard Disk";
constexpr const wchar_t* kBackupCardRoot = L"\\Storage Card";

// The index is the item's state. The same index means different stages per table: 5 is a directory
// failure for backup and restore but "Saving state..." internally.
const wchar_t* const kBackupTexts[12] = {
    L"(Change to start)",        L"Starting thread...",         L"Failed to create thread",
    L"Waiting for USB device...", L"Creating backup directory...", L"Failed to create directory",
    L"Saving settings...",       L"Saving state...",            L"Saving user waypoints...",
    L"Saving internal flight plan...", L"Backup complete.",     L"Backup failed.",
};
const wchar_t* const kRestoreTexts[12] = {
    L"(Change to start)",          L"Starting thread...",
    L"Failed to create thread",    L"Waiting for USB device...",
    L"Searching for backup directory...", L"Backup directory not found",
    L"Restoring settings...",      L"Restoring state...",
    L"Restoring user waypoints...", L"Restoring internal flight plan...",
    L"Restore complete.",          L"Restore failed.",
};
const wchar_t* const kInternalBackupTexts[12] = {
    L"(Change to start)",      L"Starting thread...",   L"Failed to create thread",
    L"Backing up software...", L"Saving settings...",   L"Saving state...",
    L"Saving user waypoints...", L"Saving internal flight plan...", L"Saving logbook...",
    L"Saving checklist...",    L"Backup complete.",     L"Backup failed.",
};

// One file pair of a backup folder with its own checked file set and buffer.
struct BackupPair {
    // names points into first and second, and set takes buffer, names and counters, so the members
    // must be declared in this order.
    BackupPair(const std::wstring& folder, const wchar_t* base)
        : first(folder + L"\\" + base + L".dat"), second(folder + L"\\" + base + L".bak"),
          names{first.c_str(), second.c_str()}, set(&buffer, 2, names, counters)
    {
    }
    std::wstring first;
    std::wstring second;
    const wchar_t* names[2];
    std::uint32_t counters[2] = {0, 0};
    SharedFileBuffer buffer;
    CheckedFileSet set;

    // Orders the pair by the UPDATE values a verifier reads from each file that opens.
    template <class Verify>
    void order(Verify verify)
    {
        // Counters start at 0, so a file that fails to open or verify keeps no UPDATE value.
        counters[0] = counters[1] = 0;
        // Sorted once to get the ranks to open, then again with the values read.
        set.sortByUpdate();
        for (int rank = 0; rank < 2; ++rank) {
            const int file = set.fileAtRank(rank);
            if (!set.openRead(rank)) continue;
            std::uint32_t update = 0;
            if (verify(set, &update)) counters[file] = update;
            set.close();
        }
        set.sortByUpdate();
    }

    // Runs a writer that reports nothing and tells whether it wrote the pair's next file (a good
    // close gives the target file a new UPDATE value).
    template <class Write>
    bool wroteNext(Write write)
    {
        const int target = set.fileAtRank(set.targetRank());
        const std::uint32_t before = counters[target];
        write();
        return counters[target] != before;
    }
};

bool backupSettings(const std::wstring& folder)
{
    SettingsStore* store = gSettingsStore;
    if (store == nullptr) return false;
    store->save(false);
    BackupPair pair(folder, L"Settings");
    CheckedStoreFile::readCounters(pair.set, "SETTINGS", pair.counters);
    const bool ok = store->writeFile(pair.set);
    store->markDirty();
    return ok;
}

bool backupState(const std::wstring& folder)
{
    StateSaver* saver = gStateSaver;
    if (saver == nullptr) return false;
    saver->markDirty();
    saver->save(0, 0);
    BackupPair pair(folder, L"State");
    CheckedStoreFile::readCounters(pair.set, "STATE", pair.counters);
    return saver->writeFile(pair.set);
}

bool backupWaypoints(const std::wstring& folder)
{
    BackupPair pair(folder, L"WP");
    pair.order([](CheckedFileSet& s, std::uint32_t* u) { return verifyUserWaypointFile(s, u) != 0; });
    return pair.wroteNext([&] { writeUserWaypointFile(&pair.set); });
}

bool backupPlans(const std::wstring& folder)
{
    BackupPair pair(folder, L"Plan");
    pair.order([](CheckedFileSet& s, std::uint32_t* u) { return verifyPlanFile(s, u); });
    return pair.wroteNext([&] { writePlanFile(&pair.set); });
}

bool backupLogbook(const std::wstring& folder)
{
    Logbook* logbook = gLogbook;
    if (logbook == nullptr) return true;  // nothing to keep
    BackupPair pair(folder, L"Logbook");
    // The logbook lock is held across ordering and writing, so the logbook is copied as one state.
    std::lock_guard lock(logbook->mutex());
    pair.order([logbook](CheckedFileSet& s, std::uint32_t* u) { return logbook->checkTrailer(s, u); });
    // A failed begin or write abandons the set instead of closing it.
    if (!pair.set.beginWrite()) {
        pair.set.abandon();
        return false;
    }
    if (!logbook->write(pair.set)) {
        pair.set.abandon();
        return false;
    }
    return pair.set.close();
}

// A program and its checksum file onto the card, through temporary files; the card's pair is
// replaced only when the copied program matches the copied checksum file.
bool backupProgramToCard(const wchar_t* name)
{
    const std::wstring source = std::wstring(L"\\") + name;
    const std::wstring sourceChecksum = std::wstring(L"\\FlashFX Disk\\CHECKSUM\\") + name;
    const std::wstring target = std::wstring(kBackupCardRoot) + L"\\" + name;
    const std::wstring targetChecksum = std::wstring(kBackupCardRoot) + L"\\CHECKSUM\\" + name;
    const std::wstring temporary = target + L".new";
    const std::wstring temporaryChecksum = targetChecksum + L".new";
    bool ok = host::copyFile(source, temporary, false) && host::copyFile(sourceChecksum, temporaryChecksum, false);
    if (ok) {
        const FileChecksum copy(temporary);
        // The card's pair is replaced only when the copy is valid and matches its checksum file.
        // Both temporary files are deleted either way.
        ok = copy.isValid() && copy.matchesChecksumFile(temporaryChecksum);
    }
    ok = ok && host::replaceFile(temporary, target) && host::replaceFile(temporaryChecksum, targetChecksum);
    host::deleteFile(temporary);
    host::deleteFile(temporaryChecksum);
    return ok;
}

}  // namespace

std::wstring backupFolderPath(int number)
{
    // -3 gives the drive root; 12 gives \Hard Disk\BACK0012.
    if (number < 0) return kBackupUsbRoot;
    return host::format(L"%s\\BACK%04d", kBackupUsbRoot, number);
}

// ---- BackupDirectoryItem ----

std::wstring BackupDirectoryItem::valueString() const
{
    const int n = value();
    if (n < 0) return L"Main Directory";
    return host::format(L"BACK%04d", n);
}

void BackupDirectoryItem::drawValue(host::DrawContext& dc, const host::Rect& valueRect)
{
    drawValueText(dc, valueRect, valueString(), drawFlags());
}

// ---- BackupActionItem ----

BackupActionItem::~BackupActionItem()
{
    worker_.requestStop();
    worker_.join();
}

std::wstring BackupActionItem::valueString() const
{
    const int s = state();
    if (s < 0 || s > kFailed) return {};
    return texts_[s];
}

void BackupActionItem::drawValue(host::DrawContext& dc, const host::Rect& valueRect)
{
    const int s = state();
    if (internal_ && s >= 3 && s <= 9) host::sleep(250);  // lets the copy have the processor
    drawValueText(dc, valueRect, valueString());
}

bool BackupActionItem::busy() const
{
    const int s = state();
    // States 0, 2, 10 and kFailed are idle for every table. State 5 is idle only for the USB
    // items, where it is the directory failure; internally it is a copy stage.
    if (s == 0 || s == 2 || s == 10 || s == kFailed) return false;
    return internal_ || s != 5;
}

void BackupActionItem::start()
{
    // A worker that has set its last state may still be ending: the next start waits for that.
    if (busy() || worker_.running()) return;
    // State 1 is set before the start so a second step sees busy. A failed start shows state 2.
    setState(1);
    if (!worker_.start(internal_ ? "SystemBackup" : "SettingsBackup", [this](SetupWorker& w) { run(w); }, regionFirst_,
                       regionLast_, host::kPriorityAboveNormal))
        setState(2);
}

bool BackupActionItem::waitForDrive(SetupWorker& worker)
{
    setState(3);
    // Polls for the USB volume once a second. When pause returns false, run ends without a final
    // state.
    while (!host::volumePresent(host::Volume::usb))
        if (!worker.pause(1000)) return false;
    return true;
}

// ---- Backup ----

BackupAllSettingsItem::BackupAllSettingsItem(const wchar_t* label)
    : BackupActionItem(label, kBackupTexts, false, 4564, 4572)
{
}

void BackupAllSettingsItem::run(SetupWorker& worker)
{
    if (!waitForDrive(worker)) return;
    const int number = gBackupDirectoryNumber.load(std::memory_order_relaxed);
    const std::wstring folder = backupFolderPath(number);
    if (number >= 0) {
        setState(4);
        const auto info = host::fileInfo(folder);
        // An existing folder is reused. An existing non-folder, or a folder that cannot be
        // created, ends with state 5.
        if (info ? !info->directory : !host::createFolder(folder)) {
            setState(5);
            return;
        }
    }
    bool ok = true;
    setState(6);
    // ok sits on the right so each step still runs after an earlier one failed.
    ok = backupSettings(folder) && ok;
    setState(7);
    ok = backupState(folder) && ok;
    setState(8);
    ok = backupWaypoints(folder) && ok;
    setState(9);
    ok = backupPlans(folder) && ok;
    setState(ok ? 10 : kFailed);
}

// ---- Restore ----

RestoreAllSettingsItem::RestoreAllSettingsItem(const wchar_t* label)
    : BackupActionItem(label, kRestoreTexts, false, 4574, 4582)
{
}

void RestoreAllSettingsItem::run(SetupWorker& worker)
{
    if (!waitForDrive(worker)) return;
    const int number = gBackupDirectoryNumber.load(std::memory_order_relaxed);
    const std::wstring folder = backupFolderPath(number);
    if (number >= 0) {
        setState(4);
        const auto info = host::fileInfo(folder);
        if (!info || !info->directory) {
            setState(5);
            return;
        }
    }

    setState(6);
    bool settingsLoaded = false;
    if (SettingsStore* store = gSettingsStore) {
        BackupPair pair(folder, L"Settings");
        // Only the settings result decides success; state, waypoints and plans are attempted
        // regardless.
        settingsLoaded = store->loadFile(pair.set, pair.counters);
        if (settingsLoaded) {
            store->markDirty();
            store->save(false);
            store->markDirty();
        }
    }

    // Missing or damaged files of the other kinds are passed over.
    setState(7);
    if (StateSaver* saver = gStateSaver) {
        BackupPair pair(folder, L"State");
        if (saver->loadFile(pair.set, pair.counters)) {
            saver->markDirty();
            saver->save(0, 0);
        }
    }
    setState(8);
    {
        BackupPair pair(folder, L"WP");
        pair.order([](CheckedFileSet& s, std::uint32_t* u) { return verifyUserWaypointFile(s, u) != 0; });
        // The first-ranked file is tried, then the other. Only a successful read is saved.
        if (readUserWaypointFile(&pair.set, 0) || readUserWaypointFile(&pair.set, 1)) saveUserWaypoints();
    }
    setState(9);
    {
        BackupPair pair(folder, L"Plan");
        pair.order([](CheckedFileSet& s, std::uint32_t* u) { return verifyPlanFile(s, u); });
        if (readPlanFile(&pair.set, 0) || readPlanFile(&pair.set, 1)) savePlans();
    }
    setState(settingsLoaded ? 10 : kFailed);
}

// ---- Internal system backup ----

InternalSystemBackupItem::InternalSystemBackupItem(const wchar_t* label)
    : BackupActionItem(label, kInternalBackupTexts, true, 4584, 4594)
{
}

// Hidden while no storage card is present.
bool InternalSystemBackupItem::isHidden() { return gStorageCardPresent.load(std::memory_order_relaxed) == 0; }

void InternalSystemBackupItem::run(SetupWorker& worker)
{
    const std::wstring card = kBackupCardRoot;
    bool ok = true;
    // Each stage first pauses 500 ms. A false pause ends the run without a final state.
    auto stage = [&](int state) {
        if (!worker.pause(500)) return false;
        setState(state);
        return true;
    };
    if (!stage(3)) return;
    // The result of creating the folder is not checked; a failed checksum copy then shows as a
    // failed backup.
    if (!host::fileInfo(L"\\Storage Card\\CHECKSUM")) host::createFolder(L"\\Storage Card\\CHECKSUM");
    ok = backupProgramToCard(L"Kelvo.exe") && ok;
    ok = backupProgramToCard(L"Riduzeru.exe") && ok;
    if (!stage(4)) return;
    ok = backupSettings(card) && ok;
    if (!stage(5)) return;
    ok = backupState(card) && ok;
    if (!stage(6)) return;
    ok = backupWaypoints(card) && ok;
    if (!stage(7)) return;
    ok = backupPlans(card) && ok;
    if (!stage(8)) return;
    ok = backupLogbook(card) && ok;
    if (!stage(9)) return;
    // The checklist is copied only if present, so its absence does not fail the backup.
    if (host::fileInfo(L"\\FlashFX Disk\\CHECKLIST.TXT"))
        ok = host::copyFile(L"\\FlashFX Disk\\CHECKLIST.TXT", L"\\Storage Card\\CHECKLIST.TXT", false) && ok;
    setState(ok ? 10 : kFailed);
}
