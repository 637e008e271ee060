#include "dulink/relayed_traffic.h"

bool copyRelayedArincTraffic(RelativeTarget*, int, RelayedTrafficStatus&) { return false; }
bool copyRelayedGtx330Traffic(RelativeTarget*, int, RelayedTrafficStatus&) { return false; }
bool copyRelayedZaonTraffic(RelativeTarget*, int, RelayedTrafficStatus&) { return false; }
