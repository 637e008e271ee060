/*
 * Holds one process-wide map selection in file-scope variables guarded by gMapSelectionMutex, and
 * hands out snapshots that carry their own reference on the selected record. Each setter takes the
 * lock only to overwrite the kind and its fields and to swap the record pointer. It then releases
 * the displaced record after unlocking, so release never runs under the mutex. The list of objects
 * under the cursor follows the same pattern: it is swapped under the lock and deleted outside it.
 */
#include "plan/map_selection.h"

#include "navdb/nav_record.h"
#include "plan/map_object_list.h"
#include "plan/map_view_state.h"

#include <utility>

std::mutex gMapSelectionMutex;

namespace {

// The selection itself; read and written under gMapSelectionMutex.
int gKind = kSelectionNone;
NavRecord* gRecord = nullptr;
std::uint32_t gTfrId = 0;
std::uint32_t gTfrVertex = 0;
NotamPointKey gNotamPoint = 0;

using SelectionLock = std::lock_guard<std::mutex>;

// Stores `record` (already referenced by the caller) and returns the old record to release.
NavRecord* swapRecord(NavRecord* record)
{
    NavRecord* old = gRecord;
    gRecord = record;
    return old;
}

void releaseRecord(NavRecord* record)
{
    if (record) record->release();
}

}  // namespace

MapSelection::~MapSelection() { releaseRecord(record); }

// Moves the reference: the source's record becomes null, so only one of the two destructors
// releases it, while the plain fields are copied.
MapSelection::MapSelection(MapSelection&& other) noexcept
    : kind(other.kind), record(std::exchange(other.record, nullptr)), tfrId(other.tfrId),
      tfrVertex(other.tfrVertex), notamPoint(other.notamPoint)
{
}

MapSelection mapSelection()
{
    MapSelection s;
    SelectionLock lock(gMapSelectionMutex);
    s.kind = gKind;
    s.record = gRecord;
    // The reference is taken while the lock is held, so a setter on another thread cannot release
    // the last reference between reading gRecord and taking this one.
    if (s.record) s.record->addRef();
    s.tfrId = gTfrId;
    s.tfrVertex = gTfrVertex;
    s.notamPoint = gNotamPoint;
    return s;
}

int mapSelectionKind()
{
    SelectionLock lock(gMapSelectionMutex);
    return gKind;
}

void selectMapRecord(NavRecord* record)
{
    // The reference is taken before locking, so the pointer already owns it by the time another
    // thread can read it from gRecord.
    if (record) record->addRef();
    NavRecord* old = nullptr;
    {
        SelectionLock lock(gMapSelectionMutex);
        gKind = kSelectionRecord;
        old = swapRecord(record);
    }
    releaseRecord(old);
}

void selectTfrVertex(std::uint32_t tfrId, std::uint32_t vertex)
{
    NavRecord* old = nullptr;
    {
        SelectionLock lock(gMapSelectionMutex);
        gKind = kSelectionTfrVertex;
        gTfrId = tfrId;
        gTfrVertex = vertex;
        old = swapRecord(nullptr);
    }
    releaseRecord(old);
}

void selectNotamPoint(NotamPointKey key)
{
    NavRecord* old = nullptr;
    {
        SelectionLock lock(gMapSelectionMutex);
        gKind = kSelectionNotamPoint;
        gNotamPoint = key;
        old = swapRecord(nullptr);
    }
    releaseRecord(old);
}

void clearMapSelection()
{
    NavRecord* old = nullptr;
    {
        SelectionLock lock(gMapSelectionMutex);
        gKind = kSelectionNone;
        old = swapRecord(nullptr);
    }
    releaseRecord(old);
}

void replaceObjectsUnderCursor(MapObjectList* list)
{
    {
        SelectionLock lock(gMapSelectionMutex);
        std::swap(gMapView.objectsUnderCursor, list);
    }
    // After the swap `list` holds the previous list, which may be null, and it is deleted without
    // the mutex held.
    delete list;
}

int objectsUnderCursorCount()
{
    SelectionLock lock(gMapSelectionMutex);
    const MapObjectList* list = gMapView.objectsUnderCursor;
    return list ? list->count() : 0;
}

NavRecord* objectUnderCursor(int i)
{
    SelectionLock lock(gMapSelectionMutex);
    const MapObjectList* list = gMapView.objectsUnderCursor;
    NavRecord* r = list ? list->at(i) : nullptr;
    // The caller owns this reference and must release it; a null entry or a missing list gives
    // null with no reference taken.
    if (r) r->addRef();
    return r;
}
