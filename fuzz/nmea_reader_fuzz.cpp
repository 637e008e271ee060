// The NMEA-0183 reader of GPS1 over arbitrary bytes, on the manual clock.
//
// Input: the stream up to the last NUL byte is fed as it is; the bytes after it (control
// characters, '$' and '*' taken out) become the body of one more sentence, sent with a wrong
// checksum after a line end.
// Checked: every sentence relayed to the autopilot output is whole ("$", its checksum, CR LF);
// the receiver's tables stay within their sizes; and the sentence with the wrong checksum
// commits nothing: no record takes its time, the route and the GSA alternation stay as they were,
// and the checksum error count rises by at most one.
// fuzz-max-len: 4096

#include "fuzz_support.h"
#include "gps_fuzz_support.h"

#include "io/autopilot_gps_writer.h"
#include "sensors/gps_receiver.h"
#include "sensors/gps_receivers.h"
#include "sensors/nmea_reader.h"
#include "settings/autopilot_state.h"
#include "settings/navigation_settings.h"

#include "host/time.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

namespace {

int hexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// A relayed sentence: "$", body, "*", two hex digits of the XOR of the body, CR LF.
void checkRelayed(const char* s, std::size_t n, const char* kind)
{
    FUZZ_CHECK(n >= 6 && n < 256);
    FUZZ_CHECK(s[0] == '$' && s[n - 2] == '\r' && s[n - 1] == '\n');
    FUZZ_CHECK(s[n - 5] == '*');
    std::uint8_t x = 0;
    for (std::size_t i = 1; i < n - 5; ++i) {
        FUZZ_CHECK(s[i] != '\r' && s[i] != '\n');
        x ^= static_cast<std::uint8_t>(s[i]);
    }
    const int high = hexDigit(s[n - 4]);
    const int low = hexDigit(s[n - 3]);
    FUZZ_CHECK(high >= 0 && low >= 0 && ((high << 4) | low) == x);
    FUZZ_CHECK(n > 6 && std::memcmp(s + 3, kind, 3) == 0);
}

class CheckingWriter : public AutopilotGpsWriter {
public:
    void relayRmb(const char* s, std::size_t n) override { checkRelayed(s, n, "RMB"); }
    void relayRmc(const char* s, std::size_t n) override { checkRelayed(s, n, "RMC"); }
    void relayGga(const char* s, std::size_t n) override { checkRelayed(s, n, "GGA"); }
};

struct Stamps {
    host::Tick ticks[10];
    int routeCount;
    int routeActive;
    std::uint32_t originLatPresent;
    std::uint32_t routeDistancePresent;
    float originLat;
    float routeDistance;
};

Stamps stampsOf(GpsReceiver& r)
{
    Stamps s{};
    std::lock_guard lock(r.recordMutex);
    s.ticks[0] = r.nav.tick;
    s.ticks[1] = r.fix.tick;
    s.ticks[2] = r.waypoint.tick;
    s.ticks[3] = r.dop.tick;
    s.ticks[4] = r.glonassDop.tick;
    s.ticks[5] = r.satellites.tick;
    s.ticks[6] = r.glonassSatellites.tick;
    s.ticks[7] = r.error.tick;
    s.ticks[8] = r.sbas.tick;
    {
        std::lock_guard statusLock(r.status.mutex);
        s.ticks[9] = r.status.tick;
    }
    s.routeCount = r.route.lastIndex() + 1;
    s.routeActive = r.route.activeIndex();
    s.originLatPresent = r.waypoint.originLatPresent;
    s.routeDistancePresent = r.waypoint.routeDistancePresent;
    s.originLat = r.waypoint.originLat;
    s.routeDistance = r.waypoint.routeDistance;
    return s;
}

void checkTables(GpsReceiver& r)
{
    std::lock_guard lock(r.recordMutex);
    const int last = r.route.lastIndex();
    FUZZ_CHECK(last >= -1 && last < 1000);  // a route sentence set keeps at most 1000 names
    FUZZ_CHECK(r.route.activeIndex() >= -1 && r.route.activeIndex() <= last);
    int positioned = 0;
    RouteWaypoint w;
    for (int i = -1; r.route.nextPositioned(i, w);) ++positioned;
    FUZZ_CHECK(positioned == r.route.positionedCount());
    for (const GpsSatelliteTable* t : {&r.satellites, &r.glonassSatellites}) {
        FUZZ_CHECK(t->readerState[1] < kGpsSatelliteSlots && t->readerState[2] < kGpsSatelliteSlots);
        for (std::uint8_t e : t->elevations) FUZZ_CHECK(e <= 90);
    }
    for (const GpsDopRecord* d : {&r.dop, &r.glonassDop}) FUZZ_CHECK(d->satellitesUsed <= 12);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static host::ManualClock clock(50000);
    static CheckingWriter writer;
    GpsReceiver& receiver = fuzz::gps1Receiver(writer);
    NmeaReader reader(receiver);

    const std::uint8_t* end = data + size;
    const std::uint8_t* split = size > 0 ? static_cast<const std::uint8_t*>(std::memchr(data, 0, size)) : nullptr;
    // The last NUL: the stream is everything before it.
    for (const std::uint8_t* p = split; p != nullptr && p + 1 < end;) {
        const void* next = std::memchr(p + 1, 0, static_cast<std::size_t>(end - p - 1));
        if (!next) break;
        p = static_cast<const std::uint8_t*>(next);
        split = p;
    }
    const std::size_t streamSize = split ? static_cast<std::size_t>(split - data) : size;
    clock.advance(1000);
    reader.feed(data, streamSize);
    checkTables(receiver);
    if (!split) return 0;

    std::string body;
    for (const std::uint8_t* p = split + 1; p < end && body.size() < 200; ++p) {
        if (*p >= 0x20 && *p < 0x7F && *p != '$' && *p != '*') body.push_back(static_cast<char>(*p));
    }
    std::uint8_t x = 0;
    for (char c : body) x ^= static_cast<std::uint8_t>(c);
    static const char kHex[] = "0123456789ABCDEF";
    const std::uint8_t wrong = static_cast<std::uint8_t>(x ^ 0x5A);
    const std::string sentence = "$" + body + "*" + kHex[wrong >> 4] + kHex[wrong & 15] + "\r\n";

    const std::uint8_t lineEnd[2] = {'\r', '\n'};
    reader.feed(lineEnd, 2);
    clock.advance(1000);
    const host::Tick now = clock.now();
    const Stamps before = stampsOf(receiver);
    const int alternation = reader.gsaAlternation();
    const std::uint32_t errors = gNmeaChecksumErrors.load();
    reader.feed(reinterpret_cast<const std::uint8_t*>(sentence.data()), sentence.size());
    const Stamps after = stampsOf(receiver);
    for (host::Tick t : after.ticks) FUZZ_CHECK(t != now);
    FUZZ_CHECK(std::memcmp(before.ticks, after.ticks, sizeof before.ticks) == 0);
    FUZZ_CHECK(before.routeCount == after.routeCount && before.routeActive == after.routeActive);
    FUZZ_CHECK(before.originLatPresent == after.originLatPresent);
    FUZZ_CHECK(before.routeDistancePresent == after.routeDistancePresent);
    FUZZ_CHECK(std::memcmp(&before.originLat, &after.originLat, sizeof(float)) == 0);
    FUZZ_CHECK(std::memcmp(&before.routeDistance, &after.routeDistance, sizeof(float)) == 0);
    FUZZ_CHECK(reader.gsaAlternation() == alternation);
    FUZZ_CHECK(gNmeaChecksumErrors.load() - errors <= 1);
    checkTables(receiver);
    return 0;
}
