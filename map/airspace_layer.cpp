#include "map/airspace_layer.h"

#include "host/format.h"

void drawAirspaceLayer(host::DrawContext&, float, float, float, float) {}

void formatAltitudeLimit(int reference, std::int32_t value, wchar_t* text, std::size_t size)
{
    if (!text || size == 0) return;
    text[0] = L'\0';
    switch (reference) {
    case 1:
    case 2:
        if (value == 0)
            host::formatTo(text, size, L"SFC");
        else
            host::formatTo(text, size, L"%d", static_cast<int>(value / 100));
        break;
    case 3: host::formatTo(text, size, L"UNLTD"); break;
    case 4:
        if (value == 0)
            host::formatTo(text, size, L"SFC");
        else
            host::formatTo(text, size, L"FL%d", static_cast<int>(value / 100));
        break;
    default: break;
    }
    text[size - 1] = L'\0';  // an exact fit leaves no terminator
}

AirspaceLayerCache* airspaceLayerCache(const NavRecord* record)
{
    return record ? dynamic_cast<AirspaceLayerCache*>(record->attachment()) : nullptr;
}
