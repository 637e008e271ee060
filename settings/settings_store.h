#pragma once
// The settings store: makes the set-up items persistent. Every item with a non-zero key in a
// registered item list is one line "key=value" of Settings.dat (with Settings.bak as its
// alternate, through a checked file set); at start the newest good file of the pair is read back
// and each line handed to the items with that key. It also converts old files, applies single
// values received from another display, finds the item of a key, and saves on its own
// "SettingsSaver" thread.
//
// A save that fails on the way (a full or failing volume) leaves the store dirty, so the next
// save writes everything again, and sets lastSaveFailed() for the STATUS window. It does not
// raise gSettingsModified again: the frame would then rerun the whole configuration change over
// and over while the volume stays bad.

#include "app/persist/checked_file_set.h"
#include "host/mutex.h"
#include "host/thread.h"
#include "settings/settings_migration.h"
#include "settings/setup_item.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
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
    // none loaded (every item keeps its default).
    bool load();
    // Hands one loaded or received value to every registered item with that key (hidden ones
    // included), after noting it for the conversion of old files.
    void applyValue(SettingKey key, const char* text);
    // The first registered item with that key (hidden ones included), or null; null for key 0.
    SetupItem* findItem(SettingKey key) const;
    // A setting changed: dirty, and gSettingsModified set.
    void markDirty();
    // Saves when dirty: inThread starts a "SettingsSaver" thread, else writes on the caller's.
    void save(bool inThread);
    // Writes every setting as one record of the recording (the recorder holds its lock).
    void recordAll();

    bool isDirty() const { return dirty_.load(std::memory_order_acquire); }
    // 1 when the last save could not write its file; 0 after a good one.
    int lastSaveFailed() const { return lastSaveFailed_.load(std::memory_order_acquire); }
    const SettingsMigrationRecord& migrationRecord() const { return migration_; }
    std::uint32_t updateCounter(int file) const { return counters_[static_cast<std::size_t>(file)]; }
    // Waits for every save thread started so far (tests, shut-down).
    void waitForSaves();

    // Region numbers of the saver thread's guarded body.
    static constexpr int kSaverRegionFirst = 3683;
    static constexpr int kSaverRegionLast = 3702;

private:
    // Checks the trailer of the open file; stores its UPDATE value in counter when given.
    static bool verifyFile(CheckedFileSet& files, std::uint32_t* counter);
    // Reads the UPDATE values of both files of a set into its counters and orders them.
    static void readCounters(CheckedFileSet& files, std::uint32_t* counters);
    bool loadFile(CheckedFileSet& files, int rank);
    void writeFile();
    void migrateOldSettings();

    std::array<const wchar_t*, 2> names_;
    std::array<std::uint32_t, 2> counters_{};
    std::unique_ptr<CheckedFileSet> files_;
    std::vector<ItemList*> lists_;
    std::atomic<bool> dirty_{false};
    std::atomic<int> lastSaveFailed_{0};
    host::Mutex mutex_;
    SettingsMigrationRecord migration_;
    host::Mutex threadsMutex_;
    std::vector<host::Thread> threads_;
};

// The store (null before the set-up tree is built).
extern SettingsStore* gSettingsStore;
