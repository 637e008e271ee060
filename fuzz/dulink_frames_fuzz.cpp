// The display-unit link's de-framer, frame check and message handler over arbitrary bytes, on the
// manual clock, for an unnumbered unit and for unit 1.
//
// Input: the first byte chooses the unit number (bit 0: unit 1, else unnumbered); the rest is the
// line's byte stream. Then the same bytes once more, framed as one correct message, so that the
// handler sees every type with any length.
// Checked: the counters only rise; the send queue stays within the limit plus one message; the
// unit number stays below 255; the unit table holds no serial twice.
// fuzz-max-len: 4096

#include "fuzz_support.h"

#include "dulink/du_link.h"
#include "dulink/link_frame.h"
#include "settings/ahrs_settings.h"
#include "settings/port_settings.h"

#include "host/time.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static host::ManualClock clock(70000);
    if (size == 0) return 0;
    gInterDisplayLinkId.store((data[0] & 1) ? 1 : 0);
    DULink link;
    gInterDisplayLinkId.store(0);
    const std::uint32_t frameErrors = gLinkFrameErrorCount.load();
    const std::uint32_t fcsErrors = gLinkFcsErrorCount.load();
    const std::uint32_t valid = gLinkValidFrameCount.load();

    link.receiveBytes(data + 1, size - 1);
    if (size - 1 <= kLinkMaxMessage && size - 1 >= kLinkHeaderSize) {
        std::uint8_t frame[kLinkFrameBufferSize];
        const std::size_t n = encodeLinkFrame(data + 1, size - 1, frame);
        FUZZ_CHECK(n > 0 && n <= 3007);
        link.receiveBytes(frame, n);
    }

    FUZZ_CHECK(gLinkFrameErrorCount.load() >= frameErrors);
    FUZZ_CHECK(gLinkFcsErrorCount.load() >= fcsErrors);
    FUZZ_CHECK(gLinkValidFrameCount.load() >= valid);
    FUZZ_CHECK(link.queuedBytes() < DULink::kQueueLimit + kLinkMaxMessage);
    FUZZ_CHECK(link.unitNumber() < 255);
    for (int i = 0; i < DULink::kUnitTableSize; ++i)
        for (int j = i + 1; j < DULink::kUnitTableSize; ++j)
            FUZZ_CHECK(link.unitSerial(i) == 0 || link.unitSerial(i) != link.unitSerial(j));
    return 0;
}
