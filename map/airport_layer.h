#pragma once
// The airport layer of the moving map. Not built yet: no list is queried and nothing is drawn.


namespace host { class DrawContext; }
class NavRecord;
// Queries the airports of the box into the view's list (the caller holds the airport list mutex).
void queryMapAirports(float north, float west, float south, float east, NavRecord**& list, int& count);
void drawAirportLayer(host::DrawContext& dc, float rotation);
