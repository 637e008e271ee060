#include "settings/maintenance_settings.h"

std::atomic<int> gPicCommandsTriplicate{0};
std::atomic<int> gVp200SwapPitchLimits{0};
std::atomic<int> gSerialAlarms{1};
std::atomic<int> gLowMfs{0};
std::atomic<int> gOkuSoftwareVersion56{0};
std::atomic<int> gDivideXte5Gx60{0};
std::atomic<int> gEnableUserDatabase{1};
std::atomic<int> gForceReload{0};
std::atomic<int> gActivationMode{0};
std::atomic<int> gAnalogDetail{0};
std::atomic<int> gSendHeading{2};
std::atomic<std::uint32_t> gProcessMemoryAvailable{0};
std::atomic<std::uint32_t> gOsMemoryAvailable{0};
