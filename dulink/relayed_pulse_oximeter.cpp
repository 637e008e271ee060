#include "dulink/relayed_pulse_oximeter.h"

RelayedPulseOximeterChannels relayedPulseOximeterChannels() { return {}; }
