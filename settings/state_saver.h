#pragma once
// The state saver: the run-time state kept across power cycles in State.dat (State.bak its
// alternate, a checked file set on the internal flash). 52 bindings (PersistedValue) tie state
// variables to StateKeys; the file holds one "key=value" line per binding in table order.
//
// Dirty and gStateModified: markDirty sets both. gStateModified means a save is due; it is cleared
// when a save starts (its thread) or finds nothing to do. dirty means a write is wanted; it stays
// set while no value changed (the next periodic mark asks again), and after a failed write, whose
// values keep counting as changed (their saved copies are taken only once the file closed well).
// The file work is the settings store's: a checked store file of type "STATE", version line "3".
#include "settings/persisted_value.h"

#include "base/persist/shared_file_buffer.h"
#include "settings/checked_store_file.h"

#include <atomic>
#include <memory>
#include <vector>

// The state was marked for saving and no save has started since.
extern std::atomic<int> gStateModified;
// The page the first frame shows, as the state restored it (gDefaultPage when nothing loaded).
extern std::atomic<int> gRestoredPage;

class StateSaver {
public:
    StateSaver(const wchar_t* path, const wchar_t* backupPath, SharedFileBuffer* buffer = &gSharedFileBuffer);
    // Waits for a running save, then deletes the bindings and the file set.
    virtual ~StateSaver();
    StateSaver(const StateSaver&) = delete;
    StateSaver& operator=(const StateSaver&) = delete;

    // Appends a binding (null ignored); the saver owns it.
    void addValue(PersistedValue* value);
    // The first binding with the key parses the text; a key without a binding changes nothing.
    void applyValue(StateKey key, const char* text, int changed);
    // The first binding with the key, or null.
    PersistedValue* findValue(StateKey key) const;
    // Loads State.dat, else State.bak, else the pair on the storage card. False when none loaded.
    bool load();
    // Saves when dirty: background 1 starts a "StateSaver" thread (which writes only when a value
    // changed), else writes on the caller's thread; onlyIfChanged 0 writes even when nothing
    // changed.
    void save(int background, int onlyIfChanged);
    void markDirty();
    void requestFullWrite() { fullWrite_.store(true, std::memory_order_release); }
    void requestSaveNow() { saveNow_.store(true, std::memory_order_release); }
    // Every binding with the key as one record of a running recording.
    void recordValue(StateKey key);
    // Every binding as records (the recorder holds its lock).
    void recordAll();

    // Backup and restore: every binding into the next file of another pair; the newest good file
    // of another pair applied (else its other file). True when the file was written / loaded.
    bool writeFile(CheckedFileSet& files);
    bool loadFile(CheckedFileSet& files, std::uint32_t* counters);

    // What the frame asks: a save is due (gStateModified), and whether one is wanted at once.
    bool isDirty() const { return gStateModified.load(std::memory_order_acquire) != 0; }
    bool hasSaveNowRequest() const { return saveNow_.load(std::memory_order_acquire); }
    bool hasFullWriteRequest() const { return fullWrite_.load(std::memory_order_acquire); }
    // The saver's own dirty flag.
    bool writeWanted() const { return dirty_.load(std::memory_order_acquire); }
    int bindingCount() const { return static_cast<int>(values_.size()); }
    const std::vector<std::unique_ptr<PersistedValue>>& bindings() const { return values_; }
    // Waits for every save thread started so far.
    void waitForSaves() { file_.waitForSaves(); }
    // 1 when the last write failed.
    int lastSaveFailed() const { return file_.lastSaveFailed(); }

    static constexpr int kSaverRegionFirst = 3883;
    static constexpr int kSaverRegionLast = 3905;

private:
    // The lines of a checked file after its rewind: the version line, then version 3 or 2 lines.
    bool readLines(CheckedFileSet& files);
    void repairLoaded();
    bool readyToWrite(bool onlyIfChanged);
    bool writeLines(CheckedFileSet& files);
    void writeFile(bool onlyIfChanged);
    void addStateTable();

    CheckedStoreFile file_;
    std::atomic<bool> dirty_{false};
    std::atomic<bool> fullWrite_{false};
    std::atomic<bool> saveNow_{false};
    std::vector<std::unique_ptr<PersistedValue>> values_;
};

extern StateSaver* gStateSaver;

// Start-up: creates gStateSaver over "\FlashFX Disk\State.dat" and ".bak" and loads it.
void initStateSaver();
void shutdownStateSaver();
// recordValue on gStateSaver.
void recordStateChange(StateKey key);
