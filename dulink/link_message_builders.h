#pragma once
// The message groups' builders that the link's writer calls once per turn, in the link's fixed
// order, with the snapshot of what was marked. A numbered kind with nothing to carry answers
// kLinkSetNotBuilt so that its set counts as acknowledged at once (nothing waits or is resent for
// ever).

#include "dulink/du_link.h"

// Unnumbered groups (type in brackets).
void buildStateRecords(DULink& link, const LinkSnapshot& snap);     // 0x02 (dulink/link_state_records.cpp)
void buildAckKeyMessage(DULink& link, const LinkSnapshot& snap);    // 0x08
void buildEngineDataMessage(DULink& link, const LinkSnapshot& snap);  // 0x0F
void buildAnalogDataMessage(DULink& link, const LinkSnapshot& snap);  // 0x04
// 0x05: true when an ARINC message went out (the writer then stamps the ARINC send time).
bool buildArincDataMessages(DULink& link, const LinkSnapshot& snap);
void buildRadioDataMessages(DULink& link, const LinkSnapshot& snap);   // 0x06
void buildAlarmEventMessage(DULink& link, const LinkSnapshot& snap);   // 0x07
void buildGpsDataMessages(DULink& link, const LinkSnapshot& snap);     // 0x09
void buildAoaDataMessage(DULink& link, const LinkSnapshot& snap);      // 0x10
void buildAutopilotStatusMessage(DULink& link, const LinkSnapshot& snap);  // 0x19
void buildDeviceDataMessages(DULink& link, const LinkSnapshot& snap);  // 0x12, 0x13, 0x14, 0x18
void buildVpxDataMessage(DULink& link, const LinkSnapshot& snap);      // 0x17
// The AHRS status exchange after each heartbeat (type 0x10): this display's AHRS status.
void queueAhrsStatusExchange(DULink& link);

// The default builders of the numbered kinds (DULink installs them at construction).
int buildSettingRecordSet(DULink& link, std::uint16_t setNumber);   // 0x03 (dulink/link_state_records.cpp)
int buildLimitsSet(DULink& link, std::uint16_t setNumber);          // 0x0B
int buildFlightPlanSet(DULink& link, std::uint16_t setNumber);      // 0x0A
int buildUserWaypointSet(DULink& link, std::uint16_t setNumber);    // 0x0D
int buildDemoControl(DULink& link, std::uint16_t setNumber);        // 0x0C sub-type 0
