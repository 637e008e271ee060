/*
 * Defines the single map view instance, the two range step tables and the shared mode and raster
 * words. It also holds the helpers that drop the counted references and allocations held by the
 * view's lists.
 */
#include "plan/map_view_state.h"

#include "host/memory_order.h"
#include "navdb/nav_query_result.h"
#include "navdb/nav_record.h"
#include "plan/map_object_list.h"

MapView gMapView;

// Each table ends with a 0 entry after its steps.
const int MapRangeTable[kMapRangeSteps + 1] = {1, 2, 5, 10, 15, 20, 35, 50, 100, 150, 300, 500, 0};
const int Wx500RangeTable[kWx500RangeSteps + 1] = {25, 50, 100, 200, 400, 0};

std::atomic<int> gMapZoomMode{1};
std::atomic<int> gMapGridMode{0};
std::atomic<Dib8*> gMapRasterA{nullptr};
std::atomic<Dib8*> gMapRasterB{nullptr};
std::atomic<int> gMapTrackUp{0};

void releaseRecordArray(NavRecord**& records, int& count)
{
    if (records) {
        for (int i = 0; i < count; ++i)
            if (records[i]) records[i]->release();
        delete[] records;
    }
    // Reset even when records was already null, so a count never stays non-zero without an array.
    records = nullptr;
    count = 0;
}

void freeQueryResult(NavQueryResult*& result)
{
    NavQueryResult::free(result);
    result = nullptr;
}

void releaseNearestAirport(MapView& v)
{
    // The exchange with null makes the release happen at most once: only the caller that receives
    // the non-null pointer releases it.
    if (NavRecord* r = v.nearestAirport.exchange(nullptr, std::memory_order_acq_rel)) r->release();
}

MapView::MapView()
{
    // arcPoints points into the member array, so the rose outline lives inside gMapView itself.
    arcPoints = arcPointStore.data();
    objectsUnderCursor = nullptr;
    nearestAirport.store(nullptr, kRelaxed);
    stateList = waterAreaList = waterLineList = roadList = railroadList = placeList = nullptr;
}

MapView::~MapView()
{
    freeQueryResult(stateList);
    freeQueryResult(waterAreaList);
    freeQueryResult(waterLineList);
    freeQueryResult(roadList);
    freeQueryResult(railroadList);
    freeQueryResult(placeList);
    releaseNearestAirport(*this);
    delete objectsUnderCursor;
    objectsUnderCursor = nullptr;
    // What a run ended without freeMapView left behind.
    releaseRecordArray(airportRecords, airportCount);
    releaseRecordArray(navaidRecords, navaidCount);
    releaseRecordArray(fixRecords, fixCount);
    releaseRecordArray(airspaceRecords, airspaceCount);
    releaseRecordArray(obstacleList, obstacleCount);
    delete[] navaidVisible;
    delete[] fixVisible;
}
