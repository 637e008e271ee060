#include "dulink/analog_nav_inputs.h"

std::atomic<std::int32_t> gLocDeviationRaw{0};
std::atomic<std::int32_t> gGsDeviationRaw{0};
std::atomic<std::int32_t> gLocDeviation{0};
std::atomic<std::int32_t> gGsDeviation{0};
std::atomic<int> gLocValid{0};
std::atomic<int> gGsValid{0};
std::atomic<int> gAnalogNavDiscretes[kAnalogNavDiscreteCount] = {};
std::atomic<int> gAnalogVorIlsDevAssigned{0};
std::atomic<int> gAnalogVorIlsDev2Assigned{0};
std::atomic<int> gAnalogHdgModeAssigned{0};
std::atomic<int> gAnalogHdgModeSelect{0};
std::atomic<int> gAnalogHdgModeHandled{0};
std::atomic<int> gAnalogHoldSequence{0};
