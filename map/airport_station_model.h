#pragma once
// The weather station model beside an airport on the METARS map background. Not built yet beyond
// the symbol colour: the builder looks the station's METAR up and colours the airport symbol by
// flight category; the model itself is never filled and nothing is drawn.

namespace host { class DrawContext; }
class AirportLayerCache;

// Looks up the station's METAR (the FIS-B list first, then the satellite store) and sets the
// cache's symbol brush by flight category; without a report the brush stays as it is.
void buildAirportStationModel(AirportLayerCache& cache);
void drawAirportStationModel(host::DrawContext& dc, const AirportLayerCache& cache, float rotation);
