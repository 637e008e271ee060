/*
 * Defines the navigation-source words with their declared defaults, so each holds its setting's
 * default until Settings.dat or a set-up item writes it.
 */
#include "settings/nav_source_settings.h"

std::atomic<int> gShowVorCdiLocalizer{0};
std::atomic<int> gShowGpsCdiLocGs{0};
std::atomic<int> gAnalogVorIlsInputs{0};
std::atomic<int> gArincVorIlsInputs{0};
std::atomic<int> gArincGpsInput{0};
std::atomic<int> gArincSendSelectedCourse{1};
std::atomic<int> gArincSelCrsModeFilter{1};
std::atomic<int> gArincSendBaroset{0};
std::atomic<int> gSl30ObsSource{1};
std::atomic<int> gNavModeSource{0};
std::atomic<int> gSendSl30Obs{1};
// In these arrays index 0 serves SL30-1 and index 1 serves SL30-2; 0 means Standby for the slots
// and Do not flip for the flips.
std::atomic<int> gSl30ComFrequencySlot[2] = {0, 0};
std::atomic<int> gSl40ComFrequencySlot{0};
std::atomic<int> gSl30NavFrequencySlot[2] = {0, 0};
std::atomic<int> gSl30ComFrequencyFlip[2] = {0, 0};
std::atomic<int> gSl40ComFrequencyFlip{0};
