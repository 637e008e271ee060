#pragma once
// The analog board's heading-mode switch and navigation discretes as the flight logic reads them.
// The analog functions are not assigned yet: nothing is assigned, every discrete is off.

#include <atomic>

// An analog input is set to "Ext A/P HDG Mode Select"; the select's state; set by a consumer once
// it has acted on a change of the select.
extern std::atomic<int> gAnalogHdgModeAssigned;
extern std::atomic<int> gAnalogHdgModeSelect;
extern std::atomic<int> gAnalogHdgModeHandled;
// Inputs are set to the VOR/ILS deviation discretes of the first and the second navigator.
extern std::atomic<int> gAnalogVorIlsDevAssigned;
extern std::atomic<int> gAnalogVorIlsDev2Assigned;
// The navigation discretes (bits below) and the "Hold Sequence" discrete.
extern std::atomic<int> gAnalogNavDiscretes;
extern std::atomic<int> gAnalogHoldSequence;

inline constexpr int kDiscreteVorIlsActive = 0x01;
inline constexpr int kDiscreteGpsActive = 0x02;
inline constexpr int kDiscreteVorIlsActive2 = 0x04;
inline constexpr int kDiscreteGpsActive2 = 0x08;
