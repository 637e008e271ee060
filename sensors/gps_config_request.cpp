/*
 * Holds the configuration-reset request, with no request pending at start.
 */
#include "sensors/gps_config_request.h"

std::atomic<int> gGpsConfigRequest{0};
