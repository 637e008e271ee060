#include "dulink/relayed_traffic.h"

bool copyRelayedArincTraffic(RelativeTarget*, int, RelayedTrafficStatus&) { return false; }
