#pragma once
// One checked store file: the persistence both the settings store (Settings.dat) and the state
// saver (State.dat) are built on. A text file is kept as a pair, the file and its alternate, in a
// checked file set over a shared file buffer; every write carries an "UPDATE=%u" line that orders
// the pair and ends with the trailer
//
//   "CHECKTYPE=<type>\n"  the kind's type word
//   "CHECKSIZE=%u\n"      the number of bytes before this line
//   "CHECKSUM=%u\n"       the 32-bit sum of those bytes
//
// The owner keeps its own lines, flags and rules and hands them in as the steps of a load and of
// a save; this class does the file work around them, under one mutex (one load of one file or one
// save at a time).
//
// Checking a file (verifyFile): lines of at most 127 bytes (longer ones arrive in pieces, each a
// line); a CHECKTYPE line whose word is not the kind's rejects at once; an UPDATE line gives the
// file's counter; a CHECKSIZE line must equal the byte count before it; a CHECKSUM line ends the
// check, good when it equals the byte sum before it and a good CHECKSIZE came first. A file that
// ends without a CHECKSUM line is rejected; a CHECKTYPE line is not required. The counter of a
// file that fails is not used: it is part of what was damaged ("UPDATE=3" with one digit changed
// reads as well as any), so it orders nothing and decides nothing.
//
// Loading: the newest file of the pair, else the other; else, when the storage card was found at
// start-up, the card pair (over a buffer of its own), ordered by its UPDATE lines the same way.
// When files of the pair exist but neither loads, they are kept aside ("<name>.bad", or the next
// free kept name) and the pilot is told (base/persist/damaged_files.h) before the card pair is
// tried; the pair then starts afresh. With one file loaded, the other file, when it exists and
// fails its check, is kept aside the same way, whatever its counter says. With no file of the
// pair at all (a new unit) nothing is said, unless kept copies of the pair were never told of:
// they are said again.
//
// Saving: a failure to begin the file counts as a failed save and ends it. A begun save whose
// lines, trailer or close fail is handed to the owner's end step with ok false (the other file of
// the pair still holds the last good save), then counts as failed. The owner then stays dirty, so
// its next save writes again; the store never raises the owner's "modified" word itself (that is
// the frame's: from the saver thread it would rerun the frame's work for as long as the volume
// stays bad). A good save clears the failed word.

#include "base/persist/checked_file_set.h"
#include "host/mutex.h"
#include "host/thread.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

class SharedFileBuffer;

class CheckedStoreFile {
public:
    // What tells one kind of store file from another; the texts must outlive the store.
    struct Kind {
        const char* type;                  // the CHECKTYPE word
        const char* versionLine;           // a first line before the UPDATE line, or null
        const wchar_t* cardPath;           // the pair on the storage card
        const wchar_t* cardBackupPath;
        const char* saverName;             // the saver thread's and its watchdog client's name
        int saverRegionFirst;              // the saver thread's guarded region
        int saverRegionLast;
    };

    // The owner's part of a load. readBody runs on a checked file rewound to its start and applies
    // its lines (false: not loaded); the file is closed after it; loaded runs after a file loaded.
    // Both run under the store's mutex.
    struct LoadSteps {
        std::function<bool(CheckedFileSet&)> readBody;
        std::function<void()> loaded;
    };

    // The owner's part of a save, all under the store's mutex. ready: false ends the save with
    // nothing written and nothing counted (demo playback, nothing changed). begun: the file is
    // begun, before any line (the owner clears its flags, so a change made while the lines go out
    // marks it again). lines: the owner's lines between the UPDATE line and the trailer, false on a
    // failure (printing stops). ended: after the close, with whether the whole file was written.
    struct SaveSteps {
        std::function<bool()> ready;
        std::function<void()> begun;
        std::function<bool(CheckedFileSet&)> lines;
        std::function<void(bool ok)> ended;
    };

    // Reads the UPDATE counters of both files and orders the pair; nothing is applied yet.
    CheckedStoreFile(const Kind& kind, const wchar_t* path, const wchar_t* backupPath, SharedFileBuffer* buffer);
    // Waits as waitForIdle does.
    ~CheckedStoreFile();
    CheckedStoreFile(const CheckedStoreFile&) = delete;
    CheckedStoreFile& operator=(const CheckedStoreFile&) = delete;

    // The pair, else the card pair. False when no file loaded.
    bool load(const LoadSteps& steps);
    // One save on the caller's thread: the watchdog client, the mutex, the steps and the trailer.
    void save(const SaveSteps& steps);
    // Starts the saver thread with a body (run in the guarded region) and keeps it for
    // waitForSaves. False when it cannot start: nothing else changed.
    bool startSaver(std::function<void()> body);
    // Waits for every saver thread started so far.
    void waitForSaves();
    // Waits for the saver threads and for a save running on another thread; the owner calls it
    // first in its destructor, before the members the saves use go.
    void waitForIdle();

    // Backup and restore: one write of the owner's lines into another pair of the same kind (its
    // own set and buffer), with the same version line, UPDATE line and trailer; true when the
    // whole file was written. The store's own pair, counters and failed word stay as they were.
    bool writeOther(CheckedFileSet& files, const std::function<bool(CheckedFileSet&)>& lines);
    // The newest good file of another pair (ordered by its UPDATE lines first), else the other
    // one; no card fallback. False when neither loaded.
    bool loadOther(CheckedFileSet& files, std::uint32_t* counters, const LoadSteps& steps);

    // True when the last load found files of the pair and none of them loaded (they were kept
    // aside, whether or not the card pair loaded after them), or found none but kept copies of
    // the pair not yet told of.
    bool damagedAtLoad() const { return damagedAtLoad_.load(std::memory_order_relaxed); }
    // The first file of the pair found damaged (or with an untold kept copy) by the last load
    // that found damage (0 or 1).
    int firstDamagedFile() const { return firstDamagedFile_.load(std::memory_order_relaxed); }
    // The pair's file names (file 0, file 1).
    const wchar_t* fileName(int file) const { return names_[static_cast<std::size_t>(file)]; }

    // 1 when the last save failed; 0 after a good one.
    int lastSaveFailed() const { return lastSaveFailed_.load(std::memory_order_acquire); }
    std::uint32_t updateCounter(int file) const { return counters_[static_cast<std::size_t>(file)]; }

    // The check of an open file (above). When the file passes, its UPDATE value (0 without an
    // UPDATE line) goes into counter when one is given; a file that fails leaves counter as it was.
    static bool verifyFile(CheckedFileSet& files, std::string_view type, std::uint32_t* counter);
    // Reads the UPDATE values of both files of a set into its counters, notes each file's check
    // in the set, and orders the set.
    static void readCounters(CheckedFileSet& files, std::string_view type, std::uint32_t* counters);

    // The line buffer of the check and of the owners' readers: lines of at most 127 bytes.
    static constexpr std::size_t kLineSize = 128;

private:
    bool loadFile(CheckedFileSet& files, int rank, const LoadSteps& steps);
    void keepDamagedPair(int loadedRank);

    Kind kind_;
    std::array<const wchar_t*, 2> names_;
    std::array<std::uint32_t, 2> counters_{};
    CheckedFileSet files_;
    std::atomic<int> lastSaveFailed_{0};
    std::atomic<bool> damagedAtLoad_{false};
    std::atomic<int> firstDamagedFile_{0};
    host::Mutex mutex_;
    host::Mutex threadsMutex_;
    std::vector<host::Thread> threads_;
};
