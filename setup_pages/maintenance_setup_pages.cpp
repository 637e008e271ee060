// The "AHRS Maintenance", "Altimeter Calibration" and "A/P Maintenance" pages.
#include "settings/ahrs_settings.h"
#include "settings/autopilot_gain_settings.h"
#include "settings/autopilot_servo_settings.h"
#include "settings/choice_item.h"
#include "settings/formatted_integer_item.h"
#include "settings/integer_item.h"
#include "settings/item_list.h"
#include "settings/option_list_maker.h"
#include "settings/setup_build_context.h"
#include "settings/setup_menu_state.h"
#include "settings/setup_predicates.h"
#include "settings/setup_tree.h"
#include "settings/submenu_item.h"
#include "setup_pages/ahrs_maintenance_items.h"
#include "setup_pages/altimeter_calibration_items.h"
#include "setup_pages/autopilot_maintenance_items.h"
#include "setup_pages/setup_page_builders.h"

namespace {

// Each builder fetches the list it fills from the build context by one of these numbers.
constexpr int kAhrsMaintenanceWord = 27;
constexpr int kAltimeterCalibrationWord = 28;
constexpr int kAutopilotMaintenanceWord = 29;

// A gain that is loaded, saved and exchanged but never shown.
IntegerItem* hiddenGain(SettingKey key, const wchar_t* label, std::atomic<int>* bound)
{
    auto* item = new FormattedIntegerItem(key, label, L"%.0f%%", 1.0f, 0, 1000, 100, bound);
    item->setHidePredicate(alwaysHidden);
    return item;
}

}  // namespace

void buildAhrsMaintenancePage(SetupBuildContext& context)
{
    ItemList* page = context.list(kAhrsMaintenanceWord);
    // Every sub-page built below gets this page's rectangle.
    const int l = context.left, t = context.top, r = context.right, b = context.bottom;

    page->add(new SelectedAhrsItem(L"Selected AHRS"));
    page->add(new AhrsCommStatusItem(L"AHRS Communication Status"));
    page->add(new AhrsModeItem(L"AHRS Mode"));
    page->add(new AhrsSoftwareVersionItem(L"AHRS Software Version"));
    page->add(new AhrsStatusLineItem(L"AHRS Status"));
    page->add(new GyroRollItem(L"Gyro Roll"));
    page->add(new GyroPitchItem(L"Gyro Pitch"));
    page->add(new GyroHeadingItem(L"Gyro Heading"));
    page->add(new MagnetometerHeadingItem(L"Magnetometer Heading"));
    page->add(new NormalAccelerationItem(L"Normal Acceleration"));
    page->add(new AccelRollItem(L"Accelerometer Roll"));
    page->add(new AccelPitchItem(L"Accelerometer Pitch"));
    page->add(new AltitudeItem(L"Altitude"));
    page->add(new AirspeedItem(L"Airspeed"));
    page->add(new AoaPressureItem(L"AOA Pressure"));
    page->add(new AhrsSupplyVoltageItem(L"Supply Voltage 1", 0));
    page->add(new AhrsSupplyVoltageItem(L"Supply Voltage 2", 1));
    page->add(new AhrsSupplyVoltageItem(L"Supply Voltage 3", 2));
    page->add(new InternalTemperatureItem(L"Internal Temperature"));
    page->add(new MagnetometerRawDataItem(L"Magnetometer X Raw Data", 0));
    page->add(new MagnetometerRawDataItem(L"Magnetometer Y Raw Data", 1));
    page->add(new MagnetometerRawDataItem(L"Magnetometer Z Raw Data", 2));
    page->add(new MagnetometerBiasDataItem(L"Magnetometer X Bias Data", 0));
    page->add(new MagnetometerBiasDataItem(L"Magnetometer Y Bias Data", 1));
    page->add(new MagnetometerBiasDataItem(L"Magnetometer Z Bias Data", 2));
    page->add(new AhrsYauItem(L"YAU"));
    page->add(new AccelerometerItem(L"X Accelerometer", 0));
    page->add(new AccelerometerItem(L"Y Accelerometer", 1));
    // Values 0 and 1 are paired with the two labels in order. The default is 0 (Low Speed).
    page->add(choice(318, L"Airspeed Sensor Hardware", makeSharedList(context, {0, 1}, {L"Low Speed", L"High Speed"}),
                     0, &gAirspeedSensorHardware));
    // The field strength and calibration lines alternate by unit: unit 0's pair first, then unit
    // 1's.
    page->add(new MagFieldStrengthItem(L"M1 Magnetic Field Strength", 0));
    page->add(new MagCalStatusItem(L"Magnetometer #1 Calibration", 0));
    page->add(new MagFieldStrengthItem(L"M2 Magnetic Field Strength", 1));
    page->add(new MagCalStatusItem(L"Magnetometer #2 Calibration", 1));
    // The sub-page is registered with the context through keepPage, and the submenu item receives
    // the pointer keepPage returns.
    SetupPage* calData = context.keepPage(new MagCalDataPage(l, t, r, b));
    page->add(new MagCalSyncItem(L"Magnetometer Cal Data Sync", calData));
    SetupPage* ahrs1 = context.keepPage(new AhrsAdjustmentPage(0, l, t, r, b));
    SetupPage* ahrs2 = context.keepPage(new AhrsAdjustmentPage(1, l, t, r, b));
    page->add(new AhrsSubmenuItem(L"Set AHRS #1 Orientation", 0, ahrs1));
    page->add(new AhrsSubmenuItem(L"Set AHRS #2 Orientation", 1, ahrs2));
    SetupPage* mag1 = context.keepPage(new MagnetometerSetupPage(0, l, t, r, b));
    SetupPage* mag2 = context.keepPage(new MagnetometerSetupPage(1, l, t, r, b));
    // The submenu items pass unit indexes 0 and 1, matching the unit each MagnetometerSetupPage
    // was built for.
    page->add(new AhrsSubmenuItem(L"Set Magnetometer #1 Orientation", 0, mag1));
    page->add(new AhrsSubmenuItem(L"Set Magnetometer #2 Orientation", 1, mag2));
    page->add(new AhrsSoftwareLoadItem(L"Load AHRS-1 Software", 0));
    page->add(new AhrsSoftwareLoadItem(L"Load AHRS-2 Software", 1));
    // This takes whatever gTasCorrectionsPage holds when this builder runs, so that page has to be
    // set up first.
    page->add(new SubmenuItem(L"True Airspeed Corrections", gTasCorrectionsPage));
}

void buildAltimeterCalibrationPage(SetupBuildContext& context)
{
    ItemList* page = context.list(kAltimeterCalibrationWord);
    static const wchar_t* const altitudes[7] = {L"5000", L"10000", L"15000", L"20000", L"25000", L"30000", L"35000"};

    // The items are published through globals before any is added. The list order below differs
    // from creation order: Calibrate is listed first although it is created last.
    gAltimeterBiasItem = new AirDataCalPointItem(L"Bias");
    gAltimeterScaleFactorItem = new AirDataScaleItem(L"Scale Factor");
    // Each correction point is labelled with the altitude text at the same index, 5000 through
    // 35000.
    for (int i = 0; i < 7; ++i)
        gAltimeterCorrectionItems[i] = new AirDataCalPointItem(altitudes[i]);
    gAltimeterCalibrateItem = new AirDataCalibrateItem(L"Calibrate");

    page->add(gAltimeterCalibrateItem);
    page->add(gAltimeterBiasItem);
    page->add(gAltimeterScaleFactorItem);
    for (AirDataCalPointItem* item : gAltimeterCorrectionItems)
        page->add(item);
    gAirspeedBiasItem = new AirspeedBiasItem(L"Airspeed Bias");
    page->add(gAirspeedBiasItem);
}

void buildAutopilotMaintenancePage(SetupBuildContext& context)
{
    ItemList* page = context.list(kAutopilotMaintenanceWord);
    // The servo direction items are built before the torque lines are added.
    buildServoDirectionItems(context);
    page->add(new IntegerItem(981, L"Roll Torque", 0, 15, 0, &gRollTorque));
    // Only the pitch torque item is kept in a global; the roll torque item is reachable only
    // through the list.
    gPitchTorqueItem = new IntegerItem(982, L"Pitch Torque", 0, 15, 0, &gPitchTorque);
    page->add(gPitchTorqueItem);

    // The four gains must exist before the servo gain lines, because each ServoGainItem gets the
    // rate and error item of its axis.
    gRollRateGainItem = hiddenGain(986, L"Roll Rate Gain", &gRollRateGain);
    gRollErrorGainItem = hiddenGain(987, L"Roll Error Gain", &gRollErrorGain);
    gPitchRateGainItem = hiddenGain(988, L"Pitch Rate Gain", &gPitchRateGain);
    gPitchErrorGainItem = hiddenGain(989, L"Pitch Error Gain", &gPitchErrorGain);
    page->add(gRollRateGainItem);
    page->add(gRollErrorGainItem);
    page->add(gPitchRateGainItem);
    page->add(gPitchErrorGainItem);
    page->add(new ServoGainItem(1000, L"Roll Servo Gain", gRollRateGainItem, gRollErrorGainItem));
    page->add(new ServoGainItem(1001, L"Pitch Servo Gain", gPitchRateGainItem, gPitchErrorGainItem));

    // The arguments are key 990, a range of 20 to 35 and a default of 25, following the same key,
    // label, minimum, maximum, default, bound pattern as the torque lines.
    page->add(new IntegerItem(990, L"Bank Angle Limit", 20, 35, 25, &gBankAngleLimit));
    page->add(new IntegerItem(992, L"Envelope Minimum Speed", 0, 1000, 0, &gEnvelopeMinimumSpeed));
    page->add(new IntegerItem(993, L"Envelope Maximum Speed", 0, 1000, 300, &gEnvelopeMaximumSpeed));
    // The button index selects the roll, pitch or disengage/CWS button: 0, 1 or 2.
    page->add(new ServoButtonStatusItem(L"Roll E/D Button Status", 0));
    page->add(new ServoButtonStatusItem(L"Pitch E/D Button Status", 1));
    page->add(new ServoButtonStatusItem(L"Disengage/CWS Button Status", 2));
    // The values are 1 and 2, and the default is 2 (Separate Roll and Pitch).
    page->add(choice(1007, L"Engage Switch Config",
                     makeSharedList(context, {1, 2}, {L"Single Roll and Pitch", L"Separate Roll and Pitch"}), 2,
                     &gEngageSwitchConfig));
    page->add(new SubmenuItem(L"Pitch Trim Calibration", gPitchTrimCalibrationPage));
    // The roll lines use index 3 and the pitch lines index 2, for both the version and the update
    // items.
    page->add(new ServoVersionItem(L"Roll Software Version", 3));
    page->add(new ServoVersionItem(L"Pitch Software Version", 2));
    page->add(new ServoSoftwareUpdateItem(L"Roll Software Update", 3));
    page->add(new ServoSoftwareUpdateItem(L"Pitch Software Update", 2));
    // This reuses the shared off/on choice list, with a default of 0.
    page->add(choice(1245, L"Extra Serial Noise Filtering", gOffOnChoices, 0, &gExtraSerialNoiseFiltering));
}
