// The alarm poll over 144 alarms with trivial conditions and over the real alarms start-up creates
// (it runs every frame), against the full-screen copy, and the engine monitor reader's framing and
// decoding of recorded frames as a multiple of the 19200-baud line rate; neither may allocate per
// frame.
#include "bench/support/allocation_counter.h"
#include "bench/support/screen_copy.h"

#include "engine/alarm.h"
#include "engine/alarm_manager.h"
#include "engine/engine_monitor_reader.h"

#include "base/frame_flags.h"
#include "settings/engine_limit_settings.h"
#include "settings/general_setup_settings.h"
#include "settings/maintenance_settings.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

namespace {

// Its condition holds only for ids divisible by 7, and then only on every other call, because &&
// skips the counter for other ids. Of ids 1 to 144 that is 20 alarms, 7 through 140.
class BenchTrivialAlarm : public Alarm {
public:
    BenchTrivialAlarm(std::uint32_t id, std::int32_t group) : Alarm(id, group, L"A", L"ALARM", L"HELP") {}
    bool condition() override { return (id() % 7) == 0 && acknowledgedCycle_++ % 2 == 0; }

private:
    unsigned acknowledgedCycle_ = 0;
};

void BM_AlarmPoll144(benchmark::State& state)
{
    AlarmManager manager;
    // Ids 1 to 144 in groups of three (i / 3), giving groups 0 to 47.
    for (int i = 0; i < 144; ++i) manager.add(new BenchTrivialAlarm(static_cast<std::uint32_t>(i + 1), i / 3));
    // One poll runs before timing, so the loop measures only the polls after the first.
    manager.poll();
    const double copy = bench::fullScreenCopyNs();
    const std::uint64_t allocations = bench::allocationCount();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) benchmark::DoNotOptimize(manager.poll());
    const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() /
                      static_cast<double>(state.iterations());
    // Nanoseconds per poll over nanoseconds per full-screen copy: 2000 ns against 40000 ns gives
    // 0.05.
    state.counters["fraction_of_screen_copy"] = ns / copy;
    state.counters["allocs_per_poll"] =
        static_cast<double>(bench::allocationCount() - allocations) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_AlarmPoll144)->Unit(benchmark::kMicrosecond);

// The poll over the 144 alarms start-up creates, with current engine data and limits set so that
// a few of them hold.
void BM_AlarmPollRealAlarms(benchmark::State& state)
{
    EngineData data;
    // Against the limits stored below, rpm 2450 is above 2400 and oil temperature 250 is above
    // 240. EGT 1450, CHT 380 and oil pressure 60 stay within theirs.
    data.rpm = 2450, data.oilPressure = 60, data.oilTemp = 250, data.fuelFlow = 9.5f, data.volts = 14.1f;
    for (auto& e : data.egt) e = 1450;
    for (auto& c : data.cht) c = 380;
    gEngineData.publish(data);
    gEngineDataValid.store(1);
    gAnalogDataValid.store(1);
    gMaxRpm.store(2400), gMaxOilTemperature.store(240), gMaxEgt.store(1600), gMaxCht.store(400);
    gMinOilPressure.store(25), gMaxChtCoolingRate.store(60), gInterval.store(30);
    // createAlarmManager fills gAlarmManager with the start-up alarms; destroyAlarmManager is
    // called at the end, before the engine data is reset.
    createAlarmManager();
    AlarmManager* manager = gAlarmManager;
    manager->poll();
    const double copy = bench::fullScreenCopyNs();
    const std::uint64_t allocations = bench::allocationCount();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) benchmark::DoNotOptimize(manager->poll());
    const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() /
                      static_cast<double>(state.iterations());
    state.counters["alarms"] = manager->count();
    state.counters["fraction_of_screen_copy"] = ns / copy;
    state.counters["allocs_per_poll"] =
        static_cast<double>(bench::allocationCount() - allocations) / static_cast<double>(state.iterations());
    destroyAlarmManager();
    // The valid flag is cleared and empty engine data published, so later benchmarks do not start
    // from these values.
    gEngineDataValid.store(0);
    gEngineData.publish(EngineData{});
}
BENCHMARK(BM_AlarmPollRealAlarms)->Unit(benchmark::kMicrosecond);

// A 73-byte frame: three sync bytes, 69 payload bytes, and a check byte that is the complement of
// the payload's 8-bit sum. The seed varies the payload per frame.
std::vector<std::uint8_t> benchOkuFrame(int seed)
{
    std::vector<std::uint8_t> f(73, 0);
    f[0] = 0xFE, f[1] = 0xFF, f[2] = 0xFE;
    // Masking with 0x7F keeps every payload byte below 0x80, so none equals a sync byte 0xFE or
    // 0xFF.
    for (int i = 3; i < 72; ++i) f[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>((i * 37 + seed * 11) & 0x7F);
    std::uint8_t sum = 0;
    for (int i = 3; i < 72; ++i) sum = static_cast<std::uint8_t>(sum + f[static_cast<std::size_t>(i)]);
    f[72] = static_cast<std::uint8_t>(~sum);
    return f;
}

void BM_EngineMonitorFrames(benchmark::State& state)
{
    gOkuModel.store(0);
    gOkuSoftwareVersion56.store(0);
    gOkuTemperatureUnits.store(1);
    gOkuFuelFlowUnits.store(1);
    std::vector<std::uint8_t> recorded;
    for (int i = 0; i < 64; ++i) {
        const auto f = benchOkuFrame(i);
        recorded.insert(recorded.end(), f.begin(), f.end());
        // Two extra bytes follow each frame, so the reader meets bytes outside frames; the block
        // is 64 x 75 = 4800 bytes.
        recorded.insert(recorded.end(), {0x01, 0x02});
    }
    auto reader = std::make_unique<EngineMonitorReader>();
    reader->receive(recorded.data(), recorded.size());
    const std::uint64_t allocations = bench::allocationCount();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) reader->receive(recorded.data(), recorded.size());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Total bytes over elapsed seconds: 4800 bytes x 1000 iterations in 0.05 s is 96000 bytes a
    // second, or 50 times 1920.
    const double bytes = static_cast<double>(recorded.size()) * static_cast<double>(state.iterations());
    // 19200 baud, 10 bits a byte on the line.
    state.counters["multiple_of_19200_baud"] = bytes / seconds / 1920.0;
    // Each iteration delivers 64 frames, so allocations are divided by 64 times the iteration
    // count.
    state.counters["allocs_per_frame"] = static_cast<double>(bench::allocationCount() - allocations) /
                                         (64.0 * static_cast<double>(state.iterations()));
    gLocalEngineData = EngineData{};
    gEngineData.publish(EngineData{});
}
BENCHMARK(BM_EngineMonitorFrames)->Unit(benchmark::kMicrosecond);

}  // namespace
