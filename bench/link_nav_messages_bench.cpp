// The display link's navigation, sensor, radio and alarm message groups: each receive arm per
// message (through DULink::handleMessage, addressed to the receiving unit so that nothing is
// relayed), and a writer turn with every one of these groups marked, as bytes produced per turn
// against the 115200-baud line (11520 bytes a second).
#include "base/serial_port.h"
#include "dulink/du_link.h"
#include "dulink/link_arinc_messages.h"
#include "dulink/relative_target.h"
#include "io/arinc_labels.h"
#include "settings/ahrs_settings.h"
#include "settings/port_settings.h"

#include "host/time.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using NavBenchBytes = std::vector<std::uint8_t>;

NavBenchBytes navBenchMessage(std::uint8_t type, NavBenchBytes payload)
{
    // The whole message sized at once: the header, then the payload after it.
    NavBenchBytes m(4 + payload.size());
    m[0] = 1, m[1] = 2, m[2] = 0, m[3] = type;
    std::copy(payload.begin(), payload.end(), m.begin() + 4);
    return m;
}

NavBenchBytes navBenchFor(int which)
{
    switch (which) {
    case 0: {  // GPS position
        NavBenchBytes p = {0, 26, 0x2C, 0x6E, 0x3A, 0x04, 0, 0, 0x2E, 0x42, 0, 0, 0xB1, 0xC2,
                           0x0B, 0xB8, 0, 0, 0x04, 0xB0, 1};
        return navBenchMessage(0x09, p);
    }
    case 1: {  // a route of 60 waypoints
        NavBenchBytes p = {2, 0, 60};
        for (int i = 0; i < 60; ++i) {
            NavBenchBytes r(20, 0);
            r[1] = static_cast<std::uint8_t>(i), r[2] = 2, r[3] = 'W', r[4] = 'P';
            p.insert(p.end(), r.begin(), r.end());
        }
        return navBenchMessage(0x09, p);
    }
    case 2:  // ARINC groups and a traffic record
        return navBenchMessage(0x05, {1, 0, 0x00, 0x21, 1, 0x10, 0x01, 2, 0x30, 0x39, 3, 6, 0xBB, 0x73, 4, 0x65, 0x1B,
                                      0x18, 0, 0xF0, 0x7E, 5, 9, 3});
    case 3:  // analog data
        return navBenchMessage(0x04, {1, 0x41, 0, 0x21, 0, 0x21, 0x0F, 0x40, 0, 0x20, 0, 0x20, 0, 1, 0x0F, 0x20, 0});
    case 4:  // SL30 NAV data
        return navBenchMessage(0x06, {0, 5, 0x47, 1, 3, 100, 5, 0x46, 0, 0x10, 0, 0x5A, 0xFF, 0xEC, 0xAE, 1});
    default:  // AHRS status record
        return navBenchMessage(0x10, {2, 0, 10, 0, 1, 0, 2, 0, 3, 2});
    }
}

// A port that only counts what the writer writes.
class NavBenchCountingPort : public SerialPort {
public:
    bool startInput() override { return true; }
    bool stopInput() override { return true; }
    bool startOutput() override { return true; }
    bool stopOutput() override { return true; }
    bool read(std::uint8_t*, std::uint32_t, std::uint32_t& count) override { return count = 0, true; }
    bool write(const std::uint8_t*, std::uint32_t count, std::uint32_t& written) override
    {
        bytes += count;
        written = count;
        return true;
    }
    std::uint32_t receivedCount() override { return 0; }
    void resetReceivedCount() override {}
    void flush() override {}
    void setReadTimeout(std::uint32_t) override {}
    std::uint32_t overflowCount() override { return 0; }
    std::uint32_t readTimeout() const override { return 1; }
    std::uint64_t bytes = 0;
};

const char* const kNavBenchNames[] = {"gps_position", "gps_route_60", "arinc", "analog", "radio_nav", "ahrs_status"};

void BM_LinkNavArm(benchmark::State& state)
{
    host::ManualClock clock(100000);
    gInterDisplayLinkId.store(2);
    auto link = std::make_unique<DULink>();
    gInterDisplayLinkId.store(0);
    const NavBenchBytes message = navBenchFor(static_cast<int>(state.range(0)));
    NavBenchBytes work = message;
    for (auto _ : state) {
        std::memcpy(work.data(), message.data(), message.size());
        link->handleMessage(work.data(), work.size());
        benchmark::ClobberMemory();
    }
    state.SetLabel(kNavBenchNames[state.range(0)]);
    if (link->queuedBytes() != 0) state.SkipWithError("a message was relayed");
    clearLinkArincTraffic();
}
BENCHMARK(BM_LinkNavArm)->DenseRange(0, 5);

// A writer turn with the ARINC groups and 8 traffic slots, every GPS kind, the analog data, all
// radio copies and three alarm events marked.
void BM_LinkNavWriterTurn(benchmark::State& state)
{
    host::ManualClock clock(100000);
    const int oldArinc = gSendArincData.exchange(1), oldGps = gSendGpsData.exchange(1),
              oldAnalog = gSendAnalogInputs.exchange(1);
    NavBenchCountingPort port;  // outlives the link
    gInterDisplayLinkId.store(1);
    auto link = std::make_unique<DULink>();
    gInterDisplayLinkId.store(0);
    link->bindWritePort(&port);
    link->writerStart();
    for (int i = 0; i < 8; ++i) {
        RelativeTarget& t = gArincTargets[i];
        t.rangeValid.store(1), t.bearingValid.store(1), t.rawRange.store(20 + i), t.updateTick.store(host::tick());
    }
    const char* idents[20];
    int frequencies[20], kinds[20];
    for (int i = 0; i < 20; ++i) idents[i] = "ABCD", frequencies[i] = 118000 + 25 * i, kinds[i] = 1;
    const std::uint64_t startBytes = port.bytes;
    for (auto _ : state) {
        clock.advance(250);
        link->markArincDirty(0x7F);
        for (unsigned i = 0; i < 8; ++i) link->markArincLabelDirty(i);
        link->markGpsDirty(0x3F);
        link->markDirty(kLinkDirtyAnalog | kLinkDirtyAckKey);
        for (int radio = 0; radio < 3; ++radio) {
            link->sendComFrequency(radio, 121500, '0');
            link->sendNavFrequency(radio, 110300, '0');
            link->sendAirportFrequencies(radio, 0, "KOSH", 20, frequencies, kinds);
            link->sendNearbyNavaids(radio, 20, idents, frequencies);
        }
        link->sendAlarmInhibit(92, 600000), link->sendAlarmAcknowledge(93), link->sendAlarmInhibitAtOnce(94);
        link->writerTurn();
    }
    const double perTurn = static_cast<double>(port.bytes - startBytes) / static_cast<double>(state.iterations());
    state.counters["bytes_per_turn"] = perTurn;
    // The share of one second of the 115200-baud line that one turn's bytes take.
    state.counters["line_seconds_per_turn"] = perTurn / 11520.0;
    resetArincData();
    gSendArincData.store(oldArinc), gSendGpsData.store(oldGps), gSendAnalogInputs.store(oldAnalog);
}
BENCHMARK(BM_LinkNavWriterTurn);

}  // namespace
