#pragma once
// The user airport file (userdb.xml). Not built yet: the loading entry reads nothing.

#include <atomic>

namespace host { class File; }
class NavDatabase;

// 0 not loaded, 1 loaded, 2 error, 3 incomplete.
extern std::atomic<int> gUserDbStatus;

// Loads the open file's airports into the database just opened (not yet published).
void loadUserAirportDatabase(NavDatabase& database, host::File& file);
