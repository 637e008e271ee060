/*
 * Holds the approach's glide-path angle and the advised runway geometry, which is stored and
 * copied whole under one mutex so that a reader never sees a half-written geometry.
 */
#include "sensors/approach_geometry.h"

#include <mutex>

std::atomic<float> gApproachGlidePathAngle{3.0f};
std::atomic<int> gApproachGlidePathKnown{0};

namespace {
std::mutex gAdvisedRunwayGeometryMutex;
AdvisedRunwayGeometry gAdvisedRunwayGeometry;
}  // namespace

void storeAdvisedRunwayGeometry(const AdvisedRunwayGeometry& geometry)
{
    std::lock_guard lock(gAdvisedRunwayGeometryMutex);
    gAdvisedRunwayGeometry = geometry;
}

AdvisedRunwayGeometry advisedRunwayGeometrySnapshot()
{
    std::lock_guard lock(gAdvisedRunwayGeometryMutex);
    return gAdvisedRunwayGeometry;
}
