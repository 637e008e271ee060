// The analog board's frame search and frame processing over arbitrary bytes.
//
// Input: a chunk size, the eight inputs' functions, thresholds and filter factors, six
// calibration words, then the stream, fed through the 74-byte ring in chunks of that size.
// Checked: the ring never holds a whole frame after the search ran and always has room for the
// next read; every frame taken starts with the sync bytes; a frame is processed only when its
// checksum matches; the outputs stay in their ranges (filtered counts within 16 bits, discretes
// and flags 0 or 1, the dimmer's levels within 0..255) and the frame's tick is stored.
// fuzz-max-len: 2048

#include "fuzz_support.h"

#include "io/analog_frame_search.h"
#include "io/analog_input_board.h"
#include "settings/analog_input_settings.h"

#include "host/time.h"

#include <algorithm>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Input in(data, size);
    static host::ManualClock* clock = new host::ManualClock(100000);
    const std::size_t chunk = 1 + in.byte() % AnalogFrameSearch::kRingSize;
    for (int i = 0; i < kAnalogInputCount; ++i) {
        gAnalogFunction[i] = in.byte() % 18;
        gDiscreteActiveVoltage[i] = in.byte() & 1;
        gDiscreteHigh[i] = in.u16();
        gDiscreteLow[i] = in.u16();
        gAnalogOffset[i] = in.u16();
        gAnalogSensing[i] = in.byte() & 1;
    }
    for (auto& f : gAnalogFilterFactor) f = in.byte();  // 0 and values above 128 included
    gAnalogFilterReset = 1;
    AnalogCalibration cal;
    cal.analogScale = in.u16();
    cal.locZero = in.u16();
    cal.locScale = in.u16();
    cal.glsZero = in.u16();
    cal.glsScale = in.u16();
    cal.powerMonitorScale = in.u16();

    auto board = std::make_unique<AnalogInputBoard>();
    AnalogFrameSearch search;
    AnalogFrameBytes frame{};
    AnalogWords words{};
    while (!in.empty()) {
        const std::span<std::uint8_t> room = search.space();
        FUZZ_CHECK(!room.empty());
        const std::span<const std::uint8_t> run = in.bytes(std::min(chunk, room.size()));
        std::copy(run.begin(), run.end(), room.begin());
        search.added(run.size());
        while (search.next(frame)) {
            FUZZ_CHECK(frame[0] == 0xFE && frame[1] == 0xFF && frame[2] == 0xFE);
            if (!decodeAnalogFrame(frame, words)) continue;
            std::uint32_t sum = 0;
            for (std::uint16_t w : words) sum += w;
            FUZZ_CHECK(((sum & 0xFFFF) >> 8) == frame[35] && (sum & 0xFF) == frame[36]);
            clock->advance(50);
            board->processFrame(words, cal, host::tick());
            for (std::size_t c = 0; c < kAnalogWordCount; ++c) FUZZ_CHECK(gAnalogFiltered[c].load() <= 0xFFFF);
            for (auto& d : gDiscreteInputState) FUZZ_CHECK(d.load() <= 1);
            for (auto& d : gAnalogNavDiscretes) FUZZ_CHECK(d.load() == 0 || d.load() == 1);
            FUZZ_CHECK(gLocValid.load() <= 1 && gGsValid.load() <= 1);
            FUZZ_CHECK(gAnalogHdgModeSelect.load() <= 1 && gAnalogHoldSequence.load() <= 1);
            FUZZ_CHECK(gAnalogDimmerTarget.load() <= 255 && gAnalogDimmerFollower.load() <= 255);
            FUZZ_CHECK(gAnalogLastFrameTick.load() == host::tick());
        }
        FUZZ_CHECK(search.held() < kAnalogFrameSize);
    }
    return 0;
}
