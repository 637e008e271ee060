#pragma once
// Traffic on the map. Not built yet: no display lists are kept, no target is drawn, no legend or alert window.

#include <atomic>
namespace host { class DrawContext; }

struct RelativeTarget;
void updateTrafficDisplayLists();
// Draw a source's targets; 1 when a target calls for the traffic panel (never yet).
int drawRelativeTargets(host::DrawContext& dc, float rotation, float viewRadius, float pixelsPerUnit, int scale, int cx,
                        int cy, const RelativeTarget* list, int count);
int drawAdsbTargets(host::DrawContext& dc, float rotation, float viewRadius, float pixelsPerUnit, int scale, int cx,
                    int cy);
void drawMapStatusLegend(host::DrawContext& dc, int lowerY);
void drawTrafficAlertWindow(host::DrawContext& dc);
// The traffic source the map shows (0 all, 1 ADS-B, 2 GTX 330, 3 ARINC, 4 Zaon; State.dat key 94).
extern std::atomic<int> gTrafficSourceFilter;
