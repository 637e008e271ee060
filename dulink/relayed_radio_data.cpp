/*
 * Keeps one copy per radio in a file-local array behind a single mutex, so the link's reader and
 * the radio accessors exchange whole records.
 */
#include "dulink/relayed_radio_data.h"

#include <mutex>

namespace {

std::mutex relayedMutex;
RelayedRadioData relayed[kRelayedRadioCount];

}  // namespace

RelayedRadioData readRelayedRadioData(int radio)
{
    if (radio < 0 || radio >= kRelayedRadioCount) return {};
    std::lock_guard lock(relayedMutex);
    return relayed[radio];
}

void storeRelayedRadioData(int radio, const RelayedRadioData& data)
{
    if (radio < 0 || radio >= kRelayedRadioCount) return;
    std::lock_guard lock(relayedMutex);
    relayed[radio] = data;
}

bool isRelayedRadioDataFresh(const RelayedRadioData& data, host::Tick now)
{
    // received guards a copy never stored, whose tick is 0.
    return data.received && host::isWithin(now, data.tick, 5000);
}
