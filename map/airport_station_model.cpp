#include "map/airport_station_model.h"

#include "map/airport_layer.h"
#include "map/flight_category.h"
#include "traffic_wx/adsb.h"
#include "traffic_wx/metar_report.h"
#include "traffic_wx/weather.h"

void buildAirportStationModel(AirportLayerCache& cache)
{
    char station[8];
    if (!airportStationName(cache, station)) return;
    MetarReport* report = gAdsb ? gAdsb->findMetar(station) : nullptr;
    if (!report) report = gMetarStore.find(station);
    if (!report) return;
    cache.symbolBrush = flightCategoryBrush(*report);
    gMetarStore.release(report);
}

void drawAirportStationModel(host::DrawContext&, const AirportLayerCache&, float) {}
