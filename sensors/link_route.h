#pragma once
// Beside the display link's copy of another display's GPS (gLinkGps, sensors/gps_receivers.h): the
// route that display sent with it (the receiver it stands for is gLinkGps.standsFor) and whether
// one has arrived. The link's GPS messages fill it (dulink/link_gps_messages.cpp); empty, with the
// flag 0, until a route arrives.

#include "plan/route.h"

#include <atomic>

extern Route gLinkRoute;
extern std::atomic<int> gLinkRouteArrived;
