#include "navdb/database_manager.h"

std::atomic<int> gTerrainStatus{0};

void startDatabaseManager() {}
void requestTerrainLoad() {}
