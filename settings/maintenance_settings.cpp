/*
 * Defines three maintenance words, each zero at start-up.
 */
#include "settings/maintenance_settings.h"

std::atomic<std::uint32_t> gPicCommandsTriplicate{0};
std::atomic<int> gVp200SwapPitchLimits{0};
std::atomic<int> gDivideXteBy5{0};
