#pragma once
// The three user discrete outputs of the co-processor: what drives each line and which level
// means active. Written by the set-up pages, read by the "PIC" thread.
#include <atomic>
#include <cstdint>

// 0 "None", 1 "Any ZUV Servo Engaged", 2 "ZUV Roll Servo Engaged", 3 "ZUV Pitch Servo Engaged".
extern std::atomic<std::uint32_t> gDiscreteOutputFunction[3];
// 0 "Ground", 1 "Open".
extern std::atomic<std::uint32_t> gDoActiveMode[3];
