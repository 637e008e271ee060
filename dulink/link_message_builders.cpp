#include "dulink/link_message_builders.h"

void buildAutopilotStatusMessage(DULink&, const LinkSnapshot&) {}

int buildDemoControl(DULink&, std::uint16_t) { return kLinkSetNotBuilt; }
