/*
 * Defines the relayed navigation tables that the link's reader fills.
 */
#include "dulink/relayed_nav_data.h"

ReceivedVorIls gRelayedVorIls[2];
ReceivedGpsDeviation gRelayedGpsDeviation[2];
AnalogNavBlock gRelayedAnalogNav;
RelayedRollSteering gRelayedRollSteering[kRelayedRollSteeringChannels];
