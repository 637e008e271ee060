/*
 * Hide predicates for set-up items: each reads a driver global or the AHRS snapshot and returns 1
 * to hide its item and 0 to show it, so a null driver pointer always hides.
 */
#include "setup_pages/device_predicates.h"

#include "host/memory_order.h"
#include "host/time.h"
#include "io/co_guardian_link.h"
#include "io/vpower.h"
#include "sensors/ahrs_data.h"
#include "settings/port_settings.h"
#include "settings/setup_predicates.h"
#include "traffic_wx/adsb.h"
#include "traffic_wx/wx500.h"

#include <cstdint>

namespace {
// How long the AOA data counts as live after it was received.
constexpr std::uint32_t kLiveAoaMs = 2000;
}  // namespace

int hideUnlessVPowerPort()
{
    const VPower* unit = gVPower;
    if (unit == nullptr)
        return 1;
    // Either port is enough, but the unit must also report variant 0; any other variant hides the
    // item even with both ports bound.
    return (unit->hasReaderPort() || unit->hasWriterPort()) && unit->variant() == 0 ? 0 : 1;
}

int hideWithoutLiveAoa()
{
    if (hideWithoutAoa())
        return 1;
    const host::Tick received = gAhrsData.snapshot().aoaTick;
    // A hidden AOA setting returns before the snapshot is read; otherwise the item hides once
    // host::isOlderThan finds the last AOA tick more than kLiveAoaMs behind now.
    return host::isOlderThan(host::tick(), received, kLiveAoaMs) ? 1 : 0;
}

int hideWithoutWx500()
{
    const WX500* wx = gWX500;
    return wx == nullptr || !wx->hasReader() ? 1 : 0;
}

int hideWithoutCoDetector()
{
    const CoGuardianLink* link = gCoGuardianLink;
    return link == nullptr || !link->hasReader() ? 1 : 0;
}

int isAdsbReceiverDetached()
{
    const ADSB* adsb = gAdsb;
    return adsb == nullptr || !adsb->hasInputPort();
}

int isAdsbGpsTypeHidden()
{
    return isAdsbReceiverDetached() || gAdsbGpsAssignment.load(std::memory_order_relaxed) == 0;
}
