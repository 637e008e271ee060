// The page builders live beside their pages: general_setup_pages.cpp, display_setup_pages.cpp
// (moving map, flight display), engine_setup_pages.cpp (engine display, engine limits),
// maintenance_setup_pages.cpp (AHRS, altimeter calibration, autopilot maintenance).
#include "settings/unit_maintenance_items.h"
#include "setup_pages/setup_page_builders.h"

#include "settings/autopilot_gain_settings.h"
#include "settings/autopilot_servo_settings.h"
#include "settings/engine_display_settings.h"
#include "settings/pfd_settings.h"
#include "setup_pages/altimeter_calibration_items.h"

// Only resets the pointers to null and deletes nothing. Every item pointer a builder sets must be
// listed here, or it keeps pointing at an item that is gone.
void forgetBuiltItems()
{
    gAoaPitchOffsetItem = nullptr;
    gOptimalAoaMultiplierItem = nullptr;
    gUseMeasuredAoaItem = nullptr;
    gMeasuredAoaScaleItem = nullptr;
    gMeasuredAoaOffsetItem = nullptr;
    // Clears every slot of every dial row, including slots a builder left unset.
    for (auto& dial : gEngineDialItems)
        for (SetupItem*& item : dial)
            item = nullptr;
    for (ChoiceItem*& item : gBarGraphItems)
        item = nullptr;
    gResetOilHoursOnNextSaveItem = nullptr;
    gAltimeterCalibrateItem = nullptr;
    gAltimeterBiasItem = nullptr;
    gAltimeterScaleFactorItem = nullptr;
    // Each calibration point slot is cleared, whatever number of points was built.
    for (AirDataCalPointItem*& item : gAltimeterCorrectionItems)
        item = nullptr;
    gAirspeedBiasItem = nullptr;
    gPitchTorqueItem = nullptr;
    gRollRateGainItem = nullptr;
    gRollErrorGainItem = nullptr;
    gPitchRateGainItem = nullptr;
    gPitchErrorGainItem = nullptr;
}
