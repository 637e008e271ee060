/*
 * Routes a message from another unit to the receive arm of its type among the navigation, sensor,
 * radio, alarm, limits, traffic, CO, autopilot and VPX groups. Every handled type returns true
 * even when the message is too short and its arm is skipped, so a short message is dropped rather
 * than passed on. Any other type returns false, leaving the caller to try its other groups.
 */
#include "dulink/link_nav_dispatch.h"

#include "dulink/link_adsb_messages.h"
#include "dulink/link_autopilot_messages.h"
#include "dulink/link_alarm_messages.h"
#include "dulink/link_co_messages.h"
#include "dulink/link_arinc_messages.h"
#include "dulink/link_gps_messages.h"
#include "dulink/link_limits_messages.h"
#include "dulink/link_radio_messages.h"
#include "dulink/link_sensor_messages.h"
#include "dulink/link_vpx_messages.h"

bool receiveNavSensorMessage(DULink& link, std::uint8_t type, std::uint8_t source, const std::uint8_t* payload,
                             std::size_t payloadLength)
{
    // The minimum lengths count the whole message, header included.
    const std::size_t length = payloadLength + kLinkHeaderSize;
    switch (type) {
    case kLinkAnalogData:
        if (length >= 10) receiveAnalogData(link, source, payload, payloadLength);
        return true;
    case kLinkArincData:
        if (length >= 5) receiveArincData(link, source, payload, payloadLength);
        return true;
    case kLinkRadioData:
        if (length >= 6) receiveRadioData(payload, payloadLength);
        return true;
    case kLinkAlarmEvents:
        // This type and the ack key, ADS-B, CO and VPX types have no minimum here; the arm gets
        // the payload length to bound its reads.
        receiveAlarmEvents(payload, payloadLength);
        return true;
    case kLinkAckKey:
        receiveAckKey(payload, payloadLength);
        return true;
    case kLinkGpsData:
        if (length >= 5) receiveGpsData(link, source, payload, payloadLength);
        return true;
    case kLinkLimits:
        if (length >= 10) receiveLimitsSet(link, source, payload, payloadLength);
        return true;
    case kLinkSensorExchange:
        if (length >= 5) receiveSensorExchange(link, payload, payloadLength);
        return true;
    case kLinkAdsbTraffic:
        receiveAdsbTrafficMessage(source, payload, payloadLength);
        return true;
    case kLinkCoDetector:
        receiveCoDetectorMessage(payload, payloadLength);
        return true;
    case kLinkAutopilotStatus:
        if (length >= 5) receiveAutopilotStatus(payload, payloadLength);
        return true;
    case kLinkVpx:
        receiveVpxMessage(payload, payloadLength);
        return true;
    default:
        return false;
    }
}
