#pragma once
// The built-in special-use areas around Washington DC ("DC SFRA 60nmi Ring", "DC SFRA 30nmi Ring",
// "DC Leesburg TFR", "P-40 Expanded TFR"), made once by the nav worker after its attempt to open
// nav.db, with or without a database. The map's airspace query lists the enabled ones.
//
// Threads: the slots are filled by the nav worker before the database is published (the count is
// raised with release after a slot is complete); the enabled bytes are written by the UI thread
// every frame and read by the render thread (relaxed).

#include "navdb/geo_angle.h"

#include <array>
#include <atomic>
#include <cstdint>

class NavRecord;

struct BuiltInAirspaceSlot {
    std::atomic<std::uint8_t> enabled{0};
    GeoAngle32 south = 0, north = 0, west = 0, east = 0;  // the record's bounding box
    NavRecord* record = nullptr;                          // a counted reference
};

struct BuiltInAirspaceTable {
    static constexpr int kSlots = 4;
    std::array<BuiltInAirspaceSlot, kSlots> slots{};
    std::atomic<int> count{0};
    // The four areas' records in table order (not counted; null when one could not be made), for
    // their enable settings.
    std::array<std::atomic<NavRecord*>, kSlots> areas{};
};

extern BuiltInAirspaceTable gBuiltInAirspaces;

// Makes the four areas and applies the enables. Only the first call makes them.
void createBuiltInAirspaces();
// Fills the next slot (enabled, a reference taken on record); ignored when the 4 are used.
void addBuiltInAirspace(GeoAngle32 south, GeoAngle32 north, GeoAngle32 west, GeoAngle32 east, NavRecord* record);
// The enabled areas whose box meets the given one (degrees; west above east across the date line),
// each with a new reference, into records (room for 4). Returns the count.
int queryBuiltInAirspaces(float north, float west, float south, float east, NavRecord** records);
// Sets each slot's enabled byte from its area's setting.
void applyBuiltInAirspaceEnables();
// The same, every frame.
void updateBuiltInAirspaceEnables();

// Shut-down (and tests): releases the slots' records and empties the table so that a later
// createBuiltInAirspaces makes them again. No query may run at the same time.
void releaseBuiltInAirspaces();
