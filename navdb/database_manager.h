#pragma once
// The database manager: one manager thread takes requests as bits and runs one worker per kind of
// job (nav.db; the map databases; the terrain file), nav.db always first. The statuses are plain
// words the screens read without a lock; the database pointers are published with release.

#include "host/event.h"
#include "host/file.h"
#include "host/mutex.h"

#include <array>
#include <atomic>
#include <cstdint>

class NavDatabase;
class StatesDatabase;
class TerrainDatabase;

// Request bits.
inline constexpr std::uint8_t kDbRequestQuit = 1;
inline constexpr std::uint8_t kDbRequestNav = 2;
inline constexpr std::uint8_t kDbRequestTerrain = 4;
// The copy a "Load Navigation Database" writes before it renames it to nav.db; one found at
// start-up (initDatabaseManager) is a leftover of a load cut short and is deleted.
inline constexpr const wchar_t* kNavDatabaseNewPath = L"\\FlashFX Disk\\nav.db.new";
inline constexpr std::uint8_t kDbRequestUnloadTerrain = 8;
inline constexpr std::uint8_t kDbRequestMaps = 16;

// Pending request bits (changed only under the request mutex).
extern std::uint8_t gDatabaseRequests;
// Seconds the manager still postpones all work (one per turn); the DELAY LOAD key raises it.
extern std::atomic<int> gDatabaseStartDelay;

extern std::atomic<NavDatabase*> gNavDatabase;
// 0 before the first attempt, 1 open, -1 failed or closed.
extern std::atomic<int> gNavDatabaseStatus;
// The open nav.db's effective date text, "ERROR" after a failed load, else null.
extern std::atomic<const char*> gNavDatabaseDate;
// Set when the nav worker has finished its whole run.
extern host::Event gNavDatabaseReady;

// The map databases by kind 4 to 8: states.db, water.db, roads.db, railroad.db, popplace.db.
struct MapDatabases {
    std::atomic<StatesDatabase*> states{nullptr};          // kind 4
    std::array<std::atomic<NavDatabase*>, 4> features{};  // kinds 5 to 8
    NavDatabase* feature(int kind) const { return features[kind - 5].load(std::memory_order_acquire); }
};
extern MapDatabases gMapDatabases;
// 0 before the first request, 1 queued, 2 searching the USB drive, 3 USB drive present, 4 done.
extern std::atomic<int> gMapDatabaseState;

// Under gTerrainMutex; null when not loaded.
extern std::atomic<TerrainDatabase*> gTerrainDatabase;
// 0 off, 1 unloaded, 2 queued, 3 waiting for the USB drive, 4 none found, 5 loading, 6 ready,
// 7 not enough memory, 8 bad database, 9 internal error.
extern std::atomic<int> gTerrainStatus;
extern host::Mutex gTerrainMutex;
// Called under gTerrainMutex just before gTerrainDatabase is deleted, so that a holder of its
// regions (the terrain overlay, which registers it) releases them first; null when none.
extern std::atomic<void (*)()> gTerrainReleaseHook;
// The nearest lists' mutex (created and closed here).
extern host::Mutex gNearestMutex;

void initDatabaseManager();
void startDatabaseManager();
void requestTerrainLoad();
void unloadTerrain();
void resumeTerrain();
void stopDatabaseManager();
void shutdownDatabases();
// True while the manager thread runs.
bool databaseManagerRunning();

// The thread bodies.
void databaseManagerThread();
void loadNavDatabase();
void loadMapDatabases();
void loadTerrainDatabase();
// After a load, on the terrain worker: reads and unpacks every block of the published terrain file
// once, a block at a time under gTerrainMutex, and says a file damaged in its body ("<file name>
// damaged") at its first bad block; the terrain stays in use. Ends early when the worker is told
// to stop or the database goes.
void checkTerrainBlocks();

// "<folder>\<name>" opened for reading with read sharing; closed when absent.
host::File openFileInFolder(const wchar_t* folder, const wchar_t* name);
// Opens the map database of a kind (5 to 8) in the slot; the slot owns the file from then on.
void openMapDatabase(int kind, host::File& file);
void openStatesDatabase(host::File& file);
