#pragma once
// The three user discrete outputs of the co-processor: what drives each line and which level
// means active. Written by the "Discrete Outputs" settings page (keys 1022 to 1024 and 1028 to
// 1030), read by the "PIC" thread.
#include <atomic>
#include <cstdint>

// 0 "None", 1 "Any ZUV Servo Engaged", 2 "ZUV Roll Servo Engaged", 3 "ZUV Pitch Servo Engaged".
extern std::atomic<int> gDiscreteOutputFunction[3];
// 0 "Ground", 1 "Open".
extern std::atomic<int> gDoActiveMode[3];
