#pragma once
// The traffic another display relays over the display-unit link: its ARINC traffic (32 entries
// with the status: present, valid, operating, aged, standby, the age and a freshness flag), its
// GTX 330 traffic (32 entries with the status tick, operating, aged, standby and the age) and its
// portable detector's traffic (3 entries with the tick of the last report). The link's reader
// keeps the copies (dulink/link_arinc_messages.cpp, dulink/link_device_messages.cpp).

#include "host/time.h"

#include <cstdint>

struct RelativeTarget;

// The status that comes with a relayed table (the fields a table does not carry stay 0).
struct RelayedTrafficStatus {
    int present = 0;
    int valid = 0;
    int operating = 0;
    int aged = 0;
    int standby = 0;
    std::uint8_t age = 0;  // seconds
    int fresh = 0;
    host::Tick statusTick = 0;  // GTX 330: the last status; detector: the last report
};

// Copies one relayed table whole (count entries into out; only the status when out is null) with
// its status; false, with nothing written, while the link holds no such copy.
bool copyRelayedArincTraffic(RelativeTarget* out, int count, RelayedTrafficStatus& status);
bool copyRelayedGtx330Traffic(RelativeTarget* out, int count, RelayedTrafficStatus& status);
bool copyRelayedZaonTraffic(RelativeTarget* out, int count, RelayedTrafficStatus& status);
