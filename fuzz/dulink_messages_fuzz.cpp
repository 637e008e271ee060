// The display-unit link's message handler (DULink::handleMessage) over sequences of arbitrary
// messages of any length, as the reader hands them over after the frame check, on the manual
// clock, for units numbered 0 to 3.
//
// Input: the first byte's low two bits give "Inter-Display Link ID" (0: unnumbered); the rest is
// a run of messages, each a length byte and that many bytes (cut short at the end of the input).
// Checked for every message: one shorter than the header counts one frame error and changes
// nothing else; a unit's own message back from the ring (source = its non-zero number) is never
// handled or relayed, so nothing is queued; the hello, numbering and resend arms change no byte
// but the numbering's source; the destination never changes, and the hops byte either stays or,
// when relayed, drops by one (never below 0); the send
// queue stays within its limit plus one message; the unit number stays below 255.
// fuzz-max-len: 4096

#include "fuzz_support.h"

#include "dulink/du_link.h"
#include "settings/ahrs_settings.h"
#include "settings/port_settings.h"

#include "host/time.h"

#include <algorithm>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static host::ManualClock clock(90000);
    if (size == 0) return 0;
    gInterDisplayLinkId.store(data[0] & 3);
    DULink link;
    gInterDisplayLinkId.store(0);

    std::size_t at = 1;
    std::vector<std::uint8_t> message;
    while (at < size) {
        const std::size_t length = std::min<std::size_t>(data[at], size - at - 1);
        message.assign(data + at + 1, data + at + 1 + length);
        at += 1 + length;
        clock.advance(50);

        const std::vector<std::uint8_t> before = message;
        const unsigned unit = link.unitNumber();
        const std::uint32_t frameErrors = gLinkFrameErrorCount.load();
        const std::uint32_t queued = link.queuedBytes();
        link.handleMessage(message.data(), message.size());

        FUZZ_CHECK(link.unitNumber() < 255);
        FUZZ_CHECK(link.queuedBytes() < DULink::kQueueLimit + kLinkMaxMessage);
        if (length < kLinkHeaderSize) {
            FUZZ_CHECK(gLinkFrameErrorCount.load() == frameErrors + 1);
            FUZZ_CHECK(link.queuedBytes() == queued);
            FUZZ_CHECK(message == before);
            continue;
        }
        // The hello, numbering and resend arms change nothing but the numbering's source.
        const std::uint8_t type = before[3];
        if (type == 0x00 || type == 0x01 || type == 0x15) FUZZ_CHECK(std::equal(message.begin() + 3, message.end(), before.begin() + 3));
        if (type != 0x01) FUZZ_CHECK(message[0] == before[0]);
        FUZZ_CHECK(message[1] == before[1]);
        FUZZ_CHECK(message[2] == before[2] || (before[2] > 0 && message[2] == before[2] - 1));
        if (unit != 0 && before[0] == unit) {
            FUZZ_CHECK(link.queuedBytes() == queued);
            FUZZ_CHECK(message == before);
        }
    }
    return 0;
}
