#include "sensors/gps_receivers.h"

GpsNavRecord gGpsNav;
host::Mutex gGpsNavMutex;
GpsFixRecord gGpsFix;
GpsWaypoint gGpsDestination;
host::Mutex gGpsDestinationMutex;
GpsReceiver* gGpsReceivers[2] = {nullptr, nullptr};
std::atomic<host::Tick> gDeadReckoningTick{0};
std::atomic<host::Tick> gLastPositionFixTick{0};
std::atomic<host::Tick> gWindEstimateTick{0};

void initGps()
{
    gGpsNav = {};
    gGpsFix = {};
    std::lock_guard lock(gGpsDestinationMutex);
    gGpsDestination = {};
}

void shutdownGps()
{
    for (GpsReceiver*& r : gGpsReceivers) {
        delete r;
        r = nullptr;
    }
}

void publishGpsNav(const GpsNavRecord*, const GpsWaypoint*) {}
void publishGpsDestination(const GpsNavRecord*, const GpsWaypoint*) {}
int selectedGpsSide() { return 0; }

std::atomic<const GpsNavRecord*> gSelectedGpsRecord{nullptr};
std::atomic<float> gGpsGroundSpeed{0.0f};
std::atomic<float> gFixLat{0.0f};
std::atomic<float> gFixLon{0.0f};
double gDrOffsetNorth = 0.0;
double gDrOffsetEast = 0.0;
std::atomic<double> gDrLatRate{0.0};
std::atomic<double> gDrLonRate{0.0};
