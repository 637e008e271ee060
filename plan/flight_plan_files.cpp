#include "plan/flight_plan_files.h"

#include "base/persist/damaged_files.h"
#include "base/storage_volumes.h"
#include "base/test_hooks.h"
#include "host/format.h"
#include "host/thread.h"
#include "plan/plan_store.h"
#include "plan/user_waypoints.h"
#include "settings/checked_store_file.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

CheckedFileSet* gPlanFiles = nullptr;
CheckedFileSet* gUserWaypointFiles = nullptr;

namespace {

constexpr std::uint32_t kCloseWaitMs = 5000;

const wchar_t* const kPlanNames[2] = {L"\\FlashFX Disk\\Plan.dat", L"\\FlashFX Disk\\Plan.bak"};
const wchar_t* const kUserWaypointNames[2] = {L"\\FlashFX Disk\\WP.dat", L"\\FlashFX Disk\\WP.bak"};
std::uint32_t gPlanCounters[2] = {0, 0};
std::uint32_t gUserWaypointCounters[2] = {0, 0};
// The planning files' own shared buffer (both sets use it).
SharedFileBuffer* gPlanFileBuffer = nullptr;

// Background saves: counted from their start to their end; none start once the files are closed.
std::mutex gSavesMutex;
std::condition_variable gSavesEnded;
int gRunningSaves = 0;
bool gFilesClosed = false;

// The STATUS window's words: set by a failed save of the set, cleared by a good one.
std::atomic<int> gPlanSaveFailed{0};
std::atomic<int> gUserWaypointSaveFailed{0};

void noteSave(std::atomic<int>& failed, PlanningFileWrite write)
{
    if (write != PlanningFileWrite::skipped)
        failed.store(write == PlanningFileWrite::failed ? 1 : 0, std::memory_order_release);
}

void saveEnded()
{
    std::lock_guard<std::mutex> lock(gSavesMutex);
    --gRunningSaves;
    gSavesEnded.notify_all();
}

// A temporary pair of copies on the storage card, ordered newest first, handed to read().
template <typename Read>
bool readStorageCardCopies(const wchar_t* name, const wchar_t* backupName, std::string_view type, Read read)
{
    const std::wstring first = host::format(L"%s\\%s", L"\\Storage Card", name);
    const std::wstring second = host::format(L"%s\\%s", L"\\Storage Card", backupName);
    const wchar_t* const names[2] = {first.c_str(), second.c_str()};
    std::uint32_t counters[2] = {0, 0};
    SharedFileBuffer buffer;
    CheckedFileSet card(&buffer, 2, names, counters);
    CheckedStoreFile::readCounters(card, type, counters);
    return read(&card, 0) || read(&card, 1);
}

// After a load of a set: damaged copies (whatever their counters say: one may hold the last save)
// are kept aside for the pilot (who is told), so that the saves after the load never write over
// them; no copy at all is a new unit's: nothing to say. Under gPlanFileMutex.
void keepDamagedPlanningSet(CheckedFileSet* files, int loadedRank)
{
    if (files != nullptr) keepDamagedFiles(*files, loadedRank);
}

}  // namespace

void initFlightPlanFiles()
{
    traceCall("initFlightPlanFiles");
    std::lock_guard<host::Mutex> fileLock(gPlanFileMutex);
    {
        std::lock_guard<std::mutex> lock(gSavesMutex);
        gFilesClosed = false;
    }
    if (!gPlanFileBuffer) gPlanFileBuffer = new SharedFileBuffer;
    gPlanCounters[0] = gPlanCounters[1] = 0;
    gUserWaypointCounters[0] = gUserWaypointCounters[1] = 0;
    gPlanSaveFailed.store(0, std::memory_order_release);
    gUserWaypointSaveFailed.store(0, std::memory_order_release);
    delete gPlanFiles;
    delete gUserWaypointFiles;
    gPlanFiles = new CheckedFileSet(gPlanFileBuffer, 2, kPlanNames, gPlanCounters);
    gUserWaypointFiles = new CheckedFileSet(gPlanFileBuffer, 2, kUserWaypointNames, gUserWaypointCounters);
    CheckedStoreFile::readCounters(*gPlanFiles, "PLAN", gPlanCounters);
    CheckedStoreFile::readCounters(*gUserWaypointFiles, "UWP", gUserWaypointCounters);

    std::lock_guard<host::Mutex> planLock(gPlanMutex);
    for (SavedPlan& plan : gSavedPlans) {
        freePlanChain(plan.head);
        plan.head = nullptr;
        plan.name[0] = '\0';
    }
}

void closeFlightPlanFiles()
{
    traceCall("closeFlightPlanFiles");
    bool idle = false;
    {
        std::unique_lock<std::mutex> lock(gSavesMutex);
        gFilesClosed = true;
        idle = gSavesEnded.wait_for(lock, std::chrono::milliseconds(kCloseWaitMs), [] { return gRunningSaves == 0; });
    }
    std::lock_guard<host::Mutex> fileLock(gPlanFileMutex);
    CheckedFileSet* plans = gPlanFiles;
    CheckedFileSet* waypoints = gUserWaypointFiles;
    gPlanFiles = nullptr;
    gUserWaypointFiles = nullptr;
    // A save still running after the wait keeps its set: it is left, not deleted under it.
    if (!idle) return;
    delete plans;
    delete waypoints;
}

bool loadFlightPlans()
{
    traceCall("loadFlightPlans");
    bool read = false;
    {
        std::lock_guard<host::Mutex> fileLock(gPlanFileMutex);
        const int loadedRank = readPlanFile(gPlanFiles, 0) ? 0 : readPlanFile(gPlanFiles, 1) ? 1 : -1;
        keepDamagedPlanningSet(gPlanFiles, loadedRank);
        read = loadedRank >= 0;
    }
    if (!read && gStorageCardPresent.load(std::memory_order_relaxed))
        read = readStorageCardCopies(L"Plan.dat", L"Plan.bak", "PLAN", [](CheckedFileSet* files, int rank) { return readPlanFile(files, rank); });
    gPlansLoaded.store(1, std::memory_order_release);
    return read;
}

int loadUserWaypoints()
{
    traceCall("loadUserWaypoints");
    {
        std::lock_guard<host::Mutex> fileLock(gPlanFileMutex);
        const int loadedRank = readUserWaypointFile(gUserWaypointFiles, 0)   ? 0
                               : readUserWaypointFile(gUserWaypointFiles, 1) ? 1
                                                                             : -1;
        keepDamagedPlanningSet(gUserWaypointFiles, loadedRank);
        if (loadedRank >= 0) return 1;
    }
    if (gStorageCardPresent.load(std::memory_order_relaxed) &&
        readStorageCardCopies(L"WP.dat", L"WP.bak", "UWP",
                              [](CheckedFileSet* files, int copy) { return readUserWaypointFile(files, copy) != 0; }))
        return 1;
    return 0;
}

void savePlans()
{
    std::lock_guard<host::Mutex> fileLock(gPlanFileMutex);
    noteSave(gPlanSaveFailed, writePlanFile(gPlanFiles));
}

void saveUserWaypoints()
{
    std::lock_guard<host::Mutex> fileLock(gPlanFileMutex);
    noteSave(gUserWaypointSaveFailed, writeUserWaypointFile(gUserWaypointFiles));
}

void savePlansInBackground()
{
    {
        std::lock_guard<std::mutex> lock(gSavesMutex);
        if (gFilesClosed) return;
        ++gRunningSaves;
    }
    host::Thread saver;
    const bool started = threadStartAllowed("savePlansInBackground") && saver.start("", [] {
        savePlans();
        saveEnded();
    });
    if (!started) {
        savePlans();
        saveEnded();
    }
    // The handle is closed; the thread runs on and ends by itself.
}

int runningPlanSaves()
{
    std::lock_guard<std::mutex> lock(gSavesMutex);
    return gRunningSaves;
}

int lastPlanSaveFailed() { return gPlanSaveFailed.load(std::memory_order_acquire); }

int lastUserWaypointSaveFailed() { return gUserWaypointSaveFailed.load(std::memory_order_acquire); }
