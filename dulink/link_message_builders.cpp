#include "dulink/link_message_builders.h"

#include "dulink/demo_link.h"

void buildStateRecords(DULink&, const LinkSnapshot&) {}
void buildAckKeyMessage(DULink&, const LinkSnapshot&) {}
void buildEngineDataMessage(DULink&, const LinkSnapshot&) {}
void buildAnalogDataMessage(DULink&, const LinkSnapshot&) {}
bool buildArincDataMessages(DULink&, const LinkSnapshot&) { return false; }
void buildRadioDataMessages(DULink&, const LinkSnapshot&) {}
void buildAlarmEventMessage(DULink&, const LinkSnapshot&) {}
void buildGpsDataMessages(DULink&, const LinkSnapshot&) {}
void buildAoaDataMessage(DULink&, const LinkSnapshot&) {}
void buildAutopilotStatusMessage(DULink&, const LinkSnapshot&) {}
void buildDeviceDataMessages(DULink&, const LinkSnapshot&) {}
void buildVpxDataMessage(DULink&, const LinkSnapshot&) {}
void queueAhrsStatusExchange(DULink&) {}

int buildSettingRecordSet(DULink&, std::uint16_t) { return kLinkSetNotBuilt; }
int buildLimitsSet(DULink&, std::uint16_t) { return kLinkSetNotBuilt; }
int buildFlightPlanSet(DULink&, std::uint16_t) { return kLinkSetNotBuilt; }
int buildUserWaypointSet(DULink&, std::uint16_t) { return kLinkSetNotBuilt; }
int buildDemoControl(DULink& link, std::uint16_t setNumber) { return buildDemoControlMessage(link, setNumber); }
