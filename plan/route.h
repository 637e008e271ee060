#pragma once
// A route as a GPS navigator reports it: an ordered list of named waypoints (with positions when
// known) and the active one. Flight planning's full route (editing, legs, storage) is not built
// yet; this holds what the GPS readers need. Fixed capacity: nothing allocates.

#include <cstdint>

struct GpsWaypoint;
class NavRecord;

struct RouteWaypoint {
    char name[32] = {};
    bool positionKnown = false;
    float latitude = 0.0f;   // degrees
    float longitude = 0.0f;  // degrees
    // 0 unknown, 1 airport, 2 navaid, 3 to 5 the approach marks (as a navigator names them).
    std::uint8_t kind = 0;

    // Copies every field.
    void assign(const RouteWaypoint& other) { *this = other; }
    // The waypoint's database record (not built yet: never one).
    NavRecord* navRecord() const { return nullptr; }
};

class Route {
public:
    static constexpr int kCapacity = 100;

    int count() const { return count_; }
    const RouteWaypoint& at(int index) const { return waypoints_[index]; }
    // The active waypoint's index, -1 none.
    int activeIndex() const { return active_; }
    int getActiveIndex() const { return active_; }
    // The active waypoint (flight planning's own route is not built yet: never one).
    const RouteWaypoint* getActiveWaypoint() const { return nullptr; }
    // The number of waypoints with a position.
    int positionedCount() const;
    // The next waypoint after index (-1: from the start) that has a position: its index into index
    // and the waypoint into out. False, with both unchanged, at the end of the route.
    bool nextPositioned(int& index, RouteWaypoint& out) const;
    void setActiveIndex(int index) { active_ = index >= -1 && index < count_ ? index : -1; }

    void clear();
    // Keeps the waypoints 0..index (none when index is below 0).
    void truncateAfter(int index);
    // Sets waypoint index's name (a changed name makes the position and kind unknown), growing
    // the route to it; false when index is outside the capacity.
    bool setName(int index, const char* name);
    // Sets waypoint index's name and position, growing the route to it.
    bool setWaypoint(int index, const char* name, float latitude, float longitude);
    // Sets the kind (1 to 5) of waypoint index; false, with nothing changed, for another kind or an
    // index outside the route.
    bool setWaypointKind(int index, int kind);
    // Makes the waypoint of that name active, searching from the last found index onward and then
    // from the start; returns its index or -1 (the active index is then unchanged).
    int findByName(const char* name);
    // Gives every waypoint of that name the position; false when none has it.
    bool updatePositionByName(const char* name, float latitude, float longitude);
    // Takes the other route's names (positions unknown where a name changed).
    void copyNamesFrom(const Route& other);

private:
    RouteWaypoint waypoints_[kCapacity];
    int count_ = 0;
    int active_ = -1;
    int lastFound_ = 0;
};

#include <mutex>

// The route being flown, as flight planning keeps it (flight planning is not built yet: an empty
// route unless something fills it). Read and written under gActiveRouteMutex.
extern Route gActiveRoute;
extern std::mutex gActiveRouteMutex;

// Hands a navigator's route and active leg to flight planning (not built yet: nothing happens).
void receiveRoute(const GpsWaypoint& waypoint, const Route& route);
