/*
 * Builds and receives the link's ADS-B traffic message. The encoder takes ownship and traffic from
 * gAdsb and writes a header, a zero byte, a count byte and the reports. The receiver latches the
 * first source unit it accepts in gLinkAdsbSource. It then feeds only that unit's reports into
 * gAdsb, ending each batch with a null report.
 */
#include "dulink/link_adsb_messages.h"

#include "host/memory_order.h"
#include "traffic_wx/adsb.h"
#include "traffic_wx/traffic_report.h"
#include "traffic_wx/traffic_store.h"

std::atomic<std::uint32_t> gLinkAdsbSource{0};

namespace {
// Marks a held source so that unit 0 can be held, since 0 alone means none; unit 3, for example,
// is stored as 0x103.
constexpr std::uint32_t kLinkAdsbSourceHeld = 0x100;
}  // namespace

std::size_t encodeAdsbTrafficMessage(std::uint8_t source, host::Tick now, std::uint8_t (&out)[kLinkAdsbMessageMax])
{
    // Without an ADSB object the result is 0, so nothing is queued.
    ADSB* adsb = gAdsb;
    if (!adsb) return 0;
    out[0] = source;
    out[1] = kLinkBroadcast;
    out[2] = kLinkInitialHops;
    out[3] = kLinkAdsbTraffic;
    out[4] = 0;
    // Reports start after the header, the zero byte and the count byte at offset 5.
    std::size_t at = kLinkHeaderSize + 2;
    TrafficReport own;
    adsb->copyOwnship(own);
    // Ownship goes only while its validUntil is set and still ahead of now.
    const bool ownValid = own.validUntil != 0 && host::isAhead(now, own.validUntil);
    if (ownValid) at += encodeTrafficReport(out + at, own);
    TrafficSnapshot snapshot;
    adsb->snapshotTraffic(snapshot, kLinkAdsbMaxTraffic);
    std::size_t m = 0;
    for (; m < snapshot.count && m < kLinkAdsbMaxTraffic; ++m) at += encodeTrafficReport(out + at, snapshot.entries[m]);
    // Count byte: bit 0 is ownship present, the bits above are the traffic count; ownship and 5
    // traffic give 1 | 10 = 11.
    out[5] = static_cast<std::uint8_t>((ownValid ? 1 : 0) | m << 1);
    // 0 when there is neither ownship nor traffic, so buildAdsbTrafficMessage queues nothing.
    return ownValid || m > 0 ? at : 0;
}

void buildAdsbTrafficMessage(DULink& link, const LinkSnapshot& snap)
{
    if ((snap.main & kLinkDirtyAdsbTraffic) == 0) return;
    std::uint8_t message[kLinkAdsbMessageMax];
    const std::size_t length = encodeAdsbTrafficMessage(static_cast<std::uint8_t>(link.unitNumber()), host::tick(), message);
    if (length) link.queueMessage(message, length, kLinkOwnTag);
}

void receiveAdsbTrafficMessage(std::uint8_t source, const std::uint8_t* p, std::size_t n)
{
    // Rejects a null or short payload, or one whose first byte is not 0.
    if (!p || n + kLinkHeaderSize < kLinkAdsbMinimum || p[0] != 0) return;
    ADSB* adsb = gAdsb;
    if (!adsb) return;
    // One source for the whole run: the first one accepted.
    std::uint32_t held = gLinkAdsbSource.load(kRelaxed);
    // The first message that passes the checks latches its source for good; only the reader thread
    // writes this.
    if (held == 0) {
        held = kLinkAdsbSourceHeld | source;
        gLinkAdsbSource.store(held, kRelaxed);
    }
    if (held != (kLinkAdsbSourceHeld | source)) return;
    std::size_t at = 2;
    if ((p[1] & 1) != 0) {
        if (n - at < kTrafficReportSize) return;  // a message of fewer than 33 bytes carries no ownship
        adsb->applyRemoteOwnship(p + at);
        at += kTrafficReportSize;
    }
    // The traffic count comes from bits 1 up and is capped both by kLinkAdsbMaxTraffic and by the
    // whole reports still left in the payload.
    const std::size_t m = p[1] >> 1;
    for (std::size_t i = 0; i < m && i < kLinkAdsbMaxTraffic && n - at >= kTrafficReportSize; ++i) {
        adsb->applyRemoteTraffic(p + at);
        at += kTrafficReportSize;
    }
    adsb->applyRemoteTraffic(nullptr);  // the end of the batch
}
