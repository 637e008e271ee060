#include "dulink/link_device_messages.h"

#include "dulink/du_link.h"
#include "dulink/link_message_builders.h"
#include "dulink/relayed_traffic.h"
#include "host/memory_order.h"
#include "traffic_wx/zaon_link.h"

namespace {

// Truncating toward zero, into a signed byte (the sender's value range fits; anything else is cut).
std::uint8_t deviceSigned100(std::int32_t v)
{
    std::int32_t q = v / 100;
    if (q > 127) q = 127;
    if (q < -128) q = -128;
    return static_cast<std::uint8_t>(static_cast<std::int8_t>(q));
}

}  // namespace

void encodeZaonTrafficMessage(std::uint8_t source, host::Tick now, std::uint8_t (&out)[kLinkZaonMessage])
{
    RelativeTarget t[kZaonTargetSlots];
    ZaonTableCopy extra;
    copyZaonTargets(t, &extra);
    out[0] = source;
    out[1] = kLinkBroadcast;
    out[2] = kLinkInitialHops;
    out[3] = kLinkTrafficDetector;
    std::uint8_t* p = out + kLinkHeaderSize;
    for (std::size_t i = 0; i < 20; ++i) p[i] = 0;
    p[0] = deviceSigned100(extra.headerValue);
    for (int k = 0; k < kZaonTargetSlots; ++k) {
        const RelativeTarget& e = t[k];
        const host::Tick reported = e.updateTick.load(kRelaxed);
        if (reported != 0 && host::isWithin(now, reported, kLinkZaonFreshMs))
            p[1] = static_cast<std::uint8_t>(p[1] | (1u << k));
        p[2 + 4 * k] = static_cast<std::uint8_t>(e.rawRange.load(kRelaxed));
        p[3 + 4 * k] = deviceSigned100(e.altitude.load(kRelaxed));
        const std::int32_t altitude = e.relativeAltitude.load(kRelaxed);
        const std::int32_t magnitude = (altitude < 0 ? -altitude : altitude) / 100;
        p[4 + 4 * k] = static_cast<std::uint8_t>(magnitude > 255 ? 255 : magnitude);
        p[5 + 4 * k] = static_cast<std::uint8_t>(e.rawBearing.load(kRelaxed));
        if (altitude >= 0) p[14] = static_cast<std::uint8_t>(p[14] | (1u << k));
        const std::uint32_t alert = e.status1.load(kRelaxed);
        if (alert == 1) p[15] = static_cast<std::uint8_t>(p[15] | (1u << (2 * k)));
        if (alert == 2) p[15] = static_cast<std::uint8_t>(p[15] | (2u << (2 * k)));
    }
    for (int i = 0; i < 4; ++i) p[16 + i] = extra.status[i];
}

void buildDeviceDataMessages(DULink& link, const LinkSnapshot& snap)
{
    if (snap.main & kLinkDirtyZaonTraffic) {
        std::uint8_t message[kLinkZaonMessage];
        encodeZaonTrafficMessage(static_cast<std::uint8_t>(link.unitNumber()), host::tick(), message);
        link.queueMessage(message, sizeof message, kLinkOwnTag);
    }
}

void LinkDeviceCopies::receive(const std::uint8_t* message, std::size_t length)
{
    if (!message || length < kLinkHeaderSize) return;
    switch (message[3]) {
    case kLinkTrafficDetector: receiveZaon(message, length); break;
    default: break;
    }
}

void LinkDeviceCopies::receiveZaon(const std::uint8_t* message, std::size_t length)
{
    if (length < kLinkZaonMessage) return;
    const std::uint8_t* p = message + kLinkHeaderSize;
    host::Tick now = host::tick();
    if (now == 0) now = 1;
    LinkZaonCopy c;
    c.held = true;
    c.headerValue = static_cast<std::int8_t>(p[0]) * 100;
    for (int k = 0; k < kLinkZaonTargets; ++k) {
        LinkZaonTarget& t = c.targets[k];
        t.rawRange = p[2 + 4 * k];
        t.range = static_cast<float>(t.rawRange) * 0.1f;
        t.further = static_cast<std::int8_t>(p[3 + 4 * k]) * 100;
        const std::int32_t magnitude = p[4 + 4 * k] * 100;
        t.relativeAltitude = (p[14] >> k) & 1 ? magnitude : -magnitude;
        t.rawBearing = p[5 + 4 * k];
        t.bearing = static_cast<float>(t.rawBearing) * 10.0f;
        t.alert = (p[15] >> (2 * k)) & 1 ? 1u : (p[15] >> (2 * k + 1)) & 1 ? 2u : 0u;
        t.reportTick = (p[1] >> k) & 1 ? now : 0;
    }
    for (int i = 0; i < 4; ++i) c.status[i] = p[16 + i];
    c.receiveTick = now;
    std::lock_guard lock(mutex_);
    zaon_ = c;
}

LinkZaonCopy LinkDeviceCopies::zaon() const
{
    std::lock_guard lock(mutex_);
    return zaon_;
}

bool copyRelayedZaonTraffic(RelativeTarget* out, int count, RelayedTrafficStatus& status)
{
    DULink* link = gDULink.load(kAcquire);
    if (!link) return false;
    const LinkZaonCopy c = link->deviceCopies().zaon();
    if (!c.held) return false;
    status = RelayedTrafficStatus{};
    status.present = 1;
    status.valid = 1;
    status.statusTick = c.receiveTick;
    for (int k = 0; out && k < count && k < kLinkZaonTargets; ++k) {
        const LinkZaonTarget& t = c.targets[k];
        RelativeTarget& o = out[k];
        o.rangeValid.store(1, kRelaxed);
        o.bearingValid.store(1, kRelaxed);
        o.altitudeValid.store(1, kRelaxed);
        o.secondFlag.store(0, kRelaxed);
        o.range.store(t.range, kRelaxed);
        o.rawRange.store(t.rawRange, kRelaxed);
        o.relativeAltitude.store(t.relativeAltitude, kRelaxed);
        o.bearing.store(t.bearing, kRelaxed);
        o.rawBearing.store(t.rawBearing, kRelaxed);
        o.status1.store(t.alert, kRelaxed);
        o.status2.store(0, kRelaxed);
        o.status3.store(0, kRelaxed);
        o.altitude.store(t.further, kRelaxed);
        o.updateTick.store(t.reportTick, kRelaxed);
    }
    return true;
}

// Least form until the GTX 330 traffic message is built: no copy is ever held.
bool copyRelayedGtx330Traffic(RelativeTarget*, int, RelayedTrafficStatus&) { return false; }
