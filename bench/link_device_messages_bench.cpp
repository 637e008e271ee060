// The display link's device data messages: each builder (from its device's data) and each receive
// arm (through DULink::handleMessage, addressed to the receiving unit so that nothing is relayed),
// per message: engine data (0x0F), the portable traffic detector (0x12, an empty table), the CO
// detector (0x13, both sensor blocks), GTX 330 traffic (0x14, 8 targets), ADS-B ownship and 32
// targets (0x18) and the autopilot state (0x19, no servo line). The power unit's messages (0x17)
// need a driven VPower unit and are not timed here.
#include "dulink/du_link.h"
#include "dulink/link_adsb_messages.h"
#include "dulink/link_autopilot_messages.h"
#include "dulink/link_co_messages.h"
#include "dulink/link_device_messages.h"
#include "io/co_guardian_link.h"
#include "settings/ahrs_settings.h"
#include "settings/general_setup_settings.h"
#include "sim/gtx330_sim.h"
#include "traffic_wx/adsb.h"
#include "traffic_wx/gtx330_link.h"
#include "traffic_wx/traffic_report.h"

#include "host/time.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

using DeviceBenchBytes = std::vector<std::uint8_t>;

// A fixed engine record: for example, cht[i] = 300 + i, egt[i] = 1300 + i and aux[i] = 100 * i.
EngineData deviceBenchEngineRecord()
{
    EngineData r;
    r.turbineN1 = 2345;
    r.turbineN2 = 2346;
    for (int i = 0; i < kEngineChtCount; ++i) r.cht[i] = static_cast<std::int16_t>(300 + i);
    for (int i = 0; i < kEngineEgtCount; ++i) r.egt[i] = static_cast<std::int16_t>(1300 + i);
    for (int i = 0; i < kEngineAuxChannelCount; ++i) r.aux[i] = static_cast<std::int16_t>(100 * i);
    r.volts = 13.8f;
    r.fuelFlow = 9.5f;
    r.oilTemp = 190;
    r.oilPressure = 72;
    r.engineHours = 1234.5f;
    r.fuelRemaining = 42.0f;
    r.baroSetting = 30.01f;
    return r;
}

void deviceBenchFillCo(CoGuardianLink& d, host::Tick now)
{
    // Every value's tick is set to the same now, the manual clock's time.
    d.coAlarm.store(1);
    d.coPpm.store(57);
    d.coTick.store(now);
    d.cabinAltitudeFt.store(-120);
    d.cabinPressureTick.store(now);
    d.temperatureC[0].store(-4);
    d.temperatureC[1].store(31);
    d.temperatureTick.store(now);
    for (int k = 0; k < 2; ++k) {
        // Two sensor blocks: k = 0 gets heart rate 70 and oxygen 97; k = 1 gets 71 and 96.
        d.lgHeartRate[k].store(70 + static_cast<unsigned>(k));
        d.lgBloodOxygen[k].store(97 - static_cast<unsigned>(k));
        d.lgTick[k].store(now);
    }
}

// Eight GTX 330 targets into the local table.
void deviceBenchFillGtx(Gtx330Link& gtx)
{
    std::vector<sim::Gtx330SimTarget> targets(8);
    for (std::size_t i = 0; i < targets.size(); ++i) {
        // Target i is at 12 + 10i eighths, bearing 40i and -3 + i hundreds; i = 7 gives 82, 280
        // and 4.
        targets[i].distanceEighths = static_cast<std::uint8_t>(12 + 10 * i);
        targets[i].bearingDeg = static_cast<std::uint16_t>(40 * i);
        targets[i].altitudeHundreds = static_cast<std::int16_t>(-3 + static_cast<int>(i));
        targets[i].bytes[0] = static_cast<std::uint8_t>(i % 3);
    }
    // The simulator builds the frame, which goes in through receive as it would arrive from the
    // device.
    const auto frame = sim::Gtx330Sim::frame(140, sim::Gtx330Sim::trafficData(4, 7, targets));
    gtx.receive(frame.data(), frame.size(), nullptr);
}

TrafficReport deviceBenchTarget(std::uint32_t address)
{
    TrafficReport r;
    r.key = address;
    // The latitude follows the address's low byte: 0x100005 gives 47.05.
    r.latitude = trafficAngleOfDegrees(47.0 + 0.01 * (address & 0xFF));
    r.longitude = trafficAngleOfDegrees(8.0);
    r.altitude = 4500;
    r.misc = kTrafficAirborne;
    return r;
}

// An ADS-B message from unit 1 to unit 2: the ownship and 32 targets.
DeviceBenchBytes deviceBenchAdsbMessage()
{
    // From unit 1 to unit 2; the last header byte holds 1 in bit 0 and kLinkAdsbMaxTraffic from
    // bit 1 up.
    DeviceBenchBytes m = {1, 2, 0, kLinkAdsbTraffic, 0, static_cast<std::uint8_t>(1 | kLinkAdsbMaxTraffic << 1)};
    std::uint8_t report[kTrafficReportSize];
    encodeTrafficReport(report, deviceBenchTarget(0xABCDEF));
    // The ownship report comes first, then targets 0x100000 to 0x100000 + kLinkAdsbMaxTraffic - 1.
    m.insert(m.end(), report, report + sizeof report);
    for (std::uint32_t a = 0; a < kLinkAdsbMaxTraffic; ++a) {
        encodeTrafficReport(report, deviceBenchTarget(0x100000 + a));
        m.insert(m.end(), report, report + sizeof report);
    }
    return m;
}

// Readdresses a built (broadcast) message to unit 2 from unit 1.
DeviceBenchBytes deviceBenchAddressed(const std::uint8_t* message, std::size_t length)
{
    DeviceBenchBytes m(message, message + length);
    // Overwrites only the first three header bytes; the kind and payload stay as built.
    m[0] = 1, m[1] = 2, m[2] = 0;
    return m;
}

// The devices a builder reads, set up once per benchmark and taken down after it.
struct DeviceBenchDevices {
    // Installs its own members as the global CO and ADS-B devices and sets gLifeGuardianSensor2 to
    // 1, keeping the old value. The destructor clears the pointers and restores it, so the object
    // must outlive every use of them in the benchmark.
    explicit DeviceBenchDevices(host::Tick now)
    {
        deviceBenchFillCo(co, now);
        gCoGuardianLink = &co;
        oldSensor2 = gLifeGuardianSensor2.exchange(1);
        deviceBenchFillGtx(gtx);
        gAdsb = &adsb;
        gLinkAdsbSource.store(0);
    }
    ~DeviceBenchDevices()
    {
        gCoGuardianLink = nullptr;
        gLifeGuardianSensor2.store(oldSensor2);
        gAdsb = nullptr;
        gLinkAdsbSource.store(0);
    }
    CoGuardianLink co;
    Gtx330Link gtx;
    ADSB adsb;
    int oldSensor2 = 0;
};

// Indexed by state.range(0), from 0 to 5, in the same order as the switch cases below.
const char* const kDeviceBenchNames[] = {"engine_0x0F", "zaon_0x12", "co_0x13", "gtx330_0x14", "adsb_0x18",
                                         "autopilot_0x19"};

// The message of kind `which` as its builder makes it (ADS-B: received first so that the builder
// has an ownship and traffic to send).
DeviceBenchBytes deviceBenchBuilt(int which, DULink& receiver)
{
    switch (which) {
    case 0: {
        std::uint8_t out[kLinkEngineMessage];
        encodeEngineDataMessage(1, deviceBenchEngineRecord(), true, false, out);
        return deviceBenchAddressed(out, sizeof out);
    }
    case 1: {
        std::uint8_t out[kLinkZaonMessage];
        encodeZaonTrafficMessage(1, host::tick(), out);
        return deviceBenchAddressed(out, sizeof out);
    }
    case 2: {
        std::uint8_t out[kLinkCoMessageMax];
        const std::size_t n = encodeCoStatusMessage(1, host::tick(), out);
        return deviceBenchAddressed(out, n);
    }
    case 3: {
        // A buffer of 4 + 3 bytes plus 5 bytes per target.
        std::uint8_t out[4 + 3 + 5 * kLinkGtxTargets];
        const std::size_t n = encodeGtx330TrafficMessage(1, out);
        return deviceBenchAddressed(out, n);
    }
    case 4: {
        // The receiver handles one ADS-B message first; a freshly built copy is returned, not m.
        DeviceBenchBytes m = deviceBenchAdsbMessage();
        receiver.handleMessage(m.data(), m.size());
        return deviceBenchAdsbMessage();
    }
    default: {
        // The autopilot message is built by hand: a four-byte header for kind 0x19, then the
        // encoded payload.
        DeviceBenchBytes m = {1, 2, 0, 0x19};
        std::uint8_t payload[kLinkAutopilotPayload];
        encodeAutopilotStatus(payload);
        m.insert(m.end(), payload, payload + sizeof payload);
        return m;
    }
    }
}

void BM_LinkDeviceBuilder(benchmark::State& state)
{
    host::ManualClock clock(100000);
    DeviceBenchDevices devices(clock.now());
    // The link id is 2 only while the DULink is constructed, then reset to 0, so the built
    // messages, addressed to unit 2, reach the receiver.
    gInterDisplayLinkId.store(2);
    auto receiver = std::make_unique<DULink>();
    gInterDisplayLinkId.store(0);
    const int which = static_cast<int>(state.range(0));
    (void)deviceBenchBuilt(which, *receiver);
    const EngineData record = deviceBenchEngineRecord();
    std::size_t bytes = 0;
    for (auto _ : state) {
        switch (which) {
        case 0: {
            std::uint8_t out[kLinkEngineMessage];
            encodeEngineDataMessage(1, record, true, false, out);
            benchmark::DoNotOptimize(out);
            // bytes keeps the length from the last iteration and is reported as message_bytes.
            bytes = sizeof out;
            break;
        }
        case 1: {
            std::uint8_t out[kLinkZaonMessage];
            encodeZaonTrafficMessage(1, host::tick(), out);
            benchmark::DoNotOptimize(out);
            bytes = sizeof out;
            break;
        }
        case 2: {
            std::uint8_t out[kLinkCoMessageMax];
            bytes = encodeCoStatusMessage(1, host::tick(), out);
            benchmark::DoNotOptimize(out);
            break;
        }
        case 3: {
            std::uint8_t out[4 + 3 + 5 * kLinkGtxTargets];
            bytes = encodeGtx330TrafficMessage(1, out);
            benchmark::DoNotOptimize(out);
            break;
        }
        case 4: {
            std::uint8_t out[kLinkAdsbMessageMax];
            bytes = encodeAdsbTrafficMessage(1, host::tick(), out);
            benchmark::DoNotOptimize(out);
            break;
        }
        default: {
            std::uint8_t payload[kLinkAutopilotPayload];
            encodeAutopilotStatus(payload);
            benchmark::DoNotOptimize(payload);
            // 4 header bytes plus the payload, the same length as the hand-built message.
            bytes = 4 + sizeof payload;
            break;
        }
        }
        benchmark::ClobberMemory();
    }
    state.SetLabel(kDeviceBenchNames[which]);
    state.counters["message_bytes"] = static_cast<double>(bytes);
    // Zero bytes means the builder produced nothing, so the run is marked as failed.
    if (bytes == 0) state.SkipWithError("the builder had nothing to send");
}
// DenseRange(0, 5) makes six runs, one per entry in kDeviceBenchNames.
BENCHMARK(BM_LinkDeviceBuilder)->DenseRange(0, 5);

void BM_LinkDeviceArm(benchmark::State& state)
{
    host::ManualClock clock(100000);
    DeviceBenchDevices devices(clock.now());
    gInterDisplayLinkId.store(2);
    auto link = std::make_unique<DULink>();
    gInterDisplayLinkId.store(0);
    const int which = static_cast<int>(state.range(0));
    const DeviceBenchBytes message = deviceBenchBuilt(which, *link);
    // work is a copy, and the memcpy refills it before each call, so every iteration handles the
    // original bytes.
    DeviceBenchBytes work = message;
    for (auto _ : state) {
        std::memcpy(work.data(), message.data(), message.size());
        link->handleMessage(work.data(), work.size());
        benchmark::ClobberMemory();
    }
    state.SetLabel(kDeviceBenchNames[which]);
    state.counters["message_bytes"] = static_cast<double>(message.size());
    // A message of 4 bytes or fewer is only a header.
    if (message.size() <= 4) state.SkipWithError("the builder had nothing to send");
    // Any queued bytes after handling mean a message was sent onward, which addressing to unit 2
    // is meant to prevent.
    if (link->queuedBytes() != 0) state.SkipWithError("a message was relayed");
    // Runs after every arm, whichever message was handled.
    clearLinkCoRecord();
}
BENCHMARK(BM_LinkDeviceArm)->DenseRange(0, 5);

}  // namespace
