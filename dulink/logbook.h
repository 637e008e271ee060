#pragma once
// The logbook: up to 500 flights, recorded at takeoff and landing by the logbook thread, amended on
// the LOGBOOK page and by the fuel entry, exported to the USB drive as "\Hard Disk\Logbook.csv",
// and kept in the checked pair "\FlashFX Disk\Logbook.dat" / "\FlashFX Disk\Logbook.bak".
//
// Logbook.dat (8-bit text, LF-ended lines):
//   "1"                                   format version
//   "%u"                                  exported count
//   "%u,%.5s,%u,%d,%u,%.5s,%u,%d,%u,%u,%u,%u,%u"   one line per entry, oldest first: departure
//                                         time, origin, fuel at departure, hour meter at departure,
//                                         arrival time, destination, fuel at arrival, hour meter
//                                         at arrival, flight rules, passengers, fuel added, oil
//                                         added, length
//   "CHECKTYPE=LOGBOOK" "UPDATE=%u" "CRC32=%08X"   (the CRC-32 of every byte before its line)
//
// Threads: the logbook thread records takeoffs and landings; the UI thread draws the page; the
// key panel's thread runs the keys and knobs; background save threads and the export thread write
// files. One recursive mutex guards the entries, the counts, the selection and the edit; it is
// always taken before the shared file buffer's lock (which the file set takes), and never while
// the menu engine's mutex is wanted (the menu engine's comes first). The export status is one
// word the export thread writes and the page reads without the lock.
//
// Takeoff and landing signals are queued in the order they are raised and taken in that order, so
// that a touch-and-go (a landing and the next takeoff pending together) closes the old flight
// before it opens the new one.

#include "base/persist/checked_file_set.h"
#include "host/event.h"
#include "host/mutex.h"
#include "host/thread.h"
#include "host/time.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>

namespace host { class DrawContext; }
class AirportRecord;
class SharedFileBuffer;

// One flight. A time is valid when it is neither 0 (none) nor 1 (recorded while the clock was not
// valid).
struct LogbookEntry {
    std::uint32_t departureTime = 0;   // UTC seconds; 1 no valid clock; 0 no takeoff
    char origin[8] = {};               // at most 5 characters
    std::uint32_t departureFuel = 0;   // tenths of a gallon
    std::int32_t departureHours = 0;   // hour meter, tenths of an hour; -1 not available
    std::uint32_t arrivalTime = 0;     // UTC seconds; 1 no valid clock; 0 no landing yet
    char destination[8] = {};
    std::uint32_t arrivalFuel = 0;
    std::int32_t arrivalHours = 0;
    std::uint32_t length = 0;          // seconds; 0 none
    std::uint8_t flightRules = 0;      // 1 VFR, 2 IFR, 0 not set
    std::uint8_t passengers = 0;
    std::uint32_t fuelAdded = 0;       // tenths
    std::uint32_t oilAdded = 0;        // tenths

    bool hasTakeoff() const { return departureTime != 0; }
    bool hasLanding() const { return arrivalTime != 0; }
};

inline constexpr bool isValidLogbookTime(std::uint32_t t) { return t > 1; }

enum LogbookExportStatus : int {
    kLogbookExportNone = 0,
    kLogbookExportWaiting = 1,
    kLogbookExportSaving = 2,
    kLogbookExportComplete = 3,
    kLogbookExportFailed = 4,
};

enum LogbookEditField : int {
    kLogbookEditPassengers = 0,
    kLogbookEditFuelAdded = 1,
    kLogbookEditOilAdded = 2,
};

class Logbook {
public:
    static constexpr std::uint32_t kMaxEntries = 500;
    static constexpr std::uint32_t kVisibleRows = 5;
    // The largest passenger count an edit can reach (the stored field is 8 bits).
    static constexpr std::uint32_t kMaxPassengers = 255;
    static constexpr std::uint32_t kQuickStepMs = 75;

    // Reads the pair (else the storage card's pair) and starts the logbook thread.
    Logbook();
    // Ends the logbook thread and waits for it, for the last background save and for the export.
    virtual ~Logbook();
    Logbook(const Logbook&) = delete;
    Logbook& operator=(const Logbook&) = delete;

    // ---- The file ----
    // The newest good file of the pair, else the other, else (when the storage card was found at
    // start-up) the card's pair. True when a file was read. When files of the pair exist and
    // none reads, they are kept aside ("<name>.bad", or the next free kept name; the pilot is
    // told: base/persist/damaged_files.h), no line of them is kept, and the next save writes a
    // fresh pair. With one file read, the other one, when it is damaged, is kept aside the same
    // way, whatever its UPDATE line says (it may hold the last flight).
    bool load();
    // Reads an open file of a set into the entries. False, with the entries unchanged, when its
    // trailer or its version line is bad.
    bool read(CheckedFileSet& files);
    // Reads an open file to its CRC32 line: true when the CRC-32 of the bytes before it matches
    // and no CHECKTYPE line names another type. When it passes, the UPDATE value (0 without an
    // UPDATE line) into *update when given; a file that fails leaves *update as it was.
    bool checkTrailer(CheckedFileSet& files, std::uint32_t* update);
    // Prints the whole file into a begun write, flushes and reads it back; true when the read-back
    // finds the CHECKTYPE line and the CRC32 line that were written. The caller closes the set.
    bool write(CheckedFileSet& files);
    // One save of the pair under the mutex; false when no write began or the write failed. Sets
    // lastSaveFailed() for the STATUS window.
    bool save();
    // A save on a thread of its own (one at a time; the caller does not wait).
    void saveInBackground();
    // Appends an amendment copy of the entry at index (exported entries are never changed in
    // place); returns the copy's index. Under the mutex.
    std::uint32_t appendAmendment(std::uint32_t index);
    // Fuel added at a refuelling (tenths of a gallon), booked on the newest flight.
    virtual void addFuel(unsigned tenths);

    // ---- Takeoff and landing ----
    // Queued in the order raised; the logbook thread records them (the flight logic calls them).
    void signalTakeoff();
    void signalLanding();
    void recordDeparture();
    void recordArrival();

    // ---- The page ----
    void selectNewest();
    void select(std::uint32_t index);
    // One knob step up or down: the edit value while the SAVE/CANCEL menu is current, else the
    // selection.
    void increment();
    void decrement();
    void setFlightRules(std::uint8_t rules);
    void beginEdit(int field);
    void commitEdit();
    void startExport(bool all);
    void exportThread();
    // Writes the CSV into an open stream and reads it back; true when both CRC-32 values match
    // (the exported count then becomes the count and the logbook is saved).
    bool exportCsv(std::FILE* stream, bool all);
    void drawPage(host::DrawContext& dc, int left, int top, int right, int bottom);

    // ---- What the page, the tests and the backup read ----
    host::Mutex& mutex() { return mutex_; }
    // Under mutex().
    std::uint32_t count() const { return count_; }
    std::uint32_t exportedCount() const { return exportedCount_; }
    const LogbookEntry& entry(std::uint32_t i) const { return entries_[i]; }
    LogbookEntry& entryForUpdate(std::uint32_t i) { return entries_[i]; }
    bool inFlight() const { return inFlight_; }
    std::uint32_t firstVisible() const { return firstVisible_; }
    std::uint32_t selected() const { return selected_; }
    std::uint32_t editValue() const { return editValue_; }
    int editField() const { return editField_; }
    // Appends an entry with the 500-entry rule (tests and the recording steps). Under the mutex.
    std::uint32_t appendEntry(const LogbookEntry& e);
    int exportStatus() const { return exportStatus_.load(std::memory_order_relaxed); }
    // 1 when the last save of the pair failed (the flights since the last good one are not on the
    // flash); 0 after a good one. Any thread reads it.
    int lastSaveFailed() const { return lastSaveFailed_.load(std::memory_order_acquire); }
    // Signals taken by the logbook thread so far (tests wait for it).
    std::uint32_t recordedSignals() const { return recordedSignals_.load(std::memory_order_acquire); }
    // Waits for the last background save and the export thread (tests).
    void waitForWorkers();

    // The CSV line of one entry (without its LF), and the header line.
    static std::string csvLine(const LogbookEntry& e);
    static const char* csvHeader();

private:
    void threadMain();
    void dropOldestIfFull();
    void knobStep(std::uint32_t direction, bool editing);
    bool amendIfExported();
    bool readFlashOrCard();

    const wchar_t* names_[2];
    std::uint32_t counters_[2] = {0, 0};
    std::unique_ptr<CheckedFileSet> files_;

    std::array<LogbookEntry, kMaxEntries> entries_{};
    std::uint32_t count_ = 0;
    std::uint32_t exportedCount_ = 0;
    host::Mutex mutex_;
    bool inFlight_ = false;
    std::uint32_t engineTimerBase_ = 0;
    std::uint32_t engineTimerAtLanding_ = 0;
    std::uint32_t lastDirection_ = 0;
    host::Tick lastStepTick_ = 0;
    std::uint32_t quickSteps_ = 0;
    std::uint32_t firstVisible_ = 0;
    std::uint32_t selected_ = 0;

    host::Thread thread_;
    std::atomic<int> run_{0};
    host::Event wake_{host::EventReset::Auto};
    std::mutex signalsMutex_;
    std::deque<bool> signals_;  // true takeoff, false landing, oldest first
    std::atomic<std::uint32_t> recordedSignals_{0};

    std::mutex workersMutex_;   // the thread objects below
    host::Thread exportThread_;
    std::atomic<int> exportAll_{0};
    std::atomic<int> exportStatus_{0};
    host::Thread saveThread_;
    std::atomic<int> lastSaveFailed_{0};

    int editField_ = 0;
    std::uint32_t valueBeforeEdit_ = 0;
    std::uint32_t editValue_ = 0;
};

extern Logbook* gLogbook;

// The nearest airport to a position within the box of radius nm, with one reference for the
// caller (release it), or null (no database, nothing in the box).
AirportRecord* findNearestAirport(float latitude, float longitude, float radiusNm);

// The LOGBOOK page's key and knob handlers (return 0).
int showLogbookPage(int = 0);
int onLogbookExitKey(int = 0);
int onLogbookDownloadKey(int = 0);
int onLogbookNewKey(int = 0);
int onLogbookAllKey(int = 0);
int onLogbookEditKey(int = 0);
int onLogbookTypeKey(int = 0);
int onLogbookVfrKey(int = 0);
int onLogbookIfrKey(int = 0);
int onLogbookPassengersKey(int = 0);
int onLogbookFuelAddedKey(int = 0);
int onLogbookOilAddedKey(int = 0);
int onLogbookSaveKey(int = 0);
int onLogbookKnob1(int code);
int onLogbookKnob2(int code);
// Logbook (page 39): "DOWN LOAD", "EDIT" with "SELECT" (7), "SELECT" (8), exit item back to the
// last map page; the download choice (blank, "NEW", "ALL"); the edit menu ("TYPE", "PAS",
// "FUEL ADDED", "OIL ADDED"); the type choice ("VFR", "IFR"); the value edit ("SAVE", "CANCEL"
// with "CHANGE" (7), "CHANGE" (8)). The sub-menus' keys and exit items return to the logbook page
// (showLogbookPage). isLogbookEditMenu: the value edit (SAVE/CANCEL) is current.
int showLogbookMenu(int = 0);
int showLogbookDownloadMenu(int = 0);
int showLogbookEditMenu(int = 0);
int showLogbookTypeMenu(int = 0);
int showLogbookValueEditMenu(int = 0);
bool isLogbookEditMenu();
