#include "plan/route.h"

#include <cstring>

namespace {

void copyName(char (&to)[32], const char* from)
{
    std::size_t n = 0;
    if (from) {
        while (n < sizeof to - 1 && from[n] != '\0') {
            to[n] = from[n];
            ++n;
        }
    }
    to[n] = '\0';
}

}  // namespace

void Route::clear()
{
    count_ = 0;
    active_ = -1;
    lastFound_ = 0;
}

void Route::truncateAfter(int index)
{
    const int keep = index < 0 ? 0 : index + 1;
    if (keep < count_) count_ = keep;
    if (active_ >= count_) active_ = -1;
    if (lastFound_ >= count_) lastFound_ = 0;
}

bool Route::setName(int index, const char* name)
{
    if (index < 0 || index >= kCapacity) return false;
    while (count_ <= index) waypoints_[count_++] = RouteWaypoint{};
    RouteWaypoint& w = waypoints_[index];
    if (std::strcmp(w.name, name ? name : "") != 0) {
        w.positionKnown = false;
        w.kind = 0;
    }
    copyName(w.name, name);
    return true;
}

bool Route::setWaypoint(int index, const char* name, float latitude, float longitude)
{
    if (!setName(index, name)) return false;
    RouteWaypoint& w = waypoints_[index];
    w.positionKnown = true;
    w.latitude = latitude;
    w.longitude = longitude;
    return true;
}

bool Route::setWaypointKind(int index, int kind)
{
    if (index < 0 || index >= count_ || kind < 1 || kind > 5) return false;
    waypoints_[index].kind = static_cast<std::uint8_t>(kind);
    return true;
}

int Route::findByName(const char* name)
{
    for (int pass = 0; pass < 2; ++pass) {
        const int from = pass == 0 ? lastFound_ : 0;
        const int to = pass == 0 ? count_ : lastFound_;
        for (int i = from; i < to; ++i) {
            if (std::strcmp(waypoints_[i].name, name) == 0) {
                lastFound_ = i;
                active_ = i;
                return i;
            }
        }
    }
    return -1;
}

bool Route::updatePositionByName(const char* name, float latitude, float longitude)
{
    bool found = false;
    for (int i = 0; i < count_; ++i) {
        if (std::strcmp(waypoints_[i].name, name) == 0) {
            waypoints_[i].positionKnown = true;
            waypoints_[i].latitude = latitude;
            waypoints_[i].longitude = longitude;
            found = true;
        }
    }
    return found;
}

void Route::copyNamesFrom(const Route& other)
{
    for (int i = 0; i < other.count_; ++i) setName(i, other.waypoints_[i].name);
    count_ = other.count_;
    if (active_ >= count_) active_ = -1;
    if (lastFound_ >= count_) lastFound_ = 0;
}

int Route::positionedCount() const
{
    int n = 0;
    for (int i = 0; i < count_; ++i)
        if (waypoints_[i].positionKnown) ++n;
    return n;
}

bool Route::nextPositioned(int& index, RouteWaypoint& out) const
{
    for (int i = index < -1 ? 0 : index + 1; i < count_; ++i) {
        if (waypoints_[i].positionKnown) {
            index = i;
            out.assign(waypoints_[i]);
            return true;
        }
    }
    return false;
}

Route gActiveRoute;
std::mutex gActiveRouteMutex;

void receiveRoute(const GpsWaypoint&, const Route&) {}
