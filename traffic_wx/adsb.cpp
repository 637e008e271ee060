#include "traffic_wx/adsb.h"

ADSB* gAdsb = nullptr;

void drawNotamGraphics(ADSB*, host::DrawContext&) {}
