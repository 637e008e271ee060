/*
 * Forwards the demo control kind to the demo link's message builder.
 */
#include "dulink/link_message_builders.h"

#include "dulink/demo_link.h"

int buildDemoControl(DULink& link, std::uint16_t setNumber) { return buildDemoControlMessage(link, setNumber); }
