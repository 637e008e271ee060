#include "engine/engine_values.h"

#include "engine/engine_monitor_reader.h"
#include "engine/engine_state_values.h"
#include "settings/general_settings.h"
#include "settings/general_setup_settings.h"

namespace {
constexpr auto kRelaxed = std::memory_order_relaxed;
}  // namespace

std::int16_t getEngineRpm()
{
    const std::int32_t rpm = gEngineData.snapshot().rpm;
    const std::int32_t reference = gPercentRpmReference.load(kRelaxed);
    if (gTachometerUnit.load(kRelaxed) == 1 && reference > 0)
        return static_cast<std::int16_t>(rpm * 100 / reference);
    return static_cast<std::int16_t>(rpm);
}

std::int32_t convertEngineValueUnits(int, std::int32_t raw) { return raw; }

float getFuelRemaining() { return gFuelRemaining.load(kRelaxed); }

bool computePercentPower(float& fraction, float* horsepower)
{
    fraction = 0.0f;
    if (horsepower)
        *horsepower = 0.0f;
    return false;
}
