#include "engine/engine_values.h"

#include "engine/engine_monitor_reader.h"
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
