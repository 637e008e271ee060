#pragma once
// An airport's runways on the moving map: outlines, the marked runway, extended centre lines and
// the end and airport labels.

namespace host { class DrawContext; }
class AirportRecord;

// Draws the runways of `airport` under the map rotation (radians). Non-zero when something was
// drawn, 0 when no runway has both ends positioned.
int drawAirportRunways(host::DrawContext& dc, const AirportRecord* airport, float rotation);
