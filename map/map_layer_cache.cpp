/*
 * Turns a database area query into a point layer's counted-reference record list. Each listed
 * record gets a layer cache the first time it is met. The file also has helpers for layer labels
 * and for converting the view box into database corners.
 */
#include "map/map_layer_cache.h"

#include "navdb/geo_angle.h"
#include "navdb/nav_database.h"
#include "navdb/nav_query_result.h"
#include "settings/map_settings.h"

#include <new>

int formatLayerIdent(const char* ident, wchar_t (&text)[6])
{
    // Copies at most 5 bytes, widening each through unsigned char so bytes above 127 do not go
    // negative. For example, "ABCDEFG" gives "ABCDE" and returns 5.
    int n = 0;
    if (ident)
        for (; n < 5 && ident[n] != '\0'; ++n) text[n] = static_cast<wchar_t>(static_cast<unsigned char>(ident[n]));
    if (n == 0) text[n++] = L'?';
    text[n] = L'\0';
    return n;
}

LayerQueryBox layerQueryBox(float north, float west, float south, float east)
{
    return {geoAngleFromLatitude(north), geoAngleFromLongitude(west), geoAngleFromLatitude(south),
            geoAngleFromLongitude(east)};
}

namespace {

void releaseList(NavRecord** records, int count)
{
    for (int i = 0; i < count; ++i)
        if (records[i]) records[i]->release();
    delete[] records;
}

}  // namespace

bool replaceLayerList(NavDatabase& db, std::uint32_t kind, const LayerQueryBox& box, LayerCacheMaker makeCache,
                      bool keepOnNoResult, NavRecord**& records, int& count, std::uint32_t** mask)
{
    NavQueryResultPtr result(db.queryArea(box.north, box.west, box.south, box.east, kind));
    // With no result and keepOnNoResult set, this returns before anything is allocated or
    // released, so the old list and mask stay as they were.
    if (!result && keepOnNoResult) return false;
    const std::uint32_t total = result ? result->total() : 0;
    // A total of zero, or a failed allocation, leaves fresh null, and the old list is then
    // replaced by an empty one.
    NavRecord** fresh = total > 0 ? new (std::nothrow) NavRecord*[total] : nullptr;
    int n = 0;
    if (fresh) {
        NavQueryIterator it;
        for (it.begin(*result); !it.atEnd() && static_cast<std::uint32_t>(n) < total; it.next()) {
            NavRecord* record = db.getRecord(it.cell(), kind, it.index());
            // Records the database cannot fetch are skipped, so n can end below total.
            if (!record) continue;
            if (!record->attachment()) record->setAttachment(makeCache(*record));
            fresh[n++] = record;
        }
    }
    std::uint32_t* freshMask = nullptr;
    // The mask is sized from total, not from n, and zero-filled. For example, 40 found records
    // give 2 words.
    if (mask && fresh) freshMask = new (std::nothrow) std::uint32_t[(total + 31) / 32]();
    releaseList(records, count);
    records = fresh;
    count = n;
    if (mask) {
        delete[] *mask;
        *mask = freshMask;
    }
    return result != nullptr;
}

int layerLabelFont() { return gLabelFontSize.load(std::memory_order_relaxed) == 0 ? 9 : 0; }
