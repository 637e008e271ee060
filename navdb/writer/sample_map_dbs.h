#pragma once
// The sample unit's map databases, invented around the simulated flight from 47.45 N 122.31 W
// (tools/mapdb-build writes them, tests and benchmarks build them in memory). Not part of the
// display application; none of the features exists.
//
// water.db: a named lake with an island and a named stream flowing out of it; roads.db: two named
// roads crossing near the start; railroad.db: one railroad; popplace.db: places with populations
// on both sides of the 10,000 steps of the place layer; states.db (the synthetic one): two states
// whose long, winding border runs about 55 nm east of the start, its points shared by both.

#include <string>

struct SampleMapDatabases {
    std::string water;
    std::string roads;
    std::string railroad;
    std::string places;
    std::string states;
};

// Builds the five files' bytes; false with a reason when a writer refuses.
bool buildSampleMapDatabases(SampleMapDatabases& out, std::string* error = nullptr);
// The synthetic states.db alone.
bool buildSyntheticStatesDb(std::string& out, std::string* error = nullptr);

// Where the sample features lie.
inline constexpr double kSampleMapCentreLat = 47.45;
inline constexpr double kSampleMapCentreLon = -122.31;
