/*
 * Defines the reset request word, starting at 0, so no receiver is asked.
 */
#include "settings/gps_config_request.h"

std::atomic<int> gGpsFactoryResetRequest{0};
