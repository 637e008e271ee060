#pragma once
// The settings store: makes the set-up items persistent. Every item with a non-zero key in a
// registered item list is one line "key=value" of Settings.dat (with Settings.bak as its
// alternate, through a checked file set); at start the newest good file of the pair is read back
// and each line handed to the items with that key. It also converts old files, applies single
// values received from another display, finds the item of a key, and saves on its own
// "SettingsSaver" thread.
//
// The file work (the check, the pair and its card fallback, the trailer, the saver threads) is a
// checked store file of type "SETTINGS".
//
// A save that fails on the way (a full or failing volume) leaves the store dirty, so the next
// save writes everything again, and sets lastSaveFailed() for the STATUS window. It does not
// raise gSettingsModified again: the frame would then rerun the whole configuration change over
// and over while the volume stays bad.

#include "settings/checked_store_file.h"
#include "settings/settings_migration.h"
#include "settings/setup_item.h"

#include <atomic>
#include <cstdint>
#include <vector>

class ItemList;
class SharedFileBuffer;

class SettingsStore {
public:
    // Reads the UPDATE counters of both files and orders them; nothing is applied yet.
    SettingsStore(const wchar_t* path, const wchar_t* backupPath);
    SettingsStore(const wchar_t* path, const wchar_t* backupPath, SharedFileBuffer* buffer);
    // Waits for running saves to end.
    virtual ~SettingsStore();
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    // Registers a list (null is ignored); the registration order is the order of the lines.
    void addItemList(ItemList* list);
    // Loads the newest good file, else the other, else the pair on the storage card. False when
    // none loaded (every item keeps its default). Damaged files of the pair are kept aside and
    // reported (settings/checked_store_file.h).
    bool load();
    // Hands one loaded or received value to every registered item with that key (hidden ones
    // included), after noting it for the conversion of old files.
    void applyValue(SettingKey key, const char* text);
    // The first registered item with that key (hidden ones included), or null; null for key 0.
    SetupItem* findItem(SettingKey key) const;
    // The registered lists, in registration order.
    const std::vector<ItemList*>& registeredLists() const { return lists_; }
    // A setting changed: dirty, and gSettingsModified set.
    void markDirty();
    // Saves when dirty: inThread starts a "SettingsSaver" thread, else writes on the caller's.
    void save(bool inThread);
    // Writes every setting as one record of the recording (the recorder holds its lock).
    void recordAll();
    // Converts the old values noted since the record was last cleared (a played recording's
    // settings), and clears that record.
    void migrateOldSettings();
    void resetMigrationRecord() { migration_ = SettingsMigrationRecord{}; }

    // Backup and restore: every setting into the next file of another pair; the newest good file
    // of another pair applied (else its other file). True when the file was written / loaded.
    bool writeFile(CheckedFileSet& files);
    bool loadFile(CheckedFileSet& files, std::uint32_t* counters);

    // After a load that found Settings.dat (or Settings.bak) damaged and loaded nothing, so that
    // every setting is at its factory default: the unit path of the first damaged file. Null
    // otherwise (a good load, or a new unit without files).
    const wchar_t* damagedFileName() const;

    bool isDirty() const { return dirty_.load(std::memory_order_acquire); }
    // 1 when the last save could not write its file; 0 after a good one.
    int lastSaveFailed() const { return file_.lastSaveFailed(); }
    const SettingsMigrationRecord& migrationRecord() const { return migration_; }
    std::uint32_t updateCounter(int file) const { return file_.updateCounter(file); }
    // Waits for every save thread started so far (tests, shut-down).
    void waitForSaves() { file_.waitForSaves(); }

    // Region numbers of the saver thread's guarded body.
    static constexpr int kSaverRegionFirst = 3683;
    static constexpr int kSaverRegionLast = 3702;

private:
    // The lines of a checked file: every "key=value" line up to the first "CHECK" line.
    bool readLines(CheckedFileSet& files);
    bool writeLines(CheckedFileSet& files);
    void writeFile();

    CheckedStoreFile file_;
    std::vector<ItemList*> lists_;
    std::atomic<bool> dirty_{false};
    std::atomic<bool> factoryAfterDamage_{false};
    SettingsMigrationRecord migration_;
};

// The store (null before the set-up tree is built).
extern SettingsStore* gSettingsStore;
