#include "dulink/relayed_traffic.h"

bool copyRelayedGtx330Traffic(RelativeTarget*, int, RelayedTrafficStatus&) { return false; }
bool copyRelayedZaonTraffic(RelativeTarget*, int, RelayedTrafficStatus&) { return false; }
