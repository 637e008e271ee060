#pragma once
// The analog board's navigation outputs as the navigation source, the flight logic and the
// autopilot keys read them: the localizer and glideslope deviations with their valid flags, the
// six navigation discretes, the heading-mode select and the hold/sequence input. Each is one word
// written by the "Analog" thread alone (the approach capture also sets the heading-mode select),
// read without a lock. Their validity is the frame's gAnalogDataValid.

#include <atomic>
#include <cstdint>

// Calibrated deviations (counts), and the same scaled so that a calibrated 1500 reads 200
// (hundredths of a dot); the valid flags (0 or 1, with hysteresis).
extern std::atomic<std::int32_t> gLocDeviationRaw;
extern std::atomic<std::int32_t> gGsDeviationRaw;
extern std::atomic<std::int32_t> gLocDeviation;
extern std::atomic<std::int32_t> gGsDeviation;
extern std::atomic<int> gLocValid;
extern std::atomic<int> gGsValid;

// The states of the inputs with the navigation functions, by entry below (0 when unassigned).
inline constexpr int kAnalogNavDiscreteCount = 6;
inline constexpr int kNavDiscreteIlsTuned = 0;
inline constexpr int kNavDiscreteGpsActive = 1;
inline constexpr int kNavDiscreteVorIlsActive = 2;
inline constexpr int kNavDiscreteIlsTuned2 = 3;
inline constexpr int kNavDiscreteGpsActive2 = 4;
inline constexpr int kNavDiscreteVorIlsActive2 = 5;
extern std::atomic<int> gAnalogNavDiscretes[kAnalogNavDiscreteCount];

// Presence flags (rebuilt by AnalogInputBoard::assignFunctions): an input has "VOR/ILS Deviations
// Active", "VOR/ILS Deviations Active 2", "Ext A/P HDG Mode Select" (direct or cycle).
extern std::atomic<int> gAnalogVorIlsDevAssigned;
extern std::atomic<int> gAnalogVorIlsDev2Assigned;
extern std::atomic<int> gAnalogHdgModeAssigned;

// The heading-mode select's state (the approach capture sets it to 1); cleared by the board
// whenever the state changes, set by a consumer once it has acted on the change.
extern std::atomic<int> gAnalogHdgModeSelect;
extern std::atomic<int> gAnalogHdgModeHandled;
// The "Hold/Sequence" input's state.
extern std::atomic<int> gAnalogHoldSequence;

// What the navigation source's analog slots read of one analog board, read once per frame: this
// display's board outputs (valid with the frame's gAnalogDataValid) or another display's relayed copy.
struct AnalogNavView {
    bool valid = false;
    int lateralDeviation = 0;
    bool lateralValid = false;
    int verticalDeviation = 0;
    bool verticalValid = false;
    bool ilsTuned = false, gpsActive = false, vorIlsActive = false;
    bool ilsTuned2 = false, gpsActive2 = false, vorIlsActive2 = false;
    bool hasVorIlsActiveChannel = false, hasVorIlsActive2Channel = false;
};
// This display's board outputs.
AnalogNavView ownAnalogNav();
