#pragma once
// Navigation-source settings read by the navigation-source logic. Each holds its declared
// default until Settings.dat or its set-up item changes it.

#include <atomic>

// "Show VOR CDI on Localizer" (350), "Show GPS CDI on Loc/GS" (360): 0 No, 1 Yes. Default No.
extern std::atomic<int> gShowVorCdiLocalizer;
extern std::atomic<int> gShowGpsCdiLocGs;
// "Analog VOR/ILS Inputs" (324), "ARINC VOR/ILS Inputs" (364): 0 Off, 1 NAV1, 2 NAV2. Default Off.
extern std::atomic<int> gAnalogVorIlsInputs;
extern std::atomic<int> gArincVorIlsInputs;
// "ARINC GPS Input" (814): 0 Off, 1 GPS1, 2 GPS2. Default Off.
extern std::atomic<int> gArincGpsInput;
// "ARINC: Send Selected Course" (855): 0 No, 1 Yes, 2 GPS only, 3 When Selected. Default Yes.
extern std::atomic<int> gArincSendSelectedCourse;
// "ARINC: Sel Crs Mode Filter" (856): 0 Off, 1 On. Default On.
extern std::atomic<int> gArincSelCrsModeFilter;
// "ARINC: Send Baroset" (1233): 0 No, 1 Yes. Default No.
extern std::atomic<int> gArincSendBaroset;
// "SL30 OBS Source" (349): 0 EFIS Course Knob, 1 SL30 NAV Head. Default SL30 NAV Head.
extern std::atomic<int> gSl30ObsSource;
// "NAV Mode Source" (326): 0 Internal, 1 External. Default Internal.
extern std::atomic<int> gNavModeSource;
// "Send SL30 OBS" (857): 0 When Selected, 1 Always, 2 Never. Default Always.
extern std::atomic<int> gSendSl30Obs;
// "SL30-1/SL30-2 COM Frequency Slot" (900, 901), "SL40 COM Frequency Slot" (902), "SL30-1/SL30-2
// NAV Frequency Slot" (847, 848): 0 Standby, 1 Active. Default Standby.
extern std::atomic<int> gSl30ComFrequencySlot[2];
extern std::atomic<int> gSl40ComFrequencySlot;
extern std::atomic<int> gSl30NavFrequencySlot[2];
// "SL30-1/SL30-2 COM Frequency Flip" (844, 845), "SL40 COM Frequency Flip" (846): 0 Do not flip,
// 1..3 Discrete Output 1..3. Default Do not flip.
extern std::atomic<int> gSl30ComFrequencyFlip[2];
extern std::atomic<int> gSl40ComFrequencyFlip;
