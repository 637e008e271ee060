#include "navdb/terrain_database.h"

TerrainDatabase::TerrainDatabase(host::File&) {}
