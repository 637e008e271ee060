#pragma once
// The draw caches the map's point and area layers hang on database records, and the list handling
// the point layers share.
//
// A cache is made by a layer the first time it meets a record without one, owned by the record
// (its attachment) and deleted with it: it lives exactly as long as the record and is shared by
// every list that holds the record. It is never rebuilt.

#include "navdb/nav_record.h"

#include <cstdint>

class NavDatabase;

class MapLayerCache : public NavRecordAttachment {
public:
    ~MapLayerCache() override = default;
};

// A layer label: at most 5 characters of an 8-bit identifier ("%.5hs"), "?" for none or an empty
// one. Returns the length.
int formatLayerIdent(const char* ident, wchar_t (&text)[6]);

// The view box as database corners: saturated at the poles and at 180 degrees, so that a box
// touching them still finds its records.
struct LayerQueryBox {
    std::int32_t north = 0, west = 0, south = 0, east = 0;
};
LayerQueryBox layerQueryBox(float north, float west, float south, float east);

// Replaces a layer's list with the records of `kind` in the box: every found record is fetched
// with a counted reference and gets a cache from `makeCache` when it has no attachment yet (a
// cache that cannot be made leaves the record listed without one). The old list's references are
// released after the new list holds its own, so a record in both keeps its cache. With `mask`
// (not null) a visibility mask of (count + 31) / 32 words replaces the old one (null when it
// cannot be allocated).
//
// When the query gives no result list: false, and the lists stay when `keepOnNoResult`, else an
// empty list is installed. A record array that cannot be allocated gives an empty list.
using LayerCacheMaker = MapLayerCache* (*)(NavRecord& record);
bool replaceLayerList(NavDatabase& db, std::uint32_t kind, const LayerQueryBox& box, LayerCacheMaker makeCache,
                      bool keepOnNoResult, NavRecord**& records, int& count, std::uint32_t** mask);

// Label font of the point layers: font 9 for "Label Font Size" Small, else font 0.
int layerLabelFont();
