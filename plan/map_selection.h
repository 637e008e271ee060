#pragma once
// The object selected on the map (MapSelection): a database record, a vertex of a satellite-
// weather TFR or a vertex of a FIS-B NOTAM overlay. The map cursor, the select page, the nearest
// lists and flight planning set it; the marker, the panel, the details page and the frequency
// lists read it.
//
// Threads: the SELECT knobs run on the key panel's thread, the cursor update and the drawing on
// the UI thread. The selection and the list of objects under the cursor (gMapView's
// objectsUnderCursor) are replaced and read under one small mutex; a reader takes its own
// reference to the record under it and releases it outside, so a replacement never frees a record
// that another thread is about to use.

#include <cstdint>
#include <mutex>

class NavRecord;
class MapObjectList;

// A vertex of a FIS-B NOTAM overlay: report key · 1024 + overlay record identifier · 64 + element
// index.
using NotamPointKey = std::uint32_t;

enum MapSelectionKind : int {
    kSelectionNone = 0,
    kSelectionRecord = 1,
    kSelectionTfrVertex = 2,
    kSelectionNotamPoint = 3,
};

// A copy of the selection. From mapSelection() it owns one reference on `record` (may be null),
// released by its destructor.
struct MapSelection {
    int kind = kSelectionNone;
    NavRecord* record = nullptr;
    std::uint32_t tfrId = 0;
    std::uint32_t tfrVertex = 0;
    NotamPointKey notamPoint = 0;

    MapSelection() = default;
    ~MapSelection();
    MapSelection(MapSelection&& other) noexcept;
    MapSelection& operator=(MapSelection&&) = delete;
    MapSelection(const MapSelection&) = delete;
    MapSelection& operator=(const MapSelection&) = delete;
};

// Guards the selection and gMapView.objectsUnderCursor.
extern std::mutex gMapSelectionMutex;

// The selection now, with a reference of its own on the record.
MapSelection mapSelection();
int mapSelectionKind();
// Makes `record` the selection (kind 1; a reference taken on it, the old one released). A null
// record still sets kind 1 with no record.
void selectMapRecord(NavRecord* record);
void selectTfrVertex(std::uint32_t tfrId, std::uint32_t vertex);
void selectNotamPoint(NotamPointKey key);
// Kind 0, record released.
void clearMapSelection();

// Replaces gMapView.objectsUnderCursor by `list` (the old list deleted outside the mutex).
void replaceObjectsUnderCursor(MapObjectList* list);
// Entries in gMapView.objectsUnderCursor (0 without a list).
int objectsUnderCursorCount();
// Entry i of the list with a reference of the caller's own, or null.
NavRecord* objectUnderCursor(int i);
