#include "map/airspace_layer.h"

void drawAirspaceLayer(host::DrawContext&, float, float, float, float) {}

AirspaceLayerCache* airspaceLayerCache(const NavRecord* record)
{
    return record ? dynamic_cast<AirspaceLayerCache*>(record->attachment()) : nullptr;
}
