#pragma once
// The moving map's entry points used by the start-up, the frame and the map render thread. The
// map is not built yet: no view state exists, and the calls draw nothing.

#include <atomic>

namespace host { class DrawContext; }
struct AttitudeGeometry;
struct HeadingTapeGeometry;

void initMapView(host::DrawContext& dc, int left, int top, int right, int bottom, int layoutFlag);
void freeMapView();
// Sets the map window for a page layout (called under the render mutex).
void setMapLayout(host::DrawContext& dc, int left, int top, int right, int bottom, int flags);
// Draws the map layers (render thread only, into the back map picture).
void renderMapContent(host::DrawContext& dc);
// Terrain colouring; with zero placement it only keeps the terrain data for the alarms current.
void drawTerrainOverlay(host::DrawContext& dc, int x, int y, int width, int height);
// Map page frame, HSI and overlays over the copied map picture.
void drawMapPage(host::DrawContext& dc);
void drawMapLoadingBanner(host::DrawContext& dc);
// The obstacles on the attitude display (none loaded yet: draws nothing).
void drawPfdObstacles(host::DrawContext& dc, const AttitudeGeometry& attitude, const HeadingTapeGeometry& heading);
// Rounds the course to whole degrees and sends it as OBS for NAV1 and NAV2.
void sendCourseToNavRadio(int navSource, float course);
void updateBuiltInAirspaceEnables();
void checkObstacleProximity();
void updateMapCentre();
