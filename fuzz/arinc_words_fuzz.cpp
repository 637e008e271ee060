// The ARINC 429 label decoder over arbitrary words and receiver numbers, on the manual clock.
//
// Input: records of six bytes: the receiver (a signed byte: 0 and 1 are the module's receivers,
// anything else is out of range), the clock's advance in 8 ms steps, and the word in ARINC order
// (most significant byte first). A short last record is padded with zeros.
// Checked after every word: bearings stay within 0-360, the GPS receiver index is -1, 0 or 1, the
// filtered and scaled values are finite, the rounded deviations stay within what the filters can
// reach, the decoded enumerations keep their ranges, and the freshness update keeps its flags 0/1.
// fuzz-max-len: 1200

#include "fuzz_support.h"

#include "base/demo_mode.h"
#include "io/arinc.h"
#include "io/arinc_labels.h"
#include "settings/nav_source_settings.h"

#include "host/time.h"

#include <cmath>

namespace {

bool finite(float v) { return std::isfinite(v); }

void checkRecord()
{
    const ArincData& d = gArincData;
    const float bearing = d.vorBearing.load();
    FUZZ_CHECK(finite(bearing) && bearing >= 0.0f && bearing < 360.0f);
    const int channel = gArincGpsChannel.load();
    FUZZ_CHECK(channel >= -1 && channel <= 1);
    FUZZ_CHECK(finite(d.locDeviationFiltered.load()) && finite(d.gsDeviationFiltered.load()));
    // Full-scale samples: 4096/10240 DDM x 1290.3 and 4096/5120 DDM x 1142.9.
    FUZZ_CHECK(std::abs(d.locDeviation.load()) <= 517);
    FUZZ_CHECK(std::abs(d.gsDeviation.load()) <= 915);
    for (float v : {d.dmeDistance.load(), d.crossTrack.load(), d.lateralScale.load(), d.verticalScale.load(),
                    d.rollSteering.load(), d.label122Command.load()})
        FUZZ_CHECK(finite(v));
    FUZZ_CHECK(std::fabs(d.rollSteering.load()) <= 3.1416f && std::fabs(d.label122Command.load()) <= 3.1416f);
    FUZZ_CHECK(d.dmeKind.load() <= 2);
    const int mode = d.gpsNavMode.load();
    FUZZ_CHECK(mode >= 0 && mode <= 2);
    FUZZ_CHECK((mode == 0) == (d.gpsNavModeTick.load() == 0));
    FUZZ_CHECK(d.gpsLabelMask.load() <= 7);
    const int year = d.dateYear.load();
    FUZZ_CHECK(year == 0 || (year >= 1970 && year <= 2069));
    for (const RelativeTarget& t : gArincTargets) {
        const float b = t.bearing.load();
        FUZZ_CHECK(finite(b) && b >= 0.0f && b < 360.0f);
        FUZZ_CHECK(finite(t.range.load()) && t.range.load() >= 0.0f && t.range.load() < 128.0f);
        FUZZ_CHECK(t.rangeValid.load() <= 1 && t.altitudeValid.load() <= 1 && t.bearingValid.load() <= 1);
        FUZZ_CHECK(std::abs(t.relativeAltitude.load()) <= 12800);
    }
}

void checkFreshness()
{
    updateArincFreshness();
    const ArincData& d = gArincData;
    for (std::uint32_t f : {d.locFresh.load(), d.gsFresh.load(), d.vorBearingFresh.load(), d.navFrequencyFresh.load(),
                            d.dmeFrequencyFresh.load(), d.dmeDistanceFresh.load(), d.targetsFresh.load(),
                            d.trafficStatusFresh.load(), d.label075Fresh.load()})
        FUZZ_CHECK(f <= 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static host::ManualClock clock(70000);
    static ARINC arinc;
    gDemoMode = 1;  // time offers set the clock, never the unit's system time
    resetArincData();
    gArincGpsInput = 1;
    fuzz::Input in(data, size);
    while (!in.empty()) {
        const auto receiver = static_cast<std::int8_t>(in.byte());
        clock.advance(in.byte() * 8u);
        const std::uint32_t word = in.u32();
        arinc.decodeWord(word, receiver);
        checkRecord();
    }
    checkFreshness();
    return 0;
}
