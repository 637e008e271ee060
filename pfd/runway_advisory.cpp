#include "pfd/runway_advisory.h"

#include "pfd/navigation_source.h"

std::atomic<const AirportRecord*> gAdvisedAirport{nullptr};
std::atomic<int> gAdvisedRunwayIndex{-1};
std::atomic<const RunwayEnd*> gAdvisedRunwayEnd{nullptr};

bool isRunwayAdvisoryActive()
{
    constexpr auto relaxed = std::memory_order_relaxed;
    return gSapState.load(relaxed) != 0 && gRunwayChoiceState.load(relaxed) == 0 &&
           gAdvisedRunwayEnd.load(std::memory_order_acquire) != nullptr;
}
