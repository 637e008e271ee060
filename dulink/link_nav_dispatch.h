#pragma once
// The receive arms of the navigation, sensor, radio, alarm and limits message groups, called from
// the link's receive switch for a message accepted from another unit (reader thread, under the
// receive mutex). The payload follows the 4-byte header; every arm reads only inside it.

#include "dulink/du_link.h"

#include <cstddef>
#include <cstdint>

// True when the type is one of these groups (the message was handled).
bool receiveNavSensorMessage(DULink& link, std::uint8_t type, std::uint8_t source, const std::uint8_t* payload,
                             std::size_t payloadLength);
