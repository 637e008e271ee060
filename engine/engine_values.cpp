/*
 * Converts engine monitor values for display. The RPM is read from the current engine data
 * snapshot and can be turned into a percentage, and auxiliary input values are converted to the
 * display's units according to the unit settings.
 */
#include "engine/engine_values.h"

#include "engine/engine_monitor_reader.h"
#include "host/memory_order.h"
#include "settings/general_settings.h"
#include "settings/general_setup_settings.h"

std::int16_t getEngineRpm()
{
    const std::int32_t rpm = gEngineData.snapshot().rpm;
    const std::int32_t reference = gPercentRpmReference.load(kRelaxed);
    // Example: 2400 RPM with a reference of 2700 gives 240000 / 2700 = 88 percent. A reference of
    // zero or below falls back to the raw RPM.
    if (gTachometerUnit.load(kRelaxed) == 1 && reference > 0)
        return static_cast<std::int16_t>(rpm * 100 / reference);
    return static_cast<std::int16_t>(rpm);
}

std::int32_t convertEngineValueUnits(int functionCode, std::int32_t value)
{
    // Widened to 64 bits so the multiplications cannot overflow before the division.
    const std::int64_t v = value;
    switch (functionCode) {
    case 1:
        if (gManifoldPressureUnits.load(kRelaxed) == 1) return static_cast<std::int32_t>(v * 254 / 1000);
        return value;
    case 11:
    case 12: {
        const int monitor = gOkuTemperatureUnits.load(kRelaxed);
        const int display = gTemperatureUnit.load(kRelaxed);
        if ((monitor == 1 || monitor == 2 || monitor == 4) && display == 0)
            return static_cast<std::int32_t>(v * 9 / 5 + 32);
        if (monitor == 0 && display == 1) return static_cast<std::int32_t>((v - 32) * 5 / 9);
        return value;
    }
    default:
        return value;
    }
}
