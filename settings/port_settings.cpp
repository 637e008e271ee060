#include "settings/port_settings.h"

std::atomic<int> gAdsbGpsAssignment{0};
