#include "dulink/link_message_builders.h"

void buildEngineDataMessage(DULink&, const LinkSnapshot&) {}
void buildAutopilotStatusMessage(DULink&, const LinkSnapshot&) {}
void buildDeviceDataMessages(DULink&, const LinkSnapshot&) {}
void buildVpxDataMessage(DULink&, const LinkSnapshot&) {}

int buildFlightPlanSet(DULink&, std::uint16_t) { return kLinkSetNotBuilt; }
int buildUserWaypointSet(DULink&, std::uint16_t) { return kLinkSetNotBuilt; }
int buildDemoControl(DULink&, std::uint16_t) { return kLinkSetNotBuilt; }
