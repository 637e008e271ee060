#pragma once
// Flight display settings read by the frame (their set-up items are not built yet; each holds
// its declared default).

#include <atomic>

// "Angle of Attack (AOA)" (key 840): 0 Off, 1 On. Default Off. Hides the AOA rows while off.
extern std::atomic<int> gAngleAttackAoa;
// "Require EXECUTE for Approach" (key 1198): 0 No, 1 Yes. Default Yes.
extern std::atomic<int> gRequireExecuteApproach;

// "Track/Heading display size" (key 37): 0 Normal, 1 Large. Default Normal.
extern std::atomic<int> gTrackHeadingDisplaySize;

// "Airspeed resolution" (key 40): 5 Fine, 10 Coarse. Default Coarse.
extern std::atomic<int> gAirspeedResolution;
// V-speeds in the user's speed unit: Vso (key 888, default 0: the Vs1 line stands for it),
// Vs1 (key 19, 43), Vfe (key 20, 86), Vno (key 21, 109), Vne (key 22, 191).
extern std::atomic<int> gStallSpeedLandingConfigVso;
extern std::atomic<int> gStallSpeedCleanConfigVs1;
extern std::atomic<int> gMaxFlapExtensionSpeedVfe;
extern std::atomic<int> gMaxStructuralCruiseSpdVno;
extern std::atomic<int> gNeverExceedSpeedVne;
// "Riduzeru Reference Index" (key 323): 0 Nose, 1 Bars. Default Bars.
extern std::atomic<int> gAttitudeReferenceIndex;
// "GPS CDI" (key 28), "Slip indicator" (key 29), "Turn rate indicator" (key 30): 0 Off, 1 On.
// Default Off.
extern std::atomic<int> gGpsCdi;
extern std::atomic<int> gSlipIndicator;
extern std::atomic<int> gTurnRateIndicator;
// "Artificial runways" (key 34), "Flight path marker" (key 159): 0 Off, 1 On. Default On.
extern std::atomic<int> gArtificialRunways;
extern std::atomic<int> gFlightPathMarker;
// "Nav/A/P Status Style" (key 1010): 0 Auto, 1 Version 1, 2 Version 2. Default Auto.
extern std::atomic<int> gNavApStatusStyle;
// "ILS Type" (key 218): 0 Off, 1 Needles, 2 Scales. Default Off.
extern std::atomic<int> gIlsType;
// "Clock" (key 540): 0 Off, 1 On. Default Off.
extern std::atomic<int> gClockShown;
// "Convert Vne from TAS to IAS" (key 889): 0 No, 1 Yes. Default No.
extern std::atomic<int> gConvertVneTasIas;
