/*
 * Defines the external dimmer's words and turns them, or another display's relayed analog data,
 * into a backlight level; on false, either reader leaves its outputs untouched.
 */
#include "dulink/analog_dimmer.h"

#include "dulink/du_link.h"
#include "dulink/link_nav_stores.h"
#include "host/memory_order.h"

#include <algorithm>

std::atomic<int> gAnalogDimmerAssigned{0};
std::atomic<std::uint32_t> gAnalogDimmerTarget{0};
std::atomic<host::Tick> gAnalogDimmerUntil{0};

bool readAnalogDimmer(bool& holding, std::uint8_t& level)
{
    if (!gAnalogDimmerAssigned.load(kRelaxed)) return false;
    holding = host::isAhead(host::tick(), gAnalogDimmerUntil.load(kRelaxed));
    // The 32-bit target is capped, so a stored 300 reads 255.
    level = static_cast<std::uint8_t>(std::min<std::uint32_t>(gAnalogDimmerTarget.load(kRelaxed), 255));
    return true;
}

bool readRelayedBacklight(std::uint8_t& level)
{
    const DULink* link = gDULink.load(std::memory_order_acquire);
    if (!link || !link->isFresh(LinkReceived::AnalogData)) return false;
    const LinkAnalogState a = copyLinkAnalogState(*link);
    if (!a.received || !a.dimmerInControl || !a.backlightCarried) return false;
    // All three flags must hold; the relayed backlight is clamped, so -5 gives 0 and 400 gives
    // 255.
    level = static_cast<std::uint8_t>(std::clamp(a.backlight, 0, 255));
    return true;
}
