/*
 * Loads nav.db, the map databases and the terrain file on worker threads, all started by one
 * manager thread. Callers set request bits under the request mutex and signal the auto-reset wake
 * event. Each turn the manager takes the bits, reaps finished workers and waits for the nav worker
 * to end before it starts a map or terrain worker. Workers publish database pointers with release
 * and statuses as relaxed words. The terrain file and database live under gTerrainMutex. Shutdown
 * stops the manager, clears the run flags that cut USB-drive polling short, joins every worker and
 * only then deletes the databases.
 */
#include "navdb/database_manager.h"

#include "base/persist/damaged_files.h"
#include "base/storage_volumes.h"
#include "base/test_hooks.h"
#include "base/watchdog/fault_capture.h"
#include "host/files.h"
#include "host/memory_order.h"
#include "host/thread.h"
#include "host/time.h"
#include "navdb/built_in_airspaces.h"
#include "navdb/nav_database.h"
#include "navdb/states_database.h"
#include "navdb/terrain_database.h"
#include "navdb/user_airport_db.h"
#include "plan/flight_plan_files.h"
#include "settings/maintenance_settings.h"
#include "settings/map_settings.h"

#include <condition_variable>
#include <mutex>
#include <new>
#include <string>

std::uint8_t gDatabaseRequests = 0;
// Starts at 2, so the manager's first two turns each sleep a second and requeue their bits before
// any worker starts.
std::atomic<int> gDatabaseStartDelay{2};
std::atomic<NavDatabase*> gNavDatabase{nullptr};
std::atomic<int> gNavDatabaseStatus{0};
std::atomic<const char*> gNavDatabaseDate{nullptr};
// Manual reset: once set after a nav run, it lets every later waiter through until
// initDatabaseManager resets it.
host::Event gNavDatabaseReady{host::EventReset::Manual, false};
MapDatabases gMapDatabases;
std::atomic<int> gMapDatabaseState{0};
std::atomic<TerrainDatabase*> gTerrainDatabase{nullptr};
std::atomic<int> gTerrainStatus{0};
host::Mutex gTerrainMutex;
host::Mutex gNearestMutex;
std::atomic<void (*)()> gTerrainReleaseHook{nullptr};

namespace {

constexpr const char* kErrorText = "ERROR";
constexpr std::uint32_t kUsbPollMs = 10000;

// Fault log ranges of the thread bodies.
constexpr int kNavRegionFirst = 392, kNavRegionLast = 395;
constexpr int kMapRegionFirst = 488, kMapRegionLast = 491;
constexpr int kTerrainRegionFirst = 571, kTerrainRegionLast = 575;
constexpr int kManagerRegionFirst = 584, kManagerRegionLast = 670;

host::Mutex gRequestMutex;
// Auto-reset and created set, so a fresh manager's first wait returns at once. Sets that arrive
// before a wait collapse into one turn, which loses nothing because request bits accumulate.
host::Event gWakeEvent{host::EventReset::Auto, true};
// Set by the manager once the terrain worker has been joined; the unloadTerrain call blocked on it
// then goes on.
host::Event gTerrainUnloadedEvent{host::EventReset::Auto, false};

host::Thread gManagerThread;
// Worker threads: started, reaped and joined by the manager thread (and by unloadTerrain when the
// manager has stopped).
host::Thread gNavWorker;
host::Thread gMapWorker;
host::Thread gTerrainWorker;

// 1 while the worker may keep polling for the USB drive; setRunFlag clears it to end that poll.
std::atomic<int> gMapRunFlag{0};
std::atomic<int> gTerrainRunFlag{0};
// The 10 s waits for the USB drive end early when their run flag is cleared.
std::mutex gRunFlagMutex;
std::condition_variable_any gRunFlagChanged;

// Under gTerrainMutex; whether it is open is also kept in a word the manager reads without the
// mutex (the terrain worker holds the mutex while it waits for the USB drive).
host::File gTerrainFile;
std::atomic<bool> gTerrainFileOpen{false};
// The name the pilot knows the open terrain file by (under gTerrainMutex).
const wchar_t* gTerrainFileName = L"Terrain.dat";

// The store happens under the mutex before the notify, so a pollWait that has checked its
// predicate but not yet slept cannot miss the change.
void setRunFlag(std::atomic<int>& flag, int value)
{
    {
        std::lock_guard lock(gRunFlagMutex);
        flag.store(value, kRelaxed);
    }
    gRunFlagChanged.notify_all();
}

// Waits up to ms on the layer clock; false at once when the run flag is (or becomes) clear.
bool pollWait(std::atomic<int>& flag, std::uint32_t ms)
{
    std::unique_lock lock(gRunFlagMutex);
    // The predicate turns true only when the flag is cleared, so a clear ends the wait early.
    // Otherwise it lasts the full ms.
    host::waitFor(gRunFlagChanged, lock, ms, [&] { return flag.load(kRelaxed) == 0; });
    // A timeout with the flag still set gives true (go on polling); a cleared flag gives false.
    return flag.load(kRelaxed) != 0;
}

std::wstring joinPath(const wchar_t* folder, const wchar_t* name)
{
    // For example, folder L"\\Hard Disk" and name L"Terrain.dat" give "\Hard Disk\Terrain.dat".
    return std::wstring(folder) + L"\\" + name;
}

host::File openForReading(const std::wstring& path)
{
    return host::File::open(path, host::Access::read, host::Share::read, host::Disposition::openExisting);
}

void addRequests(std::uint8_t bits)
{
    std::lock_guard lock(gRequestMutex);
    // OR merges concurrent requests; a bit already pending stays as it is.
    gDatabaseRequests = static_cast<std::uint8_t>(gDatabaseRequests | bits);
}

// A thread that was never started counts as not running.
bool running(const host::Thread& t) { return t.started() && !t.finished(); }

void joinAndClose(host::Thread& t)
{
    // No-op for a thread never started; otherwise blocks until its body ends, then closes the
    // handle so started() is false again.
    if (!t.started()) return;
    t.wait();
    t.close();
}

// Lowers the start delay by one when it is at least 1; false when no delay is left.
bool takeDelaySecond()
{
    int delay = gDatabaseStartDelay.load(kRelaxed);
    // On failure, compare_exchange_weak reloads delay with the current value, so a concurrent
    // raise or a spurious failure just retries. Example: 2 becomes 1 and gives true; 0 or a
    // negative value gives false and stays unchanged.
    while (delay >= 1) {
        if (gDatabaseStartDelay.compare_exchange_weak(delay, delay - 1, kRelaxed)) return true;
    }
    return false;
}

void startWorker(host::Thread& worker, const char* name, void (*body)())
{
    // When a start is refused, the worker stays unstarted, and the manager's started() checks then
    // see no job running.
    if (!threadStartAllowed(name)) return;
    worker.start(name, body, host::kPriorityNormal);
}

void deleteTerrainLocked()
{
    // Whoever holds regions of the database lets them go first (the terrain overlay).
    if (void (*hook)() = gTerrainReleaseHook.load(std::memory_order_acquire)) hook();
    // The pointer is nulled and the old database deleted in one step; deleting null is a no-op
    // when nothing was loaded.
    delete gTerrainDatabase.exchange(nullptr, std::memory_order_acq_rel);
    gTerrainFile.close();
    // Cleared so that a later terrain request in the manager is no longer held back by an open
    // file.
    gTerrainFileOpen.store(false, kRelaxed);
}

// Terrain released by the caller (after the worker has ended).
void releaseTerrain()
{
    std::lock_guard lock(gTerrainMutex);
    // Status 1 is "unloaded" in the status list.
    gTerrainStatus.store(1, kRelaxed);
    deleteTerrainLocked();
}

}  // namespace

host::File openFileInFolder(const wchar_t* folder, const wchar_t* name)
{
    return openForReading(joinPath(folder, name));
}

void openMapDatabase(int kind, host::File& file)
{
    traceCall("openMapDatabase");
    const char* magic = mapDatabaseMagic(kind);
    // A kind without a magic closes the file and leaves the slot null.
    if (!magic) {
        file.close();
        return;
    }
    // A failed allocation also leaves the slot empty; loadMapDatabases treats an opened file with
    // an empty slot as damaged.
    NavDatabase* db = new (std::nothrow) NavDatabase;
    if (!db) {
        file.close();
        return;
    }
    try {
        db->setMagic(magic);
        if (db->open(file)) {
            if (db->verify()) {
                // Kinds 5 to 8 map to slots 0 to 3, so roads.db (kind 6) goes to features[1]. The
                // release store lets readers that acquire the slot see the opened, verified
                // database, which now holds the file.
                gMapDatabases.features[kind - 5].store(db, std::memory_order_release);
                return;
            }
            // Once open succeeded, the database holds the handle. It is taken back so the close
            // below closes it before the database is deleted.
            file = db->takeFileHandle();
        }
    } catch (...) {
        // The handle is taken back only if open got far enough to hold it.
        if (db->isOpen()) file = db->takeFileHandle();
    }
    delete db;
    file.close();
}

void openStatesDatabase(host::File& file)
{
    traceCall("openStatesDatabase");
    StatesDatabase* db = new (std::nothrow) StatesDatabase;
    if (!db) {
        file.close();
        return;
    }
    try {
        if (db->open(file)) {
            if (db->verify()) {
                gMapDatabases.states.store(db, std::memory_order_release);
                return;
            }
            file = db->takeFileHandle();
        }
    } catch (...) {
        if (db->isOpen()) file = db->takeFileHandle();
    }
    delete db;
    file.close();
}

void initDatabaseManager()
{
    {
        std::lock_guard lock(gRequestMutex);
        gDatabaseRequests = 0;
    }
    // Set so that the first wait of the next manager returns at once and processes the start-up
    // requests.
    gWakeEvent.set();
    gNavDatabaseReady.reset();
    gTerrainUnloadedEvent.reset();
    gNavDatabaseStatus.store(0, kRelaxed);
    gMapDatabaseState.store(0, kRelaxed);
    gTerrainStatus.store(0, kRelaxed);
    // A "Load Navigation Database" cut short before its rename leaves the new copy beside the
    // nav.db in use: a whole file's worth of flash, never read. It goes at the next start.
    host::deleteFile(kNavDatabaseNewPath);
    initFlightPlanFiles();
}

void startDatabaseManager()
{
    if (running(gManagerThread)) return;
    // Nav and maps are always requested; terrain is requested only while it is enabled.
    addRequests(static_cast<std::uint8_t>(kDbRequestNav | kDbRequestMaps |
                                          (gTerrainEnabled.load(kRelaxed) ? kDbRequestTerrain : 0)));
    // Closes the handle of an earlier manager that has finished before the thread object is
    // reused.
    gManagerThread.close();
    if (!threadStartAllowed("DatabaseManager")) return;
    gManagerThread.start("DatabaseManager", [] {
        runGuardedRegion(kManagerRegionFirst, kManagerRegionLast, [] { databaseManagerThread(); });
    });
}

bool databaseManagerRunning() { return running(gManagerThread); }

void requestTerrainLoad()
{
    addRequests(kDbRequestTerrain);
    gWakeEvent.set();
}

void unloadTerrain()
{
    if (!running(gManagerThread)) {
        // No manager to carry the request out: release the terrain here.
        setRunFlag(gTerrainRunFlag, 0);
        joinAndClose(gTerrainWorker);
        releaseTerrain();
        return;
    }
    addRequests(kDbRequestUnloadTerrain);
    gWakeEvent.set();
    // Blocks until the manager has stopped and joined the terrain worker. Then the caller, not the
    // manager, deletes the terrain under its mutex.
    gTerrainUnloadedEvent.wait();
    releaseTerrain();
}

void resumeTerrain()
{
    {
        std::lock_guard lock(gRequestMutex);
        // The manager leaves the unload bit pending turn after turn; only this call clears it.
        // Terrain is requested again only while it is enabled.
        gDatabaseRequests = static_cast<std::uint8_t>(gDatabaseRequests & ~kDbRequestUnloadTerrain);
        if (gTerrainEnabled.load(kRelaxed)) gDatabaseRequests = static_cast<std::uint8_t>(gDatabaseRequests | kDbRequestTerrain);
    }
    gWakeEvent.set();
}

void stopDatabaseManager()
{
    if (running(gManagerThread)) {
        // The manager joins its workers as it leaves its loop, so this wait also covers them.
        addRequests(kDbRequestQuit);
        gWakeEvent.set();
        gManagerThread.wait();
    }
    gManagerThread.close();
    gNavDatabaseStatus.store(-1, kRelaxed);
    // The nav database stays allocated and published here; only its file handle is taken out and
    // closed.
    if (NavDatabase* db = gNavDatabase.load(std::memory_order_acquire)) {
        host::File file = db->takeFileHandle();
        file.close();
    }
}

void shutdownDatabases()
{
    stopDatabaseManager();
    // Workers left by a manager that ended through its fault handler.
    setRunFlag(gMapRunFlag, 0);
    setRunFlag(gTerrainRunFlag, 0);
    joinAndClose(gNavWorker);
    joinAndClose(gMapWorker);
    joinAndClose(gTerrainWorker);
    gNavDatabaseStatus.store(-1, kRelaxed);
    closeFlightPlanFiles();
    gNavDatabaseDate.store(nullptr, std::memory_order_release);
    delete gNavDatabase.exchange(nullptr, std::memory_order_acq_rel);
    for (auto& slot : gMapDatabases.features) {
        if (NavDatabase* db = slot.exchange(nullptr, std::memory_order_acq_rel)) {
            // The handle is taken out of the database before the delete and is held in file until
            // the end of this scope.
            host::File file = db->takeFileHandle();
            delete db;
        }
    }
    if (StatesDatabase* states = gMapDatabases.states.exchange(nullptr, std::memory_order_acq_rel)) {
        host::File file = states->takeFileHandle();
        delete states;
    }
    // Terrain goes last, under its mutex, after its worker has been joined.
    std::lock_guard lock(gTerrainMutex);
    deleteTerrainLocked();
}

void databaseManagerThread()
{
    std::uint8_t bits = 0;
    for (;;) {
        gWakeEvent.wait();
        {
            std::lock_guard lock(gRequestMutex);
            bits = gDatabaseRequests;
            // Every bit is taken except the unload bit, which stays pending until resumeTerrain
            // clears it. While it is set, no terrain job starts.
            gDatabaseRequests = static_cast<std::uint8_t>(gDatabaseRequests & kDbRequestUnloadTerrain);
        }
        // Quit wins over everything else in the same turn; the other bits are dropped.
        if (bits & kDbRequestQuit) break;
        // While a delay is left, the turn sleeps a second, puts its bits back and wakes itself.
        // With a delay of 2, the third turn is the first to start work.
        if (takeDelaySecond()) {
            host::sleep(1000);
            addRequests(bits);
            gWakeEvent.set();
            continue;
        }
        // Handles of finished workers are closed so started() turns false and a new request can
        // start them; running workers are left alone.
        if (gTerrainWorker.started() && gTerrainWorker.finished()) gTerrainWorker.close();
        if (gMapWorker.started() && gMapWorker.finished()) gMapWorker.close();
        // Waits for a nav worker still running, so at most one nav load is ever in flight.
        joinAndClose(gNavWorker);

        if ((bits & kDbRequestNav) && !gNavWorker.started()) startWorker(gNavWorker, "NavDatabaseLoader", [] {
            runGuardedRegion(kNavRegionFirst, kNavRegionLast, [] { loadNavDatabase(); },
                             [] { gNavDatabaseStatus.store(-1, kRelaxed); });
        });
        if (bits & kDbRequestUnloadTerrain) {
            if (gTerrainWorker.started()) {
                // Clearing the run flag first ends the worker's USB poll, so the join does not
                // wait out a 10 s poll.
                setRunFlag(gTerrainRunFlag, 0);
                joinAndClose(gTerrainWorker);
            }
            gTerrainUnloadedEvent.set();
        }
        const bool mapJob = (bits & kDbRequestMaps) && !gMapWorker.started();
        // Read without the mutex: the terrain worker may hold gTerrainMutex for the whole USB
        // wait.
        const bool terrainFileOpen = gTerrainFileOpen.load(kRelaxed);
        const bool terrainJob = (bits & kDbRequestTerrain) && !(bits & kDbRequestUnloadTerrain) &&
                                !gTerrainWorker.started() && !terrainFileOpen;
        if (terrainJob) gTerrainStatus.store(2, kRelaxed);
        if (mapJob) gMapDatabaseState.store(1, kRelaxed);
        // Map and terrain workers start only after the nav worker has ended, so nav.db is loaded
        // first.
        if (terrainJob || mapJob) joinAndClose(gNavWorker);
        if (mapJob) {
            // The flag is set before the start so the worker's first check sees it set.
            setRunFlag(gMapRunFlag, 1);
            startWorker(gMapWorker, "MapDatabaseLoader", [] {
                runGuardedRegion(kMapRegionFirst, kMapRegionLast, [] { loadMapDatabases(); });
            });
        }
        if (terrainJob) {
            setRunFlag(gTerrainRunFlag, 1);
            startWorker(gTerrainWorker, "TerrainLoader", [] {
                runGuardedRegion(kTerrainRegionFirst, kTerrainRegionLast, [] {
                    loadTerrainDatabase();
                    checkTerrainBlocks();
                },
                                 [] { gTerrainStatus.store(9, kRelaxed); });
            });
        }
    }
    // Only workers that were started have their flags cleared; then all three are joined before
    // the thread ends.
    if (gMapWorker.started()) setRunFlag(gMapRunFlag, 0);
    if (gTerrainWorker.started()) setRunFlag(gTerrainRunFlag, 0);
    joinAndClose(gNavWorker);
    joinAndClose(gMapWorker);
    joinAndClose(gTerrainWorker);
}

void loadNavDatabase()
{
    gUserDbStatus.store(0, kRelaxed);  // a new file never shows the last file's result
    NavDatabase* opened = nullptr;
    const char* dateText = nullptr;
    host::File file = openForReading(L"\\FlashFX Disk\\nav.db");
    if (file.isOpen()) {
        NavDatabase* db = nullptr;
        try {
            // A plain new: an allocation failure throws and lands in the catch below, which gives
            // the same ERROR result.
            db = new NavDatabase;
            // The spot check, then every block and table: a damaged body is not published.
            if (db->open(file) && db->verify() && db->checkWhole()) {
                opened = db;
                dateText = db->effectiveDateText();
            } else {
                if (db->isOpen()) file = db->takeFileHandle();
                delete db;
                dateText = kErrorText;
            }
        } catch (...) {
            if (db && db->isOpen()) file = db->takeFileHandle();
            delete db;
            dateText = kErrorText;
        }
        // On success the database keeps the handle; only a failed load closes it here.
        if (!opened) file.close();
    }

    // Runs whether or not nav.db opened.
    createBuiltInAirspaces();

    // User airports go into the database before anyone else can see it.
    if (opened && gEnableUserDatabase.load(kRelaxed)) {
        host::File userDb = openForReading(L"\\FlashFX Disk\\userdb.xml");
        if (userDb.isOpen()) {
            loadUserAirportDatabase(*opened, userDb);
            userDb.close();
            // Malformed, or cut before its root element closed: what loaded stays, and the pilot
            // is told.
            const int status = gUserDbStatus.load(kRelaxed);
            if (status == 2 || status == 3) noteDamagedFile(L"userdb.xml");
        }
    }

    traceCall("publishNavDatabase");
    gNavDatabaseStatus.store(opened ? 1 : -1, kRelaxed);
    if (opened) gNavDatabase.store(opened, std::memory_order_release);
    // With no nav.db file, dateText stays null and the date keeps its previous value; status still
    // becomes -1.
    if (dateText) gNavDatabaseDate.store(dateText, std::memory_order_release);

    loadUserWaypoints();
    loadFlightPlans();
    traceCall("gNavDatabaseReady");
    // Set only after user waypoints and flight plans have loaded, so waiters see the whole run
    // done.
    gNavDatabaseReady.set();
}

void loadMapDatabases()
{
    // Indexed by kind - 4, so states.db is kind 4 and popplace.db kind 8.
    static const wchar_t* const kNames[5] = {L"states.db", L"water.db", L"roads.db", L"railroad.db", L"popplace.db"};
    auto missing = [](int kind) {
        return kind == 4 ? gMapDatabases.states.load(std::memory_order_acquire) == nullptr
                         : gMapDatabases.feature(kind) == nullptr;
    };
    auto pass = [&](const wchar_t* volume) {
        bool anyMissing = false;
        for (int kind = 4; kind <= 8; ++kind) {
            // Kinds already loaded are skipped, so each later volume only fills the gaps.
            if (!missing(kind)) continue;
            host::File file = openFileInFolder(volume, kNames[kind - 4]);
            if (file.isOpen()) {
                if (kind == 4) openStatesDatabase(file);
                else openMapDatabase(kind, file);
                // There, but it does not open or verify: the pilot is told (once per name).
                if (missing(kind)) noteDamagedFile(kNames[kind - 4]);
            }
            if (missing(kind)) anyMissing = true;
        }
        return anyMissing;
    };
    // Starts true so that the flash pass runs when no storage card is present. Each pass runs only
    // if the one before left a kind missing.
    bool anyMissing = true;
    if (gStorageCardPresent.load(kRelaxed)) anyMissing = pass(L"\\Storage Card");
    if (anyMissing) anyMissing = pass(L"\\FlashFX Disk");
    if (anyMissing) {
        gMapDatabaseState.store(2, kRelaxed);
        // Polls in 10 s steps until the USB drive appears or the run flag is cleared. Either way
        // the hard disk pass below still runs, and the state ends at 4.
        for (;;) {
            if (host::volumePresent(host::Volume::usb)) {
                gMapDatabaseState.store(3, kRelaxed);
                break;
            }
            if (!pollWait(gMapRunFlag, kUsbPollMs)) break;
        }
        pass(L"\\Hard Disk");
    }
    gMapDatabaseState.store(4, kRelaxed);
}

void checkTerrainBlocks()
{
    const TerrainDatabase* checked = nullptr;
    for (std::size_t index = 0;; ++index) {
        // A cleared run flag (unload or shutdown) ends the check between blocks.
        if (!gTerrainRunFlag.load(kRelaxed)) return;
        TerrainDatabase::BlockCheck result = TerrainDatabase::BlockCheck::good;
        const wchar_t* name = nullptr;
        {
            std::lock_guard lock(gTerrainMutex);
            TerrainDatabase* db = gTerrainDatabase.load(std::memory_order_acquire);
            // The first turn records which database is being checked; every later turn must find
            // the same one.
            if (index == 0) checked = db;
            // Gone or replaced (unloaded, shut down): the new one has a check of its own.
            if (db == nullptr || db != checked || index >= static_cast<std::size_t>(db->presentQuarterCount())) return;
            result = db->checkBlock(index);
            // The name is copied under the mutex because it changes under the mutex when another
            // file loads.
            name = gTerrainFileName;
        }
        // Only a bad block is reported, and only the first; the mutex is released between blocks
        // so readers get their turn.
        if (result == TerrainDatabase::BlockCheck::bad) {
            noteDamagedFile(name);
            return;
        }
    }
}

void loadTerrainDatabase()
{
    std::lock_guard lock(gTerrainMutex);
    // A terrain file already open means a load has already succeeded; nothing is done.
    if (gTerrainFile.isOpen()) return;
    if (!gTerrainEnabled.load(kRelaxed)) {
        gTerrainStatus.store(0, kRelaxed);
        return;
    }
    if (!gTerrainRunFlag.load(kRelaxed)) return;
    host::File file = openForReading(L"\\Storage Card\\Terrain.dat");
    const wchar_t* fileName = L"Terrain.dat";
    if (!file.isOpen()) {
        gTerrainStatus.store(3, kRelaxed);
        bool driveThere = false;
        for (;;) {
            // Ends when terrain is disabled, the worker is told to stop, or the drive appears.
            if (!gTerrainEnabled.load(kRelaxed) || !gTerrainRunFlag.load(kRelaxed)) break;
            if (host::volumePresent(host::Volume::usb)) {
                driveThere = true;
                break;
            }
            // The result is ignored; the loop's own checks decide whether to go on.
            pollWait(gTerrainRunFlag, kUsbPollMs);
        }
        if (driveThere) {
            // Names are tried in order until one opens; fileName keeps the last one tried, which
            // is used only when a file is open.
            for (const wchar_t* name : {L"Terrain.dat", L"Terrain.dat.dat", L"Terrain.dat.zip"}) {
                file = openFileInFolder(L"\\Hard Disk", name);
                fileName = name;
                if (file.isOpen()) break;
            }
        }
        if (!file.isOpen()) {
            // Nothing found gives 4 while terrain is still enabled, and 0 if it was turned off
            // during the wait.
            gTerrainStatus.store(gTerrainEnabled.load(kRelaxed) ? 4 : 0, kRelaxed);
            return;
        }
    }
    gTerrainStatus.store(5, kRelaxed);
    // The database reads the file for as long as it lives: it is given the kept handle.
    gTerrainFile = std::move(file);
    // Built over the kept gTerrainFile, not the local handle, which was moved from.
    TerrainDatabase* terrain = new (std::nothrow) TerrainDatabase(gTerrainFile);
    if (!terrain) {
        gTerrainStatus.store(7, kRelaxed);
        gTerrainFile.close();
        return;
    }
    // Only a valid database is published: name first, then the open flag, then the pointer with
    // release.
    if (terrain->valid()) {
        gTerrainFileName = fileName;
        gTerrainFileOpen.store(true, kRelaxed);
        gTerrainDatabase.store(terrain, std::memory_order_release);
        gTerrainStatus.store(6, kRelaxed);
        return;
    }
    // The notice first: whoever sees the status "bad database" finds the file said as damaged.
    if (terrain->bad()) noteDamagedFile(fileName);
    // 8 when the database reports itself bad, otherwise 7.
    gTerrainStatus.store(terrain->bad() ? 8 : 7, std::memory_order_release);
    delete terrain;
    gTerrainFile.close();
}
