#include "traffic_wx/adsb.h"

ADSB* gAdsb = nullptr;
