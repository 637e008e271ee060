#pragma once
// The hidden autopilot gains (keys 986 to 989, 0..1000 percent, default 100). Their items are
// not built yet: the item pointers stay null and each gain holds its default.

#include <atomic>

class IntegerItem;

extern std::atomic<int> gRollRateGain;
extern std::atomic<int> gRollErrorGain;
extern std::atomic<int> gPitchRateGain;
extern std::atomic<int> gPitchErrorGain;

extern IntegerItem* gRollRateGainItem;
extern IntegerItem* gRollErrorGainItem;
extern IntegerItem* gPitchRateGainItem;
extern IntegerItem* gPitchErrorGainItem;
