/*
 * Defines the lightning display mode word, which starts at zero.
 */
#include "traffic_wx/traffic_state_values.h"

std::atomic<int> gLightningDisplayMode{0};
