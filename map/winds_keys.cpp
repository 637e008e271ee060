#include "map/winds_keys.h"

std::atomic<int> gWindsLevel{0};
std::atomic<int> gWindsShownLevel{255};
