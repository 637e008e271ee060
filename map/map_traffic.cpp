#include "map/map_traffic.h"

std::atomic<int> gTrafficSourceFilter{0};

void updateTrafficDisplayLists() {}
int drawRelativeTargets(host::DrawContext&, float, float, float, int, int, int, const RelativeTarget*, int) { return 0; }
int drawAdsbTargets(host::DrawContext&, float, float, float, int, int, int) { return 0; }
void drawMapStatusLegend(host::DrawContext&, int) {}
void drawTrafficAlertWindow(host::DrawContext&) {}
