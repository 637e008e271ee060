#pragma once
// An airport's runways on the map: runway lines (the advised runway blinking yellow), extended
// centre lines at the active route's airport, and the end designators and airport identifier as
// boxed labels pushed apart until they do not overlap. UI thread (the map's airport layer).

namespace host { class DrawContext; }
class AirportRecord;

// Draws the runways for the map rotation (radians); 1 when something was drawn, 0 when no runway
// has both ends positioned.
int drawAirportRunways(host::DrawContext& dc, const AirportRecord& airport, float rotation);
