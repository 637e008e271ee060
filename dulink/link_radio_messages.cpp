/*
 * Encodes and decodes radio data messages on the display-unit link. buildRadioDataMessages walks
 * each radio whose snapshot bits are set and queues one message per requested kind, 0 to 5. It
 * reuses one buffer in which the header and radio byte stay fixed while the kind byte and payload
 * change. receiveRadioData checks the radio number and the payload length for each kind, then
 * passes the decoded values to that radio's RadioLink, or, for kind 5, to storeRelayedRadioData.
 * Frequencies travel as 16-bit counts of 25 kHz, except kind 5's active navigation frequency,
 * which goes in full as three little-endian bytes.
 */
#include "dulink/link_radio_messages.h"

#include "dulink/link_byte_order.h"
#include "dulink/link_message_builders.h"
#include "dulink/relayed_radio_data.h"
#include "host/memory_order.h"
#include "io/radio_link.h"

#include <algorithm>

namespace {

// The most list entries sent or used per message; longer lists are cut to this length.
constexpr int kRadioWireListMax = 20;

// Divides by 25 kHz, so 118025 kHz gives 4721; remainders are dropped, and counts above 65535 wrap
// in the cast.
std::uint16_t radioWireFrequency(std::uint32_t kHz) { return static_cast<std::uint16_t>(kHz / 25); }

void putRadioIdent(std::uint8_t* field, const char* ident) { linkbytes::putFixedText(field, 4, ident); }

// Keeps CDI and VDI within one signed byte; 200 becomes 127.
int clampSigned8(int v) { return std::clamp(v, -128, 127); }

void queueRadioMessage(DULink& link, std::uint8_t* message, std::size_t length)
{
    // The queue result is ignored, so a refused message is simply not sent.
    link.queueMessage(message, length, kLinkOwnTag);
}

void buildRadioNavData(DULink& link, int radio, std::uint8_t* m)
{
    // A radio without a RadioLink sends no kind 5 message.
    RadioLink* r = gRadioLinks[radio].load(kAcquire);
    if (!r) return;
    int cdi = 0, vdi = 0, active = 0, standby = 0, obs = 0, from = 0, to = 0, kHz = 0;
    bool activeValid = false, standbyValid = false;
    const bool cdiValid = r->getCdi(cdi);
    const bool vdiValid = r->getVdi(vdi);
    r->getVorRadials(active, activeValid, standby, standbyValid);
    RadioNavIndications nav;
    r->getNavIndications(nav);
    r->getFromTo(from, to);
    const bool obsValid = r->getObs(obs);
    const bool freqValid = r->getActiveNavFrequency(kHz);
    // Flag bits in the order receiveRadioNavData reads them back, from 0x01 (CDI valid) to 0x80
    // (OBS valid).
    std::uint8_t flags = 0;
    if (cdiValid) flags |= 0x1;
    if (vdiValid) flags |= 0x2;
    if (activeValid) flags |= 0x4;
    if (standbyValid) flags |= 0x8;
    if (nav.localizer) flags |= 0x10;
    if (from) flags |= 0x20;
    if (to) flags |= 0x40;
    if (obsValid) flags |= 0x80;
    linkbytes::ownHeader(link, m, kLinkRadioData);
    std::uint8_t* p = m + kLinkHeaderSize;
    p[0] = static_cast<std::uint8_t>(radio);
    // Kind 5 has a 16-byte payload.
    p[1] = 5;
    p[2] = flags;
    p[3] = r->isBackCourse() ? 1 : 0;
    p[4] = static_cast<std::uint8_t>(clampSigned8(cdi));
    p[5] = static_cast<std::uint8_t>(clampSigned8(vdi));
    linkbytes::putBe16(p + 6, static_cast<std::uint32_t>(active));
    linkbytes::putBe16(p + 8, static_cast<std::uint32_t>(standby));
    linkbytes::putBe16(p + 10, static_cast<std::uint32_t>(obs));
    p[12] = 0xFF;
    // An invalid or non-positive frequency goes as 0; the value is full kHz, not 25 kHz units.
    const std::uint32_t f = freqValid && kHz > 0 ? static_cast<std::uint32_t>(kHz) : 0;
    p[13] = static_cast<std::uint8_t>(f);
    p[14] = static_cast<std::uint8_t>(f >> 8);
    p[15] = static_cast<std::uint8_t>(f >> 16);
    queueRadioMessage(link, m, kLinkHeaderSize + 16);
}

}  // namespace

void buildRadioDataMessages(DULink& link, const LinkSnapshot& snap)
{
    // Sized for the longest payload, kind 3 with 20 six-byte entries after a 7-byte prefix (127
    // bytes), within the 136 reserved.
    std::uint8_t m[kLinkHeaderSize + 2 + 6 + 6 * kRadioWireListMax + 8];
    for (int radio = 0; radio < kLinkRadioCount; ++radio) {
        const std::uint32_t flags = snap.radio[radio];
        // A radio with no bits set sends nothing.
        if (!flags) continue;
        const LinkRadioCommands& c = snap.radioCommands[radio];
        std::uint8_t* p = m + kLinkHeaderSize;
        // The header and radio byte are written once and shared by every kind queued for this
        // radio; only p[1] onward changes.
        linkbytes::ownHeader(link, m, kLinkRadioData);
        p[0] = static_cast<std::uint8_t>(radio);
        if (flags & kLinkRadioCom) {
            p[1] = 0;
            linkbytes::putBe16(p + 2, radioWireFrequency(c.comKHz));
            p[4] = static_cast<std::uint8_t>(c.comMode);
            queueRadioMessage(link, m, kLinkHeaderSize + 5);
        }
        if (flags & kLinkRadioNav) {
            p[1] = 1;
            linkbytes::putBe16(p + 2, radioWireFrequency(c.navKHz));
            p[4] = static_cast<std::uint8_t>(c.navMode);
            queueRadioMessage(link, m, kLinkHeaderSize + 5);
        }
        // An empty airport frequency list is not sent, while the navaid lists go out even with
        // count 0.
        if ((flags & kLinkRadioAirportFrequencies) && c.airportCount > 0) {
            const int n = std::min(c.airportCount, kRadioWireListMax);
            p[1] = 2;
            p[2] = static_cast<std::uint8_t>(c.airportList);
            putRadioIdent(p + 3, c.airportIdent);
            p[7] = static_cast<std::uint8_t>(n);
            // Entries are 3 bytes each, from offset 8: frequency (2) and kind (1); at ends as the
            // payload length.
            std::size_t at = 8;
            for (int i = 0; i < n; ++i, at += 3) {
                linkbytes::putBe16(p + at, radioWireFrequency(static_cast<std::uint32_t>(c.airportFrequencies[i])));
                p[at + 2] = static_cast<std::uint8_t>(c.airportKinds[i]);
            }
            queueRadioMessage(link, m, kLinkHeaderSize + at);
        }
        if (flags & kLinkRadioAirportNavaids) {
            const int n = std::clamp(c.airportNavaidCount, 0, kRadioWireListMax);
            p[1] = 3;
            putRadioIdent(p + 2, c.navaidAirportIdent);
            p[6] = static_cast<std::uint8_t>(n);
            std::size_t at = 7;
            for (int i = 0; i < n; ++i, at += 6) {
                putRadioIdent(p + at, c.airportNavaidIdents[i]);
                linkbytes::putBe16(p + at + 4, radioWireFrequency(static_cast<std::uint32_t>(c.airportNavaidFrequencies[i])));
            }
            queueRadioMessage(link, m, kLinkHeaderSize + at);
        }
        if (flags & kLinkRadioNearbyNavaids) {
            const int n = std::clamp(c.nearbyCount, 0, kRadioWireListMax);
            p[1] = 4;
            p[2] = static_cast<std::uint8_t>(n);
            std::size_t at = 3;
            for (int i = 0; i < n; ++i, at += 6) {
                putRadioIdent(p + at, c.nearbyIdents[i]);
                linkbytes::putBe16(p + at + 4, radioWireFrequency(static_cast<std::uint32_t>(c.nearbyFrequencies[i])));
            }
            queueRadioMessage(link, m, kLinkHeaderSize + at);
        }
        // Only radios 0 and 1 send kind 5, matching the receiver's limit.
        if ((flags & kLinkRadioReceivedData) && radio < 2) buildRadioNavData(link, radio, m);
    }
}

namespace {

// A list of n (identifier, frequency) entries of 6 bytes each, at most 20 used.
struct RadioWireNavList {
    int count = 0;
    char idents[kRadioWireListMax][5] = {};
    const char* identPointers[kRadioWireListMax] = {};
    int frequencies[kRadioWireListMax] = {};

    // Reads at most 20 entries. identPointers point into this object's own idents, so the list
    // must outlive any use of them.
    void read(const std::uint8_t* entries, int n)
    {
        count = std::min(n, kRadioWireListMax);
        for (int i = 0; i < count; ++i) {
            linkbytes::copyFixedText(idents[i], sizeof idents[i], entries + 6 * i, 4);
            identPointers[i] = idents[i];
            // Converts back to kHz, so 4721 gives 118025.
            frequencies[i] = linkbytes::be16(entries + 6 * i + 4) * 25;
        }
    }
};

void receiveRadioNavData(int radio, const std::uint8_t* p, std::size_t length)
{
    RelayedRadioData d;
    const std::uint8_t flags = p[2];
    d.navValid = flags & 0x1;
    d.glideslopeValid = flags & 0x2;
    d.activeRadialValid = flags & 0x4;
    d.standbyRadialValid = flags & 0x8;
    d.localizerTuned = flags & 0x10;
    d.from = flags & 0x20;
    d.to = flags & 0x40;
    d.obsValid = flags & 0x80;
    // Only the value 1 counts as back course.
    d.backCourse = p[3] == 1;
    // CDI and VDI come back as signed bytes, matching clampSigned8 on the sender.
    d.cdi = static_cast<std::int8_t>(p[4]);
    d.vdi = static_cast<std::int8_t>(p[5]);
    d.activeRadial = linkbytes::be16(p + 6);
    d.standbyRadial = linkbytes::be16(p + 8);
    d.obs = linkbytes::be16(p + 10);
    // A payload of 12 to 15 bytes has no frequency, which then reads as 0.
    d.activeNavFrequency = length >= 16 ? static_cast<int>(p[13] | p[14] << 8 | p[15] << 16) : 0;
    d.received = true;
    d.tick = host::tick();
    storeRelayedRadioData(radio, d);
}

}  // namespace

void receiveRadioData(const std::uint8_t* p, std::size_t length)
{
    // Lengths below count the payload only (the message's are 4 more).
    if (length < 2) return;
    const int radio = p[0];
    const int kind = p[1];
    // Radio numbers at or above kLinkRadioCount are dropped before any array is indexed.
    if (radio >= kLinkRadioCount) return;
    if (kind == 5) {
        // Kind 5 needs no RadioLink, only radio 0 or 1 and at least the 12 bytes up to the OBS.
        if (radio > 1 || length < 12) return;
        receiveRadioNavData(radio, p, length);
        return;
    }
    RadioLink* r = gRadioLinks[radio].load(kAcquire);
    switch (kind) {
    case 0:
    case 1: {
        // Without a RadioLink for this radio the message is dropped.
        if (length < 5 || !r) return;
        const int kHz = linkbytes::be16(p + 2) * 25;
        const char mode = static_cast<char>(p[4]);
        if (kind == 0)
            r->setComFrequency(kHz, mode);
        else
            r->setNavFrequency(kHz, mode);
        return;
    }
    case 2: {
        if (length < 8) return;
        const int list = p[2];
        const int n = p[7];
        // The length must cover all n entries even though only 20 are used, and list numbers above
        // 9 are refused.
        if (length < 8 + 3u * n || list > 9 || !r) return;
        char ident[5];
        linkbytes::copyFixedText(ident, sizeof ident, p + 3, 4);
        const int used = std::min(n, kRadioWireListMax);
        int frequencies[kRadioWireListMax] = {};
        int kinds[kRadioWireListMax] = {};
        for (int i = 0; i < used; ++i) {
            frequencies[i] = linkbytes::be16(p + 8 + 3 * i) * 25;
            kinds[i] = p[8 + 3 * i + 2];
        }
        r->sendComFrequencyList(list, ident, used, frequencies, kinds);
        return;
    }
    case 3: {
        if (length < 7) return;
        const int n = p[6];
        // The length must cover 6 bytes per entry after the 7-byte prefix, even when n exceeds the
        // 20 entries used.
        if (length < 7 + 6u * n || !r) return;
        char airport[5];
        linkbytes::copyFixedText(airport, sizeof airport, p + 2, 4);
        RadioWireNavList list;
        list.read(p + 7, n);
        r->sendAirportNavList(airport, list.count, list.identPointers, list.frequencies);
        return;
    }
    case 4: {
        if (length < 3) return;
        const int n = p[2];
        // The length must cover 6 bytes per entry after the 3-byte prefix.
        if (length < 3 + 6u * n || !r) return;
        RadioWireNavList list;
        list.read(p + 3, n);
        r->sendNavaidList(list.count, list.identPointers, list.frequencies);
        return;
    }
    default:
        return;
    }
}
