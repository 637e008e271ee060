/*
 * Creates and frees a link's navigation stores and hands other threads whole copies of parts of
 * them, each taken under the stores' mutex so no copy mixes two updates.
 */
#include "dulink/link_nav_stores.h"

#include "menus/menu_engine.h"

void LinkNavStoresDeleter::operator()(LinkNavStores* stores) const { delete stores; }

LinkNavStores* makeLinkNavStores() { return new LinkNavStores; }

void requestLinkMenuRebuild()
{
    std::lock_guard lock(gMenuEngine.mutex);
    gMenuEngine.rebuildRequested = true;
}

LinkAnalogState copyLinkAnalogState(const DULink& link)
{
    const LinkNavStores& s = link.navStores();
    std::lock_guard lock(s.mutex);
    return s.analog;
}

void copyLinkRemoteAhrs(const DULink& link, LinkRemoteAhrsEntry (&out)[kLinkRemoteAhrsEntries])
{
    const LinkNavStores& s = link.navStores();
    std::lock_guard lock(s.mutex);
    for (int i = 0; i < kLinkRemoteAhrsEntries; ++i) out[i] = s.ahrs[i];
}

bool linkReceivedAoa(const DULink& link, host::Tick now, float& aoa)
{
    const LinkNavStores& s = link.navStores();
    std::lock_guard lock(s.mutex);
    // False when no angle has arrived or its validity time has passed; aoa is written only on a
    // true return.
    if (!s.aoaReceived || !host::isAhead(now, s.aoaValidUntil)) return false;
    aoa = s.aoa;
    return true;
}
