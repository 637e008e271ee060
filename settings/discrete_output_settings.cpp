#include "settings/discrete_output_settings.h"

std::atomic<std::uint32_t> gDiscreteOutputFunction[3] = {0, 0, 0};
std::atomic<std::uint32_t> gDoActiveMode[3] = {0, 0, 0};
