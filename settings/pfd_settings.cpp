/*
 * Defines the flight display settings as atomics that hold their starting values until a load or a
 * set-up item stores new ones.
 */
#include "settings/pfd_settings.h"

std::atomic<int> gAngleAttackAoa{0};
// Starts at 1, so applyExecutedRule and ApproachExecutedValue treat EXECUTE as required until a
// load says otherwise.
std::atomic<int> gRequireExecuteApproach{1};

std::atomic<int> gTrackHeadingDisplaySize{0};
std::atomic<int> gAirspeedResolution{10};
std::atomic<int> gStallSpeedLandingConfigVso{0};
std::atomic<int> gStallSpeedCleanConfigVs1{43};
std::atomic<int> gMaxFlapExtensionSpeedVfe{86};
std::atomic<int> gMaxStructuralCruiseSpdVno{109};
std::atomic<int> gNeverExceedSpeedVne{191};
std::atomic<int> gAttitudeReferenceIndex{1};
std::atomic<int> gGpsCdi{0};
std::atomic<int> gSlipIndicator{0};
std::atomic<int> gTurnRateIndicator{0};
std::atomic<int> gArtificialRunways{1};
std::atomic<int> gFlightPathMarker{1};
std::atomic<int> gNavApStatusStyle{0};
std::atomic<int> gIlsType{0};
std::atomic<int> gClockShown{0};
std::atomic<int> gConvertVneTasIas{0};
