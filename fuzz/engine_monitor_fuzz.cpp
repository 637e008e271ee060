// The engine monitor reader's framing and decoding over arbitrary bytes, on the manual clock.
//
// Input: byte 0 picks the model (0-2), byte 1 bit 0 version 56, byte 2 the temperature units
// (0-4), byte 3 the fuel units (0-2); the rest is fed in runs whose lengths come from the bytes
// themselves.
// Checked: the ring's pending count stays below one frame; the counters stay within their
// saturation limits; every good frame stamps the current record; a frame with a wrong check byte
// adds exactly one error and nothing else.
// fuzz-max-len: 4096

#include "fuzz_support.h"

#include "engine/engine_monitor_reader.h"
#include "settings/general_setup_settings.h"
#include "settings/maintenance_settings.h"

#include "host/time.h"

#include <algorithm>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 4) return 0;
    host::ManualClock clock(1000);
    const int model = data[0] % 3;
    const bool version56 = (data[1] & 1) != 0;
    gOkuModel.store(model);
    gOkuSoftwareVersion56.store(version56 ? 1 : 0);
    gOkuTemperatureUnits.store(data[2] % 5);
    gOkuFuelFlowUnits.store(data[3] % 3);
    gLocalEngineData = EngineData{};
    gEngineData.publish(EngineData{});
    gEngineDataSource.store(nullptr);
    const int length = engineFrameFormat(model, version56).length;

    auto reader = std::make_unique<EngineMonitorReader>();
    std::size_t at = 4;
    while (at < size) {
        const std::size_t run = std::min<std::size_t>(1 + data[at] % 97, size - at);
        const std::uint32_t errorsBefore = gLocalEngineData.frameErrorCount;
        reader->receive(data + at, run);
        at += run;
        clock.advance(7);
        FUZZ_CHECK(reader->pendingCount() >= 0 && reader->pendingCount() < length);
        FUZZ_CHECK(gLocalEngineData.frameErrorCount - errorsBefore <= run / static_cast<std::size_t>(length) + 1);
        const EngineData d = gEngineData.snapshot();
        FUZZ_CHECK(d.runCount <= 10 && d.stopCount <= 10 && d.flowRunCount <= 10 && d.flowStopCount <= 10);
        FUZZ_CHECK(d.fuelRemainingCount <= 36);
        FUZZ_CHECK(d.stopCount == 0 || d.runCount == 10);
    }

    // One good frame of zeros after it all is decoded and stamps the record.
    std::vector<std::uint8_t> frame(static_cast<std::size_t>(length), 0);
    const EngineFrameFormat format = engineFrameFormat(model, version56);
    std::copy(format.sync, format.sync + 3, frame.begin());
    frame.back() = 0xFF;
    std::vector<std::uint8_t> flushed(static_cast<std::size_t>(length), 0);  // no sync byte
    reader->receive(flushed.data(), flushed.size());
    clock.advance(1);
    reader->receive(frame.data(), frame.size());
    FUZZ_CHECK(gEngineData.snapshot().receiveTick == host::tick());
    // The same with a wrong check byte: one more error, nothing decoded.
    const std::uint32_t errors = gLocalEngineData.frameErrorCount;
    clock.advance(1);
    frame.back() = 0x00;
    reader->receive(frame.data(), frame.size());
    FUZZ_CHECK(gLocalEngineData.frameErrorCount == errors + 1);
    FUZZ_CHECK(gEngineData.snapshot().receiveTick != host::tick());
    return 0;
}
