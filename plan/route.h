#pragma once
// Routes: the one representation of a route being flown that the GPS readers, the display link,
// the import and the internal flight plan share, and the per-frame choice of the active route with
// its course-deviation scaling.
//
// A Route owns heap waypoints in an array grown in steps of 32; waypoints above the last index
// stay allocated and are reused, so a route rebuilt every frame allocates nothing once grown.
// Every public operation takes the route's own (recursive) mutex, except those marked unlocked.
// Getters hand out private copies (with their own counted record references).

#include "host/mutex.h"
#include "host/time.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

struct GpsWaypoint;
class NavRecord;

// An 8-bit text with an inline buffer for short texts (fewer than 8 characters) and a heap buffer
// for longer ones. A failed heap allocation keeps the first 7 characters inline.
class ShortString {
public:
    ShortString();
    explicit ShortString(const char* text);
    ~ShortString();
    ShortString(const ShortString&) = delete;
    ShortString& operator=(const ShortString&) = delete;

    // A null text assigns the empty text.
    void assign(const char* text);
    void assign(const char* text, std::size_t length);

    const char* c_str() const { return text_; }
    std::uint32_t length() const { return length_; }
    bool empty() const { return length_ == 0; }
    // Byte comparison with a terminated text (null equals the empty text).
    bool equals(const char* text) const;
    bool equals(const ShortString& other) const;
    // Capacity of the heap buffer (0 when none).
    std::uint32_t capacity() const { return capacity_; }

private:
    char* text_;
    std::uint32_t length_ = 0;
    char inline_[8] = {};
    char* heap_ = nullptr;
    std::uint32_t capacity_ = 0;
};

// What a route waypoint is, as a navigator's type letters say.
enum RouteWaypointKind : std::uint32_t {
    kRouteWaypointUnspecified = 0,
    kRouteWaypointAirport = 1,
    kRouteWaypointNavaid = 2,
    kRouteWaypointMarkI = 3,
    kRouteWaypointMarkF = 4,  // approach scaling applies from here
    kRouteWaypointMarkM = 5,  // the reference of terminal scaling
};

// The kind a type letter gives: 'a' airport, 'n' or 'v' navaid, 'I', 'F', 'M' the marks; other
// letters leave the current kind.
RouteWaypointKind routeWaypointKindFromLetter(char letter, RouteWaypointKind current);

class RouteWaypoint {
public:
    RouteWaypoint();
    RouteWaypoint(const char* name, float lat, float lon);
    ~RouteWaypoint();
    RouteWaypoint(const RouteWaypoint&) = delete;
    RouteWaypoint& operator=(const RouteWaypoint&) = delete;

    ShortString name;
    std::uint32_t hasPosition = 0;
    float lat = 0.0f;  // degrees, north positive
    float lon = 0.0f;  // degrees, east positive
    RouteWaypointKind kind = kRouteWaypointUnspecified;
    // A database match has been attempted for the current name and position.
    std::uint32_t resolved = 0;
    // The matched runway's index in the airport's runway list, -1 when not a runway end.
    std::int32_t runwayIndex = -1;
    // 1 when the matched end is the runway's first end record.
    std::uint32_t isFirstEnd = 0;

    // Takes the source's name, position and (when it is resolved) its match; a kind of 0 takes the
    // source's kind, a non-zero kind stays.
    void assign(const RouteWaypoint& source);
    // A null text or the current name changes nothing; another name clears the position and kind.
    void setName(const char* text);
    void copyName(const RouteWaypoint& other);
    // Equal values on a positioned waypoint change nothing; otherwise stores them and drops the
    // match.
    void setPosition(float latitude, float longitude);
    // Takes the other's stored lat and lon (whether or not it has a position).
    void copyPosition(const RouteWaypoint& other);
    // Matches the waypoint against the navigation database once per name and position.
    void resolve();
    // The matched record (resolving first), null without a position. No reference is added: valid
    // while this waypoint holds it.
    NavRecord* navRecord();
    // The record held now, without resolving (no reference added).
    NavRecord* heldNavRecord() const { return navRecord_; }
    // Holds a counted reference to the record (the old one released), marks the waypoint
    // resolved and not a runway end.
    void setNavRecord(NavRecord* record);
    bool isRunway();
    bool runwayEnd(int& runwayIndexOut, int& isFirstEndOut);
    // Names equal, and positions equal when this one has one (none when this one has none).
    bool equals(const RouteWaypoint& other) const;

private:
    void releaseNavRecord();

    NavRecord* navRecord_ = nullptr;
};

class Route {
public:
    Route();
    virtual ~Route();
    Route(const Route&) = delete;
    Route& operator=(const Route&) = delete;

    void lock() const;
    void unlock() const;

    // Unlocked: grows the array to n entries (old pointers kept, the rest null); false when the
    // allocation failed (nothing changed).
    bool reserve(int n);
    // i names a waypoint: active, true. Otherwise no active waypoint, and true only for i == -1.
    bool setActiveIndex(int i);
    // Wrap-around search from the hint; found: active, tick, hint := index. Not found: no active
    // waypoint, hint := the index before the start.
    bool findByName(int& hint, const char* name);
    // Wrap-around search for the waypoint's name; found: takes its stored position, tick, hint.
    bool updatePositionByName(int& hint, const RouteWaypoint& waypoint);
    // A full copy, active index and change tick included (this route's mutex first).
    void copyFrom(const Route& other);
    // The same walk copying names only; the active index is not copied, the change tick is.
    void copyNamesFrom(const Route& other);
    void setWaypointName(int i, const char* name);
    void setWaypoint(int i, const char* name, float lat, float lon);
    void setWaypointFrom(int i, const RouteWaypoint& waypoint);
    // Sets and notes the kind of waypoint i; false when i names no waypoint. No tick.
    bool setWaypointKind(int i, RouteWaypointKind kind);
    // Unlocked: makes i the index of its kind's mark (3, 4, 5), taking it off its old mark.
    void noteWaypointKind(int i, RouteWaypointKind kind);
    bool append(const RouteWaypoint& waypoint);
    // Keeps the waypoints 0..n (n = -1: none; n < -1 changes nothing but the tick).
    void truncate(int n);
    void clear();

    bool getWaypoint(int i, RouteWaypoint& out) const;
    bool getKind5Waypoint(RouteWaypoint& out) const;
    bool getKind4Waypoint(RouteWaypoint& out, bool& before, bool& after) const;
    // The first waypoint above i that has a position (i := its index); false leaves i.
    bool nextPositioned(int& i, RouteWaypoint& out) const;
    // The first waypoint above i (position not required).
    bool nextWaypoint(int& i, RouteWaypoint& out) const;
    // The first waypoint below i, from min(i - 1, last index).
    bool previousWaypoint(int& i, RouteWaypoint& out) const;
    bool getActiveWaypoint(RouteWaypoint& out) const;
    bool getActiveIndex(int& i) const;
    bool getLastWaypoint(RouteWaypoint& out) const;
    // The landing waypoint chosen by resolveAll, else the last waypoint.
    bool getLandingWaypoint(RouteWaypoint& out) const;
    bool getLandingWaypoint(int& index, RouteWaypoint& out) const;
    // Resolves every waypoint and chooses the landing waypoint. No tick.
    void resolveAll();
    int positionedCount() const;
    int lastIndex() const;
    // change tick := now, without the mutex.
    void touch();

    // Read under the mutex, for inspection.
    int capacity() const;
    int activeIndex() const;
    int landingIndex() const;
    // The index of the waypoint marked with kind 3, 4 or 5 (-1 none, or for another kind).
    int markIndex(RouteWaypointKind kind) const;
    host::Tick changeTick() const { return changeTick_.load(std::memory_order_relaxed); }

private:
    void tick() { changeTick_.store(host::tick(), std::memory_order_relaxed); }
    // Ensures a waypoint object at i (growing the array); null when that failed.
    RouteWaypoint* ensureWaypoint(int i);
    // The set-index steps around a change of waypoint i.
    template <typename Change> void setAt(int i, Change change);
    void truncateUnlocked(int n);
    // last index := n, every index above it -1; the positioned count is left alone.
    void dropAbove(int n);
    // The waypoints of copyFrom (namesOnly: of copyNamesFrom), both mutexes held.
    void copyWaypointsFrom(const Route& other, bool namesOnly);
    bool wrapSearch(int& hint, const char* name, int& found) const;
    const RouteWaypoint* at(int i) const { return i >= 0 && i <= lastIndex_ ? waypoints_[i] : nullptr; }

    mutable host::Mutex mutex_;
    RouteWaypoint** waypoints_ = nullptr;
    int capacity_ = 0;
    int positionedCount_ = 0;
    int lastIndex_ = -1;
    int activeIndex_ = -1;
    int markIIndex_ = -1;
    int markFIndex_ = -1;
    int markMIndex_ = -1;
    int landingIndex_ = -1;
    std::atomic<host::Tick> changeTick_{0};
};

// The route that navigation and display follow.
extern Route gActiveRoute;
// The last route received from the selected source that had a positioned waypoint (the flight
// plan pages' external route).
extern Route gReceivedRoute;
// gActiveRoute's active waypoint in this frame and the previous one (UI thread), with their
// has-active flags.
extern RouteWaypoint gActiveWaypoint;
extern RouteWaypoint gPreviousActiveWaypoint;
extern std::atomic<int> gActiveWaypointValid;
extern std::atomic<int> gPreviousActiveWaypointValid;
// The destination record of the source whose route gActiveRoute holds (null for the internal plan).
extern std::atomic<const GpsWaypoint*> gRouteSource;
// 1 while gActiveRoute changed less than 10 s ago.
extern std::atomic<int> gRouteChangedRecently;
// 0 en route, 1 terminal, 2 approach.
extern std::atomic<int> gCdiScaleMode;
// Course-deviation full scale in hundredths of a nautical mile (500 at start).
extern std::atomic<std::int32_t> gCdiFullScale;
extern std::atomic<host::Tick> gTerminalModeStartTick;

// A source's route changed: taken into gActiveRoute (and gReceivedRoute) when the source is the
// selected destination record and the internal plan is not the source.
void receiveRoute(const GpsWaypoint* source, const Route& route);
// Once per frame, after the per-frame navigation: chooses the active route and sets the
// course-deviation scaling.
void updateActiveRoute();
