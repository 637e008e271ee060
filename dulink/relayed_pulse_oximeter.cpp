/*
 * Builds per-channel pulse oximeter readings from the latest link CO record.
 */
#include "dulink/relayed_pulse_oximeter.h"

#include "dulink/link_co_messages.h"

RelayedPulseOximeterChannels relayedPulseOximeterChannels()
{
    RelayedPulseOximeterChannels out;
    const DULinkCoRecord r = linkCoRecord();
    // An arrival tick of 0 means no record has arrived yet, so every channel keeps its defaults.
    if (r.arrivalTick == 0) return out;
    for (int k = 0; k < kRelayedPulseOximeterChannelCount; ++k) {
        RelayedPulseOximeterChannel& c = out.channel[k];
        // Channel k is present when bit 6 + k of the record's flags is set.
        c.present = (r.flags >> (6 + k) & 1u) != 0;
        if (!c.present) continue;
        c.updateTick = r.arrivalTick;
        c.heartRate = r.sensorValues[k][0];
        c.saturation = r.sensorValues[k][1];
    }
    return out;
}
