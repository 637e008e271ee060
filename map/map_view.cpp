#include "map/map_view.h"

#include "navdb/database_manager.h"

// Until the map view is built, its start and end run the database manager's.
void initMapView(host::DrawContext&, int, int, int, int, int) { initDatabaseManager(); }
void freeMapView() { shutdownDatabases(); }
void setMapLayout(host::DrawContext&, int, int, int, int, int) {}
void renderMapContent(host::DrawContext&) {}
void drawTerrainOverlay(host::DrawContext&, int, int, int, int) {}
void drawMapPage(host::DrawContext&) {}
void drawMapLoadingBanner(host::DrawContext&) {}
void drawPfdObstacles(host::DrawContext&, const AttitudeGeometry&, const HeadingTapeGeometry&) {}
void sendCourseToNavRadio(int, float) {}
void updateBuiltInAirspaceEnables() {}
void checkObstacleProximity() {}
void updateMapCentre() {}
