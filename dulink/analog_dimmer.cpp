#include "dulink/analog_dimmer.h"

#include "host/memory_order.h"

#include <algorithm>

std::atomic<int> gAnalogDimmerAssigned{0};
std::atomic<std::uint32_t> gAnalogDimmerTarget{0};
std::atomic<host::Tick> gAnalogDimmerUntil{0};

bool readAnalogDimmer(bool& holding, std::uint8_t& level)
{
    if (!gAnalogDimmerAssigned.load(kRelaxed)) return false;
    holding = host::isAhead(host::tick(), gAnalogDimmerUntil.load(kRelaxed));
    level = static_cast<std::uint8_t>(std::min<std::uint32_t>(gAnalogDimmerTarget.load(kRelaxed), 255));
    return true;
}
