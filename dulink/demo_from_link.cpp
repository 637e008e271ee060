#include "dulink/demo_from_link.h"

std::atomic<int> gDemoFromLink{0};
std::atomic<int> gDemoExecutedMarker{0};
