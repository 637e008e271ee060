// The geographic data readers of the map and terrain builders, compiled into these tests.
#include "tools/mapdb-build/geonames_cities.cpp"
#include "tools/mapdb-build/gshhg_bins.cpp"
#include "tools/mapdb-build/real_map_dbs.cpp"
#include "tools/terrain-build/etopo_relief.cpp"
