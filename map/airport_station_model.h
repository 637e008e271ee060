#pragma once
// The weather station model beside an airport on the METARS map background: the ceiling (hundreds
// of feet, "U" without a ceiling) to the upper left of the symbol, the visibility (whole statute
// miles) to the lower left, and a wind barb turned to the reported direction. Built into the
// airport's cache from the station's METAR and drawn on the map render thread.

namespace host { class DrawContext; }
class AirportLayerCache;

// Looks up the station's METAR (the FIS-B list first, then the satellite store), sets the cache's
// symbol brush by flight category and fills the station model; without a report nothing changes.
void buildAirportStationModel(AirportLayerCache& cache);
// Draws the texts and the barb with the pen and brush selected by the caller; rotation is the
// map's, in radians.
void drawAirportStationModel(host::DrawContext& dc, const AirportLayerCache& cache, float rotation);
