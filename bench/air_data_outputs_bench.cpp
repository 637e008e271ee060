// The texts of the air-data outputs, per call: an altitude sentence, a fuel/air Z block, a D
// record and a "V-Speed" record, each with the count of heap allocations per call (0 expected) and
// the call's share of its output's period (500 ms, 500 ms, 1600 ms and the 50 ms of a fast AHRS).
#include "io/alt_enc_writer.h"
#include "io/fuel_air_writer.h"
#include "io/vspeed_writer.h"

#include "support/allocation_counter.h"

#include <benchmark/benchmark.h>

namespace {

template <class Compose>
void run(benchmark::State& state, double periodMs, Compose compose)
{
    std::uint64_t calls = 0;
    const std::uint64_t before = bench::allocationCount();
    for (auto _ : state) {
        benchmark::DoNotOptimize(compose());
        ++calls;
    }
    state.counters["allocs_per_call"] = static_cast<double>(bench::allocationCount() - before) / static_cast<double>(calls);
    state.counters["period_fraction"] = benchmark::Counter(static_cast<double>(calls) / (1000.0 / periodMs),
                                                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

FuelAirInputs inputs()
{
    FuelAirInputs in;
    in.indicatedAirspeed = 121.3f;
    in.trueAirspeed = 135.8f;
    in.mach = 0.21f;
    in.pressureAltitude = 6543;
    in.densityAltitude = 7321;
    in.baroAltitude = 6600;
    in.outsideAirTempC = -2.4f;
    in.windDirection = 4.1f;
    in.windSpeed = 17.5f;
    in.turnRate = 0.05f;
    in.accelRoll = -0.02f;
    in.verticalSpeed = -512.0f;
    in.trueHeading = 1.3f;
    in.altimeterSetting = 29.92f;
    in.fuelRemaining = in.fuelRemainingGallons = 31.5f;
    in.fuelUsed = in.fuelUsedGallons = 12.25f;
    return in;
}

void BM_AltitudeSentence(benchmark::State& state)
{
    AltEncInputs in;
    in.ahrsCurrent = in.altitudeValid = true;
    in.altitude = 6543;
    in.outsideAirTempF = 28;
    char out[kAltEncSentenceSize];
    run(state, 500, [&] { return AltEncWriter::formatSentence(3, in, out); });
}
BENCHMARK(BM_AltitudeSentence);

void BM_FuelAirZBlock(benchmark::State& state)
{
    const FuelAirInputs in = inputs();
    char out[kFuelAirBlockSize];
    run(state, 500, [&] { return FuelAirWriter::composeLetteredLines('Z', in, out); });
}
BENCHMARK(BM_FuelAirZBlock);

void BM_FuelAirDRecord(benchmark::State& state)
{
    const FuelAirInputs in = inputs();
    char out[kFuelAirBlockSize];
    run(state, 1600, [&] { return FuelAirWriter::composeFixedRecord(in, out); });
}
BENCHMARK(BM_FuelAirDRecord);

void BM_VSpeedRecord(benchmark::State& state)
{
    VSpeedWriter writer;
    VSpeedInputs in;
    in.utcSeconds = 1700000000;
    in.airspeedFps = 210.0f;
    in.pressureAltitude = 6543;
    in.baroAltitude = 6600;
    in.normalAcceleration = 1.1f;
    char out[kVSpeedRecordLength + 1];
    run(state, 50, [&] { return writer.composeRecord(in, out); });
}
BENCHMARK(BM_VSpeedRecord);

}  // namespace
