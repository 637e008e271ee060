#pragma once
// The database manager as the frame uses it. Not built yet: no databases are loaded and the
// terrain status stays 0 (neither loading nor ready).

#include <atomic>

// Terrain database status: 5 loading, 6 ready.
extern std::atomic<int> gTerrainStatus;

// Sets the first database requests and starts the manager thread (nothing yet).
void startDatabaseManager();
// Asks the manager to load the terrain (nothing yet).
void requestTerrainLoad();
