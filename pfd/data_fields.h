#pragma once
// The cells of the flight display's two data boxes: the field kinds the eight data-box settings
// store (keys 45 to 52, so the numbers are fixed), the text of each kind, and the temperature and
// auxiliary-input texts that the checklists and set-up pages share.

#include <cstddef>
#include <cstdint>

// 0 is an empty cell. The value kinds write a live value ("---", or "--:--" for the ETE, while its
// source is not current); the label kinds write a fixed text.
enum DataFieldKind : int {
    kFieldOff = 0,
    kFieldDestinationId = 1,
    kFieldDestinationEte = 2,
    kFieldDestinationRange = 3,
    kFieldDestinationBearing = 4,
    kFieldRpm = 5,
    kFieldOilTemperature = 6,
    kFieldOilPressure = 7,
    kFieldEngineAux1 = 8,  // ... kFieldEngineAux1 + 5: aux inputs 1 to 6 of the engine monitor
    kFieldOutsideAirTemperature = 14,
    kFieldDensityAltitude = 15,
    kFieldEngineVolts = 16,
    kFieldFuelFlow = 17,
    kFieldFuelRemaining = 18,
    kFieldLabelEte = 19,
    kFieldLabelRange = 20,
    kFieldLabelBearing = 21,
    kFieldLabelDestination = 22,
    kFieldLabelRpm = 23,
    kFieldLabelOilTemperature = 24,
    kFieldLabelOilPressure = 25,
    kFieldLabelManifoldPressure = 26,
    kFieldLabelFuelPressure = 27,
    kFieldLabelLeftFuel = 28,
    kFieldLabelRightFuel = 29,
    kFieldLabelAmp = 30,
    kFieldLabelVolt1 = 31,
    kFieldLabelVolt2 = 32,
    kFieldLabelDensityAltitude = 33,
    kFieldLabelOutsideAirTemperature = 34,
    kFieldGroundSpeed = 35,
    kFieldLabelGroundSpeed = 36,
    kFieldTrueAirspeed = 37,
    kFieldLabelTrueAirspeed = 38,
    kFieldPercentPower = 39,
    kFieldLabelPower = 40,
    kFieldPowerBus1Voltage = 41,  // ... 43: power buses 1 to 3
    kFieldLabelVolt3 = 44,
    kFieldLabelVolts = 45,
    kFieldAnalogAux1 = 46,  // ... kFieldAnalogAux1 + 7: analog inputs 1 to 8 used as aux inputs
    kFieldFuelRange = 54,
    kFieldRpm2 = 55,
    kFieldN1 = 56,
    kFieldN2 = 57,
    kFieldLabelRpm2 = 58,
    kFieldLabelN1 = 59,
    kFieldLabelN2 = 60,
    kFieldCoolantTemperature = 61,
    kFieldLabelCoolant = 62,
    kFieldCarbTemperature = 63,
    kFieldLabelCarb = 64,
    kFieldHighestEgt = 65,
    kFieldLabelHighestEgt = 66,
    kFieldHighestCht = 67,
    kFieldLabelHighestCht = 68,
    kFieldHighestTit = 69,
    kFieldLabelHighestTit = 70,
    kFieldVerticalSpeed = 71,
    kFieldLabelVerticalSpeed = 72,
    kFieldLabelFlow = 73,
    kFieldRpm3 = 74,
    kFieldN3 = 75,
    kFieldLabelRpm3 = 76,
    kFieldLabelN3 = 77,
};
inline constexpr int kDataFieldKindCount = 78;

// Room of a cell's text, its NUL included: the longest text is the destination identifier (31
// characters) or a range with its unit; every text is cut to fit.
inline constexpr std::size_t kDataFieldTextSize = 48;

// The fixed text of a label kind (for example "Hi EGT"), null for the other kinds.
const wchar_t* dataFieldLabelText(int kind);

// Writes the cell text of `kind`, zero-terminated. A kind outside 1 ... 77 leaves the buffer as it
// was. The destination kinds copy gGpsDestination whole under its mutex; the engine, AHRS, analog
// and air-data values are read without a lock. Runs on the UI thread; allocates nothing.
void formatDataField(wchar_t (&buffer)[kDataFieldTextSize], int kind);
// The text of the engine monitor's aux input `channel` (0 ... 5) and of the analog input `channel`
// (0 ... 7) used as an aux input; "---" while its source is not current or not in use.
void formatEngineAuxValue(wchar_t (&buffer)[kDataFieldTextSize], int channel);
void formatAnalogAuxValue(wchar_t (&buffer)[kDataFieldTextSize], int channel);

// The number alone of a temperature given in degrees F: "%.1f" of degrees C while gTemperatureUnit
// is 1, else "%.0f" of degrees F. Always zero-terminated within `size` (size > 0); returns the
// number of characters before the NUL, where the callers append the unit.
int formatTemperatureText(wchar_t* buffer, std::size_t size, float fahrenheit);
// The same into an 8-bit buffer of `size` bytes with the bounded formatting's rule (see
// host/format.h): with room to spare the text and a NUL, returning its length; exactly filling the
// buffer, no NUL and `size`; longer, the first `size` bytes, no NUL and -1.
int formatTemperatureTextA(char* buffer, std::size_t size, float fahrenheit);
